// "!" history references at the start of a line.
//
// "!!" names the entry at the history's browse position (the newest when
// the position is past the end); "!n" the newest entry numbered exactly n
// ("!-2" names none); "!text" the newest entry that begins with text.  The
// reference ends after "!!", after "!" and a digit or "-" and the digits
// that follow, or at the first blank; the rest of the line follows the
// entry.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "edit/editor_state.h"
#include "edit/history.h"
#include "edit/line_editor.h"

bool ExpandHistoryReference(bool wholeLine, bool onScreen) {
    const char* line = LineBuffer;
    int length = static_cast<int>(std::strlen(line));
    int end;
    if (wholeLine) {
        end = length;
    } else if (line[1] == '!') {
        end = 2;
    } else if (std::isdigit(static_cast<unsigned char>(line[1])) || line[1] == '-') {
        end = 2;
        while (end < length && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    } else {
        end = 1;
        while (end < length && line[end] != ' ' && line[end] != '\t') ++end;
    }
    std::string text(line + 1, static_cast<size_t>(end - 1));
    std::string rest(line + end);
    bool hadText = onScreen && length > 0;
    const HistoryEntry* entry = nullptr;
    if (text.empty() || text[0] == '!') {
        if (History.count == 0) {
            HistoryMessage("No previous commands", hadText);
            return false;
        }
        int position = History.browse >= History.count || History.browse < 0 ? History.count - 1 : History.browse;
        entry = &History.entries[position];
    } else {
        if (History.count == 0) {
            HistoryMessage("No history match found", hadText);
            return false;
        }
        char* numberEnd;
        long number = std::strtol(text.c_str(), &numberEnd, 10);
        if (numberEnd != text.c_str()) {
            entry = FindHistoryNumber(static_cast<int>(number));
        } else {
            int found = FindHistoryPrefix(text.c_str());
            if (found >= 0) entry = FindHistoryNumber(found);
        }
        if (!entry) {
            History.browse = History.count - 1;
            HistoryMessage("No history match found", hadText);
            return false;
        }
    }
    return LoadIntoLine(entry->text, rest.c_str());
}
