// The record of the signals the shell has caught, which a started program's
// child side reads instead of asking the host about every signal: each
// signal that holds a handler of the shell's is in it, whichever of the
// shell's installers put the handler there.  Each case runs in a child
// process, so that the test program keeps its own actions.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "core/errors.h"
#include "platform/dos/machine/dos_interrupts.h"
#include "platform/host/signals.h"
#include "platform/system.h"

namespace {

void Ignore(int) {}

// The signals that hold a handler now, missing from the record.  Those
// the test program caught before the shell's installers ran (a sanitizer's
// own handlers) do not count.
uint64_t CaughtButNotRecorded();
uint64_t Beforehand = CaughtButNotRecorded();

uint64_t CaughtButNotRecorded() {
    uint64_t missing = 0;
    uint64_t recorded = HostCaughtSignals();
    for (int s = 1; s <= 64 && s < NSIG; ++s) {
        struct sigaction action;
        if (sigaction(s, nullptr, &action) != 0) continue;
        bool handler = (action.sa_flags & SA_SIGINFO) ||
                       (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
        if (handler && !(recorded & (uint64_t{1} << (s - 1)))) missing |= uint64_t{1} << (s - 1);
    }
    return missing & ~Beforehand;
}

// Runs body in a child; gives what it exited with (0: every check held).
template <class Body>
int InChild(Body body) {
    pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

bool Recorded(int s) { return (HostCaughtSignals() >> (s - 1)) & 1; }

TEST(SignalRecord, EveryInstallerNotesTheHandlersItSets) {
    EXPECT_EQ(InChild([] {
                  if (CaughtButNotRecorded() != 0) return 1;
                  InstallTerminationHandlers(false);
                  SysSetSignalHandler(SIGINT, OnInterrupt);
                  SysSetSignalHandler(SIGUSR1, RecordSignal);
                  DosSetVector(DOS_VECTOR_DIVIDE, Ignore);
                  if (CaughtButNotRecorded() != 0) return 2;
                  // Never given a handler: not in the record, so a child
                  // does not ask about it.
                  if (Recorded(SIGUSR2) || Recorded(SIGALRM)) return 3;
                  return 0;
              }),
              0);
}

TEST(SignalRecord, ASignalOnceCaughtStaysRecordedWhenIgnoredOrReset) {
    // The child side asks the host about a recorded signal before it puts
    // it back, so an ignored one stays ignored in the program.
    EXPECT_EQ(InChild([] {
                  struct sigaction action {};
                  action.sa_handler = Ignore;
                  sigemptyset(&action.sa_mask);
                  SysSetSignalAction(SIGUSR2, &action, nullptr);
                  SysSetSignalHandler(SIGUSR2, SIG_IGN);
                  SysSetSignalHandler(SIGALRM, SIG_IGN);
                  if (!Recorded(SIGUSR2) || Recorded(SIGALRM)) return 1;
                  // A saved handler put back by plain sigaction is still known.
                  struct sigaction back {};
                  back.sa_handler = Ignore;
                  sigemptyset(&back.sa_mask);
                  sigaction(SIGUSR2, &back, nullptr);
                  return CaughtButNotRecorded() == 0 ? 0 : 2;
              }),
              0);
}

}  // namespace
