// Character classes and the quoting mark.
//
// All text handled by the shell is 7-bit; bit 7 of a character marks it as
// quoted, from the lexer's backslash rule through expansion to quote removal.
#pragma once

#include <cstdint>

constexpr unsigned char QUOTE_MARK = 0x80;

inline bool IsQuoted(int c) { return (c & QUOTE_MARK) != 0; }
inline char Unquoted(int c) { return static_cast<char>(c & 0x7f); }
inline char Quoted(int c) { return static_cast<char>((c & 0x7f) | QUOTE_MARK); }

// From the first start-up step on, '_' counts as an upper-case letter, so
// every test for a letter, and for a letter or digit, accepts it.
void CountUnderscoreAsLetter();

bool IsLetter(int c);          // A-Z, a-z, and '_' once counted as a letter
bool IsUpperLetter(int c);     // A-Z, and '_' once counted as a letter
bool IsLowerLetter(int c);     // a-z
bool IsDigit(int c);           // 0-9
bool IsLetterOrDigit(int c);
bool IsBlank(int c);           // ' ' or '\t'
char ToLowerAscii(int c);
char ToUpperAscii(int c);

// A drive letter (A-Z, a-z; never '_') and a colon, and nothing after: "c:".
bool IsDriveName(const char* name);
