// The lexer: token codes, words in their typed form, operators and
// redirections, keywords, tilde substitution, bracketed constructs and the
// length limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/lexparse_support.h"
#include "vars/variables.h"

using lexparse::Session;
using lexparse::Show;

namespace {

// Feeds short texts to NextToken and compares a compact rendering of the tokens with an expected
// string. Tokens and ErrorOf both open a Session, which resets the lexer's globals and makes the
// text the lowest input source, so reading ends in TOKEN_END. ShowToken takes a token's details
// from the globals TokenValue and IoUnit, so it must run before NextToken is called again. An
// error surfaces as a CommandLoopUnwind exception, or, once option n is set, may be only reported
// while reading goes on. The tables of cases share one parameterised test; codes, tildes, unclosed
// quotes and length limits have tests of their own.
std::string ShowToken(int16_t token) {
    if (token == TOKEN_WORD) return "[" + Show(TokenValue.word) + "]";
    if (token == '\n') return "NL";
    if (token == '<' || token == '>') {
        char text[32];
        // The unit comes first if there is one, then the operator's character and the flags in
        // hex: 2>err gives "2>:4" and <a gives "<:1".
        std::snprintf(text, sizeof text, "%s%c:%x", IoUnit >= 0 ? std::to_string(IoUnit).c_str() : "",
                      static_cast<char>(token), TokenValue.ioFlags);
        // IoUnit goes back to -1, meaning no unit, so the 2 of 2>err cannot show again on a later
        // redirection without a digit.
        IoUnit = -1;
        return text;
    }
    // The table ends at a row with empty text. Tokens from 256 up, such as ||, have no character
    // of their own and get their text here.
    for (const KeywordRow* row = KeywordTable; row->text[0]; ++row)
        if (row->token == token) return row->text;
    // Codes 1 to 127 are the character itself. Anything else prints as a number, so an unexpected
    // TOKEN_ERROR shows as "?300" in the failed comparison.
    if (token > 0 && token < 128) return std::string(1, static_cast<char>(token));
    return "?" + std::to_string(token);
}

// The tokens of input up to its end (the string reader adds a final
// newline), read at the start of a command.
std::string Tokens(const std::string& input, bool continuation = false) {
    Session session(input);
    std::string out;
    // The bound turns a lexer that never reaches TOKEN_END into a failed comparison instead of a
    // hang.
    for (int i = 0; i < 200; ++i) {
        int16_t token = NextToken(continuation);
        if (token == TOKEN_END) break;
        if (!out.empty()) out += ' ';
        out += ShowToken(token);
    }
    return out;
}

// What a lexing error writes, when it unwinds as it must.
std::string ErrorOf(const std::string& input) {
    Session session(input);
    testing::internal::CaptureStderr();
    bool unwound = false;
    try {
        // The calls in the condition do all the work: tokens are read and thrown away until the
        // end, the bound or an unwind.
        for (int i = 0; i < 200 && NextToken(false) != TOKEN_END; ++i) {
        }
    } catch (const CommandLoopUnwind&) {
        unwound = true;
    }
    std::string errors = testing::internal::GetCapturedStderr();
    // The prefix makes a report without an unwind differ from the expected message, so callers
    // check both with one comparison.
    return unwound ? errors : "(no unwind) " + errors;
}

TEST(LexerCodes, TokenCodesAndRedirectionFlagsArePinned) {
    EXPECT_EQ(TOKEN_END, 0);
    EXPECT_EQ(TOKEN_WORD, 256);
    EXPECT_EQ(TOKEN_AND, 257);
    EXPECT_EQ(TOKEN_OR, 258);
    EXPECT_EQ(TOKEN_BREAK, 259);
    const int16_t reserved[] = {TOKEN_IF,   TOKEN_THEN,  TOKEN_ELSE,  TOKEN_ELIF, TOKEN_FI,   TOKEN_CASE, TOKEN_ESAC,
                                TOKEN_FOR,  TOKEN_WHILE, TOKEN_UNTIL, TOKEN_DO,   TOKEN_DONE, TOKEN_IN};
    // The codes run without a gap in the order of the array: TOKEN_IF at index 0 is 260 and
    // TOKEN_IN at index 12 is 272.
    for (int i = 0; i < 13; ++i) EXPECT_EQ(reserved[i], 260 + i) << i;
    EXPECT_EQ(TOKEN_SELECT, 273);
    EXPECT_EQ(TOKEN_FUNCTION, 274);
    EXPECT_EQ(TOKEN_LET, 275);
    EXPECT_EQ(TOKEN_TEST, 276);
    EXPECT_EQ(TOKEN_ERROR, 300);

    // Each flag is a bit of its own, so an operator can carry several: <<- is IO_HERE with
    // IO_STRIPTABS, 0x02 + 0x80 = 0x82.
    EXPECT_EQ(IO_READ, 0x0001);
    EXPECT_EQ(IO_HERE, 0x0002);
    EXPECT_EQ(IO_WRITE, 0x0004);
    EXPECT_EQ(IO_APPEND, 0x0008);
    EXPECT_EQ(IO_EXPAND, 0x0010);
    EXPECT_EQ(IO_DUP, 0x0020);
    EXPECT_EQ(IO_CLOSE, 0x0040);
    EXPECT_EQ(IO_STRIPTABS, 0x0080);
    EXPECT_EQ(IO_CLOBBER, 0x0100);
}

TEST(LexerCodes, KeywordTableRowsAreInSearchOrder) {
    const std::vector<std::pair<std::string, int>> expected = {
        {"for", 267},  {"case", 265}, {"esac", 266}, {"while", 268}, {"do", 270},      {"done", 271},
        {"if", 260},   {"in", 272},   {"then", 261}, {"else", 262},  {"elif", 263},    {"until", 269},
        {"fi", 264},   {"select", 273}, {"||", 258}, {";;", 259},    {"&&", 257},      {"{", 123},
        {"}", 125},    {"function", 274}, {"((", 275}, {"[[", 276},
    };
    size_t i = 0;
    for (; KeywordTable[i].text[0]; ++i) {
        // Stops before expected is indexed past its end when the table has grown. The size check
        // after the loop catches a table that has shrunk.
        ASSERT_LT(i, expected.size());
        EXPECT_EQ(KeywordTable[i].text, expected[i].first);
        EXPECT_EQ(KeywordTable[i].token, expected[i].second);
    }
    EXPECT_EQ(i, expected.size());
    EXPECT_EQ(KeywordTable[i].token, 0);
    EXPECT_EQ(LookupKeyword("nope"), 0);

    // Rows 2 and 4 hold the same values, so a row is told apart by its index and not by its
    // contents.
    const BracketRow rows[5] = {{'(', ')', false}, {'{', '}', false}, {'(', ')', true}, {'[', ']', true}, {'(', ')', true}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(BracketTable[k].open, rows[k].open) << k;
        EXPECT_EQ(BracketTable[k].close, rows[k].close) << k;
        EXPECT_EQ(BracketTable[k].doubled, rows[k].doubled) << k;
    }
}

// Every keyword, read where a command may begin, gives its token.
TEST(LexerCodes, KeywordsAtCommandStartGiveTheirTokens) {
    for (const KeywordRow* row = KeywordTable; row->text[0]; ++row) {
        // A new Session for each row sets AtCommandStart to 1 again, whatever the keyword before
        // it left there.
        Session session(row->text);
        EXPECT_EQ(NextToken(false), row->token) << row->text;
    }
}

// One input and the tokens it must give, written as ShowToken writes them: words in square
// brackets, NL for a newline, operators as themselves. NL usually comes last because the string
// reader adds a newline.
struct TokenCase {
    const char* input;
    const char* tokens;
};

class LexerTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(LexerTokens, Lex) { EXPECT_EQ(Tokens(GetParam().input), GetParam().tokens) << GetParam().input; }

// Two-character operators are taken whole when their characters touch: && is one token but "& &"
// is two, and "((" differs from "( (".
INSTANTIATE_TEST_SUITE_P(
    Operators, LexerTokens,
    testing::Values(TokenCase{"a^b", "[a] | [b] NL"},  // a caret is a pipe
                    TokenCase{"a&&b||c;;d", "[a] && [b] || [c] ;; [d] NL"},
                    TokenCase{"a&b|c;d(e)", "[a] & [b] | [c] ; [d] ( [e] ) NL"},
                    TokenCase{"((a", "(( [a] NL"}, TokenCase{"( (a", "( ( [a] NL"},
                    TokenCase{"a& &b", "[a] & & [b] NL"}));

// The number after the colon is the sum of the flags: >>& is 0x04 + 0x08 + 0x20 = 0x2c, and <>& is
// 0x01 + 0x04 + 0x20 = 0x25. A digit is the unit only if it stands alone and touches the operator,
// so 12>f, 2 >f and a2>f keep it as a word.
INSTANTIATE_TEST_SUITE_P(
    Redirections, LexerTokens,
    testing::Values(TokenCase{"<a", "<:1 [a] NL"}, TokenCase{">a", ">:4 [a] NL"},
                    TokenCase{"<<a", "<:2 [a] NL"}, TokenCase{">>a", ">:c [a] NL"},
                    TokenCase{"<>a", "<:5 [a] NL"}, TokenCase{"<<-a", "<:82 [a] NL"},
                    TokenCase{"<<&a", "<:2 & [a] NL"},  // << takes no &
                    TokenCase{">|a", ">:104 [a] NL"}, TokenCase{">>|a", ">:c | [a] NL"},
                    TokenCase{"<&0", "<:21 [0] NL"}, TokenCase{">&1", ">:24 [1] NL"},
                    TokenCase{">>&a", ">:2c [a] NL"}, TokenCase{"<>&a", "<:25 [a] NL"},
                    TokenCase{"2>err cmd", "2>:4 [err] [cmd] NL"},  // the digit is the unit
                    TokenCase{"12>f", "[12] >:4 [f] NL"},           // only a single digit
                    TokenCase{"2 >f", "[2] >:4 [f] NL"}, TokenCase{"a2>f", "[a2] >:4 [f] NL"},
                    TokenCase{"0<&- 1a", "0<:21 [-] [1a] NL"}));

// Quote characters stay in the word, and Show puts a backslash before a character that carries the
// quoted mark. Inside $( a nested $( or (( is matched with its own close, but a single ( is not
// counted: "$( (a) )" ends early while "$( ((a)) )" is one word.
INSTANTIATE_TEST_SUITE_P(
    Words, LexerTokens,
    testing::Values(TokenCase{"echo a#b", "[echo] [a#b] NL"},  // '#' inside a word
                    TokenCase{"echo a #b", "[echo] [a] NL"},    // a comment
                    TokenCase{"# c\nx", "NL [x] NL"},
                    TokenCase{"x # c \\\ny", "[x] NL [y] NL"},  // a backslash does not continue a comment
                    TokenCase{"a\\\nb", "[ab] NL"},            // a backslash-newline joins the lines
                    TokenCase{"\"a\\\nb\"", "[\"a\\\nb\"] NL"},  // inside double quotes it stays, quoted
                    TokenCase{"\\a\\$", "[\\a\\$] NL"},        // backslash quoting marks the character
                    TokenCase{"'it\\'s'", "['it\\'s'] NL"},     // the backslash escapes the quote
                    TokenCase{"a\"b c\"d 'e f'", "[a\"b c\"d] ['e f'] NL"},
                    TokenCase{"a'b'\"c\"`d`e", "[a'b'\"c\"`d`e] NL"},
                    TokenCase{"\"a'b\" 'a\"b'", "[\"a'b\"] ['a\"b'] NL"},
                    TokenCase{"`a;b`", "[`a;b`] NL"}, TokenCase{"a$b$ $", "[a$b$] [$] NL"},
                    TokenCase{"x${a}y ${b:-'}'}", "[x${a}y] [${b:-'}'}] NL"},
                    TokenCase{"$(a b)c $((1+2))", "[$(a b)c] [$((1+2))] NL"},
                    TokenCase{"$( (a) )", "[$( (a)] ) NL"},  // the first ')' ends it
                    TokenCase{"$( ((a)) ) $( $(a) )", "[$( ((a)) )] [$( $(a) )] NL"},
                    TokenCase{"$(echo \")\") $(a ')')", "[$(echo \")\")] [$(a ')')] NL"},
                    TokenCase{"$(echo $)x", "[$(echo $)x] NL"},  // a lone '$' before the close
                    TokenCase{"$(a ${b)} c)", "[$(a ${b)} c)] NL"}, TokenCase{"$((a) )) b", "[$((a) ))] [b] NL"}));

// A keyword counts at the start of a command: first in the text, after an operator or newline, or
// after another keyword. It must be the whole word and unquoted, and after a redirection such as
// >f the same text is a plain word.
INSTANTIATE_TEST_SUITE_P(
    Keywords, LexerTokens,
    testing::Values(TokenCase{"if then", "if then NL"},  // after a keyword
                    TokenCase{"echo if", "[echo] [if] NL"}, TokenCase{"echo \"if\" \\if", "[echo] [\"if\"] [\\if] NL"},
                    TokenCase{"a; if", "[a] ; if NL"}, TokenCase{"a && if", "[a] && if NL"},
                    TokenCase{"a\nif", "[a] NL if NL"}, TokenCase{"(if", "( if NL"},
                    TokenCase{"a | while", "[a] | while NL"}, TokenCase{"iff fi2 {a", "[iff] [fi2] [{a] NL"},
                    TokenCase{"{ }", "{ } NL"}, TokenCase{"[[ a", "[[ [a] NL"}, TokenCase{">f if", ">:4 [f] [if] NL"}));

TEST(Lexer, ContinuationSkipsNewlines) {
    // With continuation on even the final newline is skipped, so no NL ends the list; with it off
    // each newline is a token.
    EXPECT_EQ(Tokens("\n\na\n\nb", true), "[a] [b]");
    EXPECT_EQ(Tokens("\n\na", false), "NL NL [a] NL");
}

TEST(Lexer, TildeAtTheStartOfAWord) {
    lexparse::VariablesGuard saved{"HOME", "PWD", "OLDPWD"};
    SetValue("HOME", "c:/home");
    SetValue("PWD", "c:/work");
    SetValue("OLDPWD", "c:/old");
    // Text right after the tilde is joined to HOME as it stands, so ~abc becomes c:/homeabc and is
    // not looked up as a user's name.
    EXPECT_EQ(Tokens("~ ~/bin ~abc"), "[c:/home] [c:/home/bin] [c:/homeabc] NL");
    // ~+ stands for PWD and ~- for OLDPWD, alone or with a path after them.
    EXPECT_EQ(Tokens("~+/x ~- ~+"), "[c:/work/x] [c:/old] [c:/work] NL");
    // Only an unquoted tilde in first place is replaced; x=~ shows that one after an equals sign
    // is left alone.
    EXPECT_EQ(Tokens("a~ \"~\" \\~ x=~"), "[a~] [\"~\"] [\\~] [x=~] NL");
}

TEST(Lexer, UnclosedQuotesAndBracketsNameTheMissingCharacter) {
    EXPECT_EQ(ErrorOf("echo 'abc"), "sh: no closing '\n");
    EXPECT_EQ(ErrorOf("echo \"abc"), "sh: no closing \"\n");
    EXPECT_EQ(ErrorOf("echo `abc"), "sh: no closing `\n");
    EXPECT_EQ(ErrorOf("echo $(abc"), "sh: no closing )\n");
    EXPECT_EQ(ErrorOf("echo ${abc"), "sh: no closing }\n");
    // A doubled bracket closed only once is still reported with a single ).
    EXPECT_EQ(ErrorOf("echo $((a)"), "sh: no closing )\n");
    // The innermost open construct is the one named: the ) lies inside the quote, so the quote is
    // what is missing.
    EXPECT_EQ(ErrorOf("echo $(a 'b)"), "sh: no closing '\n");
    EXPECT_EQ(ErrorOf("echo 'it\\'"), "sh: no closing '\n");
    EXPECT_EQ(ErrorOf("a ><b"), "sh: syntax error\n");
}

// Under noexec a report returns, as in a shell that goes on reading.
TEST(Lexer, AWordStopsAtItsLimitAndIsReportedOnce) {
    {
        Session session(std::string(WORD_TEXT_LIMIT, 'a') + " b");
        // Option n is set after the Session is built, because its constructor clears Options; its
        // destructor puts the saved ones back.
        SetOption('n');
        testing::internal::CaptureStderr();
        ASSERT_EQ(NextToken(false), TOKEN_WORD);
        // A word of exactly WORD_TEXT_LIMIT characters fits, so nothing is reported.
        EXPECT_EQ(std::string(TokenValue.word), std::string(WORD_TEXT_LIMIT, 'a'));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    {
        Session session(std::string(1500, 'a') + " b");
        SetOption('n');
        testing::internal::CaptureStderr();
        ASSERT_EQ(NextToken(false), TOKEN_WORD);
        EXPECT_EQ(std::string(TokenValue.word), std::string(WORD_TEXT_LIMIT, 'a'));
        // The characters over the limit are dropped with their word, so the next token is b and
        // not the rest of the a's.
        ASSERT_EQ(NextToken(false), TOKEN_WORD);
        EXPECT_STREQ(TokenValue.word, "b");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "sh: word too long\n");
    }
}

// A quoted string or a substitution that overruns the buffer drops the rest
// of its line and abandons the command line; the next line reads normally.
TEST(Lexer, AnOverlongQuotedStringDropsItsLine) {
    for (const std::string& open : {std::string("\""), std::string("'"), std::string("$(")}) {
        Session session("echo " + open + std::string(1200, 'x') + " tail\nnext");
        SetOption('n');
        testing::internal::CaptureStderr();
        bool unwound = false;
        try {
            // The word echo is still read normally; the error belongs to the second token.
            ASSERT_EQ(NextToken(false), TOKEN_WORD);
            NextToken(false);
        } catch (const CommandLoopUnwind&) {
            unwound = true;
        }
        EXPECT_TRUE(unwound) << open;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "sh: input line too long\n") << open;
        // The tail and its newline went with the dropped line, so the first token after the unwind
        // is the word next, with no NL before it.
        ASSERT_EQ(NextToken(false), TOKEN_WORD) << open;
        EXPECT_STREQ(TokenValue.word, "next") << open;
    }
}

TEST(Lexer, BracketedConstructsAreCollectedWhole) {
    Session session(" a (b) ))x");
    // CollectBracketed appends at wordNext, so it is set to the start of the buffer first. The
    // text is not terminated, which is why a zero is stored before the comparison.
    ShellEnv.wordNext = ShellEnv.wordStart;
    EXPECT_EQ(CollectBracketed('"', BRACKET_LET), 0);
    *ShellEnv.wordNext = 0;
    // The first argument is put in front of the collected text. The ) of (b) does not end it; the
    // closing )) does and is kept.
    EXPECT_STREQ(ShellEnv.wordStart, "\" a (b) ))");
    // Nothing past the closing brackets has been consumed.
    EXPECT_EQ(ReadChar(0), 'x');
}

}  // namespace
