// The arithmetic evaluator: precedence as its table gives it, constants and
// bases, wrap-around, shifts, assignments and increments, skipped
// assignments, the conditional, and every error message.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "exec/executor.h"
#include "expand/expansion_state.h"
#include "parse/tree.h"
#include "vars/arithmetic.h"
#include "vars/symbol_tree.h"
#include "vars/variables.h"
#include "vars/variables_internal.h"

namespace {

// An interactive shell without an error frame: a report comes back, so the
// evaluation runs to its end and every message of it can be seen.
struct ArithmeticTest : ::testing::Test {
    // Copies of the global shell state, taken before SetUp changes it and put back by TearDown, so
    // that other tests in the same program see no difference.
    ErrorFrame savedEnv;
    ShellOptions savedOptions;
    uint8_t savedInteractive;

    void SetUp() override {
        // The tests use names such as _u and unset_name, which need the underscore to count as a
        // letter.
        CountUnderscoreAsLetter();
        savedEnv = ShellEnv;
        savedOptions = Options;
        savedInteractive = State.interactive;
        State.interactive = 1;
        ShellEnv.errorPoint = NO_UNWIND_POINT;
        ClearStore();
    }
    void TearDown() override {
        ClearStore();
        ShellEnv = savedEnv;
        Options = savedOptions;
        State.interactive = savedInteractive;
        ExpansionError = 0;
    }
    // Runs before and after each test, so variables such as a, x or y left by one test cannot
    // change the results of the next.
    static void ClearStore() {
        ExecutionDepth = 0;
        PopVariableScopes();
        SymbolFreeTree(&VariableTree, ReleaseEntry);
        SpecialsOff = 0;
    }

    struct Outcome {
        int32_t value;
        bool error;
        std::string messages;
    };
    // Clears the error flag first, so that what it returns belongs to this evaluation alone. The
    // value comes back even after an error. A report that unwinds would leave the capture of
    // stderr open, which is why the unwinding test calls EvaluateExpression directly.
    static Outcome Evaluate(const std::string& text) {
        ExpansionError = 0;
        testing::internal::CaptureStderr();
        int32_t value = EvaluateExpression(text.c_str());
        std::string messages = testing::internal::GetCapturedStderr();
        return {value, ExpansionError != 0, messages};
    }
    static int32_t Number(const char* name) { return GetIntegerValue(name); }
};

struct ValueCase {
    const char* text;
    int32_t value;
};

// Checks the flag and the messages as well as the value, because a failed evaluation still returns
// a number that could match by chance.
void ExpectValues(const ValueCase* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        auto outcome = ArithmeticTest::Evaluate(cases[i].text);
        EXPECT_EQ(outcome.value, cases[i].value) << cases[i].text;
        EXPECT_FALSE(outcome.error) << cases[i].text;
        EXPECT_EQ(outcome.messages, "") << cases[i].text;
    }
}

// The order differs from C, where 1 + 2 << 3 is 24. Here the shift comes first, giving 1 + 16 =
// 17. In the same way 2 * 3 & 1 is 2 * (3 & 1) = 2 and not 0, and 2 * 1 | 4 is 2 * 5 = 10.
TEST_F(ArithmeticTest, PrecedenceFollowsTheTable) {
    // Operands are chosen so that a wrong grouping shows. 6 & 3 ^ 1 is 2 ^ 1 = 3, but would be 6 &
    // 2 = 2 the other way round; 1 | 2 ^ 3 is 1 | 1 = 1, not 3 ^ 3 = 0.
    static const ValueCase cases[] = {
        {"1 + 2 << 3", 17},        // shifts bind tighter than addition
        {"2 * 3 & 1", 2},          // and bitwise operators than multiplication
        {"1 + 6 & 3", 3},
        {"2 * 1 | 4", 10},
        {"3 ^ 1 * 2", 4},
        {"6 & 3 ^ 1", 3},          // & before ^
        {"1 | 2 ^ 3", 1},          // ^ before |
        {"7 - 2 - 1", 4},          // left to right
        {"64 / 4 / 2", 8},
        {"2 * 3 + 4 * 5", 26},
        {"1 + 2 < 4", 1},
        {"1 < 2 == 1", 1},
        {"0 == 1 < 2", 0},
        {"1 || 0 && 0", 1},
        {"1 ^^ 1 || 1", 1},        // ^^ and || share a level, left to right
        {"0 || 1 ^^ 1", 0},
        {"(1 + 2) * 3", 9},
        {"-(2 + 3) * 4", -20},
        {"- 3 + 5", 2},            // unary minus binds tightest
        {"-1 >> 40", -1},
        {"!0 + 1", 2},
        {"~0", -1},
        {"! 5", 0},
        {"+ 7", 7},
        {"- - 3", 3},
        {"2 - -3", 5},
        {"1, 2, 3", 3},
        {"\t 1 +\n2 \r\v\f", 3},   // every kind of white space
    };
    ExpectValues(cases, std::size(cases));
}

// ^^ is a logical exclusive or: 5 ^^ 6 is 0 because both sides are true, where a bitwise one would
// give 3. The condition takes in the whole sum in 1 + 1 ? 10 : 20, which gives 10 and not 1 + 10.
TEST_F(ArithmeticTest, RelationalLogicalAndConditional) {
    static const ValueCase cases[] = {
        {"3 < 4", 1},  {"4 <= 4", 1}, {"5 > 6", 0},   {"-1 >= 0", 0}, {"2 == 2", 1},
        {"2 != 2", 0}, {"2 && 3", 1}, {"0 || 0", 0},  {"5 ^^ 0", 1},  {"5 ^^ 6", 0},
        {"1 ? 2 : 3", 2},             {"0 ? 2 : 3", 3},
        {"0 ? 1 : 0 ? 2 : 3", 3},     // right to left
        {"1 ? 0 ? 4 : 5 : 6", 5},     // a conditional in the middle part
        {"1 ? 2, 3 : 4", 3},
        {"1 + 1 ? 10 : 20", 10},
    };
    ExpectValues(cases, std::size(cases));
}

// The number in brackets is the base of the digits after it, so [16]ff + [8]10 is 255 + 8 = 263.
// Constants too large for 32 bits stop at INT32_MAX, unlike sums and products, which wrap.
TEST_F(ArithmeticTest, ConstantsAndBases) {
    static const ValueCase cases[] = {
        {"0", 0},
        {"007", 7},                    // no octal prefix
        {"[16]ff", 255},
        {"[16]FF", 255},
        {"[2]101", 5},
        {"[8]17", 15},
        {"[36]z", 35},
        {"[16ff", 255},                // the "]" may be left out
        {"[16]ff + [8]10", 263},
        {"99999999999", INT32_MAX},    // saturates
        {"[16]fffffffff", INT32_MAX},
    };
    ExpectValues(cases, std::size(cases));
    // These check the base left behind for integer variables. The last prefixed constant wins, so
    // [2]1 + [8]7 leaves 8, and a plain 12 leaves -1 even after an expression that had set a base.
    Evaluate("[16]ff");
    EXPECT_EQ(ArithmeticLastBase, 16);
    Evaluate("[2]1 + [8]7");
    EXPECT_EQ(ArithmeticLastBase, 8);
    Evaluate("12");
    EXPECT_EQ(ArithmeticLastBase, -1);
}

// Results keep their low 32 bits: 65537 * 65537 is 4295098369, and less 4294967296 that is 131073.
// The smallest value is written as -2147483647 - 1, because the constant 2147483648 would saturate
// before the minus applied. Dividing it by -1 overflows, and many processors trap on that, so the
// quotient and the remainder are both pinned.
TEST_F(ArithmeticTest, WrapAroundAndDivision) {
    static const ValueCase cases[] = {
        {"2147483647 + 1", INT32_MIN},
        {"-2147483647 - 2", INT32_MAX},
        {"65536 * 65536", 0},
        {"65537 * 65537", 131073},
        {"-2147483647 - 1", INT32_MIN},
        {"(-2147483647 - 1) / -1", INT32_MIN},
        {"(-2147483647 - 1) % -1", 0},
        {"-(-2147483647 - 1)", INT32_MIN},
        {"-7 / 2", -3},                // truncates towards zero
        {"-7 % 2", -1},
        {"7 % -2", 1},
    };
    ExpectValues(cases, std::size(cases));
}

// The count is taken modulo 256, not modulo 32. So 256 shifts by nothing, -1 becomes 255, and 40
// clears the value instead of shifting by 8. A right shift that large leaves only copies of the
// sign bit: -1 for a negative number, 0 otherwise.
TEST_F(ArithmeticTest, ShiftsCountTheLowEightBits) {
    static const ValueCase cases[] = {
        {"1 << 31", INT32_MIN},
        {"1 << 32", 0},
        {"1 << 40", 0},
        {"3 << 256", 3},               // only the low 8 bits count
        {"1 << -1", 0},                // 255
        {"-16 >> 2", -4},              // sign-propagating
        {"-1 >> 40", -1},
        {"16 >> 40", 0},
        {"(-2147483647 - 1) >> 31", -1},
        {"-2147483647 - 1 >> 31", -2147483647},  // >> before -
        {"[16]40000000 << 1", INT32_MIN},
    };
    ExpectValues(cases, std::size(cases));
}

// A string value is converted as a number, not evaluated as an expression: "3+4" stops at the plus
// sign and reads as 3, and "  -12abc" reads as -12.
TEST_F(ArithmeticTest, VariablesAreReadAndAssigned) {
    SetValue("s", "3+4");
    SetValue("t", "  -12abc");
    static const ValueCase reads[] = {
        {"s", 3},                      // the decimal conversion of the string
        {"t", -12},
        {"unset_name", 0},
        {"$t + 1", -11},
    };
    ExpectValues(reads, std::size(reads));

    // The rows share one store and must stay in order, since most start from the value the row
    // before left in a: 3, then 7, -3, 9, 4, 1, 16 and so on. Both the value returned and the
    // value stored are checked.
    struct {
        const char* text;
        int32_t value;
        const char* name;
        int32_t stored;
    } cases[] = {
        {"a = b = 3", 3, "b", 3},
        {"a", 3, "a", 3},
        {"a += 4", 7, "a", 7},
        {"a -= 10", -3, "a", -3},
        {"a *= -3", 9, "a", 9},
        {"a /= 2", 4, "a", 4},
        {"a %= 3", 1, "a", 1},
        {"a <<= 4", 16, "a", 16},
        {"a >>= 2", 4, "a", 4},
        {"a &= 6", 4, "a", 4},
        {"a |= 3", 7, "a", 7},
        {"a ^= 2", 5, "a", 5},
        {"a ^^= 1", 0, "a", 0},
        {"a ||= 7", 1, "a", 1},
        {"a &&= 0", 0, "a", 0},
        {"(a = 4) += 1", 5, "a", 5},   // an assignment can be assigned to
        {"c = 2, c * c", 4, "c", 2},
        {"_u = 9", 9, "_u", 9},
    };
    for (auto& c : cases) {
        auto outcome = Evaluate(c.text);
        EXPECT_EQ(outcome.value, c.value) << c.text;
        EXPECT_EQ(outcome.messages, "") << c.text;
        EXPECT_EQ(Number(c.name), c.stored) << c.text;
    }
    // A plain variable takes the number as a string.
    EXPECT_STREQ(GetValue("a", false), "5");
}

// The steps build on each other, with x carried from line to line, so a new step in the middle
// changes the numbers after it.
TEST_F(ArithmeticTest, IncrementsBeforeAndAfter) {
    SetValue("x", "5");
    EXPECT_EQ(Evaluate("x++").value, 5);
    EXPECT_EQ(Number("x"), 6);
    EXPECT_EQ(Evaluate("++x").value, 7);
    EXPECT_EQ(Number("x"), 7);
    EXPECT_EQ(Evaluate("x--").value, 7);
    EXPECT_EQ(Evaluate("--x").value, 5);
    // x is 5 here. The first operand yields 5 and the second already sees 6, which gives 11 and
    // leaves x at 7.
    EXPECT_EQ(Evaluate("x++ + x++").value, 11);
    EXPECT_EQ(Number("x"), 7);
    EXPECT_EQ(Evaluate("x+++1").value, 8);      // (x++) + 1
    EXPECT_EQ(Number("x"), 8);
    EXPECT_EQ(Evaluate("-x++").value, -8);
    // The step before left x at 9, so --x makes it 8 and the result is 1 - 8 = -7.
    EXPECT_EQ(Evaluate("1 - --x").value, -7);
    EXPECT_EQ(Evaluate("(++x) = 3").value, 3);   // a pre-increment stays the variable
    EXPECT_EQ(Number("x"), 3);
    SetValue("m", "2147483647");
    // An increment wraps just as an addition does.
    EXPECT_EQ(Evaluate("++m").value, INT32_MIN);
}

// A skipped operand must still be parsed to find where it ends, but must not store. In 0 && (1 ||
// (y = 5)) one skip lies inside another, and the end of the inner one must leave the outer one in
// force.
TEST_F(ArithmeticTest, SkippedBranchesStoreNothing) {
    SetValue("y", "0");
    const char* cases[] = {
        "0 && (y = 1)",
        "1 || (y = 1)",
        "1 ? 2 : (y = 3)",
        "0 ? (y = 3) : 2",
        "0 && y++",
        "1 || ++y",
        "0 && (1 || (y = 5))",
        "1 ? 2 : (y += 4)",
        "0 ? y = 1 : 2",
    };
    // y is not reset between cases, so after one wrong store the later cases fail too; the first
    // failure is the one to look at.
    for (const char* text : cases) {
        auto outcome = Evaluate(text);
        EXPECT_EQ(outcome.messages, "") << text;
        EXPECT_EQ(Number("y"), 0) << text;
    }
    // The branch taken does store.
    EXPECT_EQ(Evaluate("1 && (y = 1)").value, 1);
    EXPECT_EQ(Number("y"), 1);
    EXPECT_EQ(Evaluate("1 ? (y = 2) : (y = 3)").value, 2);
    EXPECT_EQ(Number("y"), 2);
    EXPECT_EQ(Evaluate("0 ? (y = 2) : (y = 3)").value, 3);
    EXPECT_EQ(Number("y"), 3);
    SetValue("z", "0");
    // z is 0, so the right side is skipped: y keeps the 3 from the line before and the result is
    // 0.
    EXPECT_EQ(Evaluate("z &&= (y = 9)").value, 0);  // short-circuit assignment
    EXPECT_EQ(Number("y"), 3);
    // A skipped division by zero is still reported.
    auto outcome = Evaluate("0 && 1 / 0");
    EXPECT_TRUE(outcome.error);
    // Compares the first 21 characters, exactly the length of this one message, so that further
    // reports may follow it.
    EXPECT_EQ(outcome.messages.substr(0, 21), "sh: division by zero\n");
}

// The parameters are handed over one call at a time, with block carrying the list between calls
// and a null word ending it. The first word, "sh", is not counted: $1 is 6, $2 is 7 and $# is 2.
TEST_F(ArithmeticTest, PositionalParametersAndSpecialNames) {
    WordBlock* block = nullptr;
    ASSERT_TRUE(SetPositionalParameters(CopyString("sh"), &block));
    ASSERT_TRUE(SetPositionalParameters(CopyString("6"), &block));
    ASSERT_TRUE(SetPositionalParameters(CopyString("7"), &block));
    ASSERT_TRUE(SetPositionalParameters(nullptr, &block));
    static const ValueCase cases[] = {{"$1 * $2", 42}, {"$#", 2}, {"$2$1", 0}};
    ExpectValues(cases, 2);
    // "$2$1": the name after "$" goes on with letters only, so these are two
    // operands.
    auto outcome = Evaluate("$2$1");
    EXPECT_EQ(outcome.messages, "sh: bad math expression - unbalanced stack\n");
    // Assigning a positional parameter is refused by the store.
    outcome = Evaluate("$1 = 3");
    EXPECT_EQ(outcome.messages, "sh: 1 is read-only\n");
    // Ends with a list that holds just "sh", so that 6 and 7 do not stay behind as parameters.
    ASSERT_TRUE(SetPositionalParameters(CopyString("sh"), &block));
    ASSERT_TRUE(SetPositionalParameters(nullptr, &block));
}

// messages is the complete expected stderr text, follow-up reports included.
struct ErrorCase {
    const char* text;
    const char* messages;
};

// With no error frame the evaluation goes on after a report, so one mistake can produce two
// messages: 4 / 0 reports the division and then the stack it left unbalanced. Names hold letters
// only, so x1 is read as the two operands x and 1 and fails just as "1 2" does.
TEST_F(ArithmeticTest, EveryErrorIsReportedAndFlagged) {
    static const ErrorCase cases[] = {
        {"(1 + 2", "sh: unmatched ()'s\n"},
        {"((1)", "sh: unmatched ()'s\n"},
        {"1 2", "sh: bad math expression - unbalanced stack\n"},
        {"", "sh: bad math expression - unbalanced stack\n"},
        {"x1", "sh: bad math expression - unbalanced stack\n"},
        {"1 # 2", "sh: bad math expression - illegal character: #\n"},
        {"1 )", "sh: bad math expression - illegal character: )\n"},
        {"3 $", "sh: bad math expression - illegal character: $\n"},
        {"5 = 3", "sh: lvalue required\n"},
        {"5++", "sh: lvalue required\n"},
        {"--5", "sh: lvalue required\n"},
        {"1 +", "sh: bad math expression - stack empty\n"},
        {"* 2", "sh: bad math expression - stack empty\n"},
        {"1 ?", "sh: bad math expression - stack empty\n"},
        {"1 ? 2", "sh: bad math expression - stack empty\nsh: bad math expression - unbalanced stack\n"},
        {"4 / 0", "sh: division by zero\nsh: bad math expression - unbalanced stack\n"},
        {"4 % 0", "sh: division by zero\nsh: bad math expression - unbalanced stack\n"},
        {"v /= 0", "sh: division by zero\nsh: bad math expression - unbalanced stack\n"},
        {"1 2 #", "sh: bad math expression - unbalanced stack\n"
                  "sh: bad math expression - illegal character: #\n"},
    };
    for (auto& c : cases) {
        auto outcome = Evaluate(c.text);
        EXPECT_TRUE(outcome.error) << c.text;
        EXPECT_EQ(outcome.messages, c.messages) << c.text;
    }
    // An error leaves the value of the bottom entry.
    EXPECT_EQ(Evaluate("5 = 3").value, 0);
    // Both values are still on the stack, and the 1 was pushed first, so it is the bottom entry.
    EXPECT_EQ(Evaluate("1 2").value, 1);
}

TEST_F(ArithmeticTest, TheStackHoldsOneHundredValues) {
    // a value pushed on a full stack overwrites the top entry
    std::string hundred, overflow;
    // The 1 before each "+(" waits on the stack until its parenthesis closes. With 99 of them and
    // the innermost 1 the stack holds exactly 100 values, and their sum is 100 too. One more
    // wrapper needs a 101st place.
    for (int i = 0; i < 99; ++i) hundred += "1+(";
    hundred += "1";
    hundred += std::string(99, ')');
    auto outcome = Evaluate(hundred);
    EXPECT_EQ(outcome.messages, "");
    EXPECT_EQ(outcome.value, 100);
    overflow = "1+(" + hundred + ")";
    outcome = Evaluate(overflow);
    EXPECT_TRUE(outcome.error);
    // rfind from position 0 is a prefix test: the overflow must be the first report, and what
    // follows it is left open.
    EXPECT_EQ(outcome.messages.rfind("sh: stack overflow\n", 0), 0u) << outcome.messages;
}

// Uses are counted, not distinct names: v written 32 times fills the table by itself, and w is the
// 33rd entry.
TEST_F(ArithmeticTest, ThirtyTwoIdentifiersAtMost) {
    std::string text = "v";
    for (int i = 1; i < 32; ++i) text += "+v";
    EXPECT_EQ(Evaluate(text).messages, "");
    auto outcome = Evaluate(text + "+w");
    EXPECT_TRUE(outcome.error);
    EXPECT_EQ(outcome.messages.rfind("sh: too many identifiers\n", 0), 0u) << outcome.messages;
    // Every evaluation starts with an empty table.
    EXPECT_EQ(Evaluate(text).messages, "");
}

// The depth limit is separate from the hundred places for values, since 500 parentheses around a
// single 7 still work. Inputs this deep must be refused early, because following them by recursion
// could exhaust the program's own stack. Here the overflow is the one message printed, with no
// follow-up reports.
TEST_F(ArithmeticTest, DeepNestingIsRefusedNotFollowed) {
    for (const std::string& text : {std::string(100000, '('), std::string(100000, '-') + "1",
                                    std::string(50000, '!') + "(" + std::string(50000, '~')}) {
        auto outcome = Evaluate(text);
        EXPECT_TRUE(outcome.error);
        EXPECT_EQ(outcome.messages, "sh: stack overflow\n");
    }
    // Nesting that stays within the limit is fine.
    EXPECT_EQ(Evaluate(std::string(500, '(') + "7" + std::string(500, ')')).value, 7);
}

// The counterpart of the other error tests: after the report, control leaves through an exception,
// so the assignment after the comma never runs and q keeps its 0.
TEST_F(ArithmeticTest, AReportThatUnwindsEndsTheEvaluation) {
    // With an error frame standing, the first report goes to it.
    UnwindPoint point = NewUnwindPoint();
    ShellEnv.errorPoint = point;
    SetValue("q", "0");
    testing::internal::CaptureStderr();
    bool unwound = false;
    try {
        EvaluateExpression("1 / 0, q = 5");
    } catch (const FrameUnwind& unwind) {
        // Comparing the points shows that the unwind was meant for the frame set up here and not
        // for another one.
        unwound = unwind.point == point;
    }
    // The capture is closed first, whether or not anything was thrown, since the evaluation at the
    // end of this test starts a capture of its own.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sh: division by zero\n");
    EXPECT_TRUE(unwound);
    EXPECT_EQ(Number("q"), 0);
    // Back to reports that return, which Evaluate relies on.
    ShellEnv.errorPoint = NO_UNWIND_POINT;
    // The next evaluation starts afresh.
    EXPECT_EQ(Evaluate("q = 2 + 3").value, 5);
    EXPECT_EQ(Number("q"), 5);
}

// h has the integer attribute but no base until the first assignment gives it 16. From then on it
// reads back as text in that base, "[16]ff", while arithmetic still sees 255, so h + 1 is 256.
TEST_F(ArithmeticTest, IntegerVariablesTakeTheBaseOfTheirFirstConstant) {
    SetAttribute("h", VAR_INTEGER);
    EXPECT_EQ(Evaluate("h = [16]ff").value, 255);
    EXPECT_EQ(LookupVariable("h", false)->base, 16);
    EXPECT_STREQ(GetValue("h", false), "[16]ff");
    EXPECT_EQ(Evaluate("h + 1").value, 256);
}

}  // namespace
