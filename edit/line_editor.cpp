// The line editor: EditLine, its key loop and the editing functions.
//
// EditLine shows the prompt, puts the keyboard in raw mode for the line
// (a guard takes it out again on every way out, an interrupt's unwind
// included), and reads keys.  Each key is looked up in the 21 key rows of
// EditorTable, first match wins; an unbound character is inserted (or
// typed over), an unbound extended or Alt key is ignored.  A function that
// changes the text redraws the line; every key ends with the cursor placed.
// The line ends at Enter, or at the end-of-input key, whose character then
// ends the text.  A line that begins with "!" is a history reference and
// is replaced by the entry it names before it is delivered.
#include "edit/line_editor.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "builtins/print.h"
#include "core/errors.h"
#include "core/options.h"
#include "edit/bindings.h"
#include "edit/editor_state.h"
#include "edit/editor_table.h"
#include "edit/history.h"
#include "input/sources.h"
#include "platform/build.h"
#include "platform/system.h"

char LineBuffer[LINE_BUFFER_CHARS + 1];
bool LineEndedByEofKey = false;
bool RunLineNext = false;
EditorState Edit;

namespace {

constexpr uint8_t CTRL_C = 3;
constexpr uint8_t CTRL_Z = 26;

// Keeps the keyboard in raw mode and the cursor in its editing shape for
// the life of a line.  The keyboard is taken before the prompt shows, so
// that every key typed after it reaches the editor as it is.
struct KeyboardHold {
    KeyboardHold() { SysClaimKeyboard(); }
    ~KeyboardHold() {
        SysSetCursorShape(SYS_CURSOR_NORMAL);
        std::fflush(stdout);
        SysReleaseKeyboard();
    }
    KeyboardHold(const KeyboardHold&) = delete;
    KeyboardHold& operator=(const KeyboardHold&) = delete;
};

SysKey ReadKey() {
    SysKey key;
    while (!SysReadKey(&key)) CheckInterrupt();
    // Ctrl-C is the console's break: the interrupt comes with the key.
    if (key.first == CTRL_C) std::raise(SIGINT);
    return key;
}

bool IsBlankAt(int i) { return LineBuffer[i] == ' ' || LineBuffer[i] == '\t'; }

void InsertCharacter(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (Edit.insert) {
        if (Edit.end >= LINE_BUFFER_CHARS) {
            RingBell();
            return;
        }
        bool atEnd = Edit.cursor == Edit.end;
        std::memmove(LineBuffer + Edit.cursor + 1, LineBuffer + Edit.cursor, static_cast<size_t>(Edit.end - Edit.cursor));
        LineBuffer[Edit.cursor++] = c;
        ++Edit.end;
        if (atEnd && c != '\t')
            EchoCharacter(c);
        else
            RedrawLine();
        return;
    }
    if (Edit.cursor >= LINE_BUFFER_CHARS) {
        RingBell();
        return;
    }
    bool atEnd = Edit.cursor == Edit.end;
    unsigned char replaced = atEnd ? 0 : static_cast<unsigned char>(LineBuffer[Edit.cursor]);
    if (atEnd) ++Edit.end;
    LineBuffer[Edit.cursor++] = c;
    bool control = u < 0x20 || u == 0x7f || (!atEnd && (replaced < 0x20 || replaced == 0x7f));
    if (c == '\t' || (!atEnd && control))
        RedrawLine();
    else
        EchoCharacter(c);
}

// Empties the line (the text stays in the buffer for a comparison).
void EmptyLine() {
    Edit.cursor = 0;
    Edit.end = 0;
}

void Scan(int step) {
    LineBuffer[Edit.end] = '\0';
    bool hadText = Edit.end > 0;
    if (History.count == 0) {
        EmptyLine();
        HistoryMessage("No history match found", hadText);
        return;
    }
    if (Edit.searchLength < 0) Edit.searchLength = Edit.end;
    EmptyLine();
    size_t length = static_cast<size_t>(Edit.searchLength);
    int position = History.browse;
    for (;;) {
        position += step;
        if (position < 0 || position >= History.count) break;
        if (std::strncmp(History.entries[position].text, LineBuffer, length) == 0) {
            History.browse = position;
            LoadIntoLine(History.entries[position].text, "");
            return;
        }
    }
    History.browse = History.count - 1;
    HistoryMessage("No history match found", hadText);
}

void Previous() {
    LineBuffer[Edit.end] = '\0';
    bool hadText = Edit.end > 0;
    EmptyLine();
    if (--History.browse < 0) {
        History.browse = -1;
        HistoryMessage("No previous commands", hadText);
        return;
    }
    LoadIntoLine(History.entries[History.browse].text, "");
}

void Next() {
    bool hadText = Edit.end > 0;
    EmptyLine();
    if (++History.browse >= History.count) {
        History.browse = History.count;
        HistoryMessage("No more commands", hadText);
        return;
    }
    LoadIntoLine(History.entries[History.browse].text, "");
}

void WordRight() {
    if (Edit.cursor == Edit.end) return RingBell();
    while (Edit.cursor < Edit.end && !IsBlankAt(Edit.cursor)) ++Edit.cursor;
    while (Edit.cursor < Edit.end && IsBlankAt(Edit.cursor)) ++Edit.cursor;
}

void WordLeft() {
    if (Edit.cursor == 0) return RingBell();
    // From the character before the cursor: over blanks, then the word.
    --Edit.cursor;
    while (Edit.cursor > 0 && IsBlankAt(Edit.cursor)) --Edit.cursor;
    while (Edit.cursor > 0 && !IsBlankAt(Edit.cursor)) --Edit.cursor;
    if (Edit.cursor > 0) ++Edit.cursor;
}

void Flush() {
    for (int i = Edit.cursor; i < Edit.end; ++i) LineBuffer[i] = ' ';
    Edit.end = Edit.cursor;
    RedrawLine();
}

void Transpose() {
    if (Edit.cursor == 0 || Edit.end < 2) return RingBell();
    if (Edit.cursor == Edit.end) --Edit.cursor;
    std::swap(LineBuffer[Edit.cursor - 1], LineBuffer[Edit.cursor]);
    if (Edit.cursor < Edit.end) ++Edit.cursor;
    RedrawLine();
}

void ClearScreen() {
    std::fputc('\n', stdout);
    std::fflush(stdout);
    int row, column;
    SysGetCursor(&row, &column);
    char c;
    uint8_t colour;
    SysReadCell(row, column, &c, &colour);
    SysClearScreen(colour);
    SysSetCursor(0, 0);
    Edit.previousWidth = 0;
    ShowPromptAgain();
    RedrawLine();
}

void Jobs() {
    if (Build.isOs2) {
        // The process listing of the job builtins is not there yet: the
        // prompt and the line come again on a line of their own.
        std::fputc('\n', stdout);
        Edit.previousWidth = 0;
        ShowPromptAgain();
    }
    RedrawLine();
}

void Carry(uint8_t function) {
    switch (function) {
    case EDIT_SCAN_BACKWARD: Scan(-1); break;
    case EDIT_SCAN_FORWARD: Scan(1); break;
    case EDIT_PREVIOUS: Previous(); break;
    case EDIT_NEXT: Next(); break;
    case EDIT_LEFT:
        if (Edit.cursor == 0) return RingBell();
        --Edit.cursor;
        break;
    case EDIT_RIGHT:
        if (Edit.cursor == Edit.end) return RingBell();
        ++Edit.cursor;
        break;
    case EDIT_WORD_RIGHT: WordRight(); break;
    case EDIT_WORD_LEFT: WordLeft(); break;
    case EDIT_START: Edit.cursor = 0; break;
    case EDIT_CLEAR:
        Edit.cursor = 0;
        Flush();
        break;
    case EDIT_FLUSH: Flush(); break;
    case EDIT_END:
        if (Edit.end > 0 && LineBuffer[0] == '!') {
            LineBuffer[Edit.end] = '\0';
            ExpandHistoryReference(true, true);
        } else {
            Edit.cursor = Edit.end;
        }
        break;
    case EDIT_INSERT:
        Edit.insert = !Edit.insert;
        ShowCursorShape();
        break;
    case EDIT_DELETE_RIGHT:
        // Nothing at the end of the line (no bell).
        if (Edit.cursor == Edit.end) break;
        std::memmove(LineBuffer + Edit.cursor, LineBuffer + Edit.cursor + 1, static_cast<size_t>(Edit.end - Edit.cursor - 1));
        --Edit.end;
        RedrawLine();
        break;
    case EDIT_DELETE_LEFT:
        if (Edit.cursor == 0) return RingBell();
        std::memmove(LineBuffer + Edit.cursor - 1, LineBuffer + Edit.cursor, static_cast<size_t>(Edit.end - Edit.cursor));
        --Edit.cursor;
        --Edit.end;
        RedrawLine();
        break;
    case EDIT_COMPLETE:
    case EDIT_DIRECTORY:
        LineBuffer[Edit.end] = '\0';
        CompleteWord(function == EDIT_DIRECTORY);
        break;
    case EDIT_CLEAR_SCREEN: ClearScreen(); break;
    case EDIT_JOBS: Jobs(); break;
    case EDIT_TRANSPOSE: Transpose(); break;
    case EDIT_QUOTE: InsertCharacter(static_cast<char>(ReadKey().first)); break;
    default: break;
    }
}

const EditorEntry* FindBinding(const SysKey& key) {
    for (int i = 0; i < EDITOR_KEY_ROWS; ++i) {
        const EditorEntry& row = EditorTable[i];
        if (row.first != key.first) continue;
        if ((key.first == 0 || key.first == 255) && row.second != key.second) continue;
        return &row;
    }
    return nullptr;
}

// The end-of-input key as the editor matches it: 0 would end the line at
// every extended key, so it stands for Ctrl+Z, as it does for read.
uint8_t EofKey() {
    uint8_t key = EditorSettingValue(SETTING_EOF_KEY);
    return key == 0 ? CTRL_Z : key;
}

// Reads keys until the line ends; true when the end-of-input key ended it.
bool ReadLineKeys() {
    uint8_t eof = EofKey();
    for (;;) {
        SysKey key = ReadKey();
        CheckInterrupt();
        if (key.first == eof || key.first == '\n' || key.first == '\r') return key.first == eof;
        const EditorEntry* row = FindBinding(key);
        if (!row) {
            if (key.first != 0 && key.first != 255) InsertCharacter(static_cast<char>(key.first));
        } else {
            Carry(row->function);
        }
        PlaceCursor();
    }
}

}  // namespace

void StartLine() {
    Edit.cursor = 0;
    Edit.end = 0;
    Edit.insert = EditorSettingValue(SETTING_INSERT_MODE) != 0;
    ShowCursorShape();
    Edit.searchLength = -1;
    Edit.previousWidth = 0;
    ReadGeometry();
    TakeLineStart();
}

bool LoadIntoLine(const char* text, const char* follow) {
    size_t length = std::strlen(text), rest = std::strlen(follow);
    if (length + rest >= LINE_BUFFER_CHARS) {
        HistoryMessage("History line too long", Edit.end > 0);
        return false;
    }
    // The text to follow may lie in the line itself.
    char saved[LINE_BUFFER_CHARS + 1];
    std::memcpy(saved, follow, rest + 1);
    std::memmove(LineBuffer, text, length);
    std::memcpy(LineBuffer + length, saved, rest + 1);
    Edit.cursor = Edit.end = static_cast<int>(length + rest);
    RedrawLine();
    return true;
}

void HistoryMessage(const char* text, bool hadText) {
    std::fflush(stdout);
    if (hadText) std::fputc('\n', stderr);
    ReportFailure("%s: %s", "history", text);
    std::fflush(stderr);
    // The rest of the line's area is blanked.
    int row, column;
    SysGetCursor(&row, &column);
    long position = static_cast<long>(row) * Edit.columns + column;
    long count = static_cast<long>(Edit.columns) - column;
    if (Edit.lineStart >= 0) {
        long end = Edit.lineStart + Edit.previousWidth;
        long rowEnd = (end / Edit.columns + 1) * Edit.columns;
        if (rowEnd - position > count) count = rowEnd - position;
    }
    long screenEnd = static_cast<long>(Edit.lines) * Edit.columns;
    if (position + count > screenEnd) count = screenEnd - position;
    if (count > 0) SysWriteBlanks(row, column, static_cast<int>(count), 0x07);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    ShowPrompt();
    StartLine();
}

void EditLine(const char* promptText) {
    // The line before this one enters the history first.
    EnterPendingLine();
    History.browse = History.count;
    LineBuffer[0] = '\0';
    LineEndedByEofKey = false;
    Edit.promptText = promptText;
    KeyboardHold hold;
    ShowPrompt();
    ReloadBindingsIfAsked();
    bool endedByEof;
    for (;;) {
        StartLine();
        endedByEof = ReadLineKeys();
        LineBuffer[Edit.end] = '\0';
        std::fputc('\n', stdout);
        std::fflush(stdout);
        Edit.lineStart = -1;
        if (!endedByEof && LineBuffer[0] == '!') {
            if (!ExpandHistoryReference(false, false)) continue;
            LineBuffer[Edit.end] = '\0';
            std::printf("%s\n", LineBuffer);
            std::fflush(stdout);
        }
        break;
    }
    bool primary = !promptText && PromptVariable && std::strcmp(PromptVariable, "PS1") == 0;
    bool secondary = !promptText && PromptVariable && std::strcmp(PromptVariable, "PS2") == 0;
    // Lines read with PS1 and PS2 are the history's; ending the shell with
    // the end-of-input key on an empty line adds nothing.
    if ((primary || secondary) && !(endedByEof && Edit.end == 0))
        PendingLine = secondary ? PENDING_CONTINUATION : PENDING_NEW;
    if (primary) PromptVariable = "PS2";
    if (endedByEof) {
        LineEndedByEofKey = true;
        LineBuffer[Edit.end] = static_cast<char>(EofKey());
        LineBuffer[Edit.end + 1] = '\0';
    }
}

void StartOfPrompt() {
    if (!EditorAvailable()) return;
    ReadGeometry();
    int row, column;
    std::fflush(stdout);
    SysGetCursor(&row, &column);
    char c;
    uint8_t colour;
    SysReadCell(row, column, &c, &colour);
    if (column != 0 || c != ' ') {
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    SysReleaseKeyboard();
}

int EndOfInputKey() { return EofKey(); }

bool EditorAvailable() { return State.editorActive != 0; }

namespace {
// read's line.  A line fc left to run next stays as it is.
void EditForRead(const char* prompt) {
    std::string kept;
    if (RunLineNext) kept = LineBuffer;
    EditLine(prompt);
    std::strcpy(LineInput.lineBuffer, LineBuffer);
    if (RunLineNext) std::memcpy(LineBuffer, kept.c_str(), kept.size() + 1);
}
void AddHistoryLink(const char* text, bool continuation) { AddHistory(text, continuation); }
}  // namespace

void LinkLineEditor() {
    LineInput.enterPendingLine = EnterPendingLine;
    LineInput.addHistory = AddHistoryLink;
    if (EditorAvailable()) {
        LineInput.editLine = EditForRead;
        LineInput.endOfInputKey = EndOfInputKey;
    }
}
