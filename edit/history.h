// The history list, its file and the history builtin.
#pragma once

#include <cstdint>
#include <string>

struct HistoryEntry {
    int16_t number;
    char* text;  // area 0; the lines of a several-line command joined by "\n"
};

struct HistoryList {
    HistoryEntry* entries = nullptr;  // oldest first
    int capacity = 0;                 // the HISTSIZE the array was sized for; 0: no array
    int count = 0;
    int browse = -1;  // the editor's position: -1 before the first entry, count after the last
};

extern HistoryList History;
// When clear, nothing is added and the file is neither read nor written.
extern uint8_t HistoryEnabled;
// The number of the newest entry; 0 when the list is empty.
extern int16_t CurrentHistoryNumber;

// The longest entry is one character shorter; a line read from the file
// keeps at most HISTORY_FILE_LINE characters.
constexpr int HISTORY_LINE_LIMIT = 1000;
constexpr int HISTORY_FILE_LINE = 998;

void AddHistory(const char* line, bool continuation);
void LoadHistory();
void SaveHistory();
void ClearHistory();
int NextHistoryNumber();
// The entries numbered first to last on stream: forward from the oldest, or
// backward from the newest; with numbers as "%5d: " and continuation lines
// indented to match; the text is appended to *out.  Gives how many entries
// it listed.
int ListHistory(bool backward, bool withNumbers, int first, int last, std::string* out);
// The number of the newest entry that begins with text, or -1.
int FindHistoryPrefix(const char* text);
// The newest entry goes (fc's own command).
void RemoveNewestHistory();
// The entry of that number, or null.
HistoryEntry* FindHistoryNumber(int number);

// ---- The line the editor read last ----------------------------------------------
//
// A line read by the editor enters the list when the next line is read, or
// when the command loop, print or read asks for it: so a command of several
// lines is one entry, and it is in the list before it runs.
enum PendingMode : uint8_t { PENDING_NONE, PENDING_NEW, PENDING_CONTINUATION };
extern PendingMode PendingLine;
// Enters the pending line (the editor's line buffer) and clears the mark.
void EnterPendingLine();
