// The escape sequences of print and echo.
#include "builtins/print_escapes.h"

namespace {

// A row pairs the letter after the backslash with the byte that it stands for.
struct EscapeRow {
    char letter;
    char value;
};

// Searched in this order; the stop sequence "\c" is handled on its own.
constexpr EscapeRow EscapeTable[] = {
    {'b', 8}, {'f', 12}, {'v', 11}, {'n', 10}, {'r', 13}, {'t', 9}, {'\\', '\\'},
};

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

}  // namespace

Escape DecodeEscape(const char* text) {
    char c = *text;
    for (const EscapeRow& row : EscapeTable)
        if (row.letter == c) return {ESCAPE_CHARACTER, row.value, 1};
    if (c == 'c') return {ESCAPE_STOP, 0, 1};
    if (IsOctal(c)) {
        // Unsigned arithmetic lets a long run of digits wrap without changing the low 8 bits,
        // which are all that is kept: "\1011" is octal 1011, or 521, and gives 9.
        unsigned value = 0;
        int length = 0;
        while (IsOctal(text[length])) value = (value << 3) | static_cast<unsigned>(text[length++] - '0');
        return {ESCAPE_CHARACTER, static_cast<char>(value & 0xff), length};
    }
    return {ESCAPE_NONE, 0, 0};
}

// An escape uses at least two characters and stores at most one byte, so the output never outgrows
// the input. *stop is set but not cleared here, so the caller must initialise it.
size_t TranslateEscapes(const char* text, char* out, bool* stop) {
    size_t n = 0;
    while (*text) {
        if (*text != '\\') {
            out[n++] = *text++;
            continue;
        }
        Escape e = DecodeEscape(text + 1);
        if (e.kind == ESCAPE_NONE) {
            out[n++] = *text++;
            continue;
        }
        // Copying goes on after a "\c": "ab\cde" gives "abde".
        if (e.kind == ESCAPE_STOP)
            *stop = true;
        else
            out[n++] = e.value;
        text += 1 + e.length;
    }
    out[n] = '\0';
    return n;
}
