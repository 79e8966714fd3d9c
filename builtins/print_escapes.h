// The escape sequences of print and echo, also used by the prompt.
#pragma once

#include <cstddef>

enum EscapeKind {
    ESCAPE_CHARACTER,  // the sequence stands for value
    ESCAPE_STOP,       // "\c": no character; the final newline is not written
    ESCAPE_NONE,       // no escape: the backslash and what follows stay as they are
};

struct Escape {
    EscapeKind kind;
    char value;     // for ESCAPE_CHARACTER
    int length;     // characters of the sequence after the backslash
};

// Decodes the sequence whose backslash stands just before text: "\b" 8,
// "\f" 12, "\v" 11, "\n" 10, "\r" 13, "\t" 9, "\\" a backslash, "\c" stop,
// and an octal digit with all the octal digits after it (low 8 bits).
// Anything else, the end of the text included, is ESCAPE_NONE with length 0.
Escape DecodeEscape(const char* text);

// Copies text to out (which has room for strlen(text) + 1 bytes) with the
// escapes translated; a "\c" sets *stop and is dropped.  Gives the number of
// bytes stored, which may include 0 bytes from "\0"; out is terminated.
size_t TranslateEscapes(const char* text, char* out, bool* stop);
