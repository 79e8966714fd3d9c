// The terminating signals: the temporary files go, then the shell dies of
// the signal.
//
// The handler deletes at once when no shared list is changing: the shell is
// then waiting for a child or for input, or running its own code between
// list changes, and the lists it walks are whole.  Otherwise it leaves the
// signal for the last InterruptGuard of the section to carry out.  Dying of
// the signal itself (default action, raised again) keeps the parent's view
// of the shell's end the same as without the handler.
#include <csignal>

#include "core/errors.h"

void (*RemoveTemporaryFilesHook)() = nullptr;
volatile sig_atomic_t TerminationPending = 0;

namespace {
constexpr int TerminatingSignals[] = {SIGHUP, SIGTERM, SIGPIPE, SIGXFSZ};
}  // namespace

bool IsTerminatingSignal(int signal) {
    for (int s : TerminatingSignals)
        if (s == signal) return true;
    return false;
}

void ServiceTermination() {
    int signal = TerminationPending;
    if (RemoveTemporaryFilesHook) RemoveTemporaryFilesHook();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void OnTermination(int signal) {
    TerminationPending = signal;
    if (InterruptHoldDepth == 0) ServiceTermination();
}

void InstallTerminationHandlers(bool interactive) {
    for (int s : TerminatingSignals) {
        if (s == SIGTERM && interactive) continue;
        // A signal ignored when the shell started stays ignored.
        if (std::signal(s, OnTermination) == SIG_IGN) std::signal(s, SIG_IGN);
    }
}
