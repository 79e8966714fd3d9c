// The console in a real terminal: the terminal's modes are always put back,
// and the keys of the terminal reach the editor.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "terminal.h"

namespace {

using ConsoleTest = BuildTest;

// The shell runs between two "stty -g" records of the terminal's mode; the
// test passes when the second equals the first.
TerminalOptions Recorded(const std::string& build) {
    TerminalOptions o;
    o.build = build;
    o.wrapper = "stty -g > before; @SHELL@; stty -g > after; echo =ended=";
    return o;
}

void ExpectRestored(Terminal& t) {
    ASSERT_TRUE(t.WaitFor("=ended=")) << t.Screen();
    EXPECT_FALSE(t.ReadFile("before").empty());
    EXPECT_EQ(t.ReadFile("before"), t.ReadFile("after"));
}

TEST_P(ConsoleTest, ExitRestoresTheTerminal) {
    Terminal t(Recorded(GetParam()));
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("exit");
    ExpectRestored(t);
}

TEST_P(ConsoleTest, EndOfInputKeyRestoresTheTerminal) {
    Terminal t(Recorded(GetParam()));
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Send({Key("C-d")});
    ExpectRestored(t);
}

TEST_P(ConsoleTest, InterruptGivesANewPromptAndTheTerminalComesBack) {
    Terminal t(Recorded(GetParam()));
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Send({Text("echo never"), Key("C-c")});
    ASSERT_TRUE(t.WaitForCount("1$", 2)) << t.Screen();
    t.Line("echo after");
    ASSERT_TRUE(t.WaitFor("\nafter")) << t.Screen();
    EXPECT_EQ(t.Screen().find("\nnever"), std::string::npos);
    // The same while read edits its line.
    t.Line("read x; echo not reached");
    ASSERT_TRUE(t.WaitFor("2$ read x"));
    t.Send({Text("partial"), Key("C-c")});
    ASSERT_TRUE(t.WaitFor("2$ read x; echo not reached\npartial\n3$")) << t.Screen();
    t.Line("exit");
    ExpectRestored(t);
}

TEST_P(ConsoleTest, AChildThatChangesTheModesIsUndone) {
    Terminal t(Recorded(GetParam()));
    ASSERT_TRUE(t.WaitFor("1$"));
    // The child leaves the terminal raw and silent.
    t.Line("stty raw -echo");
    ASSERT_TRUE(t.WaitFor("2$"));
    t.Line("echo typed");
    ASSERT_TRUE(t.WaitFor("\ntyped")) << t.Screen();
    t.Line("exit");
    ExpectRestored(t);
}

TEST_P(ConsoleTest, AFatalSignalRestoresTheTerminal) {
    TerminalOptions o = Recorded(GetParam());
    o.wrapper = "stty -g > before; /bin/sh -c \"echo \\$\\$ > pid; exec @SHELL@\"; stty -g > after; echo =ended=";
    Terminal t(o);
    ASSERT_TRUE(t.WaitFor("1$"));
    // Raw mode is on while the editor waits for the key.
    long pid = std::atol(t.ReadFile("pid").c_str());
    ASSERT_GT(pid, 0);
    kill(static_cast<pid_t>(pid), SIGSEGV);
    ExpectRestored(t);
}

TEST_P(ConsoleTest, TheTerminalIsCookedWhileACommandRuns) {
    Terminal t(Recorded(GetParam()));
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("stty -g > during");
    ASSERT_TRUE(t.WaitFor("2$"));
    t.Line("exit");
    ExpectRestored(t);
    EXPECT_EQ(t.ReadFile("during"), t.ReadFile("before"));
}

// Whether the process has ended (gone, or a zombie no one has reaped yet).
bool ProcessEnded(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    size_t close = line.rfind(')');
    return close == std::string::npos || line.compare(close + 2, 1, "Z") == 0;
}

// A terminal that hangs up while the editor waits for a key ends the shell:
// it neither waits for ever nor turns the processor on a terminal that
// answers every read with nothing.
TEST_P(ConsoleTest, AHangUpEndsTheShellWaitingForAKey) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("trap 'echo trapped > hup' HUP");
    ASSERT_TRUE(t.WaitFor("2$"));
    ASSERT_TRUE(t.Raw());
    long pid = t.ProcessId();
    ASSERT_GT(pid, 0);
    t.HangUp();
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = ProcessEnded(pid);
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_TRUE(ended);
}

INSTANTIATE_TEST_SUITE_P(Builds, ConsoleTest, ::testing::Values("dos", "os2"));

}  // namespace
