// History at the terminal: numbered prompts, browsing and searching, "!"
// references, the history builtin, print -s and read -s, and the file that
// one shell writes and the next reads.
#include <gtest/gtest.h>

#include <string>

#include "terminal.h"

namespace {

using HistoryTest = BuildTest;

TEST_P(HistoryTest, PromptsCountTheCommandsAndEachCommandIsOneEntry) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("echo one");
    ASSERT_TRUE(t.WaitFor("2$"));
    t.Line("");  // an empty line is no entry
    // The three lines of the loop make one entry, so the prompt goes from 2 to 3 only after
    // "done".
    t.Line("for i in 1 2");
    t.Line("do echo $i");
    t.Line("done");
    ASSERT_TRUE(t.WaitFor("3$"));
    t.Line("echo one");
    ASSERT_TRUE(t.WaitFor("4$"));
    t.Line("history");
    // The repeated "echo one" gets an entry of its own, and the further lines of entry 2 are
    // indented to stand under its first.
    EXPECT_TRUE(t.WaitFor("    1: echo one\n"
                          "    2: for i in 1 2\n"
                          "       do echo $i\n"
                          "       done\n"
                          "    3: echo one\n"
                          "    4: history\n"
                          "5$"))
        << t.Screen();
}

TEST_P(HistoryTest, UpAndDownBrowseTheList) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("echo first");
    t.Line("echo second");
    ASSERT_TRUE(t.WaitFor("3$"));
    // The list has two entries, so the third Up goes past the oldest. It gives the message and an
    // empty line under the same prompt number.
    t.Send({Key("Up"), Key("Up"), Key("Up")});
    // The line held text: the message starts on a line of its own.
    ASSERT_TRUE(t.WaitFor("3$ echo first\nhistory: No previous commands\n3$")) << t.Screen();
    // From beyond the oldest entry, Down comes back to entry 1.
    t.Send({Key("Down"), Key("Enter")});
    ASSERT_TRUE(t.WaitFor("3$ echo first\nfirst")) << t.Screen();
    t.Send({Text("typed"), Key("Down")});
    ASSERT_TRUE(t.WaitFor("4$ typed\nhistory: No more commands\n4$")) << t.Screen();
    // The line just run is now entry 3, so the first Up shows "echo first" and the second "echo
    // second".
    t.Send({Key("Up"), Key("Up"), Key("Enter")});
    EXPECT_TRUE(t.WaitFor("4$ echo second\nsecond")) << t.Screen();
}

TEST_P(HistoryTest, PageKeysSearchByTheTypedPrefix) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("echo one");
    t.Line("print x");
    t.Line("echo two");
    ASSERT_TRUE(t.WaitFor("4$"));
    t.Send({Text("ec"), Key("PageUp")});
    ASSERT_TRUE(t.WaitFor("4$ echo two")) << t.Screen();
    // Searches on with the prefix "ec" that was typed, not with the whole line now shown, and so
    // passes over "print x" to entry 1.
    t.Send({Key("PageUp")});
    ASSERT_TRUE(t.WaitFor("4$ echo one")) << t.Screen();
    t.Send({Key("PageUp")});
    ASSERT_TRUE(t.WaitFor("history: No history match found\n4$")) << t.Screen();
    // The failed search left an empty line, so "pr" starts a new prefix.
    t.Send({Text("pr"), Key("PageUp"), Key("Enter")});
    ASSERT_TRUE(t.WaitFor("\nx\n5$")) << t.Screen();
    t.Send({Key("PageDown")});
    // The line was empty, so the message follows the prompt on the same row.
    EXPECT_TRUE(t.WaitFor("5$ history: No history match found\n5$")) << t.Screen();
}

TEST_P(HistoryTest, ReferencesRunEntriesAgain) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("!!");
    // A reference that finds nothing runs nothing and adds no entry: the prompt stays at 1.
    ASSERT_TRUE(t.WaitFor("1$ !!\nhistory: No previous commands\n1$")) << t.Screen();
    t.Line("echo one");
    t.Line("ls -d /");
    ASSERT_TRUE(t.WaitFor("3$"));
    t.Line("!!");
    ASSERT_TRUE(t.WaitFor("3$ !!\nls -d /\n/\n4$")) << t.Screen();
    t.Line("!1");
    ASSERT_TRUE(t.WaitFor("4$ !1\necho one\none\n5$")) << t.Screen();
    // The newest entry beginning with "ec" is 4, "echo one", and the rest of the typed line is
    // added to it.
    t.Line("!ec more");
    ASSERT_TRUE(t.WaitFor("5$ !ec more\necho one more\none more\n6$")) << t.Screen();
    t.Line("!nosuch");
    ASSERT_TRUE(t.WaitFor("6$ !nosuch\nhistory: No history match found\n6$")) << t.Screen();
    // A minus does not count back from the end: "-2" is looked for like any other text and not
    // found.
    t.Line("!-2");
    ASSERT_TRUE(t.WaitFor("6$ !-2\nhistory: No history match found\n6$")) << t.Screen();
    // End puts the entry into the line without running it.
    t.Send({Text("!ls"), Key("End"), Text(" /tmp")});
    ASSERT_TRUE(t.WaitFor("6$ ls -d / /tmp")) << t.Screen();
    t.Send({Key("Enter")});
    EXPECT_TRUE(t.WaitFor("/tmp\n7$")) << t.Screen();
    t.Line("history");
    // The history keeps the command a reference became, not the reference as typed.
    EXPECT_TRUE(t.WaitFor("    5: echo one more\n    6: ls -d / /tmp\n")) << t.Screen();
}

TEST_P(HistoryTest, TheBuiltinsOptions) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("history -x; echo \"status $?\"");
    ASSERT_TRUE(t.WaitFor("Usage: history [ -iedsl ]\nstatus 2")) << t.Screen();
    t.Line("history -d");
    t.Line("echo unrecorded");
    t.Line("history -e");
    t.Line("history -i");
    t.Line("echo recorded");
    ASSERT_TRUE(t.WaitFor("\nrecorded"));
    t.Line("history");
    // After -d, -e and -i the list records again and counts from 1, with neither the -x line nor
    // "echo unrecorded" in it.
    EXPECT_TRUE(t.WaitFor("    1: echo recorded\n    2: history\n")) << t.Screen();
    // The test makes no other.sh, so loading it leaves an empty list, and the next command is
    // entry 1.
    t.Run("history -s; HISTFILE=other.sh; history -l");
    t.Line("history");
    EXPECT_TRUE(t.WaitFor("\n    1: history\n")) << t.Screen();
}

TEST_P(HistoryTest, PrintAndReadAddTheirText) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    // Adds "ls -l" as entry 2 without running it, which is why the next prompt is 3.
    t.Line("print -s ls -l");
    t.Line("read -s a");
    ASSERT_TRUE(t.WaitFor("3$ read -s a"));
    // Goes to read, not to the shell, and -s makes it entry 4 after the read command's own 3.
    t.Line("typed for read");
    ASSERT_TRUE(t.WaitFor("5$"));
    t.Line("history");
    EXPECT_TRUE(t.WaitFor("    1: print -s ls -l\n    2: ls -l\n    3: read -s a\n    4: typed for read\n"))
        << t.Screen();
}

TEST_P(HistoryTest, OneShellWritesTheFileTheNextReads) {
    TerminalOptions o = Options();
    // Two shells run one after the other in the same scratch directory, so the second finds the
    // history.sh that the first wrote.
    o.wrapper = "@SHELL@; @SHELL@";
    Terminal t(o);
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("echo one");
    t.Line("HISTSIZE=5");
    ASSERT_TRUE(t.WaitFor("3$"));
    // The end-of-input key adds no entry.
    t.Send({Key("C-d")});
    ASSERT_TRUE(t.WaitFor("3$")) << t.Screen();
    t.Line("history");
    EXPECT_TRUE(t.WaitFor("    1: echo one\n    2: HISTSIZE=5\n    3: history\n")) << t.Screen();
    // Each entry ends with a zero byte: 8 + 1 for "echo one" and 10 + 1 for "HISTSIZE=5" make 20.
    // The length must be given, or the string would stop at the first zero. The second shell is
    // still running, so its own command is not in the file.
    EXPECT_EQ(t.ReadFile("history.sh"), std::string("echo one\0HISTSIZE=5\0", 20));
}

TEST_P(HistoryTest, FilesOfEveryKindLoad) {
    struct File {
        const char* name;
        std::string content;
        const char* listing;
    };
    std::string binary;
    // Gives 2047 bytes with values from 1 to 251, so there is no zero byte to end an entry.
    for (int i = 1; i < 2048; ++i) binary += static_cast<char>((i * 131) % 251 + 1);
    // Without zero bytes the hand-written file is one entry of three lines. The zeros are added as
    // characters because a literal's own ending zero would not be copied.
    const File files[] = {
        {"hand-written", "ls\ncd /\necho hi\n", "    1: ls\n       cd /\n       echo hi\n    2: history"},
        {"long line", std::string(5000, 'x') + '\0' + "echo after" + '\0', "    2: echo after\n    3: history"},
        {"binary", binary, ": history"},
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        TerminalOptions o = Options();
        o.columns = 200;
        o.lines = 60;
        o.files = {{"history.sh", f.content}};
        Terminal t(o);
        // The number in the first prompt depends on how many entries were loaded, so the test
        // waits for the text before it instead of "1$".
        ASSERT_TRUE(t.WaitFor("host system\n"));
        // Four lines are enough for the longest expected listing and keep the 5000 x from filling
        // the screen.
        t.Line("history | tail -4");
        EXPECT_TRUE(t.WaitFor(f.listing)) << t.Screen();
        t.Line("echo alive");
        EXPECT_TRUE(t.WaitFor("\nalive")) << t.Screen();
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, HistoryTest, ::testing::Values("dos", "os2"));

}  // namespace
