// The line editor's table of key bindings and settings, with its defaults.
#include "edit/editor_table.h"

#include "core/chars.h"

EditorEntry EditorTable[EDITOR_ROWS] = {
    {"ScanBackward", 0, 0x49, 0},  // PgUp
    {"ScanForeward", 0, 0x51, 1},  // PgDn
    {"Previous", 0, 0x48, 2},      // Up
    {"Next", 0, 0x50, 3},          // Down
    {"Left", 0, 0x4b, 4},          // Left
    {"Right", 0, 0x4d, 5},         // Right
    {"WordRight", 0, 0x74, 6},     // Ctrl+Right
    {"WordLeft", 0, 0x73, 7},      // Ctrl+Left
    {"Start", 0, 0x47, 8},         // Home
    {"Clear", 0, 0x76, 9},         // Ctrl+PgDn
    {"Flush", 0, 0x75, 10},        // Ctrl+End
    {"End", 0, 0x4f, 11},          // End
    {"Insert", 0, 0x52, 12},       // Ins
    {"DeleteRight", 0, 0x53, 13},  // Del
    {"DeleteLeft", 8, 0, 14},      // Backspace, Ctrl+H
    {"Complete", 0, 0x77, 15},     // Ctrl+Home
    {"Directory", 0, 0x0f, 16},    // Shift+Tab
    {"ClearScreen", 0, 0x84, 17},  // Ctrl+PgUp
    // Alt+F1.  ReadKey gives 255 as the first value while Alt is held, so
    // the key is (255, 0x68).
    {"Jobs", 255, 0x68, 18},
    {"Transpose", 0x14, 0, 19},  // Ctrl+T
    {"Quote", 0x11, 0, 20},      // Ctrl+Q
    {"Bell", 1, 0, 21},
    {"HalfHeight", 0, 0, 22},
    {"InsertMode", 0, 0, 23},
    {"InsertCursor", 1, 0, 24},
    {"RootDrive", 0, 0, 25},
    {"EOFKey", 4, 0, 26},
};

namespace {
bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (ToLowerAscii(static_cast<unsigned char>(*a)) != ToLowerAscii(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}
}  // namespace

int FindEditorRow(const char* name) {
    for (int i = 0; i < EDITOR_ROWS; ++i)
        if (SameIgnoringCase(EditorTable[i].name, name)) return i;
    return -1;
}

int FindEditorSetting(const char* name) {
    int row = FindEditorRow(name);
    return row >= EDITOR_KEY_ROWS ? row - EDITOR_KEY_ROWS : -1;
}
