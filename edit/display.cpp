// How the line editor shows its line.
//
// The line is drawn from its start, a linear screen position (row times
// columns plus column) just after the prompt.  A control character shows
// as "^" and the character plus 64, a tab as blanks up to the next multiple
// of 8 of the linear position, every other byte as one cell.  A line that
// runs past the bottom of the screen scrolls it: the line start is moved up
// by the rows the terminal scrolled, so positions stay right.
#include <cstdio>
#include <string>

#include "edit/editor_state.h"
#include "edit/editor_table.h"
#include "edit/history.h"
#include "edit/line_editor.h"
#include "input/prompt.h"
#include "input/sources.h"
#include "platform/system.h"
#include "vars/variables.h"

namespace {

constexpr uint8_t DEFAULT_COLOUR = 0x07;
VarName LinesName("LINES");
VarName ColumnsName("COLUMNS");

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Appends c as it shows at linear position *position.
void AppendShown(std::string* out, unsigned char c, long* position) {
    if (c == '\t') {
        long next = (*position / 8 + 1) * 8;
        out->append(static_cast<size_t>(next - *position), ' ');
        *position = next;
    } else if (IsControl(c)) {
        out->push_back('^');
        out->push_back(c == 0x7f ? '?' : static_cast<char>(c + 64));
        *position += 2;
    } else {
        out->push_back(static_cast<char>(c));
        *position += 1;
    }
}

// The terminal has been written up to linear position end (exclusive): when
// that went past the bottom row the screen scrolled, and the line start
// moves up with it.
void FollowScroll(long end) {
    if (end <= 0) return;
    long lastRow = (end - 1) / Edit.columns;
    if (lastRow > Edit.lines - 1) Edit.lineStart -= (lastRow - (Edit.lines - 1)) * Edit.columns;
}

void MoveTo(long position) {
    std::fflush(stdout);
    long row = position / Edit.columns;
    if (row > Edit.lines - 1) {
        // The position is on the row below the bottom: scroll it into view.
        long scroll = row - (Edit.lines - 1);
        SysSetCursor(Edit.lines - 1, 0);
        for (long i = 0; i < scroll; ++i) std::fputc('\n', stdout);
        std::fflush(stdout);
        Edit.lineStart -= scroll * Edit.columns;
        position -= scroll * Edit.columns;
        row = Edit.lines - 1;
    }
    if (row < 0) row = 0;
    SysSetCursor(static_cast<int>(row), static_cast<int>(position % Edit.columns));
}

}  // namespace

long DisplayWidth(const char* text, int length, long start) {
    long position = start;
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t')
            position = (position / 8 + 1) * 8;
        else
            position += IsControl(c) ? 2 : 1;
    }
    return position - start;
}

void RedrawLine() {
    if (Edit.lineStart < 0) return;
    MoveTo(Edit.lineStart);
    std::string shown;
    shown.reserve(static_cast<size_t>(Edit.end) + 16);
    long position = Edit.lineStart;
    for (int i = 0; i < Edit.end; ++i) AppendShown(&shown, static_cast<unsigned char>(LineBuffer[i]), &position);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
    long start = Edit.lineStart;
    FollowScroll(position);
    position -= start - Edit.lineStart;
    // Blank what is left of the text drawn before, to the end of its row.
    long lastRow = (Edit.lineStart + Edit.previousWidth) / Edit.columns;
    if (lastRow > Edit.lines - 1) lastRow = Edit.lines - 1;
    long count = (lastRow + 1) * Edit.columns - position;
    long screenEnd = static_cast<long>(Edit.lines) * Edit.columns;
    if (position + count > screenEnd) count = screenEnd - position;
    if (count > 0 && position < screenEnd)
        SysWriteBlanks(static_cast<int>(position / Edit.columns), static_cast<int>(position % Edit.columns),
                       static_cast<int>(count), DEFAULT_COLOUR);
    Edit.previousWidth = static_cast<int>(position - Edit.lineStart);
}

void PlaceCursor() {
    if (Edit.lineStart < 0) return;
    MoveTo(Edit.lineStart + DisplayWidth(LineBuffer, Edit.cursor, Edit.lineStart));
}

void EchoCharacter(char c) {
    std::string shown;
    long at = Edit.lineStart + DisplayWidth(LineBuffer, Edit.cursor - 1, Edit.lineStart);
    long position = at;
    AppendShown(&shown, static_cast<unsigned char>(c), &position);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
    FollowScroll(position);
    int width = static_cast<int>(DisplayWidth(LineBuffer, Edit.end, Edit.lineStart));
    if (width > Edit.previousWidth) Edit.previousWidth = width;
}

void RingBell() {
    if (!EditorSettingValue(SETTING_BELL)) return;
    std::fputc(7, stdout);
    std::fflush(stdout);
}

void ReadGeometry() {
    SysScreenSize(&Edit.columns, &Edit.lines);
    if (Edit.columns <= 0) Edit.columns = 80;
    if (Edit.lines <= 0) Edit.lines = 25;
    // A read-only LINES or COLUMNS keeps its value (a report at every line
    // would help nobody).
    if (!(LookupVariable(LinesName, false)->flags & VAR_READONLY)) SetIntegerValue(LinesName, Edit.lines);
    if (!(LookupVariable(ColumnsName, false)->flags & VAR_READONLY)) SetIntegerValue(ColumnsName, Edit.columns);
}

void TakeLineStart() {
    int row, column;
    std::fflush(stdout);
    SysGetCursor(&row, &column);
    Edit.lineStart = static_cast<long>(row) * Edit.columns + column;
}

void ShowPrompt() {
    if (Edit.promptText)
        std::fputs(Edit.promptText, stdout);
    else
        PrintPrompt(PromptVariable);
    std::fflush(stdout);
}

void ShowPromptAgain() {
    ShowPrompt();
    TakeLineStart();
}

void ShowCursorShape() {
    if (Edit.insert && EditorSettingValue(SETTING_INSERT_CURSOR))
        SysSetCursorShape(EditorSettingValue(SETTING_HALF_HEIGHT) ? SYS_CURSOR_HALF : SYS_CURSOR_FULL);
    else
        SysSetCursorShape(SYS_CURSOR_NORMAL);
}
