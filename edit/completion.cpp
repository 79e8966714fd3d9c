// File-name completion and directory listing in the line editor.
//
// The word before the cursor is split into a directory and a pattern (a
// drive letter and ':' names that drive's current directory); the names of
// the directory that begin with the pattern, ignoring case, are either
// listed in columns (Directory) or cut down to their longest common
// beginning and written over the word (Complete).  One match gets a "/"
// when it is a directory and a blank otherwise; several ring the bell.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/chars.h"
#include "edit/editor_state.h"
#include "edit/line_editor.h"
#include "input/files.h"
#include "platform/build.h"
#include "support/dirread.h"

namespace {

bool IsBlankAt(int i) { return LineBuffer[i] == ' ' || LineBuffer[i] == '\t'; }

bool StartsIgnoringCase(const char* name, const std::string& pattern) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (!name[i]) return false;
        if (ToLowerAscii(static_cast<unsigned char>(name[i])) != ToLowerAscii(static_cast<unsigned char>(pattern[i])))
            return false;
    }
    return true;
}

}  // namespace

void CompleteWord(bool listMode) {
    // The word runs up to the cursor from after the nearest blank on its
    // left.  The search for that blank starts at the cursor, or just before
    // it when the cursor stands on a blank right after a non-blank; when it
    // starts on a blank the word is empty.
    int cursor = Edit.cursor;
    int search = cursor > 0 && cursor < Edit.end && IsBlankAt(cursor) && !IsBlankAt(cursor - 1) ? cursor - 1 : cursor;
    bool empty = search < Edit.end && IsBlankAt(search);
    int wordStart = search;
    while (wordStart > 0 && !IsBlankAt(wordStart - 1)) --wordStart;
    std::string word = empty ? std::string() : std::string(LineBuffer + wordStart, static_cast<size_t>(cursor - wordStart));

    std::string directory, pattern;
    size_t slash = word.rfind('/');
    if (slash != std::string::npos) {
        directory = word.substr(0, slash);
        pattern = word.substr(slash + 1);
        if (directory.empty()) directory.assign(1, '/');
        else if (directory.size() == 2 && directory[1] == ':') directory += "/";
    } else if (word.size() >= 2 && word[1] == ':') {
        directory = word.substr(0, 2) + ".";
        pattern = word.substr(2);
    } else {
        directory = ".";
        pattern = word;
    }
    std::vector<char> path(directory.begin(), directory.end());
    path.push_back('\0');
    FixDosFileName(path.data());
    DirHandle* dir = opendir(path.data());
    if (!dir) return RingBell();

    std::vector<std::string> names;
    std::string common;
    int matches = 0;
    bool os2 = Build.isOs2;
    size_t pad = os2 ? 63 : 13;
    while (DirEntry* entry = readdir(dir)) {
        if (entry->name[0] == '.') continue;
        if (!StartsIgnoringCase(entry->name, pattern)) continue;
        ++matches;
        if (listMode) {
            std::string name = entry->name;
            if (name.size() < pad) name.append(pad - name.size(), ' ');
            names.push_back(name);
        } else if (matches == 1) {
            common = entry->name;
        } else {
            size_t i = pattern.size();
            while (i < common.size() && entry->name[i] == common[i]) ++i;
            common.resize(std::min(i, common.size()));
        }
    }
    closedir(dir);
    if (matches == 0) return RingBell();

    if (listMode) {
        std::sort(names.begin(), names.end());
        size_t perRow = os2 ? static_cast<size_t>(Edit.columns / 64) : static_cast<size_t>(Edit.columns / 16);
        if (perRow == 0) perRow = 1;
        for (size_t i = 0; i < names.size(); ++i) {
            std::fputs(i % perRow == 0 ? "\n" : "\t", stdout);
            std::fputs(names[i].c_str(), stdout);
        }
        std::fputc('\n', stdout);
        Edit.previousWidth = 0;
        ShowPromptAgain();
        RedrawLine();
        return;
    }

    if (common.size() <= pattern.size() && matches > 1) return RingBell();
    int insertAt = cursor;
    // On a blank at the start or after another blank: the completion goes
    // after that blank.
    if (cursor < Edit.end && IsBlankAt(cursor) && (cursor == 0 || IsBlankAt(cursor - 1))) ++insertAt;
    std::string rest(LineBuffer + std::min(insertAt, Edit.end), static_cast<size_t>(Edit.end - std::min(insertAt, Edit.end)));
    if (insertAt + static_cast<int>(rest.size() + common.size()) + 3 >= LINE_BUFFER_CHARS) return RingBell();
    int patternStart = insertAt - static_cast<int>(pattern.size());
    if (patternStart < 0) patternStart = 0;
    std::string text(LineBuffer, static_cast<size_t>(patternStart));
    text += common;
    int newCursor;
    if (matches == 1) {
        std::string completed = word.substr(0, word.size() - pattern.size()) + common;
        if (IsDirectory(completed.c_str())) {
            text += "/";
            newCursor = static_cast<int>(text.size());
            text += rest;
        } else {
            text += ' ';
            newCursor = static_cast<int>(text.size());
            if (!rest.empty() && rest[0] == ' ') {
                text.pop_back();
                newCursor = static_cast<int>(text.size()) + 1;
            }
            text += rest;
        }
    } else {
        newCursor = static_cast<int>(text.size());
        text += rest;
        RingBell();
    }
    std::memcpy(LineBuffer, text.data(), text.size());
    LineBuffer[text.size()] = '\0';
    Edit.end = static_cast<int>(text.size());
    Edit.cursor = std::min(newCursor, Edit.end);
    RedrawLine();
}
