// The history list, its file and the history builtin.
//
// The list is an array of HISTSIZE entries, oldest first, resized when
// HISTSIZE has changed at the next addition.  Entry texts live in area 0.
// The file holds each entry's text followed by a NUL byte; when it is read,
// a "\n" also ends a line, and a line after a "\n" continues the entry
// before it, so a hand-written file of plain lines loads as one entry (as
// long as it fits).  Nothing in the file can make loading fail: a line
// longer than the limit is cut, and an entry that would grow too long is
// refused with the message.
#include "edit/history.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "builtins/option_parser.h"
#include "builtins/table.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "edit/line_editor.h"
#include "input/files.h"
#include "platform/system.h"
#include "vars/environment.h"
#include "vars/variables.h"

HistoryList History;
uint8_t HistoryEnabled = 0;
int16_t CurrentHistoryNumber = 0;
PendingMode PendingLine = PENDING_NONE;

namespace {

constexpr int DEFAULT_HISTSIZE = 100;
VarName HistsizeName("HISTSIZE");
VarName HistfileName("HISTFILE");

void ReleaseEntry(HistoryEntry& entry) {
    Free(entry.text);
    entry.text = nullptr;
}

// Gives the list room for size entries, keeping the newest; false when the
// array cannot be had (the list stays as it was).
bool Resize(int size) {
    auto* array = static_cast<HistoryEntry*>(Allocate(sizeof(HistoryEntry) * static_cast<size_t>(size)));
    if (!array) return false;
    SetArea(array, 0);
    int keep = History.count < size ? History.count : size;
    int dropped = History.count - keep;
    for (int i = 0; i < dropped; ++i) ReleaseEntry(History.entries[i]);
    for (int i = 0; i < keep; ++i) array[i] = History.entries[dropped + i];
    Free(History.entries);
    History.entries = array;
    History.capacity = size;
    History.count = keep;
    History.browse -= dropped;
    if (History.browse < -1) History.browse = -1;
    if (History.browse > History.count) History.browse = History.count;
    return true;
}

bool IsSet(VarName& name) { return !(LookupVariable(name, false)->flags & VAR_UNLISTED); }

}  // namespace

void AddHistory(const char* line, bool continuation) {
    if (!HistoryEnabled || !line || !*line) return;
    int32_t size = GetIntegerValue(HistsizeName);
    if (size < 0) size = 0;
    if (size != History.capacity) {
        if (size == 0)
            ClearHistory();
        else
            Resize(size);
    }
    if (History.capacity == 0) return;
    if (continuation && History.count > 0) {
        // A continuation line joins the newest entry; nothing else is
        // dropped for it.
        HistoryEntry& newest = History.entries[History.count - 1];
        size_t old = std::strlen(newest.text), added = std::strlen(line);
        if (old + added + 2 >= HISTORY_LINE_LIMIT) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: %s\n", "history", "History line too long");
            return;
        }
        char* joined = static_cast<char*>(Allocate(old + added + 2));
        if (!joined) return;
        std::memcpy(joined, newest.text, old);
        joined[old] = '\n';
        std::memcpy(joined + old + 1, line, added + 1);
        SetArea(joined, 0);
        Free(newest.text);
        newest.text = joined;
        return;
    }
    char* copy = CopyStringPermanent(line);
    if (!copy) return;
    if (History.count == History.capacity) {
        ReleaseEntry(History.entries[0]);
        std::memmove(History.entries, History.entries + 1, sizeof(HistoryEntry) * static_cast<size_t>(History.count - 1));
        --History.count;
    }
    int number = NextHistoryNumber();
    History.entries[History.count++] = HistoryEntry{static_cast<int16_t>(number), copy};
    CurrentHistoryNumber = static_cast<int16_t>(number);
    History.browse = History.count;
}

int NextHistoryNumber() {
    return History.count > 0 ? History.entries[History.count - 1].number + 1 : 1;
}

void ClearHistory() {
    for (int i = 0; i < History.count; ++i) ReleaseEntry(History.entries[i]);
    Free(History.entries);
    History = HistoryList{};
    CurrentHistoryNumber = 0;
}

void LoadHistory() {
    for (int i = 0; i < History.count; ++i) ReleaseEntry(History.entries[i]);
    History.count = 0;
    History.browse = -1;
    CurrentHistoryNumber = 0;
    if (!IsSet(HistfileName)) {
        AreaGuard area(0);
        char* name = HomeFileName("history.sh");
        SetValue(HistfileName, name);
    }
    if (!IsSet(HistsizeName)) SetIntegerValue(HistsizeName, DEFAULT_HISTSIZE);
    if (!HistoryEnabled) return;
    int fd = OpenFile(false, GetValue(HistfileName, false), O_RDONLY | OPEN_TEXT, 0);
    if (fd < 0) return;
    char line[HISTORY_FILE_LINE + 1];
    int length = 0;
    bool continuation = false;
    char chunk[512];
    long n;
    while ((n = ReadFile(fd, chunk, sizeof chunk)) > 0) {
        for (long i = 0; i < n; ++i) {
            char c = chunk[i];
            if (c == '\0' || c == '\n') {
                line[length] = '\0';
                AddHistory(line, continuation);
                continuation = c == '\n';
                length = 0;
            } else if (length < HISTORY_FILE_LINE) {
                line[length++] = c;
            }
        }
    }
    if (length > 0) {
        line[length] = '\0';
        AddHistory(line, continuation);
    }
    CloseFile(fd, true);
}

void SaveHistory() {
    if (!HistoryEnabled) return;
    int fd = OpenFile(false, GetValue(HistfileName, false), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return;
    // A text file: each "\n" of an entry is stored as CR LF (the reader's
    // text mode takes the CR away again); the NUL goes with the text.
    std::string record;
    for (int i = 0; i < History.count; ++i) {
        record.clear();
        for (const char* p = History.entries[i].text; *p; ++p) {
            if (*p == '\n') record += '\r';
            record += *p;
        }
        record += '\0';
        SysWrite(fd, record.data(), record.size());
    }
    CloseFile(fd, true);
}

int ListHistory(bool backward, bool withNumbers, int first, int last, std::string* out) {
    int printed = 0;
    auto print = [&](const HistoryEntry& entry) {
        if (withNumbers) {
            char number[16];
            std::snprintf(number, sizeof number, "%5d: ", entry.number);
            *out += number;
        }
        for (const char* p = entry.text; *p; ++p) {
            *out += *p;
            if (*p == '\n' && withNumbers) *out += "       ";
        }
        *out += '\n';
        ++printed;
    };
    if (!backward) {
        for (int i = 0; i < History.count; ++i) {
            const HistoryEntry& entry = History.entries[i];
            if (entry.number > last) break;
            if (entry.number >= first) print(entry);
        }
    } else {
        for (int i = History.count - 1; i >= 0; --i) {
            const HistoryEntry& entry = History.entries[i];
            if (entry.number < first) break;
            if (entry.number <= last) print(entry);
        }
    }
    return printed;
}

int FindHistoryPrefix(const char* text) {
    size_t length = std::strlen(text);
    for (int i = History.count - 1; i >= 0; --i)
        if (std::strncmp(History.entries[i].text, text, length) == 0) return History.entries[i].number;
    return -1;
}

HistoryEntry* FindHistoryNumber(int number) {
    for (int i = History.count - 1; i >= 0; --i)
        if (History.entries[i].number == number) return &History.entries[i];
    return nullptr;
}

void RemoveNewestHistory() {
    if (History.count == 0) return;
    ReleaseEntry(History.entries[--History.count]);
    CurrentHistoryNumber = History.count > 0 ? History.entries[History.count - 1].number : 0;
    if (History.browse > History.count) History.browse = History.count;
}

void EnterPendingLine() {
    PendingMode mode = PendingLine;
    PendingLine = PENDING_NONE;
    if (mode == PENDING_NONE) return;
    // The end-of-input key's character that ended the line is no part of
    // the command.
    if (!LineHoldsEofKey) return AddHistory(LineBuffer, mode == PENDING_CONTINUATION);
    std::string text = LineBuffer;
    if (!text.empty()) text.pop_back();
    AddHistory(text.c_str(), mode == PENDING_CONTINUATION);
}

int HistoryCommand(int count, char** vector) {
    if (!State.interactive) return 1;
    if (count < 2) {
        std::string listing;
        ListHistory(false, true, 0, NextHistoryNumber(), &listing);
        std::fputs(listing.c_str(), stdout);
        return 0;
    }
    ResetOptions();
    for (int c; (c = NextOption(count, vector, "sidel", 0)) != -1;) {
        switch (c) {
        case 'd': HistoryEnabled = 0; break;
        case 'e': HistoryEnabled = 1; break;
        case 'i': ClearHistory(); break;
        case 'l': LoadHistory(); break;
        case 's': SaveHistory(); break;
        default: return PrintUsage("history [ -iedsl ]");
        }
    }
    return 0;
}
