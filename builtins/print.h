// print, echo and read, and what they share with the line editor and the
// history.
#pragma once

#include <cstdint>

// print and read work in the line buffer they share with the line editor,
// enter the editor's pending line into the history first, and may add what
// they handle to the history.  The editor and the history fill in these
// links when they start; until then read takes the console like any other
// unit and nothing enters the history.
struct LineLinks {
    char* lineBuffer;  // LINE_BUFFER_SIZE bytes
    // Enters the editor's pending line into the history (if there is one).
    void (*enterPendingLine)();
    // Adds a line to the history, as a new entry or as a continuation of the
    // newest one.
    void (*addHistory)(const char* text, bool continuation);
    // Edits one line from the console keyboard into lineBuffer, showing
    // prompt; the line does not end in a newline, and when the end-of-input
    // key ended it, that key's character is its last.
    void (*editLine)(const char* prompt);
    // The editor's "EOFKey" setting (0 stands for Ctrl+Z).
    int (*endOfInputKey)();
};

constexpr int LINE_BUFFER_SIZE = 1001;

extern LineLinks LineInput;

// The option argument of -u: a whole decimal number from 0 to 9, or -1 after
// "bad unit number: %s (%s)".
int UnitNumber(const char* command);

// Reads one line from unit into the line buffer, ending in "\n"; false at
// the end of input.  *endOfInput receives the end-of-input character used.
bool ReadInputLine(int unit, const char* prompt, bool addToHistory, bool continuation, int* endOfInput);
