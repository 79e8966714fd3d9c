// The lexer: characters of the current input source into tokens.
//
// Words keep their typed form: quote characters stay in the word and a
// character quoted by a backslash carries the quoting mark (bit 7).  The
// bracketed constructs $(...), $((...)), ${...}, ((...)) and [[...]] are read
// as units.  Keywords are recognised only where a command may begin.
#pragma once

#include <cstdint>

// Token codes.  The one-character operators '\n', ';', '&', '|', '(', ')',
// '<', '>' and the keywords '{' and '}' are their own character codes.
constexpr int16_t TOKEN_END = 0;
constexpr int16_t TOKEN_WORD = 256;
constexpr int16_t TOKEN_AND = 257;    // &&
constexpr int16_t TOKEN_OR = 258;     // ||
constexpr int16_t TOKEN_BREAK = 259;  // ;;
constexpr int16_t TOKEN_IF = 260;
constexpr int16_t TOKEN_THEN = 261;
constexpr int16_t TOKEN_ELSE = 262;
constexpr int16_t TOKEN_ELIF = 263;
constexpr int16_t TOKEN_FI = 264;
constexpr int16_t TOKEN_CASE = 265;
constexpr int16_t TOKEN_ESAC = 266;
constexpr int16_t TOKEN_FOR = 267;
constexpr int16_t TOKEN_WHILE = 268;
constexpr int16_t TOKEN_UNTIL = 269;
constexpr int16_t TOKEN_DO = 270;
constexpr int16_t TOKEN_DONE = 271;
constexpr int16_t TOKEN_IN = 272;
constexpr int16_t TOKEN_SELECT = 273;
constexpr int16_t TOKEN_FUNCTION = 274;
constexpr int16_t TOKEN_LET = 275;    // ((
constexpr int16_t TOKEN_TEST = 276;   // [[
constexpr int16_t TOKEN_ERROR = 300;

// The reserved words and the two-character operators, ending with a row
// whose text is empty and whose token is 0.
struct KeywordRow {
    const char* text;
    int16_t token;
};
extern const KeywordRow KeywordTable[];

// The bracketed constructs, by kind: 0 $(...), 1 ${...}, 2 ((...)),
// 3 [[...]], 4 $((...)).
struct BracketRow {
    char open;
    char close;
    bool doubled;  // the construct ends with the close character twice
};
extern const BracketRow BracketTable[5];

constexpr int BRACKET_COMMAND = 0;
constexpr int BRACKET_PARAMETER = 1;
constexpr int BRACKET_LET = 2;
constexpr int BRACKET_TEST = 3;
constexpr int BRACKET_ARITHMETIC = 4;

// The word buffer (its pointers are ShellEnv.wordStart/wordNext/wordLimit):
// WORD_BUFFER_SIZE bytes, of which the first WORD_TEXT_LIMIT hold word text.
constexpr int WORD_BUFFER_SIZE = 1000;
constexpr int WORD_TEXT_LIMIT = 995;

// Lexer state shared with the parser.
extern int16_t PeekedToken;  // a token put back by the parser; 0 when none
struct TokenValueRecord {
    char* word;        // TOKEN_WORD: the word, in the current area
    uint16_t ioFlags;  // '<' and '>': the IoAction flags of the operator
};
extern TokenValueRecord TokenValue;
extern int16_t ContinuationDepth;  // inside a compound command: newlines separate
extern uint8_t AtCommandStart;   // keywords are recognised at the next token
extern int16_t IoUnit;           // the digit before a redirection, -1 when none
extern uint8_t AliasActive;      // the text of an alias is being read
extern uint8_t AliasAfterBlank;  // that text ended with a blank
// AliasActive as it was when the last token read (not a peeked one) began:
// the first word read while an alias text is being read is never looked up.
extern uint8_t TokenBeganInAlias;

// The next token; with continuation set, newlines are skipped.  The
// parser puts most tokens back once to look at them, so taking the token
// put back is done here.
int16_t ReadToken(bool continuation);
inline int16_t NextToken(bool continuation) {
    if (PeekedToken > 0) {
        int16_t token = PeekedToken;
        PeekedToken = 0;
        if (token == '\n') AtCommandStart = 1;
        return token;
    }
    return ReadToken(continuation);
}
// Stores a quoted string that starts with quote (already read).
void CollectQuoted(int quote);
// Stores a bracketed construct of kind whose opening bracket has been read;
// first is the character after it (stored without reading).  Gives 0.
int CollectBracketed(int first, int kind);
// Reads the rest of a redirection operator that starts with c ('<' or '>')
// and leaves its flags in TokenValue.ioFlags.
void ScanRedirection(int c);
// The token of a keyword or two-character operator, 0 when text is none.
int16_t LookupKeyword(const char* text);
// Alias substitution for a word of a simple command: wasActive is AliasActive
// as it was before the word was read, firstWord tells whether the word is
// the first of its command.  Gives true when an alias text was pushed and
// the word is dropped.
bool SubstituteAlias(const char* word, bool wasActive, bool firstWord);
