// Word expansion: fields of a word (splitting, quoting, assignment context),
// parameter substitution with every operator, $* and $@, arithmetic, the
// error messages, nounset, ExpandCommand and ExpandToString.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "exec/executor.h"
#include "expand/expansion.h"
#include "expand/expansion_state.h"
#include "expand/substitution.h"
#include "input/lexer.h"
#include "input/sources.h"
#include "parse/tree.h"
#include "vars/arithmetic.h"
#include "vars/symbol_tree.h"
#include "vars/variables.h"
#include "vars/variables_internal.h"

namespace {

// A word as the lexer leaves it: a backslash marks the next character
// quoted (bit 7), everything else is taken as it stands.
std::string Lexed(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        // A backslash at the very end has nothing to quote and is kept as a character. Otherwise
        // the backslash goes and the next character gets the mark: \$x becomes 0xA4 followed by x.
        if (*p == '\\' && p[1]) {
            ++p;
            out += static_cast<char>(*p | 0x80);
        } else {
            out += *p;
        }
    }
    return out;
}

// A field with its quote marks shown as a backslash before the character.
std::string Shown(const char* field) {
    std::string out;
    for (const char* p = field; *p; ++p) {
        // A backslash that really is in the field looks the same as a mark here, so a test has to
        // know which of the two it expects.
        if (*p & 0x80) out += '\\';
        out += static_cast<char>(*p & 0x7f);
    }
    return out;
}

// The fields are copies, so they stay valid after the area is freed. They may hold something even
// if ok is false.
struct Outcome {
    bool ok = false;
    std::vector<std::string> fields;
    std::string errors;  // standard error
};

// The everyday case without file-name generation and without assignment handling, so results
// depend neither on the current directory nor on an "=" in the word.
constexpr uint16_t SPLIT_UNQUOTE = EXP_SPLIT | EXP_UNQUOTE;

// Each test runs in a fresh command turn of an interactive shell: area 1,
// the word buffer, a base source at slot 1, and a fresh variable store.
struct ExpansionTest : ::testing::Test {
    // ShellEnv and Options are process-wide, so each test puts back what it found.
    ErrorFrame savedEnv;
    ShellOptions savedOptions;

    void SetUp() override {
        // Needed for names such as _y1 to be taken as names, which AssignmentContext relies on.
        CountUnderscoreAsLetter();
        savedEnv = ShellEnv;
        savedOptions = Options;
        Options = ShellOptions{};
        State.interactive = 1;
        ClearStore();
        CurrentArea = 1;
        ShellEnv = ErrorFrame{};
        // The buffer is allocated after area 1 is selected, and its pointers are set after
        // ShellEnv has been cleared. The limit is set from WORD_TEXT_LIMIT; FieldTooLong runs into
        // it.
        char* buffer = static_cast<char*>(Allocate(WORD_BUFFER_SIZE));
        ShellEnv.wordStart = ShellEnv.wordNext = buffer;
        ShellEnv.wordLimit = buffer + WORD_TEXT_LIMIT;
        // The top starts at slot 0, so the push fills slot 1. The base is then set to the top,
        // which makes the empty source the floor of the input stack.
        ShellEnv.inputTop = &InputStack[0];
        ShellEnv.inputBase = &InputStack[1];
        PushStringSource("", StringReader, "");
        ShellEnv.inputBase = ShellEnv.inputTop;
        SetValue("IFS", " \t\n");
        // The values are chosen for splitting and quoting: ab has two blanks in the middle, sp has
        // blanks at both ends, and bs is the four characters a\*b.
        Set("ab", "a  b");
        Set("e", "");
        Set("hello", "hello");
        Set("abc", "abcabc");
        Set("bs", "a\\*b");
        Set("sp", "  lead  trail ");
        SetPositional({});
    }
    void TearDown() override {
        ClearStore();
        FreeArea(1);
        // The word buffer went with the area, so ShellEnv holds stale pointers until this line
        // replaces them.
        ShellEnv = savedEnv;
        Options = savedOptions;
        CurrentArea = 0;
    }
    // Called on both sides of a test: before it to drop what other tests left in the store, after
    // it to leave nothing behind.
    static void ClearStore() {
        ExecutionDepth = 0;
        PopVariableScopes();
        SymbolFreeTree(&VariableTree, ReleaseEntry);
        SpecialsOff = 0;
    }
    static void Set(const char* name, const char* value) { SetValue(name, value); }
    // The name "sh" is put in front as $0, so the words given start at $1 and an empty list leaves
    // no parameters.
    static void SetPositional(std::initializer_list<const char*> words) {
        WordBlock* block = nullptr;
        SetPositionalParameters(CopyString("sh"), &block);
        for (const char* w : words) SetPositionalParameters(CopyString(w), &block);
        SetPositionalParameters(nullptr, &block);
    }

    // The fields of word (written as the lexer leaves it).
    static Outcome Expand(const char* text, uint16_t flags, bool showMarks = false) {
        Outcome out;
        std::string word = Lexed(text);
        WordBlock* block = nullptr;
        testing::internal::CaptureStderr();
        // An expansion can fail by returning false or by unwinding to the command loop, and both
        // count as ok = false. Catching the unwind here also makes sure the capture below is
        // ended; a second capture could not start otherwise.
        try {
            out.ok = ExpandWord(word.c_str(), &block, flags);
        } catch (const CommandLoopUnwind&) {
            out.ok = false;
        }
        out.errors = testing::internal::GetCapturedStderr();
        // The block stays null when the word gives no field at all, which is a valid result and
        // not a failure.
        for (int i = 0; block && i < block->count; ++i) {
            const char* f = static_cast<const char*>(block->items[i]);
            out.fields.push_back(showMarks ? Shown(f) : std::string(f));
        }
        return out;
    }
    // Expects success without any message, so a warning alone is enough to fail the test.
    static std::vector<std::string> Fields(const char* text, uint16_t flags = SPLIT_UNQUOTE) {
        Outcome out = Expand(text, flags);
        EXPECT_TRUE(out.ok) << text << ": " << out.errors;
        EXPECT_EQ(out.errors, "") << text;
        return out.fields;
    }
    // The message an expansion fails with.
    static std::string Failure(const char* text, uint16_t flags = SPLIT_UNQUOTE) {
        Outcome out = Expand(text, flags);
        EXPECT_FALSE(out.ok) << text;
        EXPECT_NE(ExpansionError, 0) << text;
        return out.errors;
    }
};

using Strings = std::vector<std::string>;

// An empty list and a list holding one empty string are different expectations: no field at all,
// or one field without characters.
struct Case {
    const char* word;
    Strings fields;
};

void ExpectCases(ExpansionTest& t, std::initializer_list<Case> cases, uint16_t flags = SPLIT_UNQUOTE) {
    for (const Case& c : cases) EXPECT_EQ(t.Fields(c.word, flags), c.fields) << "word: " << c.word;
    (void)t;
}

// ---- Fields ----------------------------------------------------------------

TEST_F(ExpansionTest, WordsWithoutSubstitutionsComeBackAsTyped) {
    ExpectCases(*this, {
        {"abc", {"abc"}},
        {"-x", {"-x"}},
        {"a=b", {"a=b"}},
        {"\\$x", {"$x"}},          // quoted by a backslash
        {"a\\ b", {"a b"}},        // a quoted blank does not split
    });
}

// Text next to a substitution joins the nearest field, so x$ab gives xa and b, and quoted text on
// both sides gives aa and bb. The two blanks in ab count as one break.
TEST_F(ExpansionTest, SplittingOnIfs) {
    ExpectCases(*this, {
        {"$ab", {"a", "b"}},
        {"\"$ab\"", {"a  b"}},
        {"$sp", {"lead", "trail"}},
        {"x$ab", {"xa", "b"}},
        {"\"a\"$ab\"b\"", {"aa", "bb"}},
        {"${nothing:-a b}", {"a", "b"}},
        {"\"${nothing:-a b}\"", {"a b"}},
    });
    // Splitting also applies to text typed in the word, not just to values. Repeated separators
    // and those at the ends give no empty fields: a::b is two fields and :a: is one. Blanks no
    // longer split.
    SetValue("IFS", ":");
    ExpectCases(*this, {
        {"a:b", {"a", "b"}},
        {"a::b", {"a", "b"}},
        {":a:", {"a"}},
        {"a\\:b", {"a:b"}},
        {"'a:b'", {"a:b"}},
        {"$ab", {"a  b"}},
    });
    SetValue("IFS", "");
    // With no separator left the value stays one field, its outer blanks included.
    EXPECT_EQ(Fields("$sp"), Strings{"  lead  trail "});
}

// Quotes are what forces a field. An empty value alone gives none, but the same value next to ""
// or inside double quotes gives one empty field.
TEST_F(ExpansionTest, EmptyQuotesGiveAFieldAndEmptySubstitutionsNone) {
    ExpectCases(*this, {
        {"\"\"", {""}},
        {"''", {""}},
        {"$e", {}},
        {"$unset", {}},
        {"$e\"\"", {""}},
        {"\"$e\"", {""}},
        {"$e$unset", {}},
        {"a$e", {"a"}},
    });
}

// Inside double quotes a single quote is an ordinary character, so $hello between two of them is
// still replaced; inside single quotes neither happens.
TEST_F(ExpansionTest, QuotedRuns) {
    ExpectCases(*this, {
        {"'$hello'", {"$hello"}},
        {"\"'$hello'\"", {"'hello'"}},
        {"'a\"b'", {"a\"b"}},
        {"\"a'b\"", {"a'b"}},
        {"\"$hello\"x'$hello'", {"hellox$hello"}},
        {"\"unclosed", {"unclosed"}},  // the run ends with the word
    });
}

TEST_F(ExpansionTest, QuoteMarksStayWithoutUnquote) {
    // Pattern mode (case patterns, here-document markers): the quotes are
    // gone, the quoted characters keep their mark.
    EXPECT_EQ(Expand("\"a*\"b", 0, true).fields, Strings{"\\a\\*b"});
    EXPECT_EQ(Expand("a\\*$hello", 0, true).fields, Strings{"a\\*hello"});
    // A value inside double quotes is marked character by character, just like typed text.
    EXPECT_EQ(Expand("\"$hello\"", 0, true).fields, Strings{"\\h\\e\\l\\l\\o"});
    EXPECT_EQ(Expand("$ab", 0, true).fields, Strings{"a  b"});
}

TEST_F(ExpansionTest, BackslashInAValueEscapesTheNextCharacter) {
    // a\*b unquoted: the star arrives quoted and the backslash is gone.
    EXPECT_EQ(Expand("$bs", EXP_SPLIT, true).fields, Strings{"a\\*b"});
    EXPECT_EQ(Fields("$bs"), Strings{"a*b"});
    // Inside double quotes the value is taken as it is.
    EXPECT_EQ(Fields("\"$bs\""), Strings{"a\\*b"});
}

// A $ before a character that starts no reference stays in the text, and ${.} loses its braces but
// keeps the $. In contrast $~ is a reference and gives an empty value, hence no field.
TEST_F(ExpansionTest, DollarThatStartsNoSubstitution) {
    ExpectCases(*this, {
        {"$", {"$"}},
        {"a$", {"a$"}},
        {"\"a$\"", {"a$"}},
        {"$.", {"$."}},
        {"${.}", {"$."}},
        {"\"$ x\"", {"$ x"}},
        {"$~", {}},
        {"$'a b'", {"$a b"}},
    });
}

TEST_F(ExpansionTest, AssignmentContext) {
    uint16_t assign = SPLIT_UNQUOTE | EXP_ASSIGN;
    // After a valid name and "=" the values in the rest of the word are not split, also when there
    // are several. The name has to be typed plainly: one that is quoted, comes from a substitution
    // or starts with a digit does not count.
    ExpectCases(*this, {
        {"y=$ab", {"y=a  b"}},
        {"y=${nothing:-a b}", {"y=a b"}},
        {"_y1=$ab", {"_y1=a  b"}},
        {"y=$ab$ab", {"y=a  ba  b"}},
        {"1y=$ab", {"1y=a", "b"}},      // not a name
        {"\"y\"=$ab", {"y=a", "b"}},    // the watch stops at a quote
        {"$hello=$ab", {"hello=a", "b"}},
    }, assign);
    // Without assignment mode the value is split.
    EXPECT_EQ(Fields("y=$ab"), (Strings{"y=a", "b"}));
    // Literal text after "=" is still split.
    SetValue("IFS", ":");
    // Assignment mode protects substituted values alone, so the typed colon still breaks the word.
    EXPECT_EQ(Fields("y=a:b", assign), (Strings{"y=a", "b"}));
}

TEST_F(ExpansionTest, QuotedPatternCharactersAreNoPatterns) {
    // Nothing here can match a file: quoted characters are literals and a
    // "[" without a "]" opens no class.
    ExpectCases(*this, {
        {"[", {"["}},
        {"a[b", {"a[b"}},
        {"\"*\"", {"*"}},
        {"\\*", {"*"}},
        {"'?'x", {"?x"}},
        {"$bs", {"a*b"}},
    }, EXPAND_LIST);
}

TEST_F(ExpansionTest, SwitchConversion) {
    uint16_t flags = SPLIT_UNQUOTE | EXP_SWITCH;
    // A leading "-" becomes "/", and then the other slashes stay, as in -a/b to /a/b. Without it
    // each "/" becomes a backslash. Quoting the word does not prevent this.
    ExpectCases(*this, {
        {"-x", {"/x"}},
        {"a/b", {"a\\b"}},
        {"-a/b", {"/a/b"}},
        {"\"-y\"", {"/y"}},
    }, flags);
    // Fields that go to file-name generation only lose their quote marks.
    SetValue("opt", "-a/b");
    uint16_t globbing = flags | EXP_GLOB;
    // With EXP_GLOB the typed text is still converted, but the same text from a variable is left
    // as it is. Without EXP_GLOB both are converted.
    EXPECT_EQ(Fields("-a/b", globbing), Strings{"/a/b"});
    EXPECT_EQ(Fields("$opt", globbing), Strings{"-a/b"});
    EXPECT_EQ(Fields("$opt", flags), Strings{"/a/b"});
    // An array and not a literal, because the marks are removed and the slashes changed in place.
    char text[] = "c:/dos/x";
    RemoveQuoteMarks(text, true);
    EXPECT_STREQ(text, "c:\\dos\\x");
}

// ---- Parameters ----------------------------------------------------------

TEST_F(ExpansionTest, OperatorsWithAndWithoutColon) {
    // The variable e is set but empty, and ${e-a} gives a all the same: an empty value counts as
    // unset with or without the colon. For the same reason ${e+a} gives nothing.
    ExpectCases(*this, {
        {"${unset-a}", {"a"}},
        {"${unset:-a}", {"a"}},
        {"${e-a}", {"a"}},
        {"${e:-a}", {"a"}},
        {"${hello-a}", {"hello"}},
        {"${hello:-a}", {"hello"}},
        {"${unset+a}", {}},
        {"${unset:+a}", {}},
        {"${e+a}", {}},
        {"${hello+a}", {"a"}},
        {"${hello:+a}", {"a"}},
        {"${hello?oops}", {"hello"}},
        {"${hello=v}", {"hello"}},
        {"${unset#a}", {}},
        {"${unset%a}", {}},
    });
}

TEST_F(ExpansionTest, AssignOperator) {
    // The variable gets the whole text with its blank, while the result of the expansion is split
    // like any other value.
    EXPECT_EQ(Fields("${v=val ue}"), (Strings{"val", "ue"}));
    EXPECT_STREQ(GetValue("v", false), "val ue");
    EXPECT_EQ(Fields("${e:=\\*}"), Strings{"*"});
    // The quote mark on the star must not reach the variable; the stored value is the plain
    // character.
    EXPECT_STREQ(GetValue("e", false), "*");
    EXPECT_EQ(Failure("${1=v}"), "sh: cannot use ${...=...} with $n\n");
    SetPositional({"one"});
    // The operator is not used when $1 has a value, so the same word that failed above now
    // succeeds.
    EXPECT_EQ(Fields("${1=v}"), Strings{"one"});
}

TEST_F(ExpansionTest, PatternRemoval) {
    // In abcabc the shortest prefix for *b is ab, leaving cabc, and the longest is abcab, leaving
    // c. From the end, b* takes bc or bcabc. A lone star differs by side: # removes nothing, while
    // % removes one character.
    ExpectCases(*this, {
        {"${abc#*b}", {"cabc"}},
        {"${abc##*b}", {"c"}},
        {"${abc%b*}", {"abca"}},
        {"${abc%%b*}", {"a"}},
        {"${abc%*}", {"abcab"}},
        {"${abc#*}", {"abcabc"}},
        {"${abc##*}", {}},
        {"${abc#x}", {"abcabc"}},
        {"${abc%x}", {"abcabc"}},
        {"${abc#a?c}", {"abc"}},
        {"${abc#\\*}", {"abcabc"}},  // a quoted star is no pattern
    });
    SetValue("p", "a*b");
    // The quoted star matches the star in the value, so a* is removed as literal text and b
    // remains.
    EXPECT_EQ(Fields("${p#a\\*}"), Strings{"b"});
}

TEST_F(ExpansionTest, LengthForm) {
    ExpectCases(*this, {
        {"${#hello}", {"5"}},
        {"${#e}", {"0"}},
        {"${#unset}", {"0"}},
        {"${#ab}", {"4"}},
    });
    VarEntry* n = LookupVariable("n", true);
    // The integer 255 is kept with base 16 and reads as [16]ff. The length is that of this text, 4
    // + 2 = 6, not that of the number.
    StoreInteger(n, 255, 16);
    EXPECT_EQ(Fields("$n"), Strings{"[16]ff"});
    EXPECT_EQ(Fields("${#n}"), Strings{"6"});
    SetPositional({"abc"});
    EXPECT_EQ(Fields("${#}"), Strings{"1"});
    EXPECT_EQ(Fields("${##}"), Strings{"1"});
    EXPECT_EQ(Fields("${#*}"), Strings{"3"});  // one parameter: the length of $1
    SetPositional({"abc", "de", "f"});
    EXPECT_EQ(Fields("${#*}"), Strings{"3"});  // several: their number
}

// Quotes in the text after an operator are kept as characters, even inside outer double quotes. A
// backslash still quotes there, so \} gives a brace and does not end the reference.
TEST_F(ExpansionTest, QuotesInsideBracesAreOrdinary) {
    ExpectCases(*this, {
        {"${unset:-\"a\"}", {"\"a\""}},
        {"${unset:-'a'}", {"'a'"}},
        {"\"${unset:-\"a\"}\"", {"\"a\""}},
        {"${unset:-\\}}", {"}"}},
    });
}

TEST_F(ExpansionTest, NestedReferences) {
    // The value found by the innermost reference is split or kept whole by the quotes around the
    // outermost one.
    ExpectCases(*this, {
        {"${unset:-$hello}", {"hello"}},
        {"${unset:-${hello}x}", {"hellox"}},
        {"${unset:-${e:-${hello}}}", {"hello"}},
        {"${unset:-$ab}", {"a", "b"}},
        {"\"${unset:-$ab}\"", {"a  b"}},
        {"${hello:+$abc}", {"abcabc"}},
    });
    // A "}" inside a nested value does not end the braces.
    SetValue("brace", "}");
    EXPECT_EQ(Fields("${unset:-$brace}"), Strings{"}"});
}

// Without braces one digit is read, so numbers from 10 up need them. A parameter beyond the last,
// such as ${11}, is empty and gives no field.
TEST_F(ExpansionTest, SpecialAndPositionalParameters) {
    SetPositional({"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10"});
    ExpectCases(*this, {
        {"$1", {"p1"}},
        {"$10", {"p10"}},   // $1 followed by 0
        {"${10}", {"p10"}},
        {"${11}", {}},
        {"$#", {"10"}},
        {"${#}", {"10"}},
        {"$0", {"sh"}},
    });
    SetValue("?", "3");
    EXPECT_EQ(Fields("$?"), Strings{"3"});
    EXPECT_EQ(Fields("${?}"), Strings{"3"});
}

TEST_F(ExpansionTest, Arithmetic) {
    // Results are written as unsigned 32-bit numbers, so 1 - 2 gives 4294967295. In 1+$# the
    // reference is replaced before the sum is worked out: 1 + 0 = 1.
    ExpectCases(*this, {
        {"$((1+2))", {"3"}},
        {"$((1-2))", {"4294967295"}},
        {"$(( (1+2)*3 ))", {"9"}},
        {"a$((2*3))b", {"a6b"}},
        {"\"$((2*3))\"", {"6"}},
        {"$((1+$#))", {"1"}},
    });
    SetValue("x", "4");
    // A name needs no $ inside the parentheses.
    EXPECT_EQ(Fields("$((x*x))"), Strings{"16"});
    EXPECT_EQ(Failure("$((1+2"), "sh: unclosed $()'s\n");
}

// ---- $* and $@ ---------------------------------------------------------

TEST_F(ExpansionTest, StarAndAtWithTwoParameters) {
    SetPositional({"a b", "c"});
    // With two parameters even the unquoted forms keep "a b" as one field. In double quotes $*
    // joins them with a blank, while $@ keeps them apart and attaches the text around it to the
    // first and the last: xa b and cy.
    ExpectCases(*this, {
        {"$*", {"a b", "c"}},
        {"$@", {"a b", "c"}},
        {"\"$*\"", {"a b c"}},
        {"\"$@\"", {"a b", "c"}},
        {"\"x$@y\"", {"xa b", "cy"}},
        {"${*}", {"a b", "c"}},
        {"\"${@}\"", {"a b", "c"}},
        {"${@:-none}", {"a b", "c"}},
        {"${*:+set}", {"set"}},
    });
    // An assignment has room for one value, so here $@ is joined like a quoted $*.
    EXPECT_EQ(Fields("y=$@", SPLIT_UNQUOTE | EXP_ASSIGN), Strings{"y=a b c"});
}

TEST_F(ExpansionTest, StarAndAtWithoutParameters) {
    // Without parameters the quoted forms give one empty field, "$@" included, and the operators
    // treat both as unset.
    ExpectCases(*this, {
        {"$*", {}},
        {"$@", {}},
        {"\"$@\"", {""}},
        {"\"$*\"", {""}},
        {"${@:-none}", {"none"}},
    });
    // A single parameter is split when unquoted, unlike the two parameters in the test before.
    SetPositional({"only one"});
    ExpectCases(*this, {
        {"$@", {"only", "one"}},
        {"\"$@\"", {"only one"}},
    });
}

TEST_F(ExpansionTest, StarParametersAreNotPatterns) {
    SetPositional({"*", "?"});
    // Each character arrives marked, so later file-name generation takes it literally.
    EXPECT_EQ(Expand("$*", EXP_SPLIT, true).fields, (Strings{"\\*", "\\?"}));
}

// ---- Errors and nounset ----------------------------------------------------

TEST_F(ExpansionTest, ErrorMessages) {
    // A newline before the closing brace or parenthesis counts as a missing end, so the message is
    // the same as for a word that simply stops. Without text after "?" a standard message is used.
    struct {
        const char* word;
        const char* message;
    } cases[] = {
        {"${unset?}", "sh: unset: parameter null or not set\n"},
        {"${e:?}", "sh: e: parameter null or not set\n"},
        {"${unset?no value here}", "sh: unset: no value here\n"},
        {"${}", "sh: bad substitution\n"},
        {"${#hello:-x}", "sh: bad substitution\n"},
        {"${:-x}", "sh: bad substitution\n"},
        {"${hello", "sh: unclosed ${}'s\n"},
        {"${1=x}", "sh: cannot use ${...=...} with $n\n"},
        {"${hello\n}", "sh: unclosed ${}'s\n"},
        {"$((1+\n2))", "sh: unclosed $()'s\n"},
        {"$((1+2)", "sh: unclosed $()'s\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Failure(c.word), c.message) << c.word;
}

TEST_F(ExpansionTest, ArithmeticNeedsItsSecondParenthesis) {
    // The reader only calls for arithmetic after "$((", so this is the
    // substitution's own check.
    PushStringSource("1+2))", PlainStringReader, "");
    testing::internal::CaptureStderr();
    // The call stands for the point just after "$(" with "1" as the next character, where the
    // second parenthesis should be. RunInErrorFrame gives false when an error left the function
    // early.
    bool completed = RunInErrorFrame([] { SubstituteParameter(SUBSTITUTE_PLAIN, '('); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sh: missing ( in $((...))\n");
    EXPECT_FALSE(completed);
}

TEST_F(ExpansionTest, ReferenceTooLong) {
    // The limit holds for the text of the reference itself, with or without braces, although no
    // variable of that name exists.
    std::string word = "${" + std::string(1200, 'x') + "}";
    EXPECT_EQ(Failure(word.c_str()), "sh: string in ${} too long\n");
    std::string name = "$" + std::string(1200, 'x');
    EXPECT_EQ(Failure(name.c_str()), "sh: string in ${} too long\n");
}

TEST_F(ExpansionTest, FieldTooLong) {
    // One value of 600 characters fits, two side by side make 1200 and do not. The limit is on the
    // field being built, not on the single value.
    std::string value(600, 'v');
    SetValue("long", value.c_str());
    EXPECT_EQ(Fields("$long"), Strings{value});
    Outcome out = Expand("$long$long", SPLIT_UNQUOTE);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.errors, "sh: input line too long\n");
}

TEST_F(ExpansionTest, Nounset) {
    // Not cleared at the end, because TearDown restores all options.
    SetOption('u');
    // The variable e exists but is empty, and that is enough for the error. Asking for the length
    // of an unset variable fails too.
    EXPECT_EQ(Failure("$e"), "sh: unset variable e\n");
    EXPECT_EQ(Failure("$unset"), "sh: unset variable unset\n");
    EXPECT_EQ(Failure("\"${unset}\""), "sh: unset variable unset\n");
    EXPECT_EQ(Failure("${#unset}"), "sh: unset variable unset\n");
    EXPECT_EQ(Failure("$3"), "sh: unset variable 3\n");
    // A value given by the operator is no unset variable.
    ExpectCases(*this, {
        {"$hello", {"hello"}},
        {"${unset-a}", {"a"}},
        {"${unset:-}", {}},
        {"${v=x}", {"x"}},
        {"\"$@\"", {""}},
        {"$~", {}},
    });
}

TEST_F(ExpansionTest, AnErrorEndsTheWordAndRestoresTheInput) {
    // Taken before the failing word, because the error leaves in the middle of a reference with
    // its own input source and half a field in the buffer. Both must be back where they were.
    InputSource* top = ShellEnv.inputTop;
    char* next = ShellEnv.wordNext;
    Outcome out = Expand("a ${unset?x} b", SPLIT_UNQUOTE);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.errors, "sh: unset: x\n");
    EXPECT_EQ(ExitStatus, -1);
    EXPECT_EQ(ShellEnv.inputTop, top);
    EXPECT_EQ(ShellEnv.wordNext, next);
    // No error frame may remain: a later error would return into a call that has ended.
    EXPECT_EQ(ShellEnv.previous, nullptr);
    // The next word expands normally.
    EXPECT_EQ(Fields("$hello"), Strings{"hello"});
}

// ---- The reader of here-document bodies ---------------------------------

// What the here-document expander reads from text: the substituted
// characters, quoted ones shown with a backslash.
std::string ReadBody(const char* text) {
    std::string out;
    // The text collected so far lives outside the frame, so an error during the reading leaves it
    // in place and the caller gets the part already read.
    RunInErrorFrame([&] {
        PushStringSource(text, PlainStringReader, "");
        // The pushed text becomes the floor of the input, as in SetUp, and a 0 from the reader
        // marks its end.
        ShellEnv.inputBase = ShellEnv.inputTop;
        for (int c; (c = ReadSubstituted(0, SUBSTITUTE_HEREDOC)) != 0;) {
            if (c & 0x80) out += '\\';
            out += static_cast<char>(c & 0x7f);
        }
    });
    return out;
}

TEST_F(ExpansionTest, HereDocumentBodiesReadThroughTheSubstitutingReader) {
    // Quotes are ordinary characters in a body, so the apostrophe opens nothing and $hello is
    // replaced between the double quotes.
    EXPECT_EQ(ReadBody("it's \"$hello\"\n"), "it's \"hello\"\n");
    EXPECT_EQ(ReadBody("a\\$x \\b $ab\n"), "a\\$x \\b a  b\n");
    EXPECT_EQ(ReadBody("${unset:-'q'} $((2+2))"), "'q' 4");
    EXPECT_EQ(ReadBody("$bs"), "a\\*b");  // values are plain: the backslash quotes "*"
    SetPositional({"1", "2"});
    // There are no fields in a body, so both forms join the parameters with a blank.
    EXPECT_EQ(ReadBody("[$@] [$*]"), "[1 2] [1 2]");
}

// ---- Entry points ------------------------------------------------------------

struct CommandOutcome {
    Strings assignments;
    Strings words;
    bool ok = false;
};

CommandOutcome Command(std::initializer_list<const char*> words, uint16_t flags, ProgramMode* mode) {
    // All strings are finished before pointers to them are taken. Adding to the vector may move
    // the strings, and a pointer taken earlier would then be stale.
    std::vector<std::string> lexed;
    for (const char* w : words) lexed.push_back(Lexed(w));
    std::vector<char*> vector;
    for (std::string& w : lexed) vector.push_back(w.data());
    vector.push_back(nullptr);
    CommandOutcome out;
    char** result = ExpandCommand(vector.data(), flags, mode);
    if (!result) return out;
    out.ok = true;
    char** p = result;
    // The result is one array with two parts, each closed by a null: the assignments first, then
    // the command words. The second loop starts by stepping over the first null.
    for (; *p; ++p) out.assignments.push_back(*p);
    for (++p; *p; ++p) out.words.push_back(*p);
    return out;
}

TEST_F(ExpansionTest, ExpandCommandSeparatesAssignments) {
    ProgramMode mode;
    // Assignments count up to the first command word. After echo, z=$ab is an ordinary argument
    // and is split into z=a and b.
    CommandOutcome out = Command({"x=$ab", "y=1", "echo", "$ab", "z=$ab"}, EXPAND_COMMAND, &mode);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.assignments, (Strings{"x=a  b", "y=1"}));
    EXPECT_EQ(out.words, (Strings{"echo", "a", "b", "z=a", "b"}));
    EXPECT_EQ(mode.mode, 0);

    out = Command({"x=1"}, EXPAND_COMMAND, &mode);
    EXPECT_EQ(out.assignments, Strings{"x=1"});
    EXPECT_EQ(out.words, Strings{});

    // A first word that expands to nothing: the next one names the command.
    out = Command({"$e", "export", "v=$ab"}, EXPAND_COMMAND, &mode);
    EXPECT_EQ(out.words, (Strings{"export", "v=a  b"}));
    EXPECT_EQ(mode.mode, MODE_NOEXPAND | MODE_ASSIGNMENT_ARGS);
}

TEST_F(ExpansionTest, ExpandCommandKeywordOption) {
    // With this option an assignment is taken out of any position, also after the command name,
    // and its value is not split. The mode pointer may be null.
    SetOption('k');
    CommandOutcome out = Command({"a=1", "echo", "b=$ab", "c", "d=2"}, EXPAND_COMMAND, nullptr);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.assignments, (Strings{"a=1", "b=a  b", "d=2"}));
    EXPECT_EQ(out.words, (Strings{"echo", "c"}));
}

TEST_F(ExpansionTest, ExpandCommandListMode) {
    // Without assignment mode every word is a command word.
    CommandOutcome out = Command({"a=$ab", "$hello"}, EXPAND_LIST & ~EXP_GLOB, nullptr);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.assignments, Strings{});
    EXPECT_EQ(out.words, (Strings{"a=a", "b", "hello"}));
}

TEST_F(ExpansionTest, ExpandCommandFailsAsAWhole) {
    testing::internal::CaptureStderr();
    // One failing word discards the whole command, including echo, which had already been
    // expanded, and "more" does not appear either.
    CommandOutcome out = Command({"echo", "${unset?gone}", "more"}, EXPAND_COMMAND, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sh: unset: gone\n");
    EXPECT_FALSE(out.ok);
    EXPECT_NE(ExpansionError, 0);
    EXPECT_EQ(ShellEnv.previous, nullptr);
}

TEST_F(ExpansionTest, ExpandToString) {
    char* empty = ExpandToString("$e", EXPAND_SINGLE);
    // An empty result is the shared EmptyString itself, compared by address, and not a newly
    // allocated string.
    EXPECT_EQ(empty, EmptyString);
    EXPECT_STREQ(ExpandToString("$ab", EXPAND_SINGLE), "a  b");
    EXPECT_STREQ(ExpandToString("plain", EXPAND_SINGLE), "plain");
    // The E is quoted by double quotes and the F by a backslash, while the O is bare. Pattern mode
    // keeps both marks and drops the quotes.
    std::string marker = Lexed("\"E\"O\\F");
    EXPECT_EQ(Shown(ExpandToString(marker.c_str(), EXPAND_PATTERN)), "\\EO\\F");
    testing::internal::CaptureStderr();
    // Null means failure, which is why an empty result needs a pointer of its own.
    EXPECT_EQ(ExpandToString("${unset?}", EXPAND_SINGLE), nullptr);
    testing::internal::GetCapturedStderr();
}

}  // namespace
