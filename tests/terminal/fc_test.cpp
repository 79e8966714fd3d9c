// fc at the terminal: listings, re-running without an editor, editing a
// range with an editor, the messages, and the edit file going with a shell
// that a signal ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "terminal.h"

namespace {

using FcTest = BuildTest;

TEST_P(FcTest, Listings) {
    Terminal t(Options(100, 50));
    ASSERT_TRUE(t.WaitFor("1$"));
    // These fill entries 1 to 18, so the fc -l below is entry 19 and its 17 entries begin at 3.
    for (int i = 1; i <= 18; ++i) t.Line("echo " + std::to_string(i));
    ASSERT_TRUE(t.WaitFor("19$"));
    // Clears the screen, so that the listing has room below the prompt.
    t.Send({Key("C-PageUp")});
    t.Line("fc -l");
    // The last 17, the fc command among them.
    ASSERT_TRUE(t.WaitFor("    3: echo 3\n")) << t.Screen();
    EXPECT_TRUE(t.WaitFor("   18: echo 18\n   19: fc -l\n20$")) << t.Screen();
    EXPECT_EQ(t.Screen().find("    2: echo 2"), std::string::npos);
    t.Send({Key("C-PageUp")});
    t.Line("fc -ln 1 3");
    EXPECT_TRUE(t.WaitFor("fc -ln 1 3\necho 1\necho 2\necho 3\n21$")) << t.Screen();
    // A single number lists from that entry to the newest, here 17 to 21, and -r turns the order
    // round.
    t.Line("fc -lr 17");
    EXPECT_TRUE(t.WaitFor("   21: fc -lr 17\n   20: fc -ln 1 3\n   19: fc -l\n   18: echo 18\n   17: echo 17\n22$"))
        << t.Screen();
    t.Send({Key("C-PageUp")});
    // A word picks the newest entry that begins with it. The fc lines do not begin with "ec", so
    // the listing starts at 18.
    t.Line("fc -l ec");
    EXPECT_TRUE(t.WaitFor("fc -l ec\n   18: echo 18\n   19: fc -l\n")) << t.Screen();
}

TEST_P(FcTest, RerunningWithoutAnEditor) {
    Terminal t(Options(100, 50));
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("echo one");
    t.Line("ls -d /");
    ASSERT_TRUE(t.WaitFor("3$"));
    t.Line("fc -e - ec");
    ASSERT_TRUE(t.WaitFor("3$ fc -e - ec\necho one\none\n4$")) << t.Screen();
    // Old=New works on the command before, the "echo one" that the last fc ran again.
    t.Line("fc -e - one=two");
    ASSERT_TRUE(t.WaitFor("4$ fc -e - one=two\necho two\ntwo\n5$")) << t.Screen();
    // What fc left runs after the rest of its own line.
    t.Line("fc -e - ls; echo hi");
    // The command is shown at once but runs late: hi comes before the "/" that ls prints.
    ASSERT_TRUE(t.WaitFor("5$ fc -e - ls; echo hi\nls -d /\nhi\n/\n6$")) << t.Screen();
    // The entries hold the commands that were run again, not the fc lines that asked for them,
    // whereas a listing such as fc -l stays in the history as typed.
    t.Line("history");
    EXPECT_TRUE(t.WaitFor("    3: echo one\n    4: echo two\n    5: ls -d /\n    6: history\n")) << t.Screen();
}

TEST_P(FcTest, Messages) {
    Terminal t(Options(100, 50));
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("echo one");
    t.Line("fc; echo \"status $?\"");
    ASSERT_TRUE(t.WaitFor("\nfc: editor not defined\nstatus 1")) << t.Screen();
    t.Line("fc -e - nosuch; echo \"status $?\"");
    ASSERT_TRUE(t.WaitFor("\nfc: event <nosuch> not found\nstatus 1")) << t.Screen();
    t.Line("fc -e - x=y; echo \"status $?\"");
    // This message has no newline of its own, so the status follows on the same line.
    ASSERT_TRUE(t.WaitFor("\nfc: string not foundstatus 1")) << t.Screen();
    // The -1 is read as an option, not as an entry, hence the usage text and status 2 where the
    // other errors give 1.
    t.Line("fc -l -1; echo \"status $?\"");
    ASSERT_TRUE(t.WaitFor("Usage: fc [ -e EditorName ] [ -nlr ] [ First [Last]]\n"
                          "       fc -e - [ Old=New ] [ Command ]\nstatus 2"))
        << t.Screen();
    t.Line("fc -e - 0; echo \"status $?\"");
    EXPECT_TRUE(t.WaitFor("\nfc: event <0> not found\nstatus 1")) << t.Screen();
}

TEST_P(FcTest, AnEditorChangesTheRangeThatRunsNext) {
    TerminalOptions o = Options(100, 50);
    // The editor: a script that rewrites the file it is given.
    o.files = {{"ed.sh", "read a < \"$1\"\necho \"echo edited $a\" > \"$1\"\necho 'echo second' >> \"$1\"\n"}};
    o.env = {"FCEDIT=@DIR@/ed.sh"};
    Terminal t(o);
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("echo one");
    t.Line("echo two");
    ASSERT_TRUE(t.WaitFor("3$"));
    t.Line("fc 1 2");
    // The script reads only the first line of the range, "echo one", into a and writes two new
    // commands over the file. Both are shown before either runs.
    ASSERT_TRUE(t.WaitFor("3$ fc 1 2\necho edited echo one\necho second\nedited echo one\nsecond\n4$"))
        << t.Screen();
    t.Line("history");
    // The edited lines become one entry, number 3, in place of the fc command.
    EXPECT_TRUE(t.WaitFor("    3: echo edited echo one\n       echo second\n    4: history\n")) << t.Screen();
}

TEST_P(FcTest, TheEditFileGoesWhenTheShellIsEndedDuringTheEdit) {
    TerminalOptions o = Options(100, 50);
    // The editor notes the temporary files, then ends the shell by a signal.
    o.files = {{"ed.sh", "#!/bin/sh\nls \"$HOME\" | grep sht >\"$HOME/during\"\nkill -HUP $PPID\n"}};
    // Puts the temporary file into the directory that the script lists and that the loop below
    // searches.
    o.env = {"FCEDIT=@DIR@/ed.sh", "TMP=@DIR@"};
    Terminal t(o);
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("echo one");
    ASSERT_TRUE(t.WaitFor("2$"));
    t.Line("fc 1");
    ASSERT_TRUE(t.WaitForEnd()) << t.Screen();
    // Shows that the file did exist during the edit; without this the loop would also pass if no
    // file had ever been made.
    EXPECT_EQ(t.ReadFile("during"), "sht00000.tmp\n");
    for (const auto& entry : std::filesystem::directory_iterator(t.Dir()))
        EXPECT_NE(entry.path().filename().string().rfind("sht", 0), 0u) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Builds, FcTest, ::testing::Values("dos", "os2"));

}  // namespace
