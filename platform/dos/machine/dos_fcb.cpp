// File control blocks of the DOS machine: the name parser (29h) that fills
// the two blocks the loader hands a child.
#include <cstring>

#include "platform/dos/machine/dos_machine.h"

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ':' || c == '.' || c == ';' || c == ',' || c == '=' || c == '+'; }
bool Ends(char c) {
    return c == '\0' || c == '\r' || c == ' ' || c == '\t' || c == '/' || c == '\\' || c == '"' || c == '[' ||
           c == ']' || c == '<' || c == '>' || c == '|' || c == ';' || c == ',' || c == '=' || c == '+' || c == '.' ||
           c == ':';
}
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Up to width characters of a name part, blank-filled; '*' fills the rest
// with '?'.
const char* Part(const char* p, uint8_t* out, int width) {
    std::memset(out, ' ', static_cast<size_t>(width));
    int n = 0;
    while (!Ends(*p)) {
        if (*p == '*') {
            while (n < width) out[n++] = '?';
        } else if (n < width) {
            out[n++] = static_cast<uint8_t>(Upper(*p));
        }
        ++p;
    }
    return p;
}

}  // namespace

const char* DosParseFileName(const char* text, uint8_t* fcb) {
    std::memset(fcb, 0, 16);
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (IsSeparator(*p) && *p != ':' && *p != '.') ++p;
    while (*p == ' ' || *p == '\t') ++p;
    if (((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) && p[1] == ':') {
        fcb[0] = static_cast<uint8_t>(Upper(*p) - 'A' + 1);
        p += 2;
    }
    p = Part(p, fcb + 1, 8);
    if (*p == '.')
        p = Part(p + 1, fcb + 9, 3);
    else
        std::memset(fcb + 9, ' ', 3);
    return p;
}
