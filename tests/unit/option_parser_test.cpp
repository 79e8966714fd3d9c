// The option parser shared by the builtins, getopts and start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/option_parser.h"
#include "core/options.h"

namespace {

// Runs NextOption over an argument vector and describes each result: a
// letter, with "=argument" when it took one, "?z" for an error on z,
// "?z:missing" for a missing argument, and "end@N" with OptIndex at the end.
std::string Scan(std::vector<std::string> args, const char* letters, int mode) {
    std::vector<char*> vector;
    for (auto& a : args) vector.push_back(a.data());
    vector.push_back(nullptr);
    int count = static_cast<int>(args.size());
    ResetOptions();
    std::string out;
    for (int guard = 0; guard < 50; ++guard) {
        OptArg = nullptr;  // an unknown letter leaves it as it was, as callers know
        int c = NextOption(count, vector.data(), letters, mode);
        if (!out.empty()) out += ' ';
        if (c == -1) return out + "end@" + std::to_string(OptIndex);
        if (c == '?') {
            out += std::string("?") + OptBadChar;
            if (OptArg == OPT_ARG_MISSING) out += ":missing";
            continue;
        }
        out += static_cast<char>(c);
        if (OptSign == '+') out = out.substr(0, out.size() - 1) + "+" + static_cast<char>(c);
        if (OptArg && OptArg != OPT_ARG_MISSING) out += "=" + std::string(OptArg);
    }
    return out + " (no end)";
}

struct OptionCase {
    std::vector<std::string> args;
    const char* letters;
    int mode;
    const char* expected;
};

class NextOptionTable : public testing::TestWithParam<OptionCase> {};

TEST_P(NextOptionTable, GivesLettersArgumentsAndTheFirstOperand) {
    const OptionCase& c = GetParam();
    EXPECT_EQ(Scan(c.args, c.letters, c.mode), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, NextOptionTable,
    testing::Values(
        // Clusters, a separate argument, and "--" left for the caller.
        OptionCase{{"cmd", "-ab", "-c", "x", "--", "y"}, "abc:", 0, "a b c=x end@4"},
        OptionCase{{"cmd", "-cx"}, "abc:", 0, "c=x end@2"},
        OptionCase{{"cmd", "-ac", "x", "y"}, "abc:", 0, "a c=x end@3"},
        // A missing argument and an unknown letter.
        OptionCase{{"cmd", "-c"}, "abc:", 0, "?c:missing end@2"},
        OptionCase{{"cmd", "-z", "a"}, "abc:", 0, "?z end@2"},
        OptionCase{{"cmd", "-azb"}, "abc:", 0, "a ?z b end@2"},
        // ':' is never a letter, even when the list holds one.
        OptionCase{{"cmd", "-:"}, "a:", 0, "?: end@2"},
        // Operands end the options; "-" and "--" alone are not consumed.
        OptionCase{{"cmd", "x", "-a"}, "a", 0, "end@1"},
        OptionCase{{"cmd", "-", "-a"}, "a", 0, "end@1"},
        OptionCase{{"cmd", "-a", "--"}, "a", 0, "a end@2"},
        OptionCase{{"cmd"}, "a", 0, "end@1"},
        // '+' holds options only when allowed; "++" then ends them.
        OptionCase{{"cmd", "+a", "-b"}, "ab", 0, "end@1"},
        OptionCase{{"cmd", "+a", "-b"}, "ab", OPT_ALLOW_PLUS, "+a b end@3"},
        OptionCase{{"cmd", "++", "-b"}, "ab", OPT_ALLOW_PLUS, "end@1"},
        // No further arguments are taken once options are refused.
        OptionCase{{"cmd", "-a"}, "a", OPT_NO_OPTIONS, "end@1"}));

TEST(NextOption, ReportsOnlyWhenAsked) {
    std::vector<std::string> args{"cmd", "-z"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(Scan(args, "a", 0), "?z end@2");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Scan(args, "a", OPT_REPORT), "?z end@2");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cmd: illegal option -- z\n");
    std::vector<std::string> missing{"cmd", "-c"};
    testing::internal::CaptureStderr();
    Scan(missing, "c:", OPT_REPORT);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cmd: option (c) requires an argument\n");
}

}  // namespace
