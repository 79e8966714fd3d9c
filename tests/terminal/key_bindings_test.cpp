// The key-binding file at the terminal: read at start from next to SHELL.
#include <gtest/gtest.h>

#include <string>

#include "terminal.h"

namespace {

using KeyBindingsTest = BuildTest;

TEST_P(KeyBindingsTest, TheFileNextToTheShellRebindsKeysAndSettings) {
    TerminalOptions o = Options();
    o.env = {"SHELL=@DIR@/sh.exe"};
    o.files = {{"alpha.c", ""},
               {"alpine.c", ""},
               {"sh.ini",
                "# comment only\n"
                "\n"
                "bell = 0\n"
                "Complete = 0 0x0f\n"
                "EOFKey = 26\n"
                "Quote = 0x11 0 5\n"
                "Nosuch = 1 2\n"
                "Left = x\n"
                "Transpose= 0x01\n"
                "Start =0x02 0\n"}};
    Terminal t(o);
    ASSERT_TRUE(t.WaitFor("1$"));
    // Ctrl+A transposes, Ctrl+B goes to the start, Left still moves left.
    t.Send({Text("cho ba"), Key("C-a"), Key("C-b"), Key("IC"), Text("e"), Key("Enter")});
    ASSERT_TRUE(t.WaitFor("\nab\n2$")) << t.Screen();
    // Shift+Tab completes: Complete comes first in the table.
    t.Send({Text("echo alph"), Key("BTab"), Key("Left"), Key("Left"), Text("X"), Key("Enter")});
    ASSERT_TRUE(t.WaitFor("\nalpha.X\n3$")) << t.Screen();
    t.Send({Text("echo q"), Key("C-q"), Key("C-a"), Text("q | od -c | sed -n 1p"), Key("Enter")});
    ASSERT_TRUE(t.WaitFor("\n0000000   q 001   q")) << t.Screen();
    // Refused edits ring no bell; Ctrl+D is an ordinary character now and
    // Ctrl+Z ends the input.
    t.Send({Key("BSpace"), Key("Right")});
    t.Send({Key("C-d"), Key("C-z")});
    ASSERT_TRUE(t.WaitForEnd());
    EXPECT_EQ(BellsAfterThePrompt(t.Output()), 0u);
}

TEST_P(KeyBindingsTest, SetChangesTheSettingsByName) {
    TerminalOptions o = Options();
    Terminal t(o);
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("set +o BELL");
    ASSERT_TRUE(t.WaitFor("2$"));
    t.Send({Key("BSpace")});
    t.Line("set -o bell");
    ASSERT_TRUE(t.WaitFor("3$"));
    t.Send({Key("BSpace")});
    t.Line("set -o eofkey; echo =''set");
    ASSERT_TRUE(t.WaitFor("\n=set"));
    // Only the Backspace after "set -o bell" rang.
    EXPECT_EQ(BellsAfterThePrompt(t.Output()), 1u);
    // EOFKey is 1 now: Ctrl+A ends the input.
    t.Send({Key("C-a")});
    EXPECT_TRUE(t.WaitForEnd());
}

INSTANTIATE_TEST_SUITE_P(Builds, KeyBindingsTest, ::testing::Values("dos", "os2"));

}  // namespace
