// The line editor's table of key bindings and settings.
//
// 27 rows in a fixed order.  Rows 0-20 bind a key (two values, as ReadKey
// gives them) to the editing function of the same number; rows 21-26 are
// the settings, whose first value is the setting's value.  The key-binding
// file and "set -o" change the rows; the editor reads them for every key.
#pragma once

#include <cstdint>

struct EditorEntry {
    const char* name;
    uint8_t first;
    uint8_t second;
    uint8_t function;  // the row's index
};

enum EditorFunction : uint8_t {
    EDIT_SCAN_BACKWARD, EDIT_SCAN_FORWARD, EDIT_PREVIOUS, EDIT_NEXT, EDIT_LEFT, EDIT_RIGHT,
    EDIT_WORD_RIGHT, EDIT_WORD_LEFT, EDIT_START, EDIT_CLEAR, EDIT_FLUSH, EDIT_END, EDIT_INSERT,
    EDIT_DELETE_RIGHT, EDIT_DELETE_LEFT, EDIT_COMPLETE, EDIT_DIRECTORY, EDIT_CLEAR_SCREEN, EDIT_JOBS,
    EDIT_TRANSPOSE, EDIT_QUOTE
};
constexpr int EDITOR_KEY_ROWS = 21;  // the first setting row

// The six settings, in the order of their rows (21-26).
enum EditorSetting : int {
    SETTING_BELL,           // non-zero: the bell rings
    SETTING_HALF_HEIGHT,    // non-zero: a half-block insert cursor
    SETTING_INSERT_MODE,    // non-zero: lines start in insert mode
    SETTING_INSERT_CURSOR,  // non-zero: the cursor changes shape in insert mode
    SETTING_ROOT_DRIVE,     // drive of the system profile (1 = A); 0 = current
    SETTING_EOF_KEY,        // first key value that ends input
    EDITOR_SETTING_COUNT
};

constexpr int EDITOR_ROWS = EDITOR_KEY_ROWS + EDITOR_SETTING_COUNT;  // 27
extern EditorEntry EditorTable[EDITOR_ROWS];

// The row of that name, compared ignoring case; -1 when none.
int FindEditorRow(const char* name);
// The setting of that name (ignoring case); -1 when none.
int FindEditorSetting(const char* name);
inline uint8_t EditorSettingValue(EditorSetting setting) { return EditorTable[EDITOR_KEY_ROWS + setting].first; }
inline void SetEditorSetting(int setting, uint8_t value) { EditorTable[EDITOR_KEY_ROWS + setting].first = value; }
