// The terminating signals: the temporary files go, then the shell dies of
// the signal.
//
// Deleting means walking the shell's lists and calling the machine, which
// may allocate: the handler does it itself only when the shell is waiting
// outside (for a child, for input or for output to be taken) and no list is
// changing, so that it interrupted neither the shell nor the C library.
// Otherwise it leaves the work to the next safe point (the one the
// interrupt uses) or to the end of the section that holds signals off (the
// MS-DOS build holds them while its image is swapped out: the lists are
// out with it).  The
// handler is installed without restarting system calls, so that a write
// blocked on a full pipe gives way to the safe point too.  Dying of the
// signal itself (default action, raised again) keeps the parent's view of
// the shell's end the same as without the handler.
#include <csignal>

#include "core/errors.h"
#include "platform/system.h"

void (*RemoveTemporaryFilesHook)() = nullptr;
volatile sig_atomic_t TerminationPending = 0;
int TerminationHoldDepth = 0;

namespace {
constexpr int TerminatingSignals[] = {SIGHUP, SIGTERM, SIGPIPE, SIGXFSZ};
}  // namespace

bool IsTerminatingSignal(int signal) {
    for (int s : TerminatingSignals)
        if (s == signal) return true;
    return false;
}

void ServiceTermination() {
    // Held: the end of the hold carries it out.
    if (InterruptHoldDepth > 0 || TerminationHoldDepth > 0) return;
    int signal = TerminationPending;
    if (RemoveTemporaryFilesHook) RemoveTemporaryFilesHook();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

namespace {
void OnTermination(int signal) {
    TerminationPending = signal;
    if (InterruptHoldDepth == 0 && TerminationHoldDepth == 0 && SysWaiting)
        ServiceTermination();
    else
        InterruptPending = 1;
}
}  // namespace

void HandleTermination(int signal) {
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    SysSetSignalAction(signal, &action, nullptr);
}

void InstallTerminationHandlers(bool interactive) {
    for (int s : TerminatingSignals) {
        if (s == SIGTERM && interactive) continue;
        // A signal ignored when the shell started stays ignored.
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        HandleTermination(s);
    }
}
