// getopts: the scan of option clusters, arguments and "+" options across
// calls, the two reporting modes, OPTIND and OPTARG, and the saved state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/table.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "exec/executor.h"
#include "parse/tree.h"
#include "vars/variables.h"

namespace {

// One call's outcome: status, the variable's value, OPTARG and OPTIND.
struct Step {
    int status;
    std::string value;
    std::string optarg;
    int optind;
};

// Each test works in a subshell scope of its own with OPTIND an integer 1,
// OPTARG "keep" (so that a call that leaves it alone shows) and the saved
// state reset.
class Getopts : public testing::Test {
protected:
    uint8_t savedSpecials = 0;
    uint8_t savedInteractive = 0;
    void SetUp() override {
        savedSpecials = SpecialsOff;
        savedInteractive = State.interactive;
        State.interactive = 1;
        SpecialsOff = 0;
        // The scope has to be in place before the assignments below, so that popping it in
        // TearDown takes them away again.
        ASSERT_EQ(PushVariableScope(SCOPE_SUBSHELL), 0);
        SetAttribute("OPTIND", VAR_INTEGER);
        SetValue("OPTIND", "1");
        SetValue("OPTARG", "keep");
        // The saved scan position lives outside the variable scopes, so pushing or popping a scope
        // does not clear it.
        ResetGetoptsState();
    }
    void TearDown() override {
        PopVariableScopes();
        ResetGetoptsState();
        SpecialsOff = savedSpecials;
        State.interactive = savedInteractive;
    }

    // Runs getopts with the words after "getopts".
    static int Call(std::vector<std::string> words) {
        // The name goes in before the pointers are collected, because an insertion can move the
        // strings and leave earlier pointers dangling. The words are taken by value so that
        // getopts gets writable text.
        words.insert(words.begin(), "getopts");
        std::vector<char*> vector;
        for (std::string& w : words) vector.push_back(w.data());
        vector.push_back(nullptr);
        return GetoptsCommand(static_cast<int>(words.size()), vector.data());
    }
    static Step Now(int status, const char* name = "o") {
        // The strings in Step hold copies, so a recorded step keeps its values when later calls
        // assign the same variables.
        return Step{status, GetValue(name, false), GetValue("OPTARG", false), GetIntegerValue("OPTIND")};
    }
    // Calls until the options end (or a bound is hit), recording each call.
    static std::vector<Step> Scan(const std::vector<std::string>& words, std::string* messages = nullptr) {
        std::vector<Step> steps;
        testing::internal::CaptureStderr();
        // The bound stops a scan that would not end; the tables need four calls at most. Every
        // call gets freshly built words, so the position has to carry over without relying on
        // their addresses. The closing call with its nonzero status is recorded too.
        for (int i = 0; i < 10; ++i) {
            int status = Call(words);
            steps.push_back(Now(status));
            if (status != 0) break;
        }
        std::string text = testing::internal::GetCapturedStderr();
        if (messages) *messages = text;
        return steps;
    }
};

void ExpectSteps(const std::vector<Step>& got, const std::vector<Step>& want) {
    // A fatal failure returns from this function, which keeps the loop from indexing past the
    // shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i + 1));
        EXPECT_EQ(got[i].status, want[i].status);
        EXPECT_EQ(got[i].value, want[i].value);
        EXPECT_EQ(got[i].optarg, want[i].optarg);
        EXPECT_EQ(got[i].optind, want[i].optind);
    }
}

struct ScanCase {
    const char* title;
    std::vector<std::string> words;  // optstring, name, arguments
    std::vector<Step> steps;
    const char* messages;
};

TEST_F(Getopts, ScansAcrossCalls) {
    // OPTIND moves on when an argument is used up: in "-ab" it is still 1 after a and becomes 2
    // after b. In "-cbbar", c takes no argument, so OPTARG still shows "foo" from the option
    // before; b then takes the rest, "bar". A leading ':' in the option string selects silent
    // mode, where the offending letter goes to OPTARG instead of a message. The call that ends a
    // scan leaves the variable and OPTARG as they were.
    const ScanCase cases[] = {
        {"separate options and an argument",
         {"ab:", "o", "-a", "-b", "x", "file"},
         {{0, "a", "keep", 2}, {0, "b", "x", 4}, {1, "b", "x", 4}},
         ""},
        {"a cluster stays on its argument until its last letter",
         {"ab", "o", "-ab"},
         {{0, "a", "keep", 1}, {0, "b", "keep", 2}, {1, "b", "keep", 2}},
         ""},
        {"a joined argument and one in a cluster",
         {"ab:c", "o", "-bfoo", "-cbbar"},
         {{0, "b", "foo", 2}, {0, "c", "foo", 2}, {0, "b", "bar", 3}, {1, "b", "bar", 3}},
         ""},
        {"options given with +",
         {"ab:", "o", "+a", "+bx", "-a"},
         {{0, "+a", "keep", 2}, {0, "+b", "x", 3}, {0, "a", "x", 4}, {1, "a", "x", 4}},
         ""},
        {"-- ends the options and is not consumed",
         {"a", "o", "-a", "--", "-a"},
         {{0, "a", "keep", 2}, {1, "a", "keep", 2}},
         ""},
        {"++ and a lone - end the options too",
         {"a", "o", "++", "-a"},
         {{1, "", "keep", 1}},
         ""},
        {"a lone - ends the options",
         {"a", "o", "-", "-a"},
         {{1, "", "keep", 1}},
         ""},
        {"an operand ends the options",
         {"a", "o", "file", "-a"},
         {{1, "", "keep", 1}},
         ""},
        {"an unknown option is reported with the variable's name",
         {"ab", "o", "-x", "-a"},
         {{0, "?", "keep", 2}, {0, "a", "keep", 3}, {1, "a", "keep", 3}},
         "o: illegal option -- x\n"},
        {"an unknown option in silent mode",
         {":ab", "o", "-xa"},
         {{0, "?", "x", 1}, {0, "a", "x", 2}, {1, "a", "x", 2}},
         ""},
        {"a missing argument is reported",
         {"a:", "o", "-a"},
         {{0, "?", "keep", 2}, {1, "?", "keep", 2}},
         "o: option (a) requires an argument\n"},
        {"a missing argument in silent mode",
         {":a:", "o", "-a"},
         {{0, ":", "a", 2}, {1, ":", "a", 2}},
         ""},
        {"':' is no option letter",
         {"a:", "o", "-:"},
         {{0, "?", "keep", 2}, {1, "?", "keep", 2}},
         "o: illegal option -- :\n"},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.title);
        // The rows share one scope, so the variables are reset for each. Assigning 1 to OPTIND
        // also drops the position the previous row left behind.
        SetValue("OPTIND", "1");
        SetValue("OPTARG", "keep");
        SetValue("o", "");
        std::string messages;
        ExpectSteps(Scan(c.words, &messages), c.steps);
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(Getopts, AssigningOneToOptindRestartsTheScan) {
    ASSERT_EQ(Call({"ab", "o", "-ab", "-a"}), 0);  // a, inside the cluster
    // OPTIND is already 1 here, since the scan is still inside "-ab". The assignment itself must
    // restart the scan, even though the value does not change; otherwise the next letter would be
    // b.
    SetValue("OPTIND", "1");
    ExpectSteps(Scan({"ab", "o", "-ab", "-a"}),
                {{0, "a", "keep", 1}, {0, "b", "keep", 2}, {0, "a", "keep", 3}, {1, "a", "keep", 3}});
}

TEST_F(Getopts, OptindMovedByTheUserStartsOnAFreshArgument) {
    ASSERT_EQ(Call({"abc", "o", "-ab", "-c"}), 0);  // a; the saved position is inside "-ab"
    SetValue("OPTIND", "2");
    ExpectSteps(Scan({"abc", "o", "-ab", "-c"}), {{0, "c", "keep", 3}, {1, "c", "keep", 3}});
    // Out of range either way: no option is read outside the vector.  Below
    // 1 the scan starts at 1; past the end the scan is over and OPTIND stays
    // where it was put, unless the 16-bit index cannot hold it.
    struct Placed {
        const char* optind;
        int status;
        int32_t after;
    };
    // With "-c" as the one argument, index 1 is the only one that holds an option. "0" and "-5"
    // are raised to 1, so c is read and OPTIND becomes 2. 40000 does not fit 16 bits and comes
    // back as the largest value, 32767.
    for (const Placed& p : {Placed{"0", 0, 2}, Placed{"-5", 0, 2}, Placed{"3", 1, 3}, Placed{"99", 1, 99},
                            Placed{"40000", 1, 32767}}) {
        SCOPED_TRACE(p.optind);
        SetValue("OPTIND", p.optind);
        EXPECT_EQ(Call({"abc", "o", "-c"}), p.status);
        EXPECT_EQ(GetIntegerValue("OPTIND"), p.after);
    }
}

TEST_F(Getopts, ASavedPositionBeyondAnotherVectorsArgumentIsDropped) {
    ASSERT_EQ(Call({"abcd", "o", "-abcd"}), 0);
    ASSERT_EQ(Call({"abcd", "o", "-abcd"}), 0);  // position 3 of index 1
    // Position 3 pointed at the c of "-abcd", but "-d" is just two characters long. The position
    // must be dropped and the argument read from its start, which yields d and moves OPTIND to 2.
    ExpectSteps(Scan({"abcd", "o", "-d"}), {{0, "d", "keep", 2}, {1, "d", "keep", 2}});
}

TEST_F(Getopts, WithoutOptindItsMeaningTheSavedIndexCounts) {
    SpecialsOff |= SPECIAL_OPTIND;
    SetValue("OPTIND", "7");
    ASSERT_EQ(Call({"ab", "o", "-a", "-b"}), 0);
    EXPECT_EQ(GetValue("o", false), std::string("a"));
    ASSERT_EQ(Call({"ab", "o", "-a", "-b"}), 0);
    EXPECT_EQ(GetValue("o", false), std::string("b"));
    // Two separate options move the saved index from 1 to 3, while the 7 in OPTIND is neither used
    // as a start nor overwritten.
    EXPECT_EQ(GetoptsSaved.index, 3);
    EXPECT_EQ(GetIntegerValue("OPTIND"), 7);
}

TEST_F(Getopts, WithoutOptargItsMeaningNoArgumentIsStored) {
    SpecialsOff |= SPECIAL_OPTARG;
    ASSERT_EQ(Call({"b:", "o", "-bx"}), 0);
    EXPECT_EQ(GetValue("o", false), std::string("b"));
    // The joined "x" is still taken as b's argument, but OPTARG is now an ordinary variable and
    // keeps its text.
    EXPECT_EQ(GetValue("OPTARG", false), std::string("keep"));
}

TEST_F(Getopts, ThePositionalParametersAreScannedWithoutArguments) {
    std::vector<std::string> words{"myscript", "-q", "-a", "rest"};
    char** savedParameters = PositionalParameters;
    int16_t savedCount = PositionalCount;
    std::vector<char*> vector;
    for (std::string& w : words) vector.push_back(w.data());
    vector.push_back(nullptr);
    PositionalParameters = vector.data();
    // The count leaves out entry 0, the script's name, so the scan starts at "-q".
    PositionalCount = 3;
    std::string messages;
    std::vector<Step> steps = Scan({"a", "o"}, &messages);
    // The globals point into a local vector, so they are restored before the checks and before it
    // goes out of scope.
    PositionalParameters = savedParameters;
    PositionalCount = savedCount;
    ExpectSteps(steps, {{0, "?", "keep", 2}, {0, "a", "keep", 3}, {1, "a", "keep", 3}});
    EXPECT_EQ(messages, "myscript: illegal option -- q\n");
}

TEST_F(Getopts, TooFewArgumentsIsAUsageError) {
    testing::internal::CaptureStderr();
    // Status 2 sets a usage error apart from 1, the normal end of the options. An option string
    // without a variable name is not enough.
    EXPECT_EQ(Call({"ab"}), 2);
    EXPECT_EQ(Call({}), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Usage: getopts optstring name [ arg ... ]\nUsage: getopts optstring name [ arg ... ]\n");
}

}  // namespace
