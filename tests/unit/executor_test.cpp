// The tree executor on hand-built trees, the builtin table and the function
// store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "builtins/table.h"
#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "exec/executor.h"
#include "parse/functions.h"
#include "parse/tree.h"
#include "vars/environment.h"
#include "tests/unit/shell_support.h"
#include "vars/variables.h"

namespace {

// ---- Building trees --------------------------------------------------------

char** Words(std::initializer_list<const char*> words) {
    // One slot more than the words holds the null that ends the array. An empty list still gives
    // an array, with just that null in it, which For needs to tell "in" with no words from no "in"
    // at all.
    auto** array = static_cast<char**>(Allocate((words.size() + 1) * sizeof(char*)));
    size_t i = 0;
    for (const char* w : words) array[i++] = CopyString(w);
    array[i] = nullptr;
    return array;
}

// Sets the type and the two links; the remaining fields keep what Allocate left in them, so each
// builder below fills in the ones its node type uses. The block comes from the current memory
// area, so CurrentArea has to be set before a tree is built.
TreeNode* Node(int16_t type, TreeNode* left = nullptr, TreeNode* right = nullptr) {
    auto* node = static_cast<TreeNode*>(Allocate(sizeof(TreeNode)));
    node->type = type;
    node->left = left;
    node->right = right;
    return node;
}

// Assignments are passed as ordinary leading words: {"x=1", "f"} is one command node with two
// words, and telling the assignment from the command name is left to the executor.
TreeNode* Cmd(std::initializer_list<const char*> words) {
    TreeNode* node = Node(NODE_COMMAND);
    node->words = Words(words);
    return node;
}

// a ; b ; c ... nested to the left, as the parser builds lists.
TreeNode* List(std::initializer_list<TreeNode*> items) {
    // A single item comes back as it is, without a list node, and no items give a null tree. Three
    // items a, b, c become LIST(LIST(a, b), c).
    TreeNode* list = nullptr;
    for (TreeNode* item : items) list = list ? Node(NODE_LIST, list, item) : item;
    return list;
}

// Both branches hang from one NODE_THEN node on the right: the then part on its left, the else
// part on its right. An elif is another If of type NODE_ELIF passed as otherwise.
TreeNode* If(TreeNode* condition, TreeNode* then, TreeNode* otherwise = nullptr, int16_t type = NODE_IF) {
    return Node(type, condition, Node(NODE_THEN, then, otherwise));
}

// The condition goes left and the body right; the body may be null for a loop that has none.
TreeNode* Loop(int16_t type, TreeNode* condition, TreeNode* body) { return Node(type, condition, body); }

// Here the body is the left child, unlike in Loop. With noIn the words field is not set and the
// loop runs over the positional parameters; with an empty list it points to an array without words
// and the loop runs zero times.
TreeNode* For(const char* name, std::initializer_list<const char*> words, TreeNode* body, bool noIn = false,
              int16_t type = NODE_FOR) {
    TreeNode* node = Node(type, body);
    node->str = CopyString(name);
    if (!noIn) node->words = Words(words);
    return node;
}

// The words are the alternatives of one case item, and the left child is the list they lead to,
// null for an item with nothing to run.
TreeNode* Pattern(std::initializer_list<const char*> patterns, TreeNode* list) {
    TreeNode* node = Node(NODE_PATTERN, list);
    node->words = Words(patterns);
    return node;
}

// The items are joined by List, so the left child is null for no items, the pattern node itself
// for one, and a chain of list nodes for more.
TreeNode* Case(const char* word, std::initializer_list<TreeNode*> items) {
    TreeNode* node = Node(NODE_CASE, List(items));
    node->str = CopyString(word);
    return node;
}

// Running this tree defines the function; its body runs when a Cmd with that name is executed. The
// body is wrapped in a brace node, like the { } around it in shell text.
TreeNode* Function(const char* name, TreeNode* body) {
    TreeNode* node = Node(NODE_FUNCTION, Node(NODE_BRACE, body));
    node->str = CopyString(name);
    return node;
}

TreeNode* Subshell(TreeNode* list) { return Node(NODE_SUBSHELL, list); }

// ---- The fixture -------------------------------------------------------------

void SetParameters(std::initializer_list<const char*> words) {
    // The list is built up in block over several calls, one for each word, and the last call with
    // a null word closes it and puts it in force. The first word becomes parameter 0 and is not
    // counted: {"sh", "outer"} gives a PositionalCount of 1.
    WordBlock* block = nullptr;
    for (const char* w : words) SetPositionalParameters(CopyString(w), &block);
    SetPositionalParameters(nullptr, &block);
}

// An unset variable reads as "" here, the same as one set to an empty value, so a check against ""
// shows that an assignment did not take effect, not which of the two states the variable is in.
std::string Value(const char* name) { return GetValue(name, false); }

int Exec(TreeNode* tree) { return ExecuteTree(tree, -1, -1, 0); }

// Gives each test the same start: no option letters, status 0, "sh" as parameter 0 with no others,
// and memory area 1 for the trees it builds. TearDown frees that area as a whole, so tests need
// not free their trees, but function definitions outlive it.
class ExecutorTest : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareShellState();
        Options.letters = 0;
        ResetExecutorState();
        CurrentArea = 1;
        // Many tests show that a command did not run by finding its variable still empty, which a
        // value left by an earlier test would spoil. A test that uses another variable name this
        // way has to add it here.
        for (const char* name : {"x", "y", "r", "i", "j", "a", "_"}) UnsetVariable(name, true);
        SetParameters({"sh"});
        SetExitStatus(0);
    }
    void TearDown() override {
        ResetExecutorState();
        // The test may have ended early with another area current, so the area is set again before
        // it is freed.
        CurrentArea = 1;
        FreeArea(1);
    }
};

// ---- Lists, and-or lists and if ---------------------------------------------

TEST_F(ExecutorTest, ListGivesTheStatusOfItsLastCommand) {
    // The status is the last command's whatever came before it: 1 then 0 gives 0, and 0 then 1
    // gives 1. A null tree is valid and gives 0.
    EXPECT_EQ(Exec(List({Cmd({"false"}), Cmd({"true"})})), 0);
    EXPECT_EQ(Exec(List({Cmd({"true"}), Cmd({"false"})})), 1);
    EXPECT_EQ(Value("?"), "1");
    EXPECT_EQ(Exec(nullptr), 0);
}

// When the right side is skipped the status is the left side's: false && x=1 gives 1 and x stays
// unset, while false || x=2 runs the assignment and gives 0.
TEST_F(ExecutorTest, AndOrListsRunTheRightSideByTheLeftStatus) {
    EXPECT_EQ(Exec(Node(NODE_AND, Cmd({"false"}), Cmd({"x=1"}))), 1);
    EXPECT_EQ(Value("x"), "");
    EXPECT_EQ(Exec(Node(NODE_OR, Cmd({"false"}), Cmd({"x=2"}))), 0);
    EXPECT_EQ(Value("x"), "2");
    // a && b || c is (a && b) || c
    EXPECT_EQ(Exec(Node(NODE_OR, Node(NODE_AND, Cmd({"true"}), Cmd({"false"})), Cmd({"y=3"}))), 0);
    EXPECT_EQ(Value("y"), "3");
    // With nothing on the right, the status of the true left side stands.
    EXPECT_EQ(Exec(Node(NODE_AND, Cmd({"true"}), nullptr)), 0);
}

TEST_F(ExecutorTest, IfElifElseTakesTheFirstTrueBranch) {
    struct {
        const char* first;
        const char* second;
        const char* expected;
    } rows[] = {{"true", "true", "1"}, {"false", "true", "2"}, {"false", "false", "3"}};
    for (auto& row : rows) {
        // Cleared for each row, so that a row in which no branch ran cannot pass with the value of
        // the row before.
        UnsetVariable("r", true);
        // The elif sits in the else place of the outer if and carries the final else itself. For
        // the row {"false", "true"} the outer condition fails, the elif's condition holds, and r
        // becomes 2.
        TreeNode* elif = If(Cmd({row.second}), Cmd({"r=2"}), Cmd({"r=3"}), NODE_ELIF);
        EXPECT_EQ(Exec(If(Cmd({row.first}), Cmd({"r=1"}), elif)), 0);
        EXPECT_EQ(Value("r"), row.expected) << row.first << " " << row.second;
    }
}

TEST_F(ExecutorTest, IfStatusIsTheBranchsOrZero) {
    // The condition gives 0 and the branch 1, so the 1 can only have come from the branch.
    EXPECT_EQ(Exec(If(Cmd({"true"}), Cmd({"false"}))), 1);
    // No else part: nothing runs and the if gives 0, while "?" still holds
    // the condition's status.
    EXPECT_EQ(Exec(If(Cmd({"false"}), Cmd({"x=1"}))), 0);
    EXPECT_EQ(Value("?"), "1");
    // if c; fi: no then part, nothing runs at all.
    EXPECT_EQ(Exec(Node(NODE_IF, Cmd({"x=9"}), nullptr)), 0);
    // The condition is itself an assignment, so x would be 9 had it been run.
    EXPECT_EQ(Value("x"), "");
}

// ---- Loops ------------------------------------------------------------------

TEST_F(ExecutorTest, ForSetsTheVariableToEachWord) {
    // Four parameters, and one shift for each of the three words: 4 - 3 leaves 1, which shows that
    // the body ran exactly three times.
    SetParameters({"sh", "p", "q", "r", "s"});
    EXPECT_EQ(Exec(For("i", {"a", "b", "c"}, Cmd({"shift"}))), 0);
    EXPECT_EQ(Value("i"), "c");
    EXPECT_EQ(PositionalCount, 1);
}

TEST_F(ExecutorTest, ForWithoutInRunsOverThePositionalParameters) {
    SetParameters({"sh", "p", "q", "r"});
    // The list is taken before the body shifts the parameters away.
    EXPECT_EQ(Exec(For("i", {}, Cmd({"shift"}), true)), 0);
    EXPECT_EQ(Value("i"), "r");
    EXPECT_EQ(PositionalCount, 0);
}

TEST_F(ExecutorTest, ForWithAnEmptyInListDoesNothing) {
    // The words array is there but holds just its null, so the parameters are not used in its
    // place and i is never set.
    EXPECT_EQ(Exec(For("i", {}, Cmd({"x=1"}))), 0);
    EXPECT_EQ(Value("x"), "");
    EXPECT_EQ(Value("i"), "");
}

TEST_F(ExecutorTest, BreakLeavesTheLoopWithStatusOneButQuestionMarkZero) {
    // The loop hands 1 to the and-list, which therefore skips x=y, while "?" keeps the 0 of the
    // break itself. The returned status and "?" are separate results, and neither can stand in for
    // the other.
    TreeNode* loop = Loop(NODE_WHILE, Cmd({"true"}), Cmd({"break"}));
    EXPECT_EQ(Exec(Node(NODE_AND, loop, Cmd({"x=y"}))), 1);
    EXPECT_EQ(Value("x"), "");
    EXPECT_EQ(Value("?"), "0");
}

TEST_F(ExecutorTest, ContinuePastTheLastIterationGivesZero) {
    SetParameters({"sh", "p", "q", "r"});
    // Each of the two turns shifts once and then skips the assignment, so 3 - 2 leaves one
    // parameter. The continue in the last turn finds no word left and ends the loop with 0, where
    // a break would give 1.
    TreeNode* body = List({Cmd({"shift"}), Cmd({"continue"}), Cmd({"x=1"})});
    EXPECT_EQ(Exec(For("i", {"a", "b"}, body)), 0);
    EXPECT_EQ(Value("x"), "");
    EXPECT_EQ(PositionalCount, 1);
    EXPECT_EQ(Value("i"), "b");
}

TEST_F(ExecutorTest, BreakAndContinueAtDepth) {
    // continue 2 ends the inner loop in its first turn and goes on with the next word of the outer
    // one. That makes one shift for each of a, b and c, 6 - 3 = 3 parameters left, with j still at
    // 1 and y=1 never reached.
    SetParameters({"sh", "1", "2", "3", "4", "5", "6"});
    // for i in a b c; do for j in 1 2; do shift; continue 2; x=1; done; y=1; done
    TreeNode* inner = For("j", {"1", "2"}, List({Cmd({"shift"}), Cmd({"continue", "2"}), Cmd({"x=1"})}));
    EXPECT_EQ(Exec(For("i", {"a", "b", "c"}, List({inner, Cmd({"y=1"})}))), 0);
    EXPECT_EQ(PositionalCount, 3);
    EXPECT_EQ(Value("x"), "");
    EXPECT_EQ(Value("y"), "");
    EXPECT_EQ(Value("j"), "1");

    // break 2 leaves both loops at once
    inner = For("j", {"1", "2"}, List({Cmd({"shift"}), Cmd({"break", "2"})}));
    // Starts from the three parameters left above: one shift, then both loops end, so 2 are left,
    // i is still a, and the status is the 1 of a broken loop.
    EXPECT_EQ(Exec(For("i", {"a", "b", "c"}, List({inner, Cmd({"y=1"})}))), 1);
    EXPECT_EQ(PositionalCount, 2);
    EXPECT_EQ(Value("i"), "a");
    EXPECT_EQ(Value("y"), "");
}

TEST_F(ExecutorTest, BreakBeyondTheLoopsReportsAndTheLoopsGoOn) {
    testing::internal::CaptureStderr();
    // Three levels are asked for where two loops run. The break fails without leaving either, so
    // the inner body runs 2 * 2 = 4 times and reports each time. The lone break below adds the
    // fifth such message, and "x" is refused as no number.
    TreeNode* inner = For("j", {"1", "2"}, Cmd({"break", "3"}));
    EXPECT_EQ(Exec(For("i", {"a", "b"}, inner)), 1);
    EXPECT_EQ(Value("i"), "b");
    EXPECT_EQ(Value("j"), "2");
    Exec(Cmd({"break"}));  // no loop at all
    Exec(Cmd({"break", "x"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sh: bad break/continue level\nsh: bad break/continue level\nsh: bad break/continue level\n"
              "sh: bad break/continue level\nsh: bad break/continue level\nbad level number: break (x)\n");
}

TEST_F(ExecutorTest, WhileAndUntilTestTheirCondition) {
    // The shift is the condition here: it succeeds three times and fails at the fourth, which
    // writes the message and ends the loop. The status is then 0, not that of the failed shift.
    SetParameters({"sh", "a", "b", "c"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(Exec(Loop(NODE_WHILE, Cmd({"shift"}), Cmd({"x=1"}))), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shift: nothing to shift\n");
    EXPECT_EQ(PositionalCount, 0);
    EXPECT_EQ(Value("x"), "1");
    // until runs its body while the condition fails.
    SetParameters({"sh", "a", "b"});
    // One turn: the shift takes 2 parameters down to 1 and the break gives the loop its status of
    // 1.
    EXPECT_EQ(Exec(Loop(NODE_UNTIL, Cmd({"false"}), List({Cmd({"shift"}), Cmd({"break"})}))), 1);
    EXPECT_EQ(PositionalCount, 1);
    EXPECT_EQ(Exec(Loop(NODE_UNTIL, Cmd({"true"}), Cmd({"x=2"}))), 0);
    // A loop whose condition ends it at once gives 0.
    EXPECT_EQ(Exec(Loop(NODE_WHILE, Cmd({"false"}), Cmd({"x=2"}))), 0);
    // Still the value of the first loop: neither of the two loops with x=2 as their body entered
    // it.
    EXPECT_EQ(Value("x"), "1");
    // while c; done has no body.
    EXPECT_EQ(Exec(Loop(NODE_UNTIL, Cmd({"true"}), nullptr)), 0);
}

// ---- case --------------------------------------------------------------------

TEST_F(ExecutorTest, CaseRunsTheFirstMatchingItem) {
    struct {
        const char* word;
        const char* expected;
    } rows[] = {{"abc", "2"}, {"xyz", "1"}, {"q", "3"}, {"ac", "4"}};
    for (auto& row : rows) {
        UnsetVariable("r", true);
        // Items are tried in order and the words of an item are alternatives: abc fails x* and
        // matches a?c, xyz stops at the first item, and q gets as far as the third.
        TreeNode* node = Case(row.word, {Pattern({"x*"}, Cmd({"r=1"})), Pattern({"a?c", "b"}, Cmd({"r=2"})),
                                         Pattern({"q", "*"}, Cmd({"r=3"}))});
        // In the tree above ac would fall through to the item with *, since ? needs exactly one
        // character. This row gets a tree of its own, in which the second pattern of an item
        // matches, with * standing for no characters.
        if (std::strcmp(row.word, "ac") == 0)
            node = Case(row.word, {Pattern({"ab", "a*c"}, Cmd({"r=4"})), Pattern({"*"}, Cmd({"r=5"}))});
        EXPECT_EQ(Exec(node), 0);
        EXPECT_EQ(Value("r"), row.expected) << row.word;
    }
}

TEST_F(ExecutorTest, CaseStatusAndEmptyItems) {
    // A matching item gives the status of its list; when no item matches the status is 0, even
    // though the list that was passed over would fail.
    EXPECT_EQ(Exec(Case("a", {Pattern({"a"}, Cmd({"false"}))})), 1);
    EXPECT_EQ(Exec(Case("b", {Pattern({"a"}, Cmd({"false"}))})), 0);
    // An item with an empty list matches and ends the search.
    EXPECT_EQ(Exec(Case("a", {Pattern({"a"}, nullptr), Pattern({"*"}, Cmd({"r=1"}))})), 0);
    EXPECT_EQ(Value("r"), "");
    // List gives null for no items, so this is a case node without a left child.
    EXPECT_EQ(Exec(Case("a", {})), 0);
}

// ---- Functions ---------------------------------------------------------------

TEST_F(ExecutorTest, FunctionReturnGivesItsValueAndRestoresTheParameters) {
    // The function shifts its own a and b away and returns before x=1. The caller's single
    // parameter must come back untouched, in the array as well as in "#".
    SetParameters({"sh", "outer"});
    ASSERT_EQ(Exec(Function("f", List({Cmd({"shift"}), Cmd({"return", "4"}), Cmd({"x=1"})}))), 0);
    EXPECT_EQ(Exec(Cmd({"f", "a", "b"})), 4);
    EXPECT_EQ(Value("?"), "4");
    EXPECT_EQ(Value("x"), "");
    ASSERT_EQ(PositionalCount, 1);
    EXPECT_STREQ(PositionalParameters[0], "sh");
    EXPECT_STREQ(PositionalParameters[1], "outer");
    EXPECT_EQ(Value("#"), "1");
}

TEST_F(ExecutorTest, FunctionSeesItsArgumentsAsParameters) {
    // g() { for i; do :; done; }  -- i ends as the last argument
    ASSERT_EQ(Exec(Function("g", For("i", {}, Cmd({":"}), true))), 0);
    EXPECT_EQ(Exec(Cmd({"g", "one", "two"})), 0);
    EXPECT_EQ(Value("i"), "two");
}

TEST_F(ExecutorTest, ReturnWithoutValueKeepsTheLastStatus) {
    // The true behind the return would make the status 0 if it ran, so the 1 shows both that the
    // return stopped the function and that it passed on the status of false.
    ASSERT_EQ(Exec(Function("h", List({Cmd({"false"}), Cmd({"return"}), Cmd({"true"})}))), 0);
    EXPECT_EQ(Exec(Cmd({"h"})), 1);
    EXPECT_EQ(Exec(Function("h", Cmd({"true"}))), 0);
    EXPECT_EQ(Exec(Cmd({"h"})), 0);
}

TEST_F(ExecutorTest, ReturnFromInsideALoopInAFunction) {
    // The condition never fails, so the return is the one way out of this loop.
    ASSERT_EQ(Exec(Function("k", Loop(NODE_WHILE, Cmd({"true"}), Cmd({"return", "7"})))), 0);
    EXPECT_EQ(Exec(List({Cmd({"k"}), Cmd({"x=after"})})), 0);
    EXPECT_EQ(Value("x"), "after");
    EXPECT_EQ(Exec(Cmd({"k"})), 7);
    // The return unwinds past the loop on its way out of the function. Both chains must be empty
    // again, or a later break or return would find a point that belongs to a call already over.
    EXPECT_EQ(ReturnPoints, nullptr);
    EXPECT_EQ(LoopPoints, nullptr);
}

TEST_F(ExecutorTest, BreakInAFunctionCannotLeaveTheCallersLoop) {
    // The loop is the caller's and the function has none of its own, so its break fails and
    // reports once in each of the two turns. The caller's loop runs on to 2, and its status is the
    // 1 of the last call.
    ASSERT_EQ(Exec(Function("b", Cmd({"break"}))), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Exec(For("i", {"1", "2"}, Cmd({"b"}))), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sh: bad break/continue level\nsh: bad break/continue level\n");
    EXPECT_EQ(Value("i"), "2");
}

TEST_F(ExecutorTest, AssignmentsBeforeAFunctionAreItsOwn) {
    ASSERT_EQ(Exec(Function("f", Cmd({"y=$x"}))), 0);
    ASSERT_EQ(Exec(Function("f", Cmd({"y=set"}))), 0);
    // A function call is treated like an ordinary command here: x=1 is undone when the call ends,
    // unlike the assignments before a special builtin.
    EXPECT_EQ(Exec(Cmd({"x=1", "f"})), 0);
    EXPECT_EQ(Value("x"), "");    // local to the call
    EXPECT_EQ(Value("y"), "set");  // made inside the function: kept
}

TEST_F(ExecutorTest, ABuiltinNameIsNeverCalledAsAFunction) {
    // Defining a function under a builtin's name is accepted; it is the search for the command
    // that finds the builtin first, so x stays unset.
    ASSERT_EQ(Exec(Function("true", Cmd({"x=function"}))), 0);
    EXPECT_EQ(Exec(Cmd({"true"})), 0);
    EXPECT_EQ(Value("x"), "");
    // The store outlives the memory area of the test, so without this the definition would still
    // be there for the tests after it.
    RemoveFunction("true");
}

TEST_F(ExecutorTest, AFunctionNamedLikeADriveHidesTheDriveChange) {
    ASSERT_EQ(Exec(Function("q", Cmd({"x=function"}))), 0);
    EXPECT_EQ(FindBuiltin("q:").handler, ChangeDrive);
    // Drive names are not valid function names, so only the order of the
    // search can be shown: a function is looked for before the drive change.
    EXPECT_EQ(FindBuiltin("q:").flags & BUILTIN_PREFERRED, 0);
    RemoveFunction("q");
}

// ---- Subshells -----------------------------------------------------------------

TEST_F(ExecutorTest, SubshellRestoresVariablesAndExitLeavesOnlyIt) {
    // The exit leaves the subshell before y=1, and x gets its outer value back. The true after it
    // still runs, which makes the list's status 0; the 3 shows when the subshell is run by itself
    // below.
    SetValue("x", "outer");
    EXPECT_EQ(Exec(List({Subshell(List({Cmd({"x=inner"}), Cmd({"exit", "3"}), Cmd({"y=1"})})), Cmd({"true"})})),
              0);
    EXPECT_EQ(Value("x"), "outer");
    EXPECT_EQ(Value("y"), "");
    EXPECT_EQ(Exec(Subshell(Cmd({"exit", "3"}))), 3);
    EXPECT_EQ(Value("?"), "3");
    EXPECT_EQ(SubshellPoints, nullptr);
}

TEST_F(ExecutorTest, SubshellKeepsBreakAndReturnInside) {
    testing::internal::CaptureStderr();
    // The subshell cuts the break off from the loop around it, so i still reaches 2. In the same
    // way the return below ends just the subshell, and the function goes on to x=after.
    EXPECT_EQ(Exec(For("i", {"1", "2"}, Subshell(Cmd({"break"})))), 1);
    EXPECT_EQ(Value("i"), "2");
    ASSERT_EQ(Exec(Function("f", List({Subshell(Cmd({"return", "5"})), Cmd({"x=after"})}))), 0);
    EXPECT_EQ(Exec(Cmd({"f"})), 0);
    EXPECT_EQ(Value("x"), "after");
    // The text itself is not checked, but the capture has to be ended: googletest allows one
    // capture of standard error at a time, and the next one would abort.
    testing::internal::GetCapturedStderr();
}

// ---- Simple commands --------------------------------------------------------

TEST_F(ExecutorTest, AssignmentsAloneStayAndGiveZero) {
    // The false before them shows that assignments alone set the status to 0 rather than leave it
    // as it was.
    EXPECT_EQ(Exec(List({Cmd({"false"}), Cmd({"x=1", "y=2"})})), 0);
    EXPECT_EQ(Value("x"), "1");
    EXPECT_EQ(Value("y"), "2");
    EXPECT_EQ(Value("?"), "0");
}

TEST_F(ExecutorTest, AssignmentsStayOnlyBeforeSpecialBuiltins) {
    EXPECT_EQ(Exec(Cmd({"x=1", ":"})), 0);
    EXPECT_EQ(Value("x"), "1");
    EXPECT_EQ(Exec(Cmd({"y=1", "false"})), 1);
    EXPECT_EQ(Value("y"), "");
    // A count of 0 is valid and moves nothing, so shift succeeds although the fixture sets no
    // parameters to move. It is a special builtin like the colon, so r stays set; the false above
    // is not, and y is gone after it.
    EXPECT_EQ(Exec(Cmd({"r=1", "shift", "0"})), 0);
    EXPECT_EQ(Value("r"), "1");
}

TEST_F(ExecutorTest, UnderscoreHoldsTheLastArgument) {
    Exec(Cmd({"true", "a", "last"}));
    EXPECT_EQ(Value("_"), "last");
    // Without arguments the last word is the command name itself; a command of assignments alone,
    // below, leaves "_" empty.
    Exec(Cmd({":"}));
    EXPECT_EQ(Value("_"), ":");
    Exec(Cmd({"x=1"}));
    EXPECT_EQ(Value("_"), "");
}

TEST_F(ExecutorTest, NotFoundIsReported) {
    testing::internal::CaptureStderr();
    // The status is kept as a negative number, in the returned value and in "?" alike. It is not
    // reduced to its low eight bits here, as it is when the shell ends.
    EXPECT_EQ(Exec(Cmd({"nosuchcommand", "a"})), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "nosuchcommand: not found\n");
    EXPECT_EQ(Value("?"), "-1");
}

TEST_F(ExecutorTest, TraceWritesPs4AndTheWords) {
    SetOption('x');
    SetValue("PS4", "+ ");
    testing::internal::CaptureStderr();
    // Each command gives one line, PS4 followed by its words, and assignments standing alone are
    // traced as well.
    Exec(List({Cmd({"true", "a", "b"}), Cmd({"x=1"})}));
    ClearOption('x');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "+ true a b\n+ x=1\n");
}

TEST_F(ExecutorTest, TracedFunctionPrefixesItsName) {
    // The next line uses the result of FindFunction unchecked, so a failed definition has to end
    // the test here.
    ASSERT_EQ(Exec(Function("tf", Cmd({"true", "in"}))), 0);
    // The x option is off in this test, so the trace comes from the function's own flag. It covers
    // the commands inside, prefixed with "tf:", and not the call of tf.
    FindFunction("tf")->traced = 1;
    SetValue("PS4", "> ");
    testing::internal::CaptureStderr();
    Exec(Cmd({"tf"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tf:> true in\n");
    RemoveFunction("tf");
}

TEST_F(ExecutorTest, AsyncIsRefusedOnMsDos) {
    testing::internal::CaptureStderr();
    // The command is refused before it starts: the status is -1 and x stays unset.
    EXPECT_EQ(Exec(Node(NODE_ASYNC, Cmd({"x=1"}))), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sh: Async commands not supported\n");
    EXPECT_EQ(Value("x"), "");
    EXPECT_EQ(Value("?"), "-1");
    // This option silences the message and changes nothing else: the command is still refused with
    // -1.
    SetOption('w');
    testing::internal::CaptureStderr();
    EXPECT_EQ(Exec(Node(NODE_ASYNC, Cmd({"x=1"}))), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ClearOption('w');
}

TEST_F(ExecutorTest, BraceGroupRunsItsList) {
    EXPECT_EQ(Exec(Node(NODE_BRACE, List({Cmd({"x=1"}), Cmd({"false"})}))), 1);
    EXPECT_EQ(Value("x"), "1");
    // A group without a list is valid and gives 0.
    EXPECT_EQ(Exec(Node(NODE_BRACE)), 0);
}

TEST_F(ExecutorTest, EveryLevelGivesBackItsDepthAndArea) {
    MemoryArea area = CurrentArea;
    // A loop, a subshell and a command are nested here, each run through the executor. A level
    // that returned without giving back its depth or its area would show in the two checks below.
    Exec(For("i", {"a"}, Subshell(Cmd({"true"}))));
    EXPECT_EQ(ExecutionDepth, 0);
    EXPECT_EQ(CurrentArea, area);
}

TEST_F(ExecutorTest, ShiftChecksItsCount) {
    // shift 2 takes a and b and leaves c. After that 4 is more than the one left and -1 is no
    // valid count, both with status 1, while a second argument is a usage error with status 2.
    // None of the three failures moves the parameters.
    SetParameters({"sh", "a", "b", "c"});
    EXPECT_EQ(Exec(Cmd({"shift", "2"})), 0);
    ASSERT_EQ(PositionalCount, 1);
    EXPECT_STREQ(PositionalParameters[1], "c");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Exec(Cmd({"shift", "4"})), 1);
    EXPECT_EQ(Exec(Cmd({"shift", "-1"})), 1);
    EXPECT_EQ(Exec(Cmd({"shift", "1", "2"})), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "shift: nothing to shift\nbad shift value: shift (-1)\nUsage: shift [ count ]\n");
    EXPECT_EQ(PositionalCount, 1);
}

// ---- The function store -------------------------------------------------------

TEST_F(ExecutorTest, DefinitionsSurviveTheTurnAndTheLastOneCounts) {
    Exec(Function("twice", Cmd({"x=first"})));
    Exec(Function("twice", Cmd({"x=second"})));
    FreeArea(1);  // the command turn's memory goes
    // The command is built after the area was freed, because a tree made before would have gone
    // with it. The function still runs, so the store keeps its definition outside area 1.
    Exec(Cmd({"twice"}));
    EXPECT_EQ(Value("x"), "second");
    RemoveFunction("twice");
    EXPECT_EQ(FindFunction("twice"), nullptr);
}

TEST_F(ExecutorTest, InvalidFunctionNamesAreRefused) {
    // Refused are a leading digit, a dash, a reserved word, and a colon after anything but one
    // single letter. The names accepted further down include the letter with a colon.
    for (const char* name : {"1abc", "a-b", "if", "_:", "ab:", "1:"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Exec(Function(name, Cmd({"true"}))), 1) << name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(name) + ": Invalid function name\n");
        // A refused definition leaves nothing behind in the store.
        EXPECT_EQ(FindFunction(name), nullptr);
    }
    for (const char* name : {"my_func", "_f", "c:", "Z:"}) {
        EXPECT_EQ(Exec(Function(name, Cmd({"true"}))), 0) << name;
        EXPECT_NE(FindFunction(name), nullptr);
        RemoveFunction(name);
    }
}

TEST_F(ExecutorTest, AFunctionMayRedefineItselfWhileItRuns) {
    // The first call replaces the definition it is running from and then goes on to x=old, so the
    // old body must stay valid until that call ends. The second call gets the new body and sets y.
    Exec(Function("self", List({Function("self", Cmd({"y=new"})), Cmd({"x=old"})})));
    Exec(Cmd({"self"}));
    EXPECT_EQ(Value("x"), "old");
    Exec(Cmd({"self"}));
    EXPECT_EQ(Value("y"), "new");
    RemoveFunction("self");
}

TEST_F(ExecutorTest, ADefinitionInALoopRunsAgainSafely) {
    // for i in a b; do function f { ... }; unfunction-like removal; done
    TreeNode* body = List({Function("looped", Cmd({"x=in"})), Cmd({"looped"})});
    // Both turns run the same function node, so storing a definition must leave the tree intact
    // for the next turn. The second turn also replaces a definition that has already been called.
    EXPECT_EQ(Exec(For("i", {"a", "b"}, body)), 0);
    EXPECT_EQ(Value("x"), "in");
    RemoveFunction("looped");
}

TEST_F(ExecutorTest, ListFunctionsPrintsThemInNameOrder) {
    // Defined in reverse, so that the order of definition cannot pass for the order of names.
    Exec(Function("zz_second", Cmd({"true"})));
    Exec(Function("aa_first", Cmd({"false"})));
    testing::internal::CaptureStdout();
    ListFunctions();
    std::string out = testing::internal::GetCapturedStdout();
    size_t first = out.find("aa_first ()");
    size_t second = out.find("zz_second ()");
    // Both names must be found before their places are compared: npos is the largest size_t, so a
    // missing second name would pass the less-than check.
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_LT(first, second);
    RemoveFunction("aa_first");
    RemoveFunction("zz_second");
}

// Runs without the fixture, so it picks its memory area and frees it itself. The tree has a
// string, word lists, a nested command and a redirection, which gives CopyTree one of each kind of
// block to follow.
TEST(TreeCopy, CopyTreeCopiesEveryField) {
    AreaGuard area(1);
    TreeNode* command = Cmd({"echo", "a"});
    auto** io = static_cast<IoAction**>(Allocate(2 * sizeof(IoAction*)));
    io[0] = static_cast<IoAction*>(Allocate(sizeof(IoAction)));
    io[0]->unit = 2;
    io[0]->flags = IO_WRITE;
    io[0]->name = CopyString("out");
    command->ioact = io;
    TreeNode* tree = Case("w", {Pattern({"a", "b"}, command)});
    TreeNode* copy = CopyTree(tree);
    ASSERT_NE(copy, tree);
    EXPECT_EQ(copy->type, NODE_CASE);
    EXPECT_STREQ(copy->str, "w");
    // The text is equal but the address is not: a shared string would be freed along with
    // whichever tree went first.
    EXPECT_NE(copy->str, tree->str);
    TreeNode* item = copy->left;
    EXPECT_EQ(item->type, NODE_PATTERN);
    EXPECT_STREQ(item->words[1], "b");
    EXPECT_EQ(item->words[2], nullptr);
    EXPECT_STREQ(item->left->words[0], "echo");
    ASSERT_NE(item->left->ioact, nullptr);
    EXPECT_NE(item->left->ioact[0], io[0]);
    EXPECT_EQ(item->left->ioact[0]->unit, 2);
    EXPECT_STREQ(item->left->ioact[0]->name, "out");
    EXPECT_EQ(item->left->ioact[1], nullptr);
    // Frees the copy block by block, the way a tree outside a whole-area release has to go; the
    // original goes with the area at the end.
    ForEachTreeBlock(copy, Free);
    EXPECT_EQ(CopyTree(nullptr), nullptr);
    FreeArea(1);
}

// ---- The builtin table --------------------------------------------------------

TEST(BuiltinTable, HasTheMsDosRowsInByteOrder) {
    // A wrong count ends the test here, before the fixed index 40 below is used.
    ASSERT_EQ(BuiltinCount(), 40);
    for (int i = 1; i < BuiltinCount(); ++i)
        EXPECT_LT(std::strcmp(BuiltinTable[i - 1].name, BuiltinTable[i].name), 0) << BuiltinTable[i].name;
    // The row behind the last one has no name, which marks the end for code that walks the table
    // without the count.
    EXPECT_EQ(BuiltinTable[40].name, nullptr);
}

TEST(BuiltinTable, LookupIgnoresCase) {
    struct {
        const char* name;
        BuiltinHandler handler;
        uint16_t flags;
    } rows[] = {
        {"echo", PrintCommand, 0x02}, {"ECHO", PrintCommand, 0x02}, {"Echo", PrintCommand, 0x02},
        {".", DotCommand, 0x0B},      {"[[", TestCommand, 0x0F},    {"[", TestCommand, 0x02},
        {"typeset", TypesetCommand, 0x1E}, {"whence", TypeCommand, 0x02}, {"c:", ChangeDrive, 0x01},
        {"Z:", ChangeDrive, 0x01},    {"1:", nullptr, 0},           {"_:", nullptr, 0},
        {"c:x", nullptr, 0},          {"ec", nullptr, 0},           {"echoo", nullptr, 0},
        {"", nullptr, 0},             {"zzz", nullptr, 0},          {"extproc", nullptr, 0},
    };
    // Names match as a whole: ec is too short for echo and echoo too long. A drive is exactly one
    // letter and a colon, so c: and Z: match while 1:, _: and c:x do not. A failed lookup gives a
    // null handler and no flags.
    for (auto& row : rows) {
        BuiltinMatch match = FindBuiltin(row.name);
        EXPECT_EQ(match.handler, row.handler) << row.name;
        EXPECT_EQ(match.flags, row.flags) << row.name;
    }
}

TEST(BuiltinTable, BuiltinCommandShowsAndChangesTheFlags) {
    char* show[] = {const_cast<char*>("builtin"), const_cast<char*>("-s"), const_cast<char*>("cd"),
                    const_cast<char*>("nosuch"), nullptr};
    // cd can be switched off, alias cannot: it is answered with "always builtin" and keeps its
    // flags, and the call still returns 0.
    char* off[] = {const_cast<char*>("builtin"), const_cast<char*>("-d"), const_cast<char*>("cd"),
                   const_cast<char*>("alias"), nullptr};
    char* on[] = {const_cast<char*>("builtin"), const_cast<char*>("-a"), const_cast<char*>("CD"), nullptr};
    testing::internal::CaptureStdout();
    // One unknown name among those asked for is enough for status 1, though cd is still shown
    // before it.
    EXPECT_EQ(BuiltinCommand(4, show), 1);
    EXPECT_EQ(BuiltinCommand(4, off), 0);
    EXPECT_EQ(FindBuiltin("cd").flags, 0);
    // The same array with a count of 3 leaves out nosuch, so the status is 0 now and cd shows as
    // external.
    EXPECT_EQ(BuiltinCommand(3, show), 0);
    // Puts the flag back, since the table is shared by all tests in the program; the capitals also
    // show that this command ignores case.
    EXPECT_EQ(BuiltinCommand(3, on), 0);
    EXPECT_EQ(FindBuiltin("cd").flags, BUILTIN_PREFERRED);
    EXPECT_EQ(FindBuiltin("alias").flags, 0x1F);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "cd: builtin\nnosuch: not a builtin\n\nalias: always builtin\ncd: external\n");
}

// The last name looked up is kept for the second lookup of the same
// command word: a different name in the same memory, a name too long to
// keep, and flags changed in between are all seen.
TEST(BuiltinTable, TheKeptLookupFollowsTheTextAndTheFlags) {
    // Each row is copied into this same buffer, so the address stays equal while the text changes.
    // A lookup kept by address alone would give echo's handler for eval.
    char word[32];
    const struct {
        const char* text;
        BuiltinHandler handler;
    } rows[] = {
        {"echo", PrintCommand}, {"echo", PrintCommand}, {"eval", EvalCommand}, {"ech", nullptr},
        {"echo", PrintCommand}, {"echoooooooooooooooooo", nullptr}, {"echo", PrintCommand}, {"c:", ChangeDrive},
        {"echo", PrintCommand}, {"typeset", TypesetCommand}, {"nosuch", nullptr}, {"nosuch", nullptr},
    };
    for (const auto& row : rows) {
        std::strcpy(word, row.text);
        // The first lookup follows a different text in most rows, the second always the same one,
        // so both a fresh and a repeated lookup are checked, for names that are not found as well.
        EXPECT_EQ(FindBuiltin(word).handler, row.handler) << row.text;
        EXPECT_EQ(FindBuiltin(word).handler, row.handler) << row.text << " again";
    }
    std::strcpy(word, "cd");
    EXPECT_EQ(FindBuiltin(word).flags & BUILTIN_PREFERRED, BUILTIN_PREFERRED);
    char* off[] = {const_cast<char*>("builtin"), const_cast<char*>("-d"), const_cast<char*>("cd"), nullptr};
    char* on[] = {const_cast<char*>("builtin"), const_cast<char*>("-a"), const_cast<char*>("cd"), nullptr};
    EXPECT_EQ(BuiltinCommand(3, off), 0);
    // The text has not changed since the last lookup, but its flags have: the kept result must not
    // bring back the old ones.
    EXPECT_EQ(FindBuiltin(word).flags & BUILTIN_PREFERRED, 0);
    EXPECT_EQ(BuiltinCommand(3, on), 0);
    EXPECT_EQ(FindBuiltin(word).flags & BUILTIN_PREFERRED, BUILTIN_PREFERRED);
}

TEST(BuiltinTable, BuiltinCommandListsAndRuns) {
    char* list[] = {const_cast<char*>("builtin"), nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(BuiltinCommand(1, list), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // Each of the first two lines is 22 characters long with its newline, hence 44.
    EXPECT_EQ(out.substr(0, 44), "builtin . - preferred\nbuiltin : - preferred\n");
    EXPECT_NE(out.find("builtin unfunction - preferred\nbuiltin unset - preferred\n"), std::string::npos);
    // One line for each of the table's 40 rows; adding a builtin changes this number and the count
    // checked in HasTheMsDosRowsInByteOrder.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 40);

    char* run[] = {const_cast<char*>("builtin"), const_cast<char*>("false"), nullptr};
    char* missing[] = {const_cast<char*>("builtin"), const_cast<char*>("nosuch"), nullptr};
    char* bad[] = {const_cast<char*>("builtin"), const_cast<char*>("-x"), nullptr};
    // Without an option the named builtin is run, and the 1 is the status of false itself. An
    // unknown name also gives 1, but with a message, and an unknown option gives 2.
    EXPECT_EQ(BuiltinCommand(2, run), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(BuiltinCommand(2, missing), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "nosuch: not a builtin\n\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(BuiltinCommand(2, bad), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Usage: builtin [ -ads ] [ commands ]\n");
}

TEST(BuiltinTable, DecimalArguments) {
    // Digits alone are accepted: a sign, a space, a trailing letter or an empty text gives -1,
    // which no valid argument can produce. A number too large for 32 bits stops at INT32_MAX
    // instead of wrapping round.
    struct {
        const char* text;
        int32_t value;
    } rows[] = {{"0", 0}, {"42", 42}, {"007", 7}, {"", -1}, {"-1", -1}, {"+1", -1}, {"1x", -1}, {" 1", -1},
                {"99999999999", INT32_MAX}};
    for (auto& row : rows) EXPECT_EQ(DecimalArgument(row.text), row.value) << row.text;
}

}  // namespace
