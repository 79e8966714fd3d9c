// What the files of the line editor share: the state of the line being
// edited and the steps one file gives the others.
#pragma once

#include <cstdint>

struct EditorState {
    int cursor = 0;           // index of the character under the cursor
    int end = 0;              // index after the last character
    bool insert = false;      // insert mode
    long lineStart = -1;      // linear screen position of the text's start; -1 unknown
    int previousWidth = 0;    // columns the text took when last drawn
    int searchLength = -1;    // the prefix of ScanBackward/ScanForeward; -1 none
    int columns = 80;
    int lines = 25;
    const char* promptText = nullptr;  // read's prompt, or null for the prompt variable's
};
extern EditorState Edit;

// ---- Display (edit/display.cpp) ----
// Columns that text[0..length) takes from linear position start.
long DisplayWidth(const char* text, int length, long start);
void RedrawLine();
void PlaceCursor();
// Writes c where the cursor stands (the line's end) by the display rules.
void EchoCharacter(char c);
void RingBell();
// The line's prompt: read's text, or the prompt variable's.
void ShowPrompt();
// The prompt again, and the line start taken from the cursor.
void ShowPromptAgain();
// The screen's size into Edit and into LINES and COLUMNS.
void ReadGeometry();
// When the screen's size has changed: the new size read, and the prompt
// and the line drawn again on a fresh line with it.
void FollowResize();
// The cursor's shape for the insert mode and the settings.
void ShowCursorShape();
void TakeLineStart();

// ---- The editor (edit/line_editor.cpp) ----
// Begins a new, empty line to edit.
void StartLine();
// Puts text, then follow, at the start of the line; "History line too
// long" when the result would not fit.  Gives whether it was loaded.
bool LoadIntoLine(const char* text, const char* follow);
// "history: " and text, then the prompt again and a new empty line.
// hadText: the line held text before the function that failed emptied it.
void HistoryMessage(const char* text, bool hadText);

// ---- History references (edit/history_reference.cpp) ----
// The line begins with "!": its reference replaced by the entry it names
// (wholeLine: the whole line is the reference).  False after the message;
// onScreen: the line still stands after the prompt (End), so a message
// starts on a line of its own.
bool ExpandHistoryReference(bool wholeLine, bool onScreen);

// ---- Completion (edit/completion.cpp) ----
void CompleteWord(bool listMode);
