// The KBDCALLS and VIOCALLS services over the terminal
// (platform/host/terminal.h).
#include "platform/os2/system/os2_console.h"

#include <chrono>

#include "platform/host/terminal.h"

namespace {

VIOCURSORINFO Cursor{VIO_CELL_HEIGHT - 2, VIO_CELL_HEIGHT - 1, 1, 0};

uint16_t ShiftState(uint8_t shift) {
    uint16_t state = 0;
    if (shift & KEY_RIGHT_SHIFT) state |= KBDSTF_RIGHTSHIFT;
    if (shift & KEY_LEFT_SHIFT) state |= KBDSTF_LEFTSHIFT;
    // The host key does not tell left from right for Ctrl and Alt, so both are reported as the
    // left key: Ctrl alone gives 0x0104.
    if (shift & KEY_CTRL) state |= KBDSTF_CONTROL | KBDSTF_LEFTCONTROL;
    if (shift & KEY_ALT) state |= KBDSTF_ALT | KBDSTF_LEFTALT;
    return state;
}

void Fill(KBDKEYINFO* info, const HostKey& key) {
    info->chChar = key.character;
    info->chScan = key.scan;
    info->fbStatus = KBDTRF_FINAL_CHAR_IN;
    info->bNlsShift = 0;
    info->fsState = ShiftState(key.shift);
    // Cut to 32 bits, so it wraps after about 49.7 days; the steady clock has no fixed epoch, so
    // only differences between keys mean anything.
    info->time = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

uint16_t KbdCharIn(KBDKEYINFO* info, uint16_t wait, uint16_t) {
    HostKey key;
    // A wait value other than IO_WAIT polls once with a timeout of 0.
    int r = HostConsoleReadKey(&key, wait == IO_WAIT ? -1 : 0);
    if (r < 0) return ERROR_INTERRUPT;
    if (r == 0) {
        *info = KBDKEYINFO{};
        return 0;
    }
    Fill(info, key);
    return 0;
}

uint16_t KbdPeek(KBDKEYINFO* info, uint16_t) {
    HostKey key;
    if (!HostConsolePeekKey(&key)) {
        *info = KBDKEYINFO{};
        return 0;
    }
    Fill(info, key);
    return 0;
}

uint16_t VioGetMode(VIOMODEINFO* mode, uint16_t) {
    int columns, lines;
    HostConsoleSize(&columns, &lines);
    mode->fbType = 1;
    mode->color = 4;
    mode->col = static_cast<uint16_t>(columns);
    mode->row = static_cast<uint16_t>(lines);
    mode->hres = static_cast<uint16_t>(columns * 8);
    mode->vres = static_cast<uint16_t>(lines * VIO_CELL_HEIGHT);
    return 0;
}

uint16_t VioGetCurPos(uint16_t* row, uint16_t* column, uint16_t) {
    int r, c;
    HostConsoleGetCursor(&r, &c);
    *row = static_cast<uint16_t>(r);
    *column = static_cast<uint16_t>(c);
    return 0;
}

uint16_t VioSetCurPos(uint16_t row, uint16_t column, uint16_t) {
    HostConsoleSetCursor(row, column);
    return 0;
}

uint16_t VioGetCurType(VIOCURSORINFO* cursor, uint16_t) {
    *cursor = Cursor;
    return 0;
}

uint16_t VioSetCurType(const VIOCURSORINFO* cursor, uint16_t) {
    Cursor = *cursor;
    // With cEnd 15, a yStart of 14 or more gives the normal shape, 0 or 1 the block, and 2 to 13
    // the half block.
    if (Cursor.yStart + 1 >= Cursor.cEnd)
        HostConsoleCursorShape(CURSOR_NORMAL);
    else if (Cursor.yStart <= 1)
        HostConsoleCursorShape(CURSOR_BLOCK);
    else
        HostConsoleCursorShape(CURSOR_HALF);
    return 0;
}

uint16_t VioWrtNCell(const uint8_t* cell, uint16_t count, uint16_t row, uint16_t column, uint16_t) {
    HostConsoleSetCursor(row, column);
    HostConsoleWriteCells(static_cast<char>(cell[0]), count);
    return 0;
}

uint16_t VioScrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                     const uint8_t* cell, uint16_t) {
    int columns, rows;
    HostConsoleSize(&columns, &rows);
    // bottom and right may lie past the screen edge, so 0xFFFF in both still counts as the whole
    // screen.
    if (lines == 0xffff && top == 0 && left == 0 && bottom >= rows - 1 && right >= columns - 1) {
        HostConsoleClear();
        return 0;
    }
    for (int row = top; row <= bottom && row < rows; ++row) {
        HostConsoleSetCursor(row, left);
        HostConsoleWriteCells(static_cast<char>(cell[0]), right - left + 1);
    }
    return 0;
}

uint16_t VioReadCellStr(uint8_t* cells, uint16_t* length, uint16_t, uint16_t, uint16_t) {
    // Only whole pairs are filled: a length of 5 sets bytes 0 to 3 and leaves byte 4 alone.
    for (uint16_t i = 0; i + 1 < *length; i += 2) {
        cells[i] = ' ';
        cells[i + 1] = VIO_NORMAL_COLOUR;
    }
    return 0;
}
