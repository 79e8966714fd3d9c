// The line editor's functions in a real terminal: each case types keys at
// the prompt, ends the line with Enter and looks for what the command
// printed.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "terminal.h"

namespace {

// One row of the table. The keys are typed at the first prompt of a new shell, and KeysGiveTheLine
// adds the Enter itself, so a row must not end with one.
struct EditCase {
    // Becomes part of the test's name through CaseName, so it may hold only letters, digits and
    // underscores, and must differ from the other rows'.
    const char* name;
    std::vector<Keys> keys;  // before the final Enter
    // Looked for right after a newline, and more may follow it on the line: "ABxxxxxxxxxx" is
    // enough for AB and 150 x.
    const char* printed;     // a line the command prints
};

// The instantiation, CaseName and the test itself all come here, and a row is known by its index
// alone. The static inside is built on the first call, so the table is ready even when the tests
// are still being registered.
const std::vector<EditCase>& EditCases() {
    // A line starts in overtype mode: after "echo abc" two Lefts put the cursor on b, and X gives
    // aXc, or aXbc when the insert key came first. In TransposeInTheMiddle two Lefts reach the c
    // of abcd; C-t swaps b and c and leaves the cursor on d, which X replaces: acbX.
    static const std::vector<EditCase> cases = {
        {"TypingOverInOvertypeMode", {Text("echo abc"), Key("Left"), Key("Left"), Text("X")}, "aXc"},
        {"InsertTogglesInsertMode", {Text("echo abc"), Key("Left"), Key("Left"), Key("IC"), Text("X")}, "aXbc"},
        {"InsertTwiceIsOvertypeAgain", {Text("echo abc"), Key("Left"), Key("IC"), Key("IC"), Text("X")}, "abX"},
        {"StartGoesToTheFirstCharacter", {Text("cho abc"), Key("Home"), Key("IC"), Text("e")}, "abc"},
        {"EndGoesPastTheLast", {Text("echo abc"), Key("Home"), Key("End"), Text("d")}, "abcd"},
        {"RightAfterLeft", {Text("echo abc"), Key("Left"), Key("Left"), Key("Right"), Text("X")}, "abX"},
        {"WordLeftGoesToTheWordsStart", {Text("echo abc def"), Key("C-Left"), Key("IC"), Text("X")}, "abc Xdef"},
        {"WordLeftOverBlanks", {Text("echo abc def  "), Key("C-Left"), Key("IC"), Text("X")}, "abc Xdef"},
        {"WordRightGoesPastTheBlanks", {Text("echo abc def"), Key("Home"), Key("C-Right"), Key("IC"), Text("X")},
         "Xabc def"},
        {"DeleteLeftTakesTheCharacterBefore", {Text("echo abcd"), Key("BSpace")}, "abc"},
        {"DeleteLeftInTheMiddle", {Text("echo abcd"), Key("Left"), Key("BSpace")}, "abd"},
        {"DeleteRightTakesTheCharacterUnder", {Text("echo abcd"), Key("Left"), Key("Left"), Key("DC")}, "abd"},
        {"DeleteRightAtTheEndDoesNothing", {Text("echo abcd"), Key("DC")}, "abcd"},
        {"FlushDropsTheRest", {Text("echo abcdef"), Key("Left"), Key("Left"), Key("Left"), Key("C-End")}, "abc"},
        {"ClearEmptiesTheLine", {Text("junk words"), Key("C-PageDown"), Text("echo cleared")}, "cleared"},
        {"TransposeAtTheEnd", {Text("echo ab"), Key("C-t")}, "ba"},
        {"TransposeInTheMiddle", {Text("echo abcd"), Key("Left"), Key("Left"), Key("C-t"), Text("X")}, "acbX"},
        {"QuoteInsertsABoundKey", {Text("echo a"), Key("C-q"), Key("C-t"), Text("b | od -c | sed -n 1p")},
         "0000000   a 024   b"},
        {"LongLineWrapsAndEditsInTheMiddle",
         {Text("echo " + std::string(150, 'x')), Key("Home"), Key("C-Right"), Key("IC"), Text("AB")},
         "ABxxxxxxxxxx"},
        {"ControlKeysMoveLikeTheirNames", {Text("echo abc"), Key("C-Left"), Key("C-End"), Text("Z")}, "Z"},
        {"UnboundAltAndFunctionKeysAreIgnored", {Text("echo a"), Key("M-x"), Key("F5"), Key("M-Up"), Text("b")}, "ab"},
        {"JobsKeepsTheLine", {Text("echo j"), Key("M-F1"), Text("k")}, "jk"},
        {"OvertypeOverATab", {Text("echo a"), Key("Tab"), Text("b"), Key("Left"), Key("Left"), Text("-")}, "a-b"},
    };
    return cases;
}

// The parameter is a build and an index into EditCases().
class EditingTest : public ::testing::TestWithParam<std::tuple<std::string, size_t>> {};

TEST_P(EditingTest, KeysGiveTheLine) {
    const EditCase& c = EditCases()[std::get<1>(GetParam())];
    TerminalOptions o;
    o.build = std::get<0>(GetParam());
    Terminal t(o);
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Send(c.keys);
    t.Send({Key("Enter")});
    // The newline tells the command's output from the typed line, where the same text stands after
    // "1$ echo ".
    EXPECT_TRUE(t.WaitFor(std::string("\n") + c.printed)) << t.Screen();
}

// Puts the build before the row's name, as in dos_InsertTogglesInsertMode, because each row runs
// once for each build and the names must stay unique.
std::string CaseName(const ::testing::TestParamInfo<EditingTest::ParamType>& info) {
    return std::get<0>(info.param) + "_" + EditCases()[std::get<1>(info.param)].name;
}

// Pairs both builds with every index. Range leaves out its end, so the last index is size() - 1,
// and a new row needs no change here.
INSTANTIATE_TEST_SUITE_P(Cases, EditingTest,
                         ::testing::Combine(::testing::Values("dos", "os2"),
                                            ::testing::Range<size_t>(0, EditCases().size())),
                         CaseName);

using EditorTest = BuildTest;

// The line is never entered, since only its display matters. C-q makes the C-t after it an
// ordinary character instead of the transpose key.
TEST_P(EditorTest, ControlCharactersAndTabsShowByTheDisplayRules) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Send({Text("echo a"), Key("C-q"), Key("C-t"), Text("b"), Key("Tab"), Text("c")});
    // "1$ echo a^Tb" is 12 columns; the tab goes on to column 16.
    EXPECT_TRUE(t.WaitFor("1$ echo a^Tb    c")) << t.Screen();
}

TEST_P(EditorTest, RefusedEditsRingTheBell) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    // Each key has nothing to act on in an empty line and rings once, which makes the four bells
    // counted below.
    t.Send({Key("BSpace"), Key("Left"), Key("Right"), Key("C-Left")});
    // The empty quotes keep the typed text different from the printed "=rung". Waiting for the
    // output means that the bells have arrived before they are counted.
    t.Line("echo =''rung");
    ASSERT_TRUE(t.WaitFor("\n=rung")) << t.Screen();
    EXPECT_EQ(BellsAfterThePrompt(t.Output()), 4u);
}

TEST_P(EditorTest, TypingPastAThousandCharactersStoresNothingMore) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    std::string words;
    for (int i = 0; i < 500; ++i) words += "a ";
    // 993 characters after "set -- " fit: 496 words and a blank, and one
    // more a; the 7 after them ring the bell.
    t.Line("set -- " + words);
    ASSERT_TRUE(t.WaitFor("2$"));
    // Counts the words the shell received, not what the screen shows: 496 whole words and the last
    // a make 497.
    t.Line("echo \"<$#>\"");
    ASSERT_TRUE(t.WaitFor("\n<497>")) << t.Screen();
    EXPECT_EQ(BellsAfterThePrompt(t.Output()), 7u);
}

TEST_P(EditorTest, ALongLineAtTheBottomScrollsTheScreen) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    // Brings the prompt down to the bottom of the screen, so that a further row has to scroll it.
    t.Line("seq 40");
    ASSERT_TRUE(t.WaitFor("40\n2$"));
    // "2$ echo AB" and 150 x fill two rows exactly: the next character
    // typed at the end starts a third row, scrolling the screen.
    t.Send({Text("echo " + std::string(150, 'x')), Key("Home"), Key("C-Right"), Key("IC"), Text("AB")});
    // The prompt, "echo " and AB take 3 + 5 + 2 = 10 columns, which leaves 70 of the 150 x for the
    // first row and 80 for the second.
    ASSERT_TRUE(t.WaitFor("2$ echo AB" + std::string(70, 'x') + "\n" + std::string(80, 'x'))) << t.Screen();
    t.Send({Key("End"), Text("END")});
    ASSERT_TRUE(t.WaitFor(std::string(80, 'x') + "\nEND")) << t.Screen();
    t.Send({Key("Enter")});
    // The output has no prompt or "echo " before it, so it wraps elsewhere: AB and 78 x fill a
    // row, and the other 72 x stand before END.
    EXPECT_TRUE(t.WaitFor("\nAB" + std::string(78, 'x') + "\n" + std::string(72, 'x') + "END\n3$")) << t.Screen();
}

TEST_P(EditorTest, InsertChangesTheCursorShape) {
    TerminalOptions o = Options();
    Terminal t(o);
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Send({Key("IC")});
    t.Line("set -o HalfHeight");
    ASSERT_TRUE(t.WaitFor("2$"));
    t.Send({Key("IC")});
    t.Line("set +o InsertCursor");
    ASSERT_TRUE(t.WaitFor("3$"));
    t.Send({Key("IC")});
    t.Line("echo =''shapes");
    ASSERT_TRUE(t.WaitFor("\n=shapes"));
    // The shapes are escape sequences and leave no text on the screen, so the raw output is
    // searched.
    std::string out = t.Output();
    size_t block = out.find("\033[2 q"), half = out.find("\033[4 q");
    EXPECT_NE(block, std::string::npos);
    EXPECT_NE(half, std::string::npos);
    // The block belongs to the first line, typed before HalfHeight was set, and the half block to
    // the second.
    EXPECT_LT(block, half);
    // With InsertCursor off the insert key shows no shape of its own: the
    // half block came once.
    EXPECT_EQ(out.find("\033[4 q", half + 1), std::string::npos);
}

TEST_P(EditorTest, InsertModeSettingStartsEveryLineInInsertMode) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("set -o InsertMode");
    ASSERT_TRUE(t.WaitFor("2$"));
    t.Send({Text("echo abc"), Key("Left"), Key("Left"), Text("X"), Key("Enter")});
    EXPECT_TRUE(t.WaitFor("\naXbc")) << t.Screen();
    // This line too starts in insert mode, so here the insert key turns it off: Y replaces the c
    // under the cursor. Had the line started in overtype mode, the result would be abYc.
    t.Send({Text("echo abc"), Key("Left"), Key("IC"), Text("Y"), Key("Enter")});
    EXPECT_TRUE(t.WaitFor("\nabY")) << t.Screen();
}

TEST_P(EditorTest, ClearScreenShowsThePromptAndLineAtTheTop) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Send({Text("echo kept"), Key("C-PageUp")});
    ASSERT_TRUE(t.WaitFor("1$ echo kept"));
    // rfind from position 0 matches only at the very start, so the check fails if anything is left
    // above the prompt.
    EXPECT_EQ(t.Screen().rfind("1$ echo kept", 0), 0u) << t.Screen();
    t.Send({Key("Enter")});
    EXPECT_TRUE(t.WaitFor("\nkept"));
}

TEST_P(EditorTest, EndOfInputKeyDeliversTheLineThenEndsTheShell) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    // The one C-d does both: no Enter is sent, yet the command runs, and then the shell ends
    // without another key.
    t.Send({Text("echo last"), Key("C-d")});
    ASSERT_TRUE(t.WaitFor("\nlast")) << t.Screen();
    EXPECT_TRUE(t.WaitForEnd());
}

TEST_P(EditorTest, ThePromptStartsOnAFreshLine) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    t.Line("print -n partial");
    EXPECT_TRUE(t.WaitFor("partial\n2$")) << t.Screen();
}

TEST_P(EditorTest, LinesAndColumnsComeFromTheScreen) {
    TerminalOptions o = Options();
    o.columns = 100;
    o.lines = 30;
    Terminal t(o);
    ASSERT_TRUE(t.WaitFor("1$"));
    // The echo must be on the same line as the assignment, because the value 7 lasts only until
    // the next line is read.
    t.Line("COLUMNS=7; echo $LINES $COLUMNS");
    EXPECT_TRUE(t.WaitFor("\n30 7")) << t.Screen();
    // The next line reads the screen again.
    t.Line("echo $LINES $COLUMNS");
    EXPECT_TRUE(t.WaitFor("\n30 100")) << t.Screen();
    // A change of the window's size is seen when the next line starts.
    t.Resize(90, 20);
    // The line being edited during the resize began with the old size. This empty command ends it,
    // so that the echo's line starts with the new one.
    t.Line(":");
    t.Line("echo $LINES $COLUMNS");
    EXPECT_TRUE(t.WaitFor("\n20 90")) << t.Screen();
    // A read-only one keeps its value, without a word.
    t.Line("COLUMNS=9; readonly COLUMNS");
    t.Line("echo $LINES $COLUMNS");
    // The newline after the 9 matters: "20 90" from the step before is still on the screen and
    // would match without it.
    EXPECT_TRUE(t.WaitFor("\n20 9\n")) << t.Screen();
    EXPECT_EQ(t.Screen().find("read-only"), std::string::npos) << t.Screen();
}

TEST_P(EditorTest, ReadOnTheConsoleEditsItsLine) {
    Terminal t(Options());
    ASSERT_TRUE(t.WaitFor("1$"));
    // In read's argument the name ends at the first "?", and the rest, "Continue? ", is the
    // prompt.
    t.Line("read 'ans?Continue? '; echo \"<$ans>\"");
    ASSERT_TRUE(t.WaitFor("Continue?")) << t.Screen();
    // Two Lefts put the cursor on the x of yxs, and the e typed over it gives yes.
    t.Send({Text("yxs"), Key("Left"), Key("Left"), Text("e"), Key("Enter")});
    EXPECT_TRUE(t.WaitFor("\n<yes>")) << t.Screen();
    // End of input on an empty line ends only this read, with status 1. The echo after it still
    // runs, and the shell goes on to prompt 3.
    t.Line("read a; echo \"status $?\"");
    ASSERT_TRUE(t.WaitFor("2$ read a"));
    t.Send({Key("C-d")});
    EXPECT_TRUE(t.WaitFor("\nstatus 1")) << t.Screen();
    t.Line("read a; echo \"<$a> $?\"");
    ASSERT_TRUE(t.WaitFor("3$ read a"));
    // With text in the line C-d delivers it as Enter would, so read succeeds with status 0.
    t.Send({Text("abc"), Key("C-d")});
    EXPECT_TRUE(t.WaitFor("\n<abc> 0")) << t.Screen();
}

INSTANTIATE_TEST_SUITE_P(Builds, EditorTest, ::testing::Values("dos", "os2"));

}  // namespace
