// The console of the OS/2 build: keys through KbdCharIn, the screen through
// the Vio calls.
#include "platform/host/terminal.h"
#include "platform/os2/system/os2_console.h"
#include "platform/system.h"

bool SysReadKey(SysKey* key) {
    KBDKEYINFO info;
    // IO_WAIT blocks until a key arrives; an error returns false and leaves key as it was.
    if (KbdCharIn(&info, IO_WAIT, 0) != 0) return false;
    // A character of 0 or 0xe0 means the key has no character of its own, so its scan code in
    // second identifies it.
    if (info.chChar == 0 || info.chChar == 0xe0) {
        // An extended key; with either Alt key held it gives 255.
        key->first = (info.fsState & (KBDSTF_ALT | KBDSTF_LEFTALT | KBDSTF_RIGHTALT)) ? 255 : 0;
        key->second = info.chScan;
    } else {
        key->first = info.chChar;
        key->second = info.chScan;
    }
    return true;
}

void SysClaimKeyboard() { HostConsoleRaw(); }

void SysReleaseKeyboard() { HostConsoleRestore(); }

void SysScreenSize(int* columns, int* lines) {
    VIOMODEINFO mode{};
    // VioGetMode needs the structure's size in cb before the call. The rest starts as zero, so a
    // call that fills nothing in gives 0 columns and 0 lines.
    mode.cb = sizeof mode;
    VioGetMode(&mode, 0);
    *columns = mode.col;
    *lines = mode.row;
}

void SysGetCursor(int* row, int* column) {
    uint16_t r, c;
    VioGetCurPos(&r, &c, 0);
    *row = r;
    *column = c;
}

void SysSetCursor(int row, int column) { VioSetCurPos(static_cast<uint16_t>(row), static_cast<uint16_t>(column), 0); }

void SysReadCell(int row, int column, char* character, uint8_t* colour) {
    uint8_t cell[2];
    // The length counts bytes, not cells: one cell is its character followed by its colour.
    uint16_t length = 2;
    VioReadCellStr(cell, &length, static_cast<uint16_t>(row), static_cast<uint16_t>(column), 0);
    *character = static_cast<char>(cell[0]);
    *colour = cell[1];
}

void SysWriteBlanks(int row, int column, int count, uint8_t colour) {
    // Without this test the cast below would turn a count of -1 into 65535 cells.
    if (count <= 0) return;
    uint8_t cell[2] = {' ', colour};
    VioWrtNCell(cell, static_cast<uint16_t>(count), static_cast<uint16_t>(row), static_cast<uint16_t>(column), 0);
}

void SysClearScreen(uint8_t colour) {
    int columns, lines;
    SysScreenSize(&columns, &lines);
    uint8_t cell[2] = {' ', colour};
    // A scroll count of 0xffff blanks the whole rectangle with the cell. The corners count from 0,
    // so an 80 by 25 screen ends at row 24, column 79.
    VioScrollUp(0, 0, static_cast<uint16_t>(lines - 1), static_cast<uint16_t>(columns - 1), 0xffff, cell, 0);
}

void SysSetCursorShape(SysCursorShape shape) {
    VIOCURSORINFO cursor;
    // The present shape is read first because only yStart changes below; the end line, width and
    // attribute go back as they were.
    VioGetCurType(&cursor, 0);
    switch (shape) {
    case SYS_CURSOR_NORMAL: cursor.yStart = static_cast<uint16_t>(cursor.cEnd - 1); break;
    case SYS_CURSOR_FULL: cursor.yStart = 1; break;
    case SYS_CURSOR_HALF: cursor.yStart = VIO_CELL_HEIGHT / 2 + 1; break;
    }
    VioSetCurType(&cursor, 0);
}
