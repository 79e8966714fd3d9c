// Completion and directory listing at the terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "terminal.h"

namespace {

class CompletionTest : public BuildTest {
protected:
    // A directory with alpha.c, alpine.c, a directory sub and a hidden file.
    void Populate(Terminal& t) {
        t.WriteFile("alpha.c", "");
        t.WriteFile("alpine.c", "");
        t.WriteFile(".alhidden", "");
        mkdir((t.Dir() + "/sub").c_str(), 0755);
        t.WriteFile("sub/inner.txt", "");
    }
};

TEST_P(CompletionTest, CompleteGivesTheCommonBeginning) {
    Terminal t(Options());
    Populate(t);
    ASSERT_TRUE(t.WaitFor("1$"));
    // Two names: their common beginning, the bell, and the cursor right
    // after the beginning.
    t.Send({Text("echo al"), Key("C-Home")});
    ASSERT_TRUE(t.WaitFor("1$ echo alp")) << t.Screen();
    EXPECT_EQ(BellsAfterThePrompt(t.Output()), 1u);
    // One name: completed, a blank after it, the cursor after the blank.
    t.Send({Text("h"), Key("C-Home"), Text("X"), Key("Enter")});
    ASSERT_TRUE(t.WaitFor("\nalpha.c X")) << t.Screen();
    EXPECT_EQ(BellsAfterThePrompt(t.Output()), 1u);
}

TEST_P(CompletionTest, ADirectoryGetsASlashAndAnyWordCompletes) {
    Terminal t(Options());
    Populate(t);
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Send({Text("echo su"), Key("C-Home"), Key("C-Home"), Key("Enter")});
    ASSERT_TRUE(t.WaitFor("\nsub/inner.txt")) << t.Screen();
    // In the middle of the line, with the rest kept after the blank.
    // The cursor on the blank after "a": the word is "a".
    t.Send({Text("echo a end"), Key("C-Left"), Key("Left"), Key("C-Home")});
    ASSERT_TRUE(t.WaitFor("2$ echo alp end")) << t.Screen();
    t.Send({Key("IC"), Text("h"), Key("C-Home"), Key("Enter")});
    ASSERT_TRUE(t.WaitFor("\nalpha.c end")) << t.Screen();
    // A drive letter names the drive's current directory.
    t.Send({Text("echo c:alpi"), Key("C-Home"), Key("Enter")});
    ASSERT_TRUE(t.WaitFor("\nc:alpine.c")) << t.Screen();
    // No name: the bell, and the line as it was.
    t.Send({Text("echo zz"), Key("C-Home"), Key("Enter")});
    EXPECT_TRUE(t.WaitFor("\nzz\n")) << t.Screen();
}

TEST_P(CompletionTest, DirectoryListsTheMatchingNames) {
    Terminal t(Options());
    Populate(t);
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Send({Text("echo al"), Key("BTab")});
    // MS-DOS: names padded to 13 columns, a tab between, five to a row of
    // 80; OS/2: padded to 63, one a row.
    std::string listing = GetParam() == "dos" ? "\nalpha.c         alpine.c\n1$ echo al"
                                              : "\nalpha.c\nalpine.c\n1$ echo al";
    ASSERT_TRUE(t.WaitFor(listing)) << t.Screen();
    t.Send({Text("pha.c"), Key("Enter")});
    EXPECT_TRUE(t.WaitFor("\nalpha.c\n2$")) << t.Screen();
    t.Send({Text("ls sub/"), Key("BTab")});
    EXPECT_TRUE(t.WaitFor("\ninner.txt")) << t.Screen();
}

INSTANTIATE_TEST_SUITE_P(Builds, CompletionTest, ::testing::Values("dos", "os2"));

}  // namespace
