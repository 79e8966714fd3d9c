// The terminal behind the emulated console: its modes, its keys and its
// screen, for the keyboard and video services of both machines.
//
// The console is the controlling terminal.  While a keyboard service reads
// keys the terminal is in raw mode; it goes back to the mode it had when it
// was first put in raw mode (the mode the program found) when the keys
// have been read (HostConsoleRestore), before a child program starts, when
// the program ends and when a fatal signal ends it.  The screen is driven
// with ANSI sequences; its size is the terminal's window size, read again
// after the window changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/key_decoder.h"

// Whether there is a terminal to be the console.
bool HostConsolePresent();
// Raw mode (no echo, no line editing, no signals from keys, no flow
// control); harmless when already raw.
void HostConsoleRaw();
// Back to the mode found; harmless when not raw.  The cursor gets the
// terminal's own shape back.
void HostConsoleRestore();
// Whether raw mode is in force.
bool HostConsoleIsRaw();
// Holds raw mode for a scope.
struct HostConsoleRawMode {
    HostConsoleRawMode() { HostConsoleRaw(); }
    ~HostConsoleRawMode() { HostConsoleRestore(); }
    HostConsoleRawMode(const HostConsoleRawMode&) = delete;
    HostConsoleRawMode& operator=(const HostConsoleRawMode&) = delete;
};

// ---- Keyboard ----------------------------------------------------------------

// Waits up to timeout milliseconds (-1: for ever) for a key.  1 with the
// key; 0 when none came in time; -1 when a signal broke the wait off.
int HostConsoleReadKey(HostKey* key, int timeout);
// Whether a wait for a key was broken off by a signal since the last ask
// (cleared by asking).
bool HostConsoleSignalled();
// The key waiting, left where it is; false when none is there.
bool HostConsolePeekKey(HostKey* key);
// The shift state of the key read last.
uint8_t HostConsoleShiftState();

// ---- Screen --------------------------------------------------------------------

void HostConsoleSize(int* columns, int* lines);
// The cursor position (0-based), asked of the terminal.
void HostConsoleGetCursor(int* row, int* column);
void HostConsoleSetCursor(int row, int column);
// Writes text as a terminal prints it (the cursor moves on; carriage
// return, line feed and bell as they are); false when there is no
// terminal.
bool HostConsoleWrite(const char* text, size_t length);
// Writes count copies of c at the cursor, which stays where it was.
void HostConsoleWriteCells(char c, int count);
// Clears the screen (the cursor stays).
void HostConsoleClear();
// The cursor's shape: CURSOR_NORMAL, CURSOR_BLOCK or CURSOR_HALF.
enum HostCursorShape : uint8_t { CURSOR_NORMAL, CURSOR_BLOCK, CURSOR_HALF };
void HostConsoleCursorShape(HostCursorShape shape);
