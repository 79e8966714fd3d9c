// The line editor: the terminal's lines are read through EditLine.
#pragma once

#include <cstdint>

constexpr int LINE_BUFFER_CHARS = 1000;  // the longest line
extern char LineBuffer[LINE_BUFFER_CHARS + 1];

// Reads one line from the keyboard into LineBuffer.  The prompt is the one
// of the prompt variable in use (PromptVariable), or, when promptText is
// given, that text as it stands (read's "?" prompt).  The line does not end
// in a newline; when the end-of-input key ended it, that key's character is
// its last.  A line read with PS1 or PS2 becomes the pending history line.
void EditLine(const char* promptText);
// Whether the line in LineBuffer was ended by the end-of-input key.
extern bool LineEndedByEofKey;

// Set by fc: the next line wanted from the terminal is LineBuffer as it
// stands, entered into the history at once, without keys or a prompt.
extern bool RunLineNext;

// The step the command loop takes before the primary prompt: LINES and
// COLUMNS from the screen, and a fresh line unless the cursor stands in the
// first column.
void StartOfPrompt();

// The end-of-input key as read takes it (26 for 0).
int EndOfInputKey();
// Whether the editor can run: the shell was interactive on a terminal at
// start and the console is there.
bool EditorAvailable();
// Links print and read to the editor and the history.
void LinkLineEditor();
