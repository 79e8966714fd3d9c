// The lexer: characters of the current input source into tokens.
#include "input/lexer.h"

#include <cstring>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "input/heredoc.h"
#include "input/sources.h"
#include "parse/aliases.h"
#include "parse/parser.h"
#include "parse/tree.h"
#include "vars/variables.h"

const KeywordRow KeywordTable[] = {
    {"for", TOKEN_FOR},     {"case", TOKEN_CASE},     {"esac", TOKEN_ESAC},   {"while", TOKEN_WHILE},
    {"do", TOKEN_DO},       {"done", TOKEN_DONE},     {"if", TOKEN_IF},       {"in", TOKEN_IN},
    {"then", TOKEN_THEN},   {"else", TOKEN_ELSE},     {"elif", TOKEN_ELIF},   {"until", TOKEN_UNTIL},
    {"fi", TOKEN_FI},       {"select", TOKEN_SELECT}, {"||", TOKEN_OR},       {";;", TOKEN_BREAK},
    {"&&", TOKEN_AND},      {"{", '{'},               {"}", '}'},             {"function", TOKEN_FUNCTION},
    {"((", TOKEN_LET},      {"[[", TOKEN_TEST},       {"", 0},
};

const BracketRow BracketTable[5] = {
    {'(', ')', false}, {'{', '}', false}, {'(', ')', true}, {'[', ']', true}, {'(', ')', true},
};

int16_t PeekedToken = 0;
TokenValueRecord TokenValue = {nullptr, 0};
int16_t ContinuationDepth = 0;
uint8_t AtCommandStart = 0;
int16_t IoUnit = -1;
uint8_t AliasActive = 0;
uint8_t AliasAfterBlank = 0;
uint8_t TokenBeganInAlias = 0;

namespace {

// Unmarked characters that end a word.
constexpr bool IsDelimiterTable(int c) {
    return c == '`' || c == '$' || c == ' ' || c == '\'' || c == '"' || c == '\t' || c == ';' || c == '&' ||
           c == '<' || c == '>' || c == '(' || c == ')' || c == '|' || c == '^' || c == '\n';
}
struct DelimiterSet {
    bool is[256] = {};
    constexpr DelimiterSet() {
        for (int c = 0; c < 128; ++c) is[c] = IsDelimiterTable(c);
    }
};
constexpr DelimiterSet Delimiters;

inline bool IsWordDelimiter(int c) { return Delimiters.is[c & 0xff]; }

// The bytes between the write limit and the end of the buffer.  Inside
// quotes and brackets characters are stored without the limit check; the
// check before the next read catches the overflow, so at most one
// character lands past the limit.  The last byte stays free for the
// terminating 0 whatever happens.
constexpr int WORD_SLACK = WORD_BUFFER_SIZE - WORD_TEXT_LIMIT;

inline void StoreUnchecked(int c) {
    char* next = ShellEnv.wordNext;
    if (next < ShellEnv.wordLimit + (WORD_SLACK - 1)) {
        *next = static_cast<char>(c);
        ShellEnv.wordNext = next + 1;
    }
}

char NoClosingMessage[] = "no closing x";

[[noreturn]] void NoClosing(int c) {
    NoClosingMessage[sizeof NoClosingMessage - 2] = static_cast<char>(c);
    SyntaxError(NoClosingMessage);
}

// The buffer ran past its limit inside a quoted string or a bracketed
// construct: the rest of the line goes, the report is made and the command
// line is abandoned (reading on would take every further line as part of
// the same overlong word).
[[noreturn]] void LineTooLong() {
    for (int c = NextInputChar(); c != 0 && c != '\n'; c = NextInputChar()) {
    }
    ShellEnv.wordNext = ShellEnv.wordStart;
    ReportError("%s", "input line too long");
    UnwindToCommandLoop();
}

inline int LexChar(int quote) {
    if (ShellEnv.wordNext > ShellEnv.wordLimit) LineTooLong();
    return ReadChar(quote);
}

// A keyword is at most eight characters and starts with a lower-case
// letter or one of the bracket characters of the table.
inline int16_t KeywordToken(const char* word) {
    unsigned char c = static_cast<unsigned char>(word[0]);
    if (!((c >= 'a' && c <= 'z') || c == '{' || c == '}' || c == '[')) return 0;
    return LookupKeyword(word);
}

// The word from start to end (its terminator) in the current area, as
// CopyString would make it: the length is known, and most words are short.
char* CopyWord(const char* start, const char* end) { return CopyText(start, static_cast<size_t>(end - start)); }

// "~", "~+" and "~-" at the start of a word.
char* SubstituteTilde(const char* word) {
    const char* name = "HOME";
    const char* rest = word + 1;
    if (word[1] == '+') {
        name = "PWD";
        rest = word + 2;
    } else if (word[1] == '-') {
        name = "OLDPWD";
        rest = word + 2;
    }
    const char* value = GetValue(name, false);
    if (!value) value = "";
    size_t valueLength = std::strlen(value), restLength = std::strlen(rest);
    char* result = static_cast<char*>(AllocOrReport(valueLength + restLength + 1));
    if (!result) return EmptyString;
    std::memcpy(result, value, valueLength);
    std::memcpy(result + valueLength, rest, restLength + 1);
    return result;
}

// One character inside a bracketed construct whose close character is
// close: quotes, nested constructs, backslashes.
void DispatchBracketed(int c, int close) {
    switch (c) {
    case '\'':
    case '"':
        CollectQuoted(c);
        return;
    case '$':
    case '(':
    case '[': {
        StoreUnchecked(c);
        int d = LexChar(0);
        if (d == 0) NoClosing(close);
        if (c == '$' && d == '(') {
            StoreUnchecked('(');
            int e = LexChar(0);
            if (e == 0) NoClosing(close);
            CollectBracketed(e, e == '(' ? BRACKET_ARITHMETIC : BRACKET_COMMAND);
        } else if (c == '$' && d == '{') {
            CollectBracketed('{', BRACKET_PARAMETER);
        } else if (c == '(' && d == '(') {
            CollectBracketed('(', BRACKET_LET);
        } else if (c == '[' && d == '[') {
            CollectBracketed('[', BRACKET_TEST);
        } else {
            // Read again: it may be the close character or a quote.
            UnreadChar(d);
        }
        return;
    }
    case '\\': {
        StoreUnchecked(c);
        int d = LexChar(0);
        if (d == 0) NoClosing(close);
        StoreUnchecked(d);
        return;
    }
    case 0:
        NoClosing(close);
    default:
        StoreUnchecked(c);
        return;
    }
}

}  // namespace

int16_t LookupKeyword(const char* text) {
    for (const KeywordRow* row = KeywordTable; row->text[0]; ++row)
        if (std::strcmp(row->text, text) == 0) return row->token;
    return 0;
}

// Inside a quoted string or a bracketed construct the input layer treats
// the line as unfinished, as inside a compound command: the end of the
// input comes back as 0 (and is reported as unclosed) instead of ending the
// shell, and a terminal prompts for the rest.  An error leaves the depth
// raised; the parser sets it back at the next command line.
void CollectQuoted(int quote) {
    StoreUnchecked(quote);
    ++ContinuationDepth;
    for (;;) {
        int c = LexChar(quote);
        if (c == quote) {
            StoreUnchecked(c);
            --ContinuationDepth;
            return;
        }
        if (c == 0) NoClosing(quote);
        StoreUnchecked(c);
        if (c == '\\') {
            c = LexChar(quote);
            if (c == 0) NoClosing(quote);
            StoreUnchecked(c);
        } else if (quote == '"' && c == '$') {
            // $(...) inside double quotes is a unit: its own quotes do not
            // end the string.  "${" and "$((" are plain text here, so a
            // double quote inside them ends the string; an unclosed one is
            // reported when the word is expanded.
            int d = LexChar(quote);
            if (d != '(') {
                UnreadChar(d);
                continue;
            }
            StoreUnchecked('(');
            int e = LexChar(0);
            if (e == '(') {
                StoreUnchecked('(');
                continue;
            }
            if (e == 0) NoClosing(')');
            CollectBracketed(e, BRACKET_COMMAND);
        }
    }
}

int CollectBracketed(int c, int kind) {
    const BracketRow& row = BracketTable[kind];
    const int close = row.close;
    bool haveClose = c == close;
    if (!haveClose) StoreUnchecked(c);
    ++ContinuationDepth;
    for (;;) {
        if (!haveClose) {
            c = LexChar(close);
            if (c != close) {
                DispatchBracketed(c, close);
                continue;
            }
        }
        haveClose = false;
        StoreUnchecked(close);
        if (!row.doubled) break;
        c = LexChar(close);
        if (c == close) {
            StoreUnchecked(c);
            break;
        }
        DispatchBracketed(c, close);
    }
    --ContinuationDepth;
    return 0;
}

void ScanRedirection(int c) {
    uint16_t flags;
    int d = LexChar(0);
    if (d == '<' || d == '>') {
        if (c == '<')
            flags = d == '>' ? static_cast<uint16_t>(IO_READ | IO_WRITE) : IO_HERE;
        else if (d == '<')
            SyntaxError("syntax error");
        else
            flags = IO_WRITE | IO_APPEND;
        d = LexChar(0);
    } else {
        flags = c == '<' ? IO_READ : IO_WRITE;
    }
    if (d == '-' && flags == IO_HERE)
        flags |= IO_STRIPTABS;
    else if (d == '|' && flags == IO_WRITE)
        flags |= IO_CLOBBER;
    else if (d == '&' && flags != IO_HERE)
        flags |= IO_DUP;
    else
        UnreadChar(d);
    TokenValue.ioFlags = flags;
}

int16_t ReadToken(bool continuation) {
    ShellEnv.wordNext = ShellEnv.wordStart;
    TokenBeganInAlias = AliasActive;
    bool keywordMode = AtCommandStart != 0;
    AtCommandStart = 0;
    TokenValue.word = nullptr;
    TokenValue.ioFlags = 0;
    bool reportedTooLong = false;
    auto storePlain = [&](int c) {
        if (ShellEnv.wordNext < ShellEnv.wordLimit) {
            *ShellEnv.wordNext++ = static_cast<char>(c);
        } else if (!reportedTooLong) {
            reportedTooLong = true;
            ReportError("%s", "word too long");
        }
    };

    for (;;) {
        // Between words and at the start of each quoted part or
        // substitution of a word.
        int c = LexChar(0);
        switch (c) {
        case ' ':
        case '\t':
            continue;
        case 0:
            return TOKEN_END;
        case '\n':
            // A newline is an operator too: the words after it are no
            // longer those of a blank-ended alias's command.
            AliasAfterBlank = 0;
            CollectHereDocuments();
            if (continuation) {
                // A skipped newline starts a command: it opens keyword mode
                // for the token being read, and for that token alone.
                keywordMode = true;
                continue;
            }
            AtCommandStart = 1;
            return '\n';
        case '\'':
        case '"':
        case '`':
            CollectQuoted(c);
            break;
        case '#':
            // Backslashes do not continue a comment onto the next line.
            c = SkipToEndOfLine();
            UnreadChar(c);
            continue;
        case '$': {
            StoreUnchecked('$');
            int d = LexChar(0);
            if (d == '(') {
                StoreUnchecked('(');
                int e = LexChar(0);
                CollectBracketed(e, e == '(' ? BRACKET_ARITHMETIC : BRACKET_COMMAND);
            } else if (d == '{') {
                CollectBracketed('{', BRACKET_PARAMETER);
            } else {
                UnreadChar(d);
            }
            break;
        }
        case '&':
        case '|':
        case ';':
        case '(': {
            int d = LexChar(0);
            char pair[3] = {static_cast<char>(c), static_cast<char>(d), 0};
            int16_t token = (d > 0 && d < 0x80) ? LookupKeyword(pair) : 0;
            if (!token) {
                UnreadChar(d);
                token = static_cast<int16_t>(c);
            }
            AliasAfterBlank = 0;
            AtCommandStart = 1;
            return token;
        }
        case ')':
            AliasAfterBlank = 0;
            AtCommandStart = 1;
            return ')';
        case '<':
        case '>':
            AliasAfterBlank = 0;
            ScanRedirection(c);
            return static_cast<int16_t>(c);
        case '^':
            AliasAfterBlank = 0;
            AtCommandStart = 1;
            return '|';
        default:
            if (c >= '0' && c <= '9') {
                int d = LexChar(0);
                UnreadChar(d);
                if (d == '<' || d == '>') {
                    IoUnit = static_cast<int16_t>(c - '0');
                    continue;
                }
                StoreUnchecked(c);
            } else {
                // The first character of a plain word (never a delimiter:
                // each of those has its case above).
                storePlain(c);
            }
            break;
        }

        // The plain part of a word, up to a delimiter.
        for (;;) {
            c = LexChar(0);
            if (c == 0 || IsWordDelimiter(c)) break;
            storePlain(c);
        }
        UnreadChar(c);
        if (c != '$' && c != '`' && c != '\'' && c != '"') break;
    }

    *ShellEnv.wordNext = 0;
    const char* word = ShellEnv.wordStart;
    if (keywordMode) {
        if (int16_t token = KeywordToken(word)) {
            AliasAfterBlank = 0;
            AtCommandStart = 1;
            return token;
        }
    }
    TokenValue.word = word[0] == '~' ? SubstituteTilde(word) : CopyWord(word, ShellEnv.wordNext);
    return TOKEN_WORD;
}

bool SubstituteAlias(const char* word, bool wasActive, bool firstWord) {
    if (!AliasStore) return false;  // no alias is defined
    if (firstWord) {
        if (wasActive || AliasActive) return false;
    } else {
        // After a blank-ended alias text every later word of the command
        // is looked up, until an operator or keyword clears the flag.
        if (!AliasAfterBlank || AliasActive) return false;
    }
    AliasRecord* alias = LookupAlias(word, true);
    if (!alias || !alias->value) return false;
    AliasAfterBlank = 0;
    InputSource* top = ShellEnv.inputTop;
    AliasActive = 1;
    PushStringSource(alias->value, AliasReader, "");
    if (ShellEnv.inputTop == top) {
        AliasActive = 0;
        return false;
    }
    return true;
}
