// The parser: the shapes of the command tree, where definitions may stand,
// the syntax errors, word blocks and aliases.
#include <gtest/gtest.h>

#include <string>

#include "parse/aliases.h"
#include "tests/unit/lexparse_support.h"

using lexparse::Dump;
using lexparse::Outcome;
using lexparse::ParseOnce;
using lexparse::Session;

namespace {

// Checks the parser by turning each command tree into a short text and comparing it with the
// expected one. ShapeOf is the path for the shape tables and the alias tests: it opens a fresh
// Session on the input, parses one command line and returns the shape, with error text after " /
// ", or "unwound: " and the errors when the parse was abandoned. The error and line-by-line tests
// hold a Session themselves, because they look at the outcome or parse several times from one
// text. The word block tests need no input, just area 1 as the current area.
std::string ShapeOf(const std::string& input) {
    Session session(input);
    Outcome o = ParseOnce();
    if (o.unwound) return "unwound: " + o.errors;
    return o.shape + (o.errors.empty() ? "" : " / " + o.errors);
}

// In a shape, "-" stands for a part that is not there: an empty line gives "-", and an if without
// then gives "if(cmd[c],-)".
struct ShapeCase {
    const char* input;
    const char* shape;
};

class TreeShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(TreeShapes, Parse) { EXPECT_EQ(ShapeOf(GetParam().input), GetParam().shape) << GetParam().input; }

// "&&" and "||" rank equally and group to the left, so "a || b && c" is an and node over the or.
// "&" binds looser than both but covers just the last element of a list. A trailing ";" adds no
// list node.
INSTANTIATE_TEST_SUITE_P(
    Lists, TreeShapes,
    testing::Values(ShapeCase{"", "-"}, ShapeCase{"a b c", "cmd[a,b,c]"},
                    ShapeCase{"a; b; c", "list(list(cmd[a],cmd[b]),cmd[c])"},  // left-nested
                    ShapeCase{"a && b || c", "or(and(cmd[a],cmd[b]),cmd[c])"},  // equal precedence
                    ShapeCase{"a || b && c", "and(or(cmd[a],cmd[b]),cmd[c])"},
                    ShapeCase{"a &", "async(cmd[a])"}, ShapeCase{"a & b", "list(async(cmd[a]),cmd[b])"},
                    ShapeCase{"a; b &", "list(cmd[a],async(cmd[b]))"},
                    ShapeCase{"a && b &", "async(and(cmd[a],cmd[b]))"}, ShapeCase{"a;", "cmd[a]"},
                    ShapeCase{"a &&\n\n b", "and(cmd[a],cmd[b])"}, ShapeCase{"a\\;b", "cmd[a\\;b]"}));

// The left side of a pipe is wrapped in a sub node unless it is a simple command or already a
// subshell; the right side is not. For "a | b | c" the finished pipe of a and b is wrapped before
// c joins it. "^" works as "|" does.
INSTANTIATE_TEST_SUITE_P(
    Pipelines, TreeShapes,
    testing::Values(ShapeCase{"a | b", "pipe(cmd[a],cmd[b])"},
                    ShapeCase{"a | b | c", "pipe(sub(pipe(cmd[a],cmd[b])),cmd[c])"},
                    ShapeCase{"a |\n b", "pipe(cmd[a],cmd[b])"},
                    ShapeCase{"a | b && c ^ d", "and(pipe(cmd[a],cmd[b]),pipe(cmd[c],cmd[d]))"},
                    ShapeCase{"(a) | b", "pipe(sub(cmd[a]),cmd[b])"},
                    ShapeCase{"{ a; } | b", "pipe(sub(brace(cmd[a])),cmd[b])"},
                    ShapeCase{"for x in a; do c; done | y", "pipe(sub(for x[a](cmd[c])),cmd[y])"},
                    ShapeCase{"a | { b; }", "pipe(cmd[a],brace(cmd[b]))"}));

// Each io entry is unit:flags:name, with the flags in hexadecimal and unit -1 when none was
// written. ">>f" gives c, which is 4 for writing plus 8 for appending. Redirections keep their
// written order, wherever they stand around the words. A compound command gets a sub node to carry
// them.
INSTANTIATE_TEST_SUITE_P(
    Redirections, TreeShapes,
    testing::Values(ShapeCase{">f a <g", "cmd[a]io[-1:4:f,-1:1:g]"}, ShapeCase{">f", "cmd[]io[-1:4:f]"},
                    ShapeCase{"a 2>&1 >>f 0<&-", "cmd[a]io[2:24:1,-1:c:f,0:21:-]"},
                    ShapeCase{"a >|f <>g", "cmd[a]io[-1:104:f,-1:5:g]"},
                    ShapeCase{"(a) >f", "sub(cmd[a])io[-1:4:f]"},  // a subshell keeps its own
                    ShapeCase{"{ a; } >f", "sub(brace(cmd[a]))io[-1:4:f]"},
                    ShapeCase{"while c; do d; done >f <g", "sub(while(cmd[c],cmd[d]))io[-1:4:f,-1:1:g]"},
                    ShapeCase{">f if c; then d; fi", "sub(if(cmd[c],then(cmd[d],-)))io[-1:4:f]"},
                    ShapeCase{"{ a >x; } >y", "sub(brace(cmd[a]io[-1:4:x]))io[-1:4:y]"}));

// A then node holds the then part on the left and the else part on the right, so an elif sits
// where the else would. Case items nest to the left like lists. "(( ))" becomes a let command with
// its text as one quoted word, and "[[ ]]" keeps its inner text, blanks included, as one word.
// Right after "in", reserved words such as do and done are plain loop words.
INSTANTIATE_TEST_SUITE_P(
    Compound, TreeShapes,
    testing::Values(ShapeCase{"(a; b)", "sub(list(cmd[a],cmd[b]))"}, ShapeCase{"( )", "sub(-)"},
                    ShapeCase{"{ a; }", "brace(cmd[a])"}, ShapeCase{"{\na\nb\n}", "brace(list(cmd[a],cmd[b]))"},
                    ShapeCase{"if c; then d; else e; fi", "if(cmd[c],then(cmd[d],cmd[e]))"},
                    ShapeCase{"if c; then d; elif e; then f; else g; fi",
                              "if(cmd[c],then(cmd[d],elif(cmd[e],then(cmd[f],cmd[g]))))"},
                    ShapeCase{"if c; fi", "if(cmd[c],-)"}, ShapeCase{"if\nc\nthen\nd\nfi", "if(cmd[c],then(cmd[d],-))"},
                    ShapeCase{"while c; done", "while(cmd[c],-)"},
                    ShapeCase{"while c; do d; done", "while(cmd[c],cmd[d])"},
                    ShapeCase{"until c\ndo\nd\ndone", "until(cmd[c],cmd[d])"},
                    ShapeCase{"for x in a b; do c; done", "for x[a,b](cmd[c])"},
                    ShapeCase{"for x do echo $x; done", "for x(cmd[echo,$x])"},
                    ShapeCase{"for x\ndo c\ndone", "for x(cmd[c])"},
                    ShapeCase{"for x in a\ndo c; done", "for x[a](cmd[c])"},
                    ShapeCase{"for x in do done; do c; done", "for x[do,done](cmd[c])"},
                    ShapeCase{"select x in a; do b; done", "select x[a](cmd[b])"},
                    ShapeCase{"case w in esac", "case w(-)"},
                    ShapeCase{"case w in a) x;; b|c) y;; esac", "case w(list(pat[a](cmd[x]),pat[b,c](cmd[y])))"},
                    ShapeCase{"case w in a) x;; b) y\nesac", "case w(list(pat[a](cmd[x]),pat[b](cmd[y])))"},
                    ShapeCase{"case w in a) ;; esac", "case w(pat[a](-))"},
                    ShapeCase{"case w\nin\na) x;;\nb) y;;\nc) z;;\nesac",
                              "case w(list(list(pat[a](cmd[x]),pat[b](cmd[y])),pat[c](cmd[z])))"},
                    ShapeCase{"(( a+1 ))", "cmd[let,\" a+1 \"]"}, ShapeCase{"((a))", "cmd[let,\"a\"]"},
                    ShapeCase{"[[ -f x ]]", "cmd[[[, -f x ,]]]"},
                    ShapeCase{"[[ $(a ]]) == \"]]\" ]] >f", "cmd[[[, $(a ]]) == \"]]\" ,]]]io[-1:4:f]"},
                    ShapeCase{"(( a )) && [[ b ]]", "and(cmd[let,\" a \"],cmd[[[, b ,]]])"}));

// Both spellings give the same func node over a brace node. Inside braces the "function" form is
// accepted, while the "f()" form is among the syntax errors below.
INSTANTIATE_TEST_SUITE_P(
    Definitions, TreeShapes,
    testing::Values(ShapeCase{"f() { echo a; }", "func f(brace(cmd[echo,a]))"},
                    ShapeCase{"function f { echo a; }", "func f(brace(cmd[echo,a]))"},
                    ShapeCase{"f ( ) {\na\n}", "func f(brace(cmd[a]))"},
                    ShapeCase{"while f() { x; }\ndo y; done", "while(func f(brace(cmd[x])),cmd[y])"},
                    ShapeCase{"if c; then f() { x; }\nfi", "if(cmd[c],then(func f(brace(cmd[x])),-))"},
                    ShapeCase{"{ function f { x; }\n}", "brace(func f(brace(cmd[x])))"},
                    ShapeCase{">o function f { x; }", "sub(func f(brace(cmd[x])))io[-1:4:o]"}));

// Each of these is a syntax error.
class SyntaxErrors : public testing::TestWithParam<const char*> {};

// The whole error text is compared, so a second message would fail a case just as a missing one
// would.
TEST_P(SyntaxErrors, Report) {
    Session session(GetParam());
    Outcome o = ParseOnce();
    EXPECT_TRUE(o.unwound) << GetParam() << " gave " << o.shape;
    EXPECT_EQ(o.errors, "sh: syntax error\n") << GetParam();
    EXPECT_EQ(SyntaxErrorSeen, 1) << GetParam();
}

// Several cases differ little from valid input. "if c; fi" parses, but once "then" is read a body
// must follow. In "{ a }" and in "b) y esac" the closing word is not the first of a command, so it
// is read as an argument and the construct stays open.
INSTANTIATE_TEST_SUITE_P(
    Parser, SyntaxErrors,
    testing::Values("f() { echo a; }; f",  // a definition must end its line
                    "a; f() { b; }",       // and be the first command of its list
                    "{ f() { a; }\n}",     // never inside braces
                    "x=1 f() { a; }", "f(x) { a; }", "f() a", "function f\n{ a; }",  // '{' on the name's line
                    "for x; do c; done", "for x in; do c; done", "for x in a & do c; done", "for in a; do b; done",
                    "if c; then fi", "if c; then d; else fi", "if c; then d", "while c; do d",
                    "case w in (a) x;; esac", "case w in a) x;; b) y esac", "case w esac", "a |", "a && ", "&& a",
                    "a ;; b", ") a", "fi", "}", "echo (", "{ a }", "(a", "a >", "a > ;", "a <<", "(( a )) b"));

// Each session has its own block so that the first is destroyed before the second is built; its
// destructor resets the input stack and frees area 1, which the second one sets up anew.
TEST(Parser, UnclosedBracketCommandsNameTheBracket) {
    {
        Session session("[[ a");
        EXPECT_EQ(ParseOnce().errors, "sh: no closing ]\n");
    }
    {
        Session session("(( a");
        EXPECT_EQ(ParseOnce().errors, "sh: no closing )\n");
    }
}

TEST(Parser, OneCommandLineAtATime) {
    Session session("a; b\nc\n\nif x\nthen y\nfi");
    EXPECT_EQ(ParseOnce().shape, "list(cmd[a],cmd[b])");
    EXPECT_EQ(ParseOnce().shape, "cmd[c]");
    // The empty line is a command line of its own and yields no tree; it is not skipped on the way
    // to the if.
    EXPECT_EQ(ParseOnce().shape, "-");
    EXPECT_EQ(ParseOnce().shape, "if(cmd[x],then(cmd[y],-))");
}

// After an error the parser's state is fresh for the next line.
TEST(Parser, AnErrorLeavesNothingForTheNextLine) {
    // The first line fails after unit 2 has been read but before a file name. Were that unit kept,
    // the second line would show 2:4:f instead of -1:4:f.
    Session session("a 2>\n>f\n");
    // Must follow the session's construction, which replaces Options with defaults; its destructor
    // puts the earlier options back.
    SetOption('n');  // the report returns, so that the rest of the text can be read
    Outcome bad = ParseOnce();
    EXPECT_TRUE(bad.unwound);
    Outcome next = ParseOnce();
    EXPECT_EQ(next.shape, "cmd[]io[-1:4:f]");
}

TEST(Parser, NodesAndActionsLiveInTheCurrentArea) {
    Session session("a >f | (b)");
    // Declared after the session, which makes area 1 current, so that the parse allocates in area
    // 3 instead.
    AreaGuard nested(3);
    Outcome o = ParseOnce();
    ASSERT_NE(o.tree, nullptr);
    EXPECT_EQ(GetArea(o.tree), 3);
    EXPECT_EQ(GetArea(o.tree->left), 3);
    EXPECT_EQ(GetArea(o.tree->left->words), 3);
    EXPECT_EQ(GetArea(o.tree->left->words[0]), 3);
    EXPECT_EQ(GetArea(o.tree->left->ioact[0]), 3);
    // The session's destructor frees area 1 alone, so area 3 has to be released here.
    FreeArea(3);
}

TEST(WordBlocks, GrowFromSixteenAndFinishIntoAPlainArray) {
    AreaGuard area(1);
    WordBlock* block = nullptr;
    // The block stores the pointers it is given, not copies, so each word needs its own storage.
    // Four bytes hold the two digits and the terminator.
    static char words[40][4];
    for (int i = 0; i < 40; ++i) {
        std::snprintf(words[i], sizeof words[i], "%d", i);
        // Growing may return a different block, so the result replaces the old pointer every time.
        block = AddWord(words[i], block);
        ASSERT_NE(block, nullptr);
        // The first word creates the block with 16 slots. Indexes 16 and 32 are the 17th and 33rd
        // words, the first ones that do not fit, and each doubles the capacity.
        if (i == 0) {
            EXPECT_EQ(block->capacity, 16);
        } else if (i == 16) {
            EXPECT_EQ(block->capacity, 32);
        } else if (i == 32) {
            EXPECT_EQ(block->capacity, 64);
        }
    }
    EXPECT_EQ(block->count, 40);
    void** array = FinishWordBlock(block);
    ASSERT_NE(array, nullptr);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(array[i], words[i]);
    EXPECT_EQ(GetArea(array), 1);
    Free(array);
    EXPECT_EQ(FinishWordBlock(nullptr), nullptr);
    FreeArea(1);
}

TEST(WordBlocks, AnEmptyBlockFinishesAsNull) {
    AreaGuard area(1);
    WordBlock* block = AddWord(nullptr, nullptr);
    ASSERT_NE(block, nullptr);
    // Adding a null word is a way to get an allocated block; clearing the count then makes it one
    // that holds no words.
    block->count = 0;
    EXPECT_EQ(FinishWordBlock(block), nullptr);
    FreeArea(1);
}

// The counts are 16-bit: a block stops growing at the largest count instead
// of wrapping round.
TEST(WordBlocks, GrowthStopsAtTheLargestCount) {
    AreaGuard area(1);
    WordBlock* block = nullptr;
    int added = 0;
    // The bound lies above INT16_MAX (32767), so the loop ends even if no call is refused, and the
    // check on the number added then fails.
    for (; added < 40000; ++added) {
        // Kept apart from block because a refused word returns null, and the last good block is
        // still needed for the count check.
        WordBlock* grown = AddWord(&added, block);
        if (!grown) break;
        block = grown;
    }
    EXPECT_EQ(added, INT16_MAX);
    EXPECT_EQ(block->count, INT16_MAX);
    FreeArea(1);
}

// Alias substitution needs the alias store; these run once it holds aliases.
class Aliases : public testing::Test {
protected:
    // The first definition doubles as the probe for a working store. The blank that ends the texts
    // of ll and tee is what makes the following words candidates too; la has none, and the text of
    // dir is itself an alias name.
    void SetUp() override {
        if (!DefineAlias("ll", "ls -l ", false)) GTEST_SKIP() << "the alias store keeps no aliases yet";
        DefineAlias("la", "ls -a", false);
        DefineAlias("dir", "ll", false);
        DefineAlias("tee", "cat ", false);
    }
    // A Session does not put aliases back, so they are removed by name to keep them out of other
    // tests.
    void TearDown() override {
        for (const char* name : {"ll", "la", "dir", "tee"}) RemoveAlias(name);
    }
};

// In "tee la la", tee becomes "cat " and its final blank lets the first la become "ls -a". That
// text ends without a blank, so the second la stays as written. Quoting a word, by backslash or
// quotes, keeps it from being substituted.
TEST_F(Aliases, FirstWordsAndWordsAfterABlankEndedAliasAreSubstituted) {
    EXPECT_EQ(ShapeOf("la x"), "cmd[ls,-a,x]");
    EXPECT_EQ(ShapeOf("ll la"), "cmd[ls,-l,ls,-a]");   // the text ends with a blank
    EXPECT_EQ(ShapeOf("la la"), "cmd[ls,-a,la]");
    EXPECT_EQ(ShapeOf("dir x"), "cmd[ll,x]");           // an alias text is not substituted again
    EXPECT_EQ(ShapeOf("x; la | la"), "list(cmd[x],pipe(cmd[ls,-a],cmd[ls,-a]))");
    EXPECT_EQ(ShapeOf("tee x la"), "cmd[cat,x,ls,-a]");  // every later word of the command
    EXPECT_EQ(ShapeOf("tee la la"), "cmd[cat,ls,-a,la]");  // until an alias is found
    EXPECT_EQ(ShapeOf("tee x >f la"), "cmd[cat,x,la]io[-1:4:f]");  // or an operator comes
    EXPECT_EQ(ShapeOf("\\la \"la\""), "cmd[\\la,\"la\"]");
}

}  // namespace
