// Character classes: letters (with '_' once counted), digits, blanks, drive names; quote removal's slow part.
#include "core/chars.h"

// Classifies and converts single characters, and does the slow part of quote removal.
bool UnderscoreIsLetter = false;

void CountUnderscoreAsLetter() { UnderscoreIsLetter = true; }

char* PlainTextFrom(char* marked) {
    char* out = marked;
    for (const char* p = marked; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // The pair 0x80 0xE9 gives the byte 0xE9, while 0xC1 loses its mark and becomes 'A'. The
        // p[1] test keeps a final 0x80 from skipping the NUL.
        if (c == EIGHT_BIT && p[1]) *out++ = *++p;
        else *out++ = static_cast<char>(c & 0x7f);
    }
    *out = '\0';
    return out;
}

bool IsBlank(int c) { return c == ' ' || c == '\t'; }
char ToLowerAscii(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }
char ToUpperAscii(int c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

bool IsDriveName(const char* name) {
    char c = name[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && name[1] == ':' && name[2] == '\0';
}
