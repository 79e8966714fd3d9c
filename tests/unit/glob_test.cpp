// The globber and the shell's collector, in a scratch directory tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/options.h"
#include "parse/tree.h"
#include "platform/host/machine_config.h"
#include "platform/system.h"
#include "support/glob.h"
#include "support/match.h"

namespace {

using Names = std::vector<std::string>;

// A pattern with the characters between { and } quoted (bit 7 set).
std::string Q(const std::string& text) {
    std::string out;
    bool quoted = false;
    for (char c : text) {
        if (c == '{') quoted = true;
        else if (c == '}') quoted = false;
        else out += quoted ? static_cast<char>(c | 0x80) : c;
    }
    return out;
}

class GlobTest : public ::testing::Test {
protected:
    std::string root;  // host path of the scratch directory, lower case
    std::string saved;

    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved = cwd;
        root = "/tmp/morvane-glob-" + std::to_string(getpid());
        std::filesystem::remove_all(root);
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        ASSERT_EQ(chdir(root.c_str()), 0);
        ConfigureMachine(nullptr);  // the default machine, started here
        for (const char* f : {"b.c", "a.c", "c.h", "main.cpp", ".hidden", "f", "sub1/x.c", "sub1/y.h",
                              "sub2/x.c", "sub2/deep/z.c", "sub3/w.txt", "ex/x"})
            Touch(f);
        GlobCollect = GlobDefaultCollector;
        Options.named = 0;
    }
    void TearDown() override {
        GlobCollect = GlobDefaultCollector;
        Options.named = 0;
        ASSERT_EQ(chdir(saved.c_str()), 0);
        ConfigureMachine(nullptr);
        std::filesystem::remove_all(root);
    }
    static void Touch(const std::string& path) {
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            mkdir(path.substr(0, slash).c_str(), 0755);
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr) << path;
        std::fclose(f);
    }
    // Glob with the default collector.
    static Names Run(const std::string& pattern, int expectStatus = 0) {
        GlobResult result{};
        EXPECT_EQ(Glob(pattern.c_str(), 0, nullptr, &result), expectStatus) << pattern;
        Names out;
        for (int i = 0; i < result.count; ++i) out.push_back(result.paths[i]);
        if (expectStatus == 0 && result.count > 0) {
            EXPECT_EQ(result.paths[result.count], nullptr);
        }
        GlobFree(&result);
        return out;
    }
    // The shell's glob into a word block.
    static Names Into(const std::vector<std::string>& fields, WordBlock* block = nullptr) {
        for (const std::string& f : fields) block = GlobInto(f.c_str(), block, 0);
        Names out;
        if (block)
            for (int i = 0; i < block->count; ++i)
                out.push_back(block->items[i] ? static_cast<char*>(block->items[i]) : "(null)");
        return out;
    }
};

TEST_F(GlobTest, MatchesSortedByteWise) {
    EXPECT_EQ(Run("*.c"), (Names{"a.c", "b.c"}));
    EXPECT_EQ(Run("*.?"), (Names{"a.c", "b.c", "c.h"}));
    EXPECT_EQ(Run("[ab].c"), (Names{"a.c", "b.c"}));
    EXPECT_EQ(Run("*"), (Names{"a.c", "b.c", "c.h", "ex", "f", "main.cpp", "sub1", "sub2", "sub3"}));
}

// The order is strcmp's whatever the directory's order: names that agree in
// their first eight bytes or more, names that are prefixes of others, and
// bytes above 127, in a directory of its own and under a shared prefix.
TEST_F(GlobTest, LongSharedPrefixesSortByteWise) {
    Names names{"abcdefghij", "abcdefgh", "abcdefghi", "abcdefghij2", "abcdefghij10", "abcdefgh\xe9",
                "abcdefghZ", "ab", "abcdefgh0"};
    for (const std::string& n : names) Touch("long/" + n);
    Names expected = names;
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    Names found = Run("long/a*");
    Names bare;
    for (const std::string& f : found) bare.push_back(f.substr(5));
    Names lowered = expected;
    for (std::string& n : lowered)
        for (char& c : n)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
    std::sort(lowered.begin(), lowered.end(), [](const std::string& a, const std::string& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    EXPECT_EQ(bare, lowered);
}

// The sort compares four bytes after the shared part at once: names that
// end at those bytes, within them or after them, differ in them or only
// after them, or carry bytes above 127 there, come in strcmp's order.
TEST_F(GlobTest, NamesSortByteWiseAroundTheirFirstBytes) {
    const std::vector<Names> tables = {
        {"pqrs", "pqr", "pqrst", "pqrs0", "pq", "pqrt", "pqrsa", "p", "pqrr9"},
        {"xa\xe9" "b", "xa\x80", "xab", "xa\xff", "xa", "xa\xe9", "xa\xe9" "a"},
        {"k10", "k2", "k1", "k100", "k11", "k20", "k0", "k9999", "k1000", "k10000"},
    };
    int n = 0;
    for (const Names& names : tables) {
        std::string dir = "sort" + std::to_string(n++);
        for (const std::string& name : names) Touch(dir + "/" + name);
        Names expected;
        for (const std::string& name : names) expected.push_back(dir + "/" + name);
        std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
            return std::strcmp(a.c_str(), b.c_str()) < 0;
        });
        GlobCollect = GlobDefaultCollector;  // the shell's glob puts its own in
        EXPECT_EQ(Run(dir + "/*"), expected);
        AreaGuard area(1);
        EXPECT_EQ(Into({dir + "/*"}), expected);
        FreeArea(1);
    }
}

// The names of a glob go with the area of its words: globs over many names,
// each in an area freed after it, take no more memory than the first.
TEST_F(GlobTest, NamesGoWithTheirArea) {
    for (int i = 0; i < 600; ++i) Touch("many/name" + std::to_string(i) + ".dat");
    auto round = [] {
        AreaGuard area(2);
        Names found = Into({"many/*.dat", "many/name1*"});
        FreeArea(2);
        return found.size();
    };
    EXPECT_EQ(round(), 600u + 111u);
    size_t taken = ChunksTaken();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(round(), 711u);
    EXPECT_EQ(ChunksTaken(), taken);
    EXPECT_EQ(LiveBlockCount(2), 0u);
}

// Patterns of plain characters and one run of stars are matched by their
// ends; every pattern gives what the matcher says of each name.
TEST_F(GlobTest, EveryPatternAgreesWithTheMatcher) {
    // "\xe1b": a name with an eight-bit character, which the seven-bit
    // listing for "ab*" takes along and the matcher then leaves out.
    Names names{"f1.dat", "f17.dat", "f107.dat", "f1x7.dat", "f7.dat", "g1.dat", "f1.da", "x",
                "xx",     "a.b.c",   "ab",       "\xe1" "b",  "F1Y7.DAT"};
    for (const std::string& n : names) Touch("agree/" + n);
    for (std::string pattern : {"*.dat", "f1*7.dat", "f1**7.dat", "*", "x*", "*x", "x*x", "f1*", "*7.dat", "a*c",
                                "ab*", "*ab", "?b", "f1?7.dat", "[fg]1*", "*.[d]at", "a.*.c", "F1*7.DAT", "a*",
                                "f1\\x*", "f1[x]*"}) {
        Names expected;
        for (const std::string& n : names) {
            std::string lowered = n;  // the directory reader lowers names
            for (char& c : lowered)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
            if (MatchPattern(lowered.c_str(), pattern.c_str(), true)) expected.push_back("agree/" + lowered);
        }
        std::sort(expected.begin(), expected.end());
        if (expected.empty()) expected.push_back("agree/" + pattern);
        EXPECT_EQ(Run("agree/" + pattern), expected) << pattern;
    }
    // A quoted star is a plain character, so such a pattern takes the matcher
    // (and, matching nothing, is collected as plain text).
    EXPECT_EQ(Run(Q("agree/x{*}")), Names{"agree/x*"});
}

TEST_F(GlobTest, NoMatchStandsForItself) {
    EXPECT_EQ(Run("*.zz"), (Names{"*.zz"}));
    EXPECT_EQ(Run("nosuch/*.c"), (Names{"nosuch/*.c"}));
    // "\" goes before "?", "*" and "[", except at the very start.
    EXPECT_EQ(Run("q\\*z\\?\\[x\\y"), (Names{"q*z?[x\\y"}));
    EXPECT_EQ(Run("\\*.zz"), (Names{"\\*.zz"}));
    // A word without pattern characters is itself, existing or not.
    EXPECT_EQ(Run("a.c"), (Names{"a.c"}));
    EXPECT_EQ(Run("nosuch"), (Names{"nosuch"}));
}

TEST_F(GlobTest, HiddenNamesNeedALeadingDot) {
    Names all = Run("*");
    EXPECT_EQ(std::count(all.begin(), all.end(), ".hidden"), 0);
    Names dotted = Run(".*");
    EXPECT_EQ(std::count(dotted.begin(), dotted.end(), ".hidden"), 1);
    for (const std::string& n : dotted) EXPECT_EQ(n[0], '.');
    EXPECT_EQ(Run(".h*"), (Names{".hidden"}));
}

TEST_F(GlobTest, CaseIsIgnoredAndNamesComeBackInLowerCase) {
    Touch("ReadMe.TXT");
    EXPECT_EQ(Run("*.C"), (Names{"a.c", "b.c"}));
    EXPECT_EQ(Run("*.txt"), (Names{"readme.txt"}));
    EXPECT_EQ(Run("README.*"), (Names{"readme.txt"}));
}

TEST_F(GlobTest, PathsAcrossDirectories) {
    EXPECT_EQ(Run("*/x.c"), (Names{"sub1/x.c", "sub2/x.c"}));
    EXPECT_EQ(Run("sub*/*.c"), (Names{"sub1/x.c", "sub2/x.c"}));
    EXPECT_EQ(Run("sub1/*"), (Names{"sub1/x.c", "sub1/y.h"}));
    EXPECT_EQ(Run("*/*/z.?"), (Names{"sub2/deep/z.c"}));
    EXPECT_EQ(Run("sub?/deep/*"), (Names{"sub2/deep/z.c"}));
    EXPECT_EQ(Run("*/"), (Names{"ex/", "sub1/", "sub2/", "sub3/"}));
    EXPECT_EQ(Run("./*.h"), (Names{"./c.h"}));
    EXPECT_EQ(Run(root + "/sub1/*.c"), (Names{root + "/sub1/x.c"}));
    // A literal rest must exist in each matched directory.
    EXPECT_EQ(Run("*/w.txt"), (Names{"sub3/w.txt"}));
}

TEST_F(GlobTest, BackslashIsNoDirectorySeparator) {
    EXPECT_EQ(Run("sub1\\*.c"), (Names{"sub1*.c"}));
}

TEST_F(GlobTest, DrivePatterns) {
    // The machine here has drive C only.
    EXPECT_EQ(Run("?:" + root + "/a.c"), (Names{"c:" + root + "/a.c"}));
    EXPECT_EQ(Run("*:" + root + "/*.h"), (Names{"c:" + root + "/c.h"}));
    EXPECT_EQ(Run("[b-d]:" + root + "/sub1/x.c"), (Names{"c:" + root + "/sub1/x.c"}));
    EXPECT_EQ(Run("[ab]:" + root + "/a.c"), (Names{"[ab]:" + root + "/a.c"}));
    EXPECT_EQ(Run("c:" + root + "/*.h"), (Names{"c:" + root + "/c.h"}));
}

TEST_F(GlobTest, DefaultCollectorGrowsPastItsFirstRoom) {
    Names expected;
    for (int i = 0; i < 120; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "many/n%03d", 119 - i);
        Touch(name);
        std::snprintf(name, sizeof name, "many/n%03d", i);
        expected.push_back(name);
    }
    EXPECT_EQ(Run("many/n*"), expected);
}

int StopAtFirst(const char* path, GlobResult* result) {
    if (!path) return 0;
    GlobInterrupted = 1;
    return GlobDefaultCollector(path, result);
}
int RefuseSecond(const char* path, GlobResult* result) {
    if (result->count == 1) return 7;
    return GlobDefaultCollector(path, result);
}

TEST_F(GlobTest, InterruptAndCollectorStatusStopTheGlob) {
    GlobCollect = StopAtFirst;
    GlobResult result{};
    EXPECT_EQ(Glob("*.c", 0, nullptr, &result), GLOB_INTERRUPTED);
    EXPECT_EQ(result.count, 1);
    GlobFree(&result);
    GlobInterrupted = 0;

    GlobCollect = RefuseSecond;
    EXPECT_EQ(Glob("*", 0, nullptr, &result), 7);
    EXPECT_EQ(result.count, 1);
    GlobFree(&result);
}

TEST_F(GlobTest, GlobIntoAppendsSortedGroups) {
    AreaGuard area(1);
    WordBlock* block = AddWord(CopyString("first"), nullptr);
    EXPECT_EQ(Into({"*.c", "zz", "*.h"}, block), (Names{"first", "a.c", "b.c", "zz", "c.h"}));
    FreeArea(1);
}

TEST_F(GlobTest, GlobIntoTreatsQuotedCharactersAsLiterals) {
    AreaGuard area(1);
    // A quoted part matches itself; the marks are cleared in the result.
    EXPECT_EQ(Into({Q("{a}*"), Q("{sub1}/*.h")}), (Names{"a.c", "sub1/y.h"}));
    // A quoted star is no pattern.
    EXPECT_EQ(Into({Q("{*}.c")}), (Names{"*.c"}));
    Touch("*.c");
    EXPECT_EQ(Into({Q("{*}.c")}), (Names{"*.c"}));
    FreeArea(1);
}

TEST_F(GlobTest, MarkdirsMarksDirectories) {
    AreaGuard area(1);
    Options.named |= NAMED_MARKDIRS;
    EXPECT_EQ(Into({"s*", "e*"}), (Names{"sub1/", "sub2/", "sub3/", "ex/"}));
    EXPECT_EQ(Into({"sub2/*"}), (Names{"sub2/deep/", "sub2/x.c"}));
    EXPECT_EQ(Into({"*.c"}), (Names{"a.c", "b.c"}));
    FreeArea(1);
}

}  // namespace
