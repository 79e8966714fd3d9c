// The variable store: formatting, integers, the special variables,
// positional parameters, refusals, removal, scopes and memory use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "exec/executor.h"
#include "parse/tree.h"
#include "platform/system.h"
#include "vars/arithmetic.h"
#include "vars/symbol_tree.h"
#include "vars/variables.h"
#include "vars/variables_internal.h"

namespace {

// A fresh store for every test, in an interactive shell so that a report
// unwinds (or comes back) instead of ending the program.
struct VariablesTest : ::testing::Test {
    // The whole frame is copied, so changes a test makes to its error point or input pointers do
    // not reach the next test.
    ErrorFrame savedEnv;
    ShellOptions savedOptions;
    // Some tests move the process to another directory; TearDown uses this to bring it back.
    std::string savedDirectory;

    void SetUp() override {
        // Makes names such as _x and _my_var2 count as names; the assignments to them below depend
        // on it.
        CountUnderscoreAsLetter();
        savedEnv = ShellEnv;
        savedOptions = Options;
        char buffer[4096];
        // When getcwd fails the root stands in, so TearDown still has a directory to go to.
        savedDirectory = getcwd(buffer, sizeof buffer) ? buffer : "/";
        State.interactive = 1;
        State.restricted = 0;
        ClearStore();
    }
    void TearDown() override {
        // Comes before the options are put back, because closing a scope restores the options
        // saved with that scope and would overwrite them.
        ClearStore();
        ShellEnv = savedEnv;
        Options = savedOptions;
        // The system call wrapper is given a path with a drive, hence the "c:" before the host
        // path. This comes last, since closing a subshell scope can change the directory too.
        if (SysChangeDirectory(("c:" + savedDirectory).c_str()) != 0) ADD_FAILURE() << "cannot return to " << savedDirectory;
    }
    static void ClearStore() {
        // PopVariableScopes closes the scopes opened at the current depth or deeper, so depth 0
        // closes whatever a test left open. The outermost tree is then back in place and can be
        // freed.
        ExecutionDepth = 0;
        PopVariableScopes();
        SymbolFreeTree(&VariableTree, ReleaseEntry);
        // Gives RANDOM, SECONDS and OPTIND their special meaning again after a test that switched
        // it off.
        SpecialsOff = 0;
        // A fixed seed keeps one test's reads of RANDOM from affecting the next.
        SeedRandom(1);
        SecondsBase = 0;
        SecondsTime = 0;
        // A hook left behind would run in later tests; one of them writes through a pointer to a
        // local variable of its test.
        RegisterAssignmentHook(HOOK_PATH_CHANGED, nullptr);
    }

    // Runs body with an error frame standing; gives whether a report
    // unwound to it.
    template <class Body>
    static bool Unwound(Body body) {
        // A fresh point identifies this frame, so the handler below can check that the report
        // aimed at it and not at an outer one.
        UnwindPoint point = NewUnwindPoint();
        UnwindPoint saved = ShellEnv.errorPoint;
        ShellEnv.errorPoint = point;
        bool unwound = false;
        try {
            body();
        } catch (const FrameUnwind& unwind) {
            EXPECT_EQ(unwind.point, point);
            unwound = true;
        } catch (const CommandLoopUnwind&) {
            // An unwind to the command loop counts as unwound as well, but it carries no point to
            // compare.
            unwound = true;
        }
        // Putting the old point back matters to tests that go on to check a report made with no
        // frame standing.
        ShellEnv.errorPoint = saved;
        return unwound;
    }

    // The result is copied into a string, so it stays readable after the area holding the
    // formatted text is freed.
    static std::string Formatted(const char* name) { return GetValue(name, true); }
    static std::string Raw(const char* name) { return GetValue(name, false); }
    // Creates the variable when it does not exist. To ask whether a name is there, the tests
    // compare LookupVariable(name, false) with NullEntry instead.
    static VarEntry* Entry(const char* name) { return LookupVariable(name, true); }
};

// ---- Names ------------------------------------------------------------

TEST_F(VariablesTest, ScanNameStopsAfterLettersDigitsAndUnderscores) {
    const char* word = "_my_var2=x";
    // _my_var2 has eight characters, so the scan stops on the equals sign.
    EXPECT_EQ(ScanName(word), word + 8);
    const char* digit = "2abc";
    // Getting the start back means that no name begins here, since a digit cannot come first.
    EXPECT_EQ(ScanName(digit), digit);
}

// The split is at the first equals sign, so a=b=c gives a the value b=c. A word whose front part
// is not a name is turned down by the return value, not by a report.
TEST_F(VariablesTest, AssignWordTakesOnlyNameEqualsValue) {
    struct {
        const char* word;
        bool assigned;
    } cases[] = {{"a=b=c", true}, {"_x=1", true}, {"x", false}, {"=x", false}, {"1a=b", false}, {"a-b=c", false}};
    for (auto& c : cases) EXPECT_EQ(AssignWord(c.word), c.assigned) << c.word;
    EXPECT_EQ(Raw("a"), "b=c");
    EXPECT_EQ(Raw("_x"), "1");
    // Shows that the refused word =x did not create a variable with an empty name.
    EXPECT_EQ(LookupVariable("", false), &NullEntry);
}

TEST_F(VariablesTest, AssignWordWithALongName) {
    // Long enough to show that the name is neither cut nor limited to a small buffer.
    std::string name(200, 'v');
    EXPECT_TRUE(AssignWord((name + "=long").c_str()));
    EXPECT_EQ(Raw(name.c_str()), "long");
}

// ---- Lookup -----------------------------------------------------------

TEST_F(VariablesTest, UnknownNameGivesAReadOnlyUnlistedNullEntry) {
    // Without permission to create, an unknown name gives the shared NullEntry, which takes on the
    // name asked for. Being read-only, it cannot receive an assignment by mistake.
    VarEntry* entry = LookupVariable("NOSUCH", false);
    EXPECT_EQ(entry, &NullEntry);
    EXPECT_STREQ(entry->name, "NOSUCH");
    EXPECT_EQ(entry->value, EmptyString);
    EXPECT_EQ(entry->flags, VAR_READONLY | VAR_UNLISTED);
    EXPECT_EQ(Raw("NOSUCH"), "");
    EXPECT_EQ(Formatted("NOSUCH"), "");
}

// Lookups remember names found and names not found: neither may outlive
// the change of the text at the name's address, nor a name not found the
// creation of that variable.
TEST_F(VariablesTest, RememberedLookupsFollowTheStore) {
    // One fixed address is used for all lookups of this name. The second miss may be answered from
    // memory, and the assignment goes through a different piece of text, so the remembered miss
    // has to be dropped by the creation itself.
    static const char absent[] = "NOT_YET_THERE";
    EXPECT_STREQ(GetValue(absent, false), "");
    EXPECT_STREQ(GetValue(absent, false), "");
    SetValue("NOT_YET_THERE", "now");
    EXPECT_STREQ(GetValue(absent, false), "now");
    // Here the address stays and the text changes. A memory keyed by address alone would answer
    // MAYBE with the miss recorded for NOPE, and later NOPE with the value of MAYBE.
    char name[16] = "NOPE";
    EXPECT_STREQ(GetValue(name, false), "");
    SetValue("MAYBE", "m");
    std::strcpy(name, "MAYBE");
    EXPECT_STREQ(GetValue(name, false), "m");
    std::strcpy(name, "NOPE");
    EXPECT_STREQ(GetValue(name, false), "");
    // The last remembered answer for MAYBE was a hit, so removal must forget it or the lookup
    // would reach a freed entry.
    UnsetVariable("MAYBE", true);
    std::strcpy(name, "MAYBE");
    EXPECT_STREQ(GetValue(name, false), "");
}

TEST_F(VariablesTest, NewEntriesStartEmptyAndWalkInByteOrder) {
    // Created out of order on purpose. The walk goes by byte value: A and B (65, 66), underscore
    // (95), then a and b (97, 98).
    for (const char* name : {"b", "B", "a", "_z", "A1"}) Entry(name);
    VarEntry* b = Entry("b");
    EXPECT_EQ(b->value, EmptyString);
    EXPECT_EQ(b->flags, 0);
    EXPECT_EQ(b->base, 0);
    EXPECT_EQ(b->width, 0);
    std::vector<std::string> names;
    SymbolForEach(VariableTree, [&](void* key) { names.push_back(static_cast<VarEntry*>(key)->name); });
    EXPECT_EQ(names, (std::vector<std::string>{"A1", "B", "_z", "a", "b"}));
    // Variables belong to area 0, so freeing another area leaves them alone.
    EXPECT_EQ(GetArea(b), 0);
}

// ---- Formatted values ---------------------------------------------------

struct FormatCase {
    uint16_t flags;
    // Put into the entry before the value is assigned; the rows with 0 use no attribute that
    // justifies.
    int16_t width;
    const char* assigned;
    const char* formatted;
};

TEST_F(VariablesTest, FormattedValuesFollowTheAttributes) {
    // Right justification keeps the end of a long value (abcdef in 3 gives def), left
    // justification its beginning. Zero fill applies to numbers, so ab in 5 gets blanks. Left with
    // zero fill strips first: " 0042" becomes 42 and is then padded with blanks to 4. With both
    // case attributes set, upper case wins.
    const FormatCase cases[] = {
        {0, 0, "abc", "abc"},
        {VAR_RIGHT, 5, "abc", "  abc"},
        {VAR_RIGHT, 3, "abcdef", "def"},
        {VAR_ZERO, 5, "12", "00012"},
        {VAR_ZERO, 5, "ab", "   ab"},
        {VAR_ZERO, 3, "12345", "345"},
        {VAR_RIGHT | VAR_ZERO, 4, "7", "0007"},
        {VAR_LEFT, 3, "  abcdef", "abc"},
        {VAR_LEFT, 6, "ab", "ab    "},
        {VAR_LEFT | VAR_ZERO, 4, " 0042", "42  "},
        {VAR_UPPER, 0, "aBc", "ABC"},
        {VAR_LOWER, 0, "aBc", "abc"},
        {VAR_LOWER | VAR_UPPER, 0, "aBc", "ABC"},
        {VAR_RIGHT | VAR_UPPER, 5, "abc", "  ABC"},
        {VAR_LEFT | VAR_LOWER, 5, "  HeLLo World", "hello"},
        {VAR_TAGGED | VAR_EXPORT | VAR_DOSFORMAT, 0, "a/b", "a/b"},
    };
    int i = 0;
    for (const FormatCase& c : cases) {
        std::string name = "F" + std::to_string(i++);
        // Attributes and width come before the value: leading blanks are stripped while a value is
        // stored, and a width still at 0 would be taken from the value.
        SetAttribute(name.c_str(), c.flags);
        Entry(name.c_str())->width = c.width;
        SetValue(name.c_str(), c.assigned);
        EXPECT_EQ(Formatted(name.c_str()), c.formatted) << name << " " << c.assigned;
    }
}

TEST_F(VariablesTest, RawReadIsTheStoredValue) {
    SetAttribute("R", VAR_RIGHT | VAR_UPPER);
    Entry("R")->width = 5;
    SetValue("R", "abc");
    // Compares addresses, not text: an unformatted read gives out the stored block itself, without
    // a copy.
    EXPECT_EQ(GetValue("R", false), Entry("R")->value);
    EXPECT_EQ(Raw("R"), "abc");
    // Left justification drops leading blanks (and zeros with zero fill)
    // already when the value is stored.
    SetAttribute("L", VAR_LEFT | VAR_ZERO);
    // Two blanks go first, then two zeros, which leaves 7x.
    SetValue("L", "  007x");
    EXPECT_EQ(Raw("L"), "7x");
}

// The empty text leaves the width at 0, abc sets it to 3, and the longer abcdef no longer changes
// it, so the formatted read shows three characters.
TEST_F(VariablesTest, WidthComesFromTheFirstNonEmptyAssignment) {
    SetAttribute("W", VAR_LEFT);
    SetValue("W", "");
    EXPECT_EQ(Entry("W")->width, 0);
    EXPECT_EQ(Formatted("W"), "");  // width 0: nothing to show
    SetValue("W", "abc");
    SetValue("W", "abcdef");
    EXPECT_EQ(Formatted("W"), "abc");
}

TEST_F(VariablesTest, FormattedReadsLiveInTheCurrentArea) {
    SetAttribute("U", VAR_UPPER);
    SetValue("U", "abc");
    // Makes area 1 current for the rest of the test, so the upper-case copy is built there and not
    // in the area of the variable.
    AreaGuard turn(1);
    char* text = GetValue("U", true);
    EXPECT_EQ(GetArea(text), 1);
    // Ends the life of the formatted text; the stored value in area 0 must come through.
    FreeArea(1);
    EXPECT_EQ(Raw("U"), "abc");
}

// ---- Integers -----------------------------------------------------------

struct IntegerCase {
    int16_t base;
    int32_t number;
    // Bases other than 10 show themselves as a prefix in brackets, which can be read back as a
    // constant.
    const char* text;
};

// Decimal is signed, while the other bases print the 32 bits as an unsigned number: -1 in base 16
// is ffffffff, and INT32_MIN in base 8 is 2 followed by ten zeros, which is 2147483648.
TEST_F(VariablesTest, IntegersReadInTheirBase) {
    const IntegerCase cases[] = {
        {10, 255, "255"},
        {10, -42, "-42"},
        {10, INT32_MIN, "-2147483648"},
        {16, 255, "[16]ff"},
        {16, -1, "[16]ffffffff"},
        {2, 5, "[2]101"},
        {8, INT32_MIN, "[8]20000000000"},
        {36, 35, "[36]z"},
        {2, 0, "[2]0"},
    };
    int i = 0;
    for (const IntegerCase& c : cases) {
        std::string name = "I" + std::to_string(i++);
        VarEntry* entry = Entry(name.c_str());
        StoreInteger(entry, c.number, c.base);
        EXPECT_EQ(Raw(name.c_str()), c.text) << c.base << " " << c.number;
        EXPECT_EQ(Formatted(name.c_str()), c.text);
        // The number must come back unchanged whatever base it is shown in, including both
        // negative extremes.
        EXPECT_EQ(GetIntegerValue(name.c_str()), c.number);
    }
}

TEST_F(VariablesTest, IntegerWithoutUsableBaseReadsInDecimal) {
    SetAttribute("N", VAR_INTEGER);  // never assigned: no base chosen
    EXPECT_EQ(Raw("N"), "0");
    VarEntry* entry = Entry("N");
    // Bases 1 and 64 are written straight into the entry to reach values that cannot be used for
    // digits; the reading falls back to plain decimal without a prefix.
    entry->base = 1;
    entry->number = 7;
    EXPECT_EQ(Raw("N"), "7");
    entry->base = 64;
    EXPECT_EQ(Raw("N"), "7");
}

// The result is held as a number in the entry, so its text value stays the empty one. Names in the
// expression are variables: hello counts as 0 while unset, then 5 * (2 + 1) gives 15.
TEST_F(VariablesTest, IntegerVariablesEvaluateWhatIsAssigned) {
    SetAttribute("n", VAR_INTEGER);
    SetValue("n", "3+4");
    EXPECT_EQ(GetIntegerValue("n"), 7);
    EXPECT_EQ(Raw("n"), "7");
    EXPECT_EQ(Entry("n")->value, EmptyString);
    SetValue("n", "hello");  // the variable hello, unset
    EXPECT_EQ(GetIntegerValue("n"), 0);
    SetValue("hello", "5");
    SetValue("n", "hello * (2 + 1)");
    EXPECT_EQ(GetIntegerValue("n"), 15);
}

// Although an error frame stands, a bad expression does not unwind to it. SetValue prints one
// message and returns, and the 9 from before is still there.
TEST_F(VariablesTest, BadIntegerAssignmentReportsAndKeepsTheNumber) {
    SetAttribute("n", VAR_INTEGER);
    SetValue("n", "9");
    struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"1 2", "sh: bad math expression - unbalanced stack\n"},
        {"", "sh: bad math expression - unbalanced stack\n"},
        {"1 +", "sh: bad math expression - stack empty\n"},
        {"(1 + 2", "sh: unmatched ()'s\n"},
        {"1 # 2", "sh: bad math expression - illegal character: #\n"},
        {"4 / 0", "sh: division by zero\n"},
        {"1 2 #", "sh: bad math expression - unbalanced stack\n"},  // the first report ends it
    };
    // Evaluating an expression reads text as input, so the pointers are noted here and compared
    // after seven failures.
    InputSource* base = ShellEnv.inputBase;
    InputSource* top = ShellEnv.inputTop;
    for (auto& c : cases) {
        testing::internal::CaptureStderr();
        bool unwound = Unwound([&] { SetValue("n", c.text); });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.text;
        EXPECT_FALSE(unwound) << c.text;
        EXPECT_EQ(GetIntegerValue("n"), 9) << c.text;
    }
    EXPECT_EQ(ExpansionError, 0);  // the flag of the caller comes back
    // The input being read stays as it was.
    EXPECT_EQ(ShellEnv.inputBase, base);
    EXPECT_EQ(ShellEnv.inputTop, top);
}

// The first assignment fixes the base: [16]ff stores 255 with base 16. Later [2]101 + 5 is 10 and
// reads as [16]a. A plain 12 fixes base 10, which shows no prefix.
TEST_F(VariablesTest, FirstBasedConstantGivesTheBase) {
    SetAttribute("h", VAR_INTEGER);
    SetValue("h", "[16]ff");
    EXPECT_EQ(GetIntegerValue("h"), 255);
    EXPECT_EQ(Entry("h")->base, 16);
    EXPECT_EQ(Raw("h"), "[16]ff");
    SetValue("h", "[2]101 + 5");  // the base, once chosen, stays
    EXPECT_EQ(Raw("h"), "[16]a");
    SetAttribute("d", VAR_INTEGER);
    SetValue("d", "12");
    EXPECT_EQ(Entry("d")->base, 10);
    EXPECT_EQ(Raw("d"), "12");
}

// The return value is true on error. The first expression is -20 % 7 + 1, that is -6 + 1 = -5.
// Subtraction groups from the left, so 7 - 2 - 1 is 4 and not 6.
TEST_F(VariablesTest, EvaluateNumberGivesTheValueOrTheError) {
    int32_t n = 0;
    EXPECT_FALSE(EvaluateNumber("-(2+3)*4 % 7 - -1", &n));
    EXPECT_EQ(n, -20 % 7 + 1);
    EXPECT_FALSE(EvaluateNumber("7 - 2 - 1", &n));
    EXPECT_EQ(n, 4);
    testing::internal::CaptureStderr();
    n = 99;
    EXPECT_TRUE(EvaluateNumber("1 2", &n));
    testing::internal::GetCapturedStderr();
    // After an error the caller's variable has not been written.
    EXPECT_EQ(n, 99);
}

// A string variable is converted, not evaluated: leading blanks, one sign and digits are read and
// the rest is ignored, so 3+4 gives 3. A blank between sign and digit leaves no number, which
// gives 0.
TEST_F(VariablesTest, DecimalConversionOfStrings) {
    struct {
        const char* text;
        int32_t number;
    } cases[] = {{"  -12abc", -12}, {"\t+7", 7}, {"abc", 0}, {"3+4", 3}, {"", 0}, {"- 5", 0}};
    for (auto& c : cases) {
        SetValue("s", c.text);
        EXPECT_EQ(GetIntegerValue("s"), c.number) << c.text;
    }
}

// Storing a number in a plain variable writes its decimal text and does not make it an integer
// variable. An integer variable keeps its base, so 31 in base 16 reads as 1f.
TEST_F(VariablesTest, SetIntegerValueOnStringAndIntegerVariables) {
    SetIntegerValue("s", -5);
    EXPECT_EQ(Raw("s"), "-5");
    EXPECT_FALSE(Entry("s")->flags & VAR_INTEGER);
    SetAttribute("i", VAR_INTEGER);
    Entry("i")->base = 16;
    SetIntegerValue("i", 31);
    EXPECT_EQ(Raw("i"), "[16]1f");
}

// A kept name's number takes a short way when the variable is an integer or
// already reads as the number; a variable whose attributes or whose name
// ask for more, and every other case, end as the general way ends.
TEST_F(VariablesTest, KeptNameNumbersEndAsTheGeneralWayEnds) {
    struct Case {
        const char* what;
        const char* before;  // the value first assigned, null for none
        uint16_t flags;      // added after it
        int32_t number;
        bool allexport;
    };
    const Case cases[] = {
        {"a new variable", nullptr, 0, 4, false},
        {"a new number", "5", 0, 7, false},
        {"the number it reads as", "7", 0, 7, false},
        {"the same number under allexport", "7", 0, 7, true},
        {"a longer number", "7", 0, -1234, false},
        {"an integer", "3", VAR_INTEGER, 12, false},
        {"zeros stripped from the left", "1", VAR_LEFT | VAR_ZERO, 0, false},
        {"read-only", "3", VAR_READONLY, 3, false},
        {"read-only, another number", "3", VAR_READONLY, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearStore();
        // Both names get the same history. "kept" is then set through a VarName and "text" through
        // its plain name, and the two results are compared.
        for (const char* name : {"kept", "text"}) {
            if (c.before) SetValue(name, c.before);
            // Written straight to the entry after the value, so that the read-only cases can first
            // be given their 3.
            Entry(name)->flags |= c.flags;
        }
        // Turned on after the first value is in place; an export mark can then come only from the
        // assignment under test.
        if (c.allexport) SetOption('a');
        VarName kept("kept");
        std::string reports[2];
        bool unwound[2];
        testing::internal::CaptureStderr();
        unwound[0] = Unwound([&] { SetIntegerValue(kept, c.number); });
        reports[0] = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        unwound[1] = Unwound([&] { SetIntegerValue("text", c.number); });
        reports[1] = testing::internal::GetCapturedStderr();
        ClearOption('a');
        EXPECT_EQ(unwound[0], unwound[1]);
        // The reports name their variable, so the texts differ; what must agree is whether there
        // was one.
        EXPECT_EQ(reports[0].empty(), reports[1].empty());
        VarEntry* a = Entry("kept");
        VarEntry* b = Entry("text");
        EXPECT_EQ(Raw("kept"), Raw("text"));
        EXPECT_EQ(Formatted("kept"), Formatted("text"));
        EXPECT_EQ(a->flags, b->flags);
        EXPECT_EQ(a->width, b->width);
        EXPECT_EQ(a->base, b->base);
    }
    // The special names keep what their assignments do.
    ClearStore();
    VarName optind("OPTIND");
    // Starts away from 1 so that the reset caused by assigning 1 to OPTIND can be seen.
    GetoptsSaved = GetoptsState{5, 3};
    SetIntegerValue(optind, 1);
    EXPECT_EQ(GetoptsSaved.index, 1);
    VarName path("PATH");
    int changes = 0;
    // The hook is a lambda without captures and cannot reach a local variable, so it counts
    // through this static pointer.
    static int* counter;
    counter = &changes;
    RegisterAssignmentHook(HOOK_PATH_CHANGED, [] { ++*counter; });
    SetValue("PATH", "5");
    // PATH already reads as 5, so the hook must not run again; the 6 below is a real change and
    // brings the count to 2.
    SetIntegerValue(path, 5);
    EXPECT_EQ(changes, 1);
    SetIntegerValue(path, 6);
    EXPECT_EQ(changes, 2);
    // In a scope the number goes back with the scope, also when it was the
    // same when the scope opened.
    ClearStore();
    VarName status("st");
    SetIntegerValue(status, 0);
    ExecutionDepth = 1;
    PushVariableScope(SCOPE_SUBSHELL);
    // The first assignment in the scope repeats the outer 0 and the second changes it to 2. If the
    // kept name still led to the outer entry, the 2 would be written there and survive the scope.
    SetIntegerValue(status, 0);
    SetIntegerValue(status, 2);
    EXPECT_EQ(Raw("st"), "2");
    ExecutionDepth = 1;
    PopVariableScopes();
    ExecutionDepth = 0;
    EXPECT_EQ(Raw("st"), "0");
}

// The text a variable already has, assigned again, leaves the value's
// block as it is and does everything else an assignment does.
TEST_F(VariablesTest, AssigningTheSameTextAgain) {
    SetValue("x", "abc");
    // The address is noted because equal text alone would not show whether the block was replaced.
    char* block = Entry("x")->value;
    SetValue("x", "abc");
    EXPECT_EQ(Entry("x")->value, block);
    EXPECT_EQ(Raw("x"), "abc");
    // The width is still taken from it, blanks are still stripped, and
    // allexport still marks the variable.
    SetValue("y", "abc");
    // The width is set to 0 so that the next assignment has to choose it. "  abc" is stripped to
    // abc, which equals the stored text, and still yields width 3 and the export mark.
    Entry("y")->width = 0;
    Entry("y")->flags |= VAR_LEFT;
    SetOption('a');
    SetValue("y", "  abc");
    ClearOption('a');
    EXPECT_EQ(Raw("y"), "abc");
    EXPECT_EQ(Entry("y")->width, 3);
    EXPECT_TRUE(Entry("y")->flags & VAR_EXPORT);
    // The value itself, as a kept name's value ("_" after the same command).
    VarName underscore("_");
    SetValue(underscore, "word");
    block = Entry("_")->value;
    // Source and target are the same block here; releasing the old value before copying would read
    // freed memory.
    SetValue(underscore, GetValue(underscore, false));
    EXPECT_EQ(Raw("_"), "word");
    EXPECT_EQ(Entry("_")->value, block);
    // A shorter text that begins the old one must count as different, so a comparison may not stop
    // at the end of the new text.
    SetValue(underscore, "wor");
    EXPECT_EQ(Raw("_"), "wor");
}

// ---- SECONDS and RANDOM ---------------------------------------------------

TEST_F(VariablesTest, SecondsCountFromTheAssignedNumber) {
    // The assignment moves the starting point of the count, so the next reading is 100 plus the
    // time passed. Up to 102 is accepted for a slow machine or a clock tick in between.
    EXPECT_TRUE(AssignWord("SECONDS=100"));
    int32_t seconds = GetIntegerValue("SECONDS");
    EXPECT_GE(seconds, 100);
    EXPECT_LE(seconds, 102);
    EXPECT_TRUE(Entry("SECONDS")->flags & VAR_INTEGER);
    // SetValue alone does not move the base.
    SetValue("SECONDS", "5000");
    EXPECT_LE(GetIntegerValue("SECONDS"), 102);
}

TEST_F(VariablesTest, SecondsStartAtTheShellsStart) {
    time_t start = State.startTime;
    // Pretends that the shell began 30 seconds ago.
    State.startTime = std::time(nullptr) - 30;
    SetAttribute("SECONDS", VAR_INTEGER | VAR_EXPORT);
    int32_t seconds = GetIntegerValue("SECONDS");
    EXPECT_GE(seconds, 30);
    EXPECT_LE(seconds, 32);
    // Without a recorded start the first reading is the start.
    SecondsTime = 0;
    State.startTime = 0;
    EXPECT_LE(GetIntegerValue("SECONDS"), 2);
    State.startTime = start;
}

TEST_F(VariablesTest, RandomFollowsItsGeneratorFromTheSeed) {
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724};
    // Each read moves the generator one step, through GetIntegerValue here and through GetValue
    // below.
    EXPECT_TRUE(AssignWord("RANDOM=1"));
    for (int32_t value : expected) EXPECT_EQ(GetIntegerValue("RANDOM"), value);
    // Only the low 16 bits of a seed count.
    EXPECT_TRUE(AssignWord("RANDOM=65537"));
    EXPECT_EQ(Raw("RANDOM"), "41");
    EXPECT_EQ(Raw("RANDOM"), "18467");
}

TEST_F(VariablesTest, UnsetSpecialsLoseTheirMeaning) {
    AssignWord("RANDOM=1");
    // With these bits set the two names are ordinary variables: RANDOM gives the same 7 twice and
    // SECONDS keeps the text 3.
    SpecialsOff |= SPECIAL_RANDOM | SPECIAL_SECONDS;
    SetValue("RANDOM", "7");
    EXPECT_EQ(Raw("RANDOM"), "7");
    EXPECT_EQ(Raw("RANDOM"), "7");
    AssignWord("SECONDS=3");
    EXPECT_EQ(Raw("SECONDS"), "3");
}

// ---- Positional parameters -------------------------------------------------

TEST_F(VariablesTest, PositionalParametersByNumberWithThe999Rule) {
    WordBlock* block = nullptr;
    // Parameters arrive one at a time and gather in block. The first becomes $0, and the final
    // null installs the list and clears block. $0 is not counted, hence 1235.
    ASSERT_TRUE(SetPositionalParameters(CopyString("script"), &block));
    for (int i = 1; i <= 1235; ++i) ASSERT_TRUE(SetPositionalParameters(CopyString(("p" + std::to_string(i)).c_str()), &block));
    ASSERT_TRUE(SetPositionalParameters(nullptr, &block));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(PositionalCount, 1235);
    EXPECT_EQ(Raw("#"), "1235");
    // Digits are read until the number passes 999, and the rest of the name is ignored. 12345
    // therefore stops at 1234, while 1000 is still read whole. 0042x stops at the letter and gives
    // 42, and a number past the last parameter reads as empty.
    struct {
        const char* name;
        const char* value;
    } cases[] = {{"0", "script"}, {"1", "p1"}, {"999", "p999"}, {"1000", "p1000"},
                 {"12345", "p1234"}, {"1235", "p1235"}, {"1236", ""}, {"0042x", "p42"}};
    for (auto& c : cases) EXPECT_EQ(Raw(c.name), c.value) << c.name;
    // Even a lookup that may create makes no variable for a number. It gives NullEntry, marked
    // read-only but not unlisted as for an unknown name.
    VarEntry* entry = LookupVariable("3", true);
    EXPECT_EQ(entry, &NullEntry);
    EXPECT_EQ(entry->flags, VAR_READONLY);
    EXPECT_EQ(GetArea(PositionalParameters), 0);
    EXPECT_EQ(GetArea(PositionalParameters[7]), 0);

    // New parameters keeping $0.
    ASSERT_TRUE(SetPositionalParameters(PositionalParameters[0], &block));
    ASSERT_TRUE(SetPositionalParameters(CopyString("x"), &block));
    ASSERT_TRUE(SetPositionalParameters(nullptr, &block));
    EXPECT_EQ(PositionalCount, 1);
    EXPECT_EQ(Raw("0"), "script");
    EXPECT_EQ(Raw("1"), "x");
    EXPECT_EQ(Raw("2"), "");
    EXPECT_EQ(Raw("#"), "1");
}

// The lookup of a number gives a read-only entry, so the ordinary read-only refusal covers
// parameters too.
TEST_F(VariablesTest, AssigningAPositionalParameterIsRefused) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Unwound([] { SetValue("1", "x"); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sh: 1 is read-only\n");
}

// ---- Refusals -------------------------------------------------------------

TEST_F(VariablesTest, ReadOnlyVariablesRefuseEveryAssignment) {
    SetValue("RO", "old");
    SetAttribute("RO", VAR_READONLY);
    // Takes the three ways of assigning in turn: text, number and a NAME=value word. All must give
    // the same report, unwind, and leave the old value.
    for (int kind = 0; kind < 3; ++kind) {
        testing::internal::CaptureStderr();
        bool unwound = Unwound([&] {
            if (kind == 0) SetValue("RO", "new");
            if (kind == 1) SetIntegerValue("RO", 3);
            if (kind == 2) AssignWord("RO=new");
        });
        EXPECT_TRUE(unwound);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "sh: RO is read-only\n");
        EXPECT_EQ(Raw("RO"), "old");
    }
    // Without an error frame the report comes back and the value stays.
    testing::internal::CaptureStderr();
    // Control comes back to the caller here, so the refusal itself must keep the value and cannot
    // lean on the unwind.
    SetValue("RO", "new");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sh: RO is read-only\n");
    EXPECT_EQ(Raw("RO"), "old");
}

TEST_F(VariablesTest, RestrictedShellProtectsPathEnvAndShell) {
    SetValue("PATH", "c:/bin");
    State.restricted = 1;
    // ENV and SHELL were not assigned before: the names are protected, whether or not the
    // variables exist. The message has no sh: in front, unlike the read-only one.
    for (const char* name : {"PATH", "ENV", "SHELL"}) {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(Unwound([&] { SetValue(name, "x"); }));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(name) + ": restricted\n");
    }
    EXPECT_EQ(Raw("PATH"), "c:/bin");
    SetValue("OTHER", "fine");
    EXPECT_EQ(Raw("OTHER"), "fine");
    State.restricted = 0;
}

// ---- PATH and allexport ----------------------------------------------------

TEST_F(VariablesTest, PathIsNormalisedToSemicolons) {
    // A colon after a single letter that begins an element belongs to a drive; other colons become
    // semicolons. In c:/bin:d:/usr the middle colon changes and the outer two stay, and x:y:z is
    // drive x, then y, then z. The row with a backslash keeps its colon.
    struct {
        const char* assigned;
        const char* stored;
    } cases[] = {
        {"/bin:/usr/bin", "/bin;/usr/bin"}, {"c:/bin", "c:/bin"},       {"/bin", "/bin"},
        {"c:/bin;d:/x", "c:/bin;d:/x"},     {"a\\b:c", "a\\b:c"},       {":/bin", ";/bin"},
        {"c:/bin:d:/usr", "c:/bin;d:/usr"}, {"/bin:c:/usr", "/bin;c:/usr"}, {"x:y:z", "x:y;z"},
    };
    for (auto& c : cases) {
        SetValue("PATH", c.assigned);
        EXPECT_EQ(Raw("PATH"), c.stored) << c.assigned;
    }
}

// Lives outside the test because the hook is a function without captures.
int PathChanges = 0;

TEST_F(VariablesTest, ChangingPathRunsItsHook) {
    PathChanges = 0;
    RegisterAssignmentHook(HOOK_PATH_CHANGED, [] { ++PathChanges; });
    SetValue("PATH", "/bin");
    // The same text again is no change, and the next line assigns a different variable, so neither
    // runs the hook.
    SetValue("PATH", "/bin");
    SetValue("OTHER", "/usr/bin");
    EXPECT_EQ(PathChanges, 1);
    SetValue("PATH", "/usr/bin");
    EXPECT_EQ(PathChanges, 2);
}

TEST_F(VariablesTest, AllexportMarksAssignedVariables) {
    // Assigned while the option is off; turning it on later must not mark variables that already
    // exist.
    SetValue("before", "1");
    SetOption('a');
    SetValue("after", "1");
    AssignWord("word=1");
    ClearOption('a');
    EXPECT_FALSE(Entry("before")->flags & VAR_EXPORT);
    EXPECT_TRUE(Entry("after")->flags & VAR_EXPORT);
    EXPECT_TRUE(Entry("word")->flags & VAR_EXPORT);
}

// Only the value 1 resets the saved state, whether it comes as text or as a number. With
// SPECIAL_OPTIND switched off the assignment has no side effect and the index stays 5.
TEST_F(VariablesTest, AssigningOneToOptindResetsGetopts) {
    GetoptsSaved = GetoptsState{5, 3};
    SetValue("OPTIND", "2");
    EXPECT_EQ(GetoptsSaved.index, 5);
    SetValue("OPTIND", "1");
    EXPECT_EQ(GetoptsSaved.index, 1);
    EXPECT_EQ(GetoptsSaved.position, 1);
    GetoptsSaved = GetoptsState{5, 3};
    SetIntegerValue("OPTIND", 1);
    EXPECT_EQ(GetoptsSaved.index, 1);
    GetoptsSaved = GetoptsState{5, 3};
    SpecialsOff |= SPECIAL_OPTIND;
    SetValue("OPTIND", "1");
    EXPECT_EQ(GetoptsSaved.index, 5);
    // ClearStore does not touch this state, so the test puts it back itself.
    ResetGetoptsState();
}

// ---- Attributes and unset ----------------------------------------------------

TEST_F(VariablesTest, AttributesChangeOnlyNamesThatBeginWithALetter) {
    SetAttribute("v", VAR_EXPORT | VAR_TAGGED);
    ClearAttribute("v", VAR_TAGGED);
    EXPECT_EQ(Entry("v")->flags, VAR_EXPORT);
    // $ and ~1 do not begin with a letter, so the call leaves them without attributes and says
    // nothing.
    SetAttribute("$", VAR_INTEGER | VAR_PERMANENT);
    EXPECT_EQ(Entry("$")->flags, 0);
    SetAttribute("~1", VAR_EXPORT);
    EXPECT_EQ(Entry("~1")->flags, 0);
}

TEST_F(VariablesTest, UnsetRemovesOrRefuses) {
    SetValue("plain", "x");
    UnsetVariable("plain", false);
    EXPECT_EQ(LookupVariable("plain", false), &NullEntry);

    SetValue("IFS", " ");
    SetAttribute("IFS", VAR_PERMANENT);
    SetValue("RO", "x");
    SetAttribute("RO", VAR_READONLY);
    testing::internal::CaptureStderr();
    // Both refusals are printed and return to the caller, so the two messages come out one after
    // the other. The values are checked afterwards.
    UnsetVariable("IFS", false);
    UnsetVariable("RO", false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unset: IFS cannot be unset\nunset: RO is read-only\n");
    EXPECT_EQ(Raw("IFS"), " ");
    EXPECT_EQ(Raw("RO"), "x");

    UnsetVariable("nosuch", false);  // nothing to do
    SetValue("~2", "echo trap");
    UnsetVariable("~2", false);  // not a letter: only the trap code removes it
    EXPECT_EQ(Raw("~2"), "echo trap");
    // The second argument lifts the rule about letters, which is how such an entry can be removed
    // at all.
    UnsetVariable("~2", true);
    EXPECT_EQ(LookupVariable("~2", false), &NullEntry);
}

TEST_F(VariablesTest, UnsetWithAMinusTurnsOptionsOff) {
    SetOption('x');
    SetOption('v');
    SetOption('a');
    // x and v are switched off, the unknown Q is passed over, and a, which is not in the word,
    // stays on.
    UnsetVariable("-xvQ", false);
    EXPECT_FALSE(OptionSet('x'));
    EXPECT_FALSE(OptionSet('v'));
    EXPECT_TRUE(OptionSet('a'));
    ClearOption('a');
    // Still shows a although that option was just cleared: the text was stored while a was on, and
    // ClearOption does not rewrite it.
    EXPECT_EQ(Raw("-"), "a");
}

// ---- Scopes -------------------------------------------------------------------

TEST_F(VariablesTest, CommandScopeKeepsAssignmentsButNotLocalsOrTraps) {
    SetValue("kept", "outer");
    SetValue("local", "outer");
    SetValue("~2", "echo outer trap");
    ExecutionDepth = 3;
    ASSERT_EQ(PushVariableScope(SCOPE_COMMAND), 0);
    EXPECT_EQ(Raw("kept"), "outer");
    EXPECT_EQ(LookupVariable("~2", false), &NullEntry);  // traps stay outside
    SetValue("kept", "inner");
    SetValue("fresh", "inner");
    SetValue("local", "inner");
    // The variable becomes local after it was assigned inside the scope; the mark alone is enough
    // to drop the inner value when the scope closes.
    SetAttribute("local", VAR_LOCAL);
    SetValue("onlylocal", "inner");
    SetAttribute("onlylocal", VAR_LOCAL);
    SetValue("~3", "echo inner trap");
    SetAttribute("kept", VAR_EXPORT);
    // Closing hands ordinary variables outward with their attributes, drops those marked local,
    // and brings the outer traps back into view.
    PopVariableScopes();
    EXPECT_EQ(ScopeCount, 0);
    EXPECT_EQ(Raw("kept"), "inner");
    EXPECT_TRUE(Entry("kept")->flags & VAR_EXPORT);
    EXPECT_EQ(Raw("fresh"), "inner");
    EXPECT_EQ(Raw("local"), "outer");
    EXPECT_EQ(LookupVariable("onlylocal", false), &NullEntry);
    EXPECT_EQ(Raw("~2"), "echo outer trap");
    EXPECT_EQ(LookupVariable("~3", false), &NullEntry);
}

TEST_F(VariablesTest, CommandScopeCopiesEveryVariableButTheTraps) {
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        // 7919 shares no factor with 1000, so the 300 names are all different and arrive in
        // scrambled order: v0, v919, v838 and so on.
        std::string name = "v" + std::to_string(i * 7919 % 1000);
        SetValue(name.c_str(), name.c_str());
        names.push_back(name);
    }
    for (const char* trap : {"~0", "~2", "~DEBUG", "~ERR"}) SetValue(trap, "echo");
    // A bare ~ holds the current directory and is no trap, so it is copied while the names that
    // continue after ~ are left out.
    SetValue("~", "");
    ExecutionDepth = 1;
    ASSERT_EQ(PushVariableScope(SCOPE_COMMAND), 0);
    std::vector<std::string> inside;
    SymbolForEach(VariableTree, [&](void* key) { inside.push_back(static_cast<VarEntry*>(key)->name); });
    // The byte of ~ is above that of v, so the walk must end with it; a trap copied by mistake
    // would come after it.
    EXPECT_EQ(inside.back(), "~");
    EXPECT_EQ(inside.size(), 300u + 1);
    for (const std::string& name : names) EXPECT_EQ(Raw(name.c_str()), name);
    PopVariableScopes();
    EXPECT_EQ(Raw("~ERR"), "echo");
}

// Changes, new names and even a removal stay inside the scope. The integer must come back with its
// base as well as its number: 16 in base 16 reads as [16]10.
TEST_F(VariablesTest, SubshellScopeDiscardsEverything) {
    SetValue("v", "outer");
    SetValue("~2", "echo trap");
    SetAttribute("i", VAR_INTEGER);
    SetValue("i", "[16]10");
    ExecutionDepth = 1;
    ASSERT_EQ(PushVariableScope(SCOPE_SUBSHELL), 0);
    EXPECT_EQ(Raw("~2"), "echo trap");  // a subshell sees the traps
    EXPECT_EQ(Raw("i"), "[16]10");
    SetValue("v", "inner");
    SetValue("new", "inner");
    // Removes the copy in the scope; the outer v is untouched and shows its old value after
    // closing.
    UnsetVariable("v", false);
    SetValue("i", "1");
    PopVariableScopes();
    EXPECT_EQ(Raw("v"), "outer");
    EXPECT_EQ(LookupVariable("new", false), &NullEntry);
    EXPECT_EQ(Raw("i"), "[16]10");
}

TEST_F(VariablesTest, ScopesCloseFromTheCurrentDepthDown) {
    ExecutionDepth = 1;
    PushVariableScope(SCOPE_SUBSHELL);
    SetValue("level", "1");
    ExecutionDepth = 2;
    PushVariableScope(SCOPE_COMMAND);
    ExecutionDepth = 3;
    for (int i = 0; i < 5; ++i) PushVariableScope(SCOPE_COMMAND);  // the stack grows
    SetValue("level", "3");
    // One scope at depth 1, one at depth 2 and five at depth 3.
    EXPECT_EQ(ScopeCount, 7);
    // Depth 2 closes the six scopes opened at depth 2 or deeper, innermost first, so the value 3
    // is handed outward through all of them.
    ExecutionDepth = 2;
    PopVariableScopes();
    EXPECT_EQ(ScopeCount, 1);
    EXPECT_EQ(Raw("level"), "3");  // command scopes kept it
    ExecutionDepth = 1;
    PopVariableScopes();
    EXPECT_EQ(ScopeCount, 0);
    // The last scope was a subshell, so the value that reached it goes no further.
    EXPECT_EQ(LookupVariable("level", false), &NullEntry);
}

// Even a command scope, which passes variables outward, puts back both the letter options and the
// named ones.
TEST_F(VariablesTest, ScopesRestoreTheOptions) {
    SetOption('x');
    Options.named = NAMED_NOCLOBBER;
    SetValue("-", "x");
    ExecutionDepth = 1;
    PushVariableScope(SCOPE_COMMAND);
    ClearOption('x');
    SetOption('v');
    Options.named = NAMED_MARKDIRS;
    SetValue("-", "v");
    PopVariableScopes();
    EXPECT_TRUE(OptionSet('x'));
    EXPECT_FALSE(OptionSet('v'));
    EXPECT_EQ(Options.named, NAMED_NOCLOBBER);
    EXPECT_EQ(Raw("-"), "x");  // the image of the options follows them back
    ClearOption('x');
}

// ---- Current directory ---------------------------------------------------------

struct TempDirectory {
    std::string path;
    TempDirectory() {
        // mkdtemp writes the chosen name into this buffer, so it has to be a writable array.
        char pattern[] = "/tmp/morvane-vars-XXXXXX";
        path = mkdtemp(pattern);
    }
    // rmdir removes an empty directory only; the tests create nothing in theirs.
    ~TempDirectory() { rmdir(path.c_str()); }
    // The same directory written with a drive, the form that SysChangeDirectory and the ~ variable
    // use here.
    std::string Machine() const { return "c:" + path; }
};

std::string CurrentDirectory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST_F(VariablesTest, SubshellScopeUndoesAChangeOfDirectory) {
    TempDirectory outer, inner;
    // Records a directory the process has not entered yet; after the push below, the process
    // stands in it.
    SetValue("~", outer.Machine().c_str());
    ExecutionDepth = 1;
    ASSERT_EQ(PushVariableScope(SCOPE_SUBSHELL), 0);
    EXPECT_EQ(CurrentDirectory(), outer.path);
    ASSERT_EQ(SysChangeDirectory(inner.Machine().c_str()), 0);  // as cd does
    // The process has moved, so the record in the scope has to follow; the outer ~ still names the
    // outer directory and leads the way back.
    SetValue("~", inner.Machine().c_str());
    EXPECT_EQ(CurrentDirectory(), inner.path);
    PopVariableScopes();
    EXPECT_EQ(CurrentDirectory(), outer.path);
    EXPECT_EQ(Raw("~"), outer.Machine());
    // The shortcut to the ~ entry must lead to the restored store, not to the copy that was
    // released with the scope.
    EXPECT_EQ(CurrentDirectoryRecord, Entry("~"));
}

TEST_F(VariablesTest, LostDirectoryWarnsAndGoesToTheRoot) {
    std::string gone;
    {
        // Leaving this block deletes the directory, so its name remains but can no longer be
        // entered.
        TempDirectory directory;
        gone = directory.Machine();
    }
    SetValue("~", gone.c_str());
    testing::internal::CaptureStderr();
    RestoreCurrentDirectory();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: current directory reset to /\n");
    EXPECT_EQ(CurrentDirectory(), "/");

    // The record is set to the deleted directory a second time so that the same failure occurs
    // with option w on, which silences the warning.
    SetValue("~", gone.c_str());
    SetOption('w');
    testing::internal::CaptureStderr();
    RestoreCurrentDirectory();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ClearOption('w');
}

// ---- Memory --------------------------------------------------------------------

TEST_F(VariablesTest, LongLoopsOfAssignmentsKeepTheBlockCountFlat) {
    SetValue("s", "start");
    SetAttribute("n", VAR_INTEGER);
    SetValue("n", "0");
    // The counts are taken after s and n exist, so that anything gained in the loop comes from the
    // loop itself.
    long blocks = VariableBlockCount, nodes = SymbolNodeCount;
    size_t live = LiveBlockCount();
    for (int i = 0; i < 100000; ++i) {
        // Long, short and empty texts alternate, so value blocks are taken and given back over and
        // over; one lost per pass would show as 100000.
        SetValue("s", (i & 1) ? "a somewhat longer value" : "short");
        SetIntegerValue("n", i);
        AssignWord("w=x");
        SetValue("s", "");
    }
    EXPECT_EQ(VariableBlockCount, blocks + 1);  // w is new
    EXPECT_EQ(SymbolNodeCount, nodes + 1);
    // The one-letter value of w takes no block of its own, which is why two blocks account for the
    // whole variable.
    EXPECT_EQ(LiveBlockCount(), live + 2);      // its entry and its node
    // Emptying a variable goes back to the shared empty text instead of holding a block for it.
    EXPECT_EQ(Entry("s")->value, EmptyString);
}

TEST_F(VariablesTest, ScopesGiveBackEverythingTheyTook) {
    for (int i = 0; i < 50; ++i) SetValue(("v" + std::to_string(i)).c_str(), "value");
    SetValue("~", "");
    ExecutionDepth = 1;
    // The first scope allocates the stack, which is kept for reuse. Without this round its memory
    // would look like a leak in the comparison below.
    PushVariableScope(SCOPE_COMMAND);  // the scope stack exists from here on
    ExecutionDepth = 0;
    PopVariableScopes();
    long blocks = VariableBlockCount, nodes = SymbolNodeCount;
    size_t live = LiveBlockCount();
    for (int i = 0; i < 200; ++i) {
        ExecutionDepth = 1;
        // Odd rounds hand v7 outward from a command scope, and even rounds discard it with a
        // subshell scope, so both ways of closing are measured.
        PushVariableScope(i & 1 ? SCOPE_COMMAND : SCOPE_SUBSHELL);
        SetValue("v7", i & 1 ? "odd" : "even");
        SetValue("inner", "x");
        // Without the local mark, the odd rounds would leave "inner" in the outer store and raise
        // the counts.
        SetAttribute("inner", VAR_LOCAL);
        PopVariableScopes();
    }
    EXPECT_EQ(SymbolNodeCount, nodes);
    EXPECT_EQ(VariableBlockCount, blocks);
    EXPECT_EQ(LiveBlockCount(), live);
}

}  // namespace
