// MS-DOS swapping and critical errors in a real terminal: Ctrl-C while a
// swapped child runs (the child ends, the shell comes back with its state
// and its swap file goes), and the critical-error prompt answered with each
// key from the console keyboard.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "terminal.h"

namespace {

int SwapFiles(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strncmp(e->d_name, "sht", 3) == 0) ++n;
        closedir(d);
    }
    return n;
}

// A bounded poll for the count of swap files.
bool WaitForSwapFiles(const std::string& dir, int count) {
    for (int i = 0; i < 200; ++i) {
        if (SwapFiles(dir) == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TerminalOptions Dos(const std::string& machine) {
    TerminalOptions o;
    o.build = "dos";
    o.env = {"TMP=@DIR@", "MORVANE_MACHINE=" + machine};
    return o;
}

TEST(SwapInTerminal, CtrlCEndsTheSwappedChildAndTheShellComesBackIntact) {
    Terminal t(Dos("ems=none"));
    ASSERT_TRUE(t.WaitFor("1$")) << t.Screen();
    t.Run("x=kept");
    t.Line("f() { echo \"function $1\"; }");
    ASSERT_TRUE(t.WaitFor("3$")) << t.Screen();
    t.Line("/bin/sleep 60; echo not-here");
    // The swap file is there while the child runs.
    ASSERT_TRUE(WaitForSwapFiles(t.Dir(), 1));
    // Ctrl-C: the terminal's interrupt for its foreground group, the shell
    // and the child alike.
    kill(-static_cast<pid_t>(t.ProcessId()), SIGINT);
    t.Run("echo \"back $x\"; f ok");
    std::string screen = t.Screen();
    EXPECT_NE(screen.find("\nback kept"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\nfunction ok"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("\nnot-here"), std::string::npos) << screen;
    // The interrupt took the swap file with it; the next program makes one.
    EXPECT_EQ(SwapFiles(t.Dir()), 0);
    t.Run("/bin/true");
    EXPECT_EQ(SwapFiles(t.Dir()), 1);
    t.Line("exit");
    ASSERT_TRUE(t.WaitForEnd());
    EXPECT_EQ(SwapFiles(t.Dir()), 0);
}

struct Answer {
    const char* machine;
    const char* command;
    const char* keys;
    const char* prompt;  // what the screen shows of the exchange
    const char* after;
};

TEST(SwapInTerminal, TheCriticalErrorPromptTakesEachAnswerFromTheKeyboard) {
    const Answer answers[] = {
        {"protect=d", "echo x >d:/f; echo \"status $?\"",  "f",
         "Write-protect error when writing disk D:\n(Extended Code: 13h Class: 0Bh Action: 07h Locus: 02h)\n"
         "Abort, Ignore, Retry, Fail? F\n",
         "status -1"},
        // Any other key rings the bell; Abort while no program runs is Fail.
        {"protect=d", "echo x >d:/f; echo \"status $?\"", "za", "Abort, Ignore, Retry, Fail? A\n", "status -1"},
        {"protect=d", "echo x >d:/f; echo \"status $?\"", "i", "Abort, Ignore, Retry, Fail? I\n", "status -1"},
        {"notready=d", "cd d:/; echo \"status $?\"", "rf",
         "Drive not ready when reading disk D:\n(Extended Code: 15h Class: 0Bh Action: 07h Locus: 02h)\n"
         "Abort, Ignore, Retry, Fail? R\n\nDrive not ready when reading disk D:\n"
         "(Extended Code: 15h Class: 0Bh Action: 07h Locus: 02h)\nAbort, Ignore, Retry, Fail? F\n",
         "status 1"},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.keys);
        Terminal t(Dos(std::string("d=@DIR@ ") + a.machine));
        ASSERT_TRUE(t.WaitFor("1$")) << t.Screen();
        t.Line(a.command);
        ASSERT_TRUE(t.WaitFor("Fail?")) << t.Screen();
        for (const char* k = a.keys; *k; ++k) t.Send({Text(std::string(1, *k))});
        ASSERT_TRUE(t.WaitFor(a.after)) << t.Screen();
        EXPECT_NE(t.Screen().find(a.prompt), std::string::npos) << t.Screen();
        if (a.keys[0] == 'z') {
            EXPECT_EQ(BellsAfterThePrompt(t.Output()), 1u);
        }
        t.Line("exit");
        ASSERT_TRUE(t.WaitForEnd());
    }
}

}  // namespace
