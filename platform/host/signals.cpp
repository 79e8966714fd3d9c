// The shell's signal actions, and the record of the signals it has caught.
#include "platform/host/signals.h"

#include <signal.h>

#include <atomic>

#include "platform/system.h"

namespace {

// Only ever gains bits: a signal once caught may still be caught (a
// handler restored from a saved action), and a started program asks the
// host about each of them before it puts one back.
std::atomic<uint64_t> Caught{0};

bool IsHandler(SysSignalHandler handler) { return handler != SIG_DFL && handler != SIG_IGN && handler != SIG_ERR; }

void Note(int signal) {
    if (signal >= 1 && signal <= 64) Caught.fetch_or(uint64_t{1} << (signal - 1), std::memory_order_relaxed);
}

}  // namespace

SysSignalHandler SysSetSignalHandler(int signal, SysSignalHandler handler) {
    if (IsHandler(handler)) Note(signal);
    return std::signal(signal, handler);
}

int SysSetSignalAction(int signal, const struct sigaction* action, struct sigaction* previous) {
    if (action && ((action->sa_flags & SA_SIGINFO) || IsHandler(action->sa_handler))) Note(signal);
    return sigaction(signal, action, previous);
}

uint64_t HostCaughtSignals() { return Caught.load(std::memory_order_relaxed); }
