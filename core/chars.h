// Character classes, the quoting mark and the shell's form of eight-bit bytes.
//
// Bit 7 of a 7-bit character marks it as quoted, from the lexer's backslash
// rule through expansion to quote removal.  A byte from 0x80 to 0xFF is a
// literal character of its own, which that mark cannot hold: in the shell's
// marked text (the lexer's words, the expander's fields, patterns) it is
// written as EIGHT_BIT followed by the byte itself.  EIGHT_BIT would be a
// quoted NUL, which no input ever gives, so the pair is never read as
// anything else, and both of its bytes have bit 7 set: code that takes
// every marked byte for a literal takes the pair for one too.  Plain text
// (values, names, output, arguments, the environment, a line being edited)
// holds the byte itself.  The input readers give the pair for a byte of
// their input; quote removal (PlainText) gives the byte back.
//
// The inline part of this header, but for PlainText, needs no other file
// of the shell, so the support library (matcher, globber) uses it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr unsigned char QUOTE_MARK = 0x80;
constexpr unsigned char EIGHT_BIT = 0x80;

inline bool IsQuoted(int c) { return (c & QUOTE_MARK) != 0; }
inline char Unquoted(int c) { return static_cast<char>(c & 0x7f); }
inline char Quoted(int c) { return static_cast<char>((c & 0x7f) | QUOTE_MARK); }

// A byte of plain text that marked text writes as a pair.
inline bool IsEightBit(int c) { return (c & 0xff) >= 0x80; }
// The first byte of such a pair in marked text.
inline bool IsEightBitMark(int c) { return (c & 0xff) == EIGHT_BIT; }

// The marked form of n bytes of plain text, appended to out: a 7-bit
// character as it is (with the quoting mark when quote is set), an
// eight-bit byte as its pair.
inline void AppendMarked(std::string& out, std::string_view plain, bool quote) {
    if (!quote) {
        // The run of 7-bit characters before the first eight-bit byte goes
        // as it is.
        size_t run = 0;
        while (run < plain.size() && !(plain[run] & 0x80)) ++run;
        out.append(plain.data(), run);
        plain.remove_prefix(run);
    }
    for (char c : plain) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x80) {
            out += static_cast<char>(EIGHT_BIT);
            out += c;
        } else {
            out += quote && b ? static_cast<char>(b | QUOTE_MARK) : c;
        }
    }
}

// The plain form of marked text, in place: quoting marks cleared, each
// pair back to its byte.  Gives the new end (the terminating NUL).  Most
// text carries no mark and is passed over here without a write; the rest
// is PlainTextFrom's (in chars.cpp), from the first byte with bit 7.
char* PlainTextFrom(char* marked);
inline char* PlainText(char* text) {
    char* p = text;
    while (static_cast<unsigned char>(*p) - 1u < 0x7fu) ++p;
    return *p ? PlainTextFrom(p) : p;
}

// The same into a string.
inline std::string PlainOf(std::string_view marked) {
    std::string out;
    out.reserve(marked.size());
    for (size_t i = 0; i < marked.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(marked[i]);
        if (c == EIGHT_BIT && i + 1 < marked.size()) out += marked[++i];
        else out += static_cast<char>(c & 0x7f);
    }
    return out;
}

// From the first start-up step on, '_' counts as an upper-case letter, so
// every test for a letter, and for a letter or digit, accepts it.
void CountUnderscoreAsLetter();
extern bool UnderscoreIsLetter;  // set by CountUnderscoreAsLetter only

// A-Z, and '_' once counted as a letter
inline bool IsUpperLetter(int c) { return (c >= 'A' && c <= 'Z') || (c == '_' && UnderscoreIsLetter); }
inline bool IsLowerLetter(int c) { return c >= 'a' && c <= 'z'; }  // a-z
// A-Z, a-z, and '_' once counted as a letter
inline bool IsLetter(int c) { return IsUpperLetter(c) || IsLowerLetter(c); }
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }  // 0-9
inline bool IsLetterOrDigit(int c) { return IsLetter(c) || IsDigit(c); }
bool IsBlank(int c);           // ' ' or '\t'
char ToLowerAscii(int c);      // letter case of A-Z only: other bytes stay
char ToUpperAscii(int c);

// A drive letter (A-Z, a-z; never '_') and a colon, and nothing after: "c:".
bool IsDriveName(const char* name);

// strcmp(a, b) == 0 without the call: the texts compared on every command
// (names, "_", IFS) are a few bytes long and differ early when they differ.
inline bool SameText(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
