// The alias store: definitions in area 0, tracked aliases resolved along
// PATH and forgotten when PATH changes, the listings, valid names, and
// alias substitution as the lexer and the parser carry it out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "exec/search.h"
#include "parse/aliases.h"
#include "tests/unit/lexparse_support.h"
#include "vars/symbol_tree.h"

namespace fs = std::filesystem;
using lexparse::Outcome;
using lexparse::ParseOnce;
using lexparse::Session;

namespace {

// Every alias goes when a test ends.
class AliasStoreTest : public testing::Test {
protected:
    void TearDown() override {
        while (AliasStore) RemoveAlias(static_cast<AliasRecord*>(AliasStore->key)->name);
    }
    static std::string Listing(bool trackedOnly) {
        testing::internal::CaptureStdout();
        ListAliases(trackedOnly);
        return testing::internal::GetCapturedStdout();
    }
    static std::string Value(const char* name) {
        AliasRecord* record = FindAlias(name);
        return record ? record->value : "(none)";
    }
};

TEST_F(AliasStoreTest, DefinitionsLiveInThePermanentAreaAndReplaceOlderOnes) {
    AreaGuard area(1);
    ASSERT_TRUE(DefineAlias("ll", "ls -l", false));
    AliasRecord* record = LookupAlias("ll", true);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->value, "ls -l");
    EXPECT_EQ(record->tracked, 0);
    EXPECT_EQ(GetArea(record), 0);
    EXPECT_EQ(GetArea(record->name), 0);
    EXPECT_EQ(GetArea(record->value), 0);
    char* oldValue = record->value;

    // A new definition of the name replaces the record; the old one's
    // blocks are freed.
    ASSERT_TRUE(DefineAlias("ll", "ls -la", false));
    EXPECT_FALSE(IsLiveBlock(record));
    EXPECT_FALSE(IsLiveBlock(oldValue));
    EXPECT_EQ(Value("ll"), "ls -la");

    // The texts may be those of the alias being replaced.
    record = FindAlias("ll");
    ASSERT_TRUE(DefineAlias(record->name, record->value, false));
    EXPECT_EQ(Value("ll"), "ls -la");

    RemoveAlias("ll");
    EXPECT_EQ(FindAlias("ll"), nullptr);
    RemoveAlias("ll");  // nothing left to remove
    EXPECT_EQ(AliasStore, nullptr);
}

TEST_F(AliasStoreTest, AnEmptyTextIsTheSharedEmptyString) {
    ASSERT_TRUE(DefineAlias("e", "", false));
    AliasRecord* record = LookupAlias("e", true);
    ASSERT_NE(record, nullptr);  // an ordinary alias substitutes nothing
    EXPECT_EQ(record->value, EmptyString);
    EXPECT_EQ(Listing(false), "");  // and is not listed
}

TEST_F(AliasStoreTest, ListingsAreInNameOrderAndShowOnlyAliasesWithAText) {
    DefineAlias("zz", "last", false);
    DefineAlias("b", "middle", false);
    DefineAlias("A", "upper", false);
    DefineAlias("_a", "under", false);
    DefineAlias("t", "c:/bin/t.exe", true);
    DefineAlias("u", "", true);  // tracked, not found: not shown
    EXPECT_EQ(Listing(false), "A=upper\n_a=under\nb=middle\nt=c:/bin/t.exe\nzz=last\n");
    EXPECT_EQ(Listing(true), "t=c:/bin/t.exe\n");
    testing::internal::CaptureStdout();
    PrintAlias("b");
    PrintAlias("u");
    PrintAlias("nosuch");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "b=middle\n");
}

TEST(AliasNames, ALetterFirstThenLettersAndDigitsAndNoReservedWord) {
    CountUnderscoreAsLetter();  // as the shell does at start-up
    for (const char* name : {"ll", "_f", "a1", "A_b", "my_func", "selection"})
        EXPECT_TRUE(IsValidName(name)) << name;
    for (const char* name : {"", "1abc", "a-b", "a.b", "if", "for", "done", "select", "function", "{"})
        EXPECT_FALSE(IsValidName(name)) << name;
}

// A directory with a program in it, put first on PATH.
class TrackedAliasTest : public AliasStoreTest {
protected:
    std::string dir;
    std::string program;
    lexparse::VariablesGuard saved{"PATH"};

    void SetUp() override {
        char pattern[] = "/tmp/morvane-alias-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        program = dir + "/prog.exe";
        std::ofstream(program) << "MZ";
        SetValue("PATH", dir.c_str());
        char buffer[PROGRAM_PATH_SIZE];
        if (FindProgram(buffer, "prog") == PROGRAM_NONE) GTEST_SKIP() << "the command search finds no programs yet";
    }
    void TearDown() override {
        AliasStoreTest::TearDown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST_F(TrackedAliasTest, IsResolvedOnFirstUseAndForgottenWhenPathChanges) {
    ASSERT_TRUE(DefineAlias("prog", "", true));
    EXPECT_EQ(LookupAlias("prog", false), nullptr);  // not resolved by a mere look
    EXPECT_EQ(Value("prog"), "");

    AliasRecord* record = LookupAlias("prog", true);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(record->value), program);
    EXPECT_EQ(GetArea(record->value), 0);
    EXPECT_EQ(LookupAlias("prog", false), record);

    // The same PATH again changes nothing; another one forgets the path.
    SetValue("PATH", dir.c_str());
    EXPECT_EQ(Value("prog"), program);
    char* resolved = record->value;
    SetValue("PATH", "/nonexistent");
    EXPECT_EQ(record->value, EmptyString);
    EXPECT_FALSE(IsLiveBlock(resolved));
    EXPECT_EQ(LookupAlias("prog", true), nullptr);  // not found along the new PATH
    EXPECT_EQ(record->value, EmptyString);

    SetValue("PATH", dir.c_str());
    EXPECT_NE(LookupAlias("prog", true), nullptr);
}

// ---- Substitution through the lexer -------------------------------------------

std::string ShapeOf(const std::string& input) {
    Session session(input);
    Outcome o = ParseOnce();
    if (o.unwound) return "unwound: " + o.errors;
    return o.shape + (o.errors.empty() ? "" : " / " + o.errors);
}

struct Substitution {
    const char* input;
    const char* shape;
};

TEST_F(AliasStoreTest, ChainsOfBlankEndedAliases) {
    DefineAlias("e", "echo ", false);
    DefineAlias("q", "e ", false);
    DefineAlias("w", "word", false);
    DefineAlias("ls", "ls -F", false);
    DefineAlias("dir", "ls", false);
    const Substitution cases[] = {
        // Each blank-ended text lets the next word be looked up, but a word
        // read from an alias's own text is never looked up again.
        {"e q w", "cmd[echo,e,word]"},
        {"e w w", "cmd[echo,word,w]"},
        {"q w", "cmd[e,word]"},
        {"e e e", "cmd[echo,echo,echo]"},
        // A text that begins with an alias's name, its own included.
        {"ls x", "cmd[ls,-F,x]"},
        {"dir x", "cmd[ls,x]"},
        // Every command of a line starts afresh.
        {"w; e w | dir", "list(cmd[word],pipe(cmd[echo,word],cmd[ls]))"},
        {"x=1 w", "cmd[x=1,w]"},
        // Quoted words are no aliases.
        {"\\w 'e' \"q\"", "cmd[\\w,'e',\"q\"]"},
    };
    for (const Substitution& c : cases) EXPECT_EQ(ShapeOf(c.input), c.shape) << c.input;
}

TEST_F(AliasStoreTest, AnAliasTextMayHoldSeveralCommands) {
    DefineAlias("both", "a | b", false);
    DefineAlias("two", "a; b", false);
    EXPECT_EQ(ShapeOf("both c"), "pipe(cmd[a],cmd[b,c])");
    EXPECT_EQ(ShapeOf("two c"), "list(cmd[a],cmd[b,c])");
}

TEST_F(TrackedAliasTest, AFirstWordResolvesItsTrackedAlias) {
    DefineAlias("prog", "", true);
    DefineAlias("nosuch", "", true);
    EXPECT_EQ(ShapeOf("prog a"), "cmd[" + program + ",a]");
    EXPECT_EQ(ShapeOf("nosuch a"), "cmd[nosuch,a]");  // not found: the word stays
    EXPECT_EQ(Value("prog"), program);
}

}  // namespace
