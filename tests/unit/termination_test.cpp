// A terminating signal removes the temporary files and ends the process by
// the same signal; while shared lists change, or while the shell is busy
// rather than waiting outside, it waits for the end of the section or the
// next safe point.  Each case runs in a child process, which the signal
// ends.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "core/errors.h"
#include "platform/system.h"

namespace {

// What the child did before the signal ended it, in the order it did it.
int Steps[2];

void Note(char c) { [[maybe_unused]] ssize_t n = write(Steps[1], &c, 1); }
void NoteRemoval() { Note('r'); }

struct Ending {
    int signal = 0;     // the signal that ended the child, 0 if none
    std::string steps;  // what it noted
};

template <class Body>
Ending RunChild(Body body) {
    EXPECT_EQ(pipe(Steps), 0);
    pid_t child = fork();
    if (child == 0) {
        close(Steps[0]);
        RemoveTemporaryFilesHook = NoteRemoval;
        InstallTerminationHandlers(false);
        body();
        _exit(0);
    }
    close(Steps[1]);
    Ending ending;
    char buffer[16];
    for (ssize_t n; (n = read(Steps[0], buffer, sizeof buffer)) > 0;) ending.steps.append(buffer, n);
    close(Steps[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
    return ending;
}

TEST(Termination, WhileWaitingOutsideTheFilesGoAtOnce) {
    Ending e = RunChild([] {
        SysWaiting = 1;
        raise(SIGTERM);
        Note('x');  // not reached
    });
    EXPECT_EQ(e.signal, SIGTERM);
    EXPECT_EQ(e.steps, "r");
}

TEST(Termination, ASectionThatChangesListsEndsFirst) {
    Ending e = RunChild([] {
        SysWaiting = 1;
        {
            InterruptGuard held;
            raise(SIGHUP);
            Note('s');  // the section goes on
        }
        Note('x');  // not reached
    });
    EXPECT_EQ(e.signal, SIGHUP);
    EXPECT_EQ(e.steps, "sr");
}

TEST(Termination, WhileTheImageIsSwappedOutItWaitsForTheProgram) {
    Ending e = RunChild([] {
        SysWaiting = 1;
        {
            TerminationHold held;
            raise(SIGTERM);
            CheckInterrupt();  // a safe point inside does not act either
            Note('w');
        }
        Note('x');  // not reached
    });
    EXPECT_EQ(e.signal, SIGTERM);
    EXPECT_EQ(e.steps, "wr");
}

TEST(Termination, BusyTheShellEndsAtTheNextSafePoint) {
    Ending e = RunChild([] {
        SysWaiting = 0;
        raise(SIGTERM);
        Note('b');  // the work in hand goes on to the safe point
        CheckInterrupt();
        Note('x');  // not reached
    });
    EXPECT_EQ(e.signal, SIGTERM);
    EXPECT_EQ(e.steps, "br");
}

TEST(Termination, ASignalIgnoredAtTheStartStaysIgnored) {
    Ending e = RunChild([] {
        std::signal(SIGHUP, SIG_IGN);
        InstallTerminationHandlers(false);
        SysWaiting = 1;
        raise(SIGHUP);
        Note('i');
    });
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(e.steps, "i");
}

}  // namespace
