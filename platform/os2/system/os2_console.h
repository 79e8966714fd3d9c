// The emulated OS/2 keyboard (KBDCALLS) and video (VIOCALLS) services the
// line editor calls, over the terminal that is the console.  Handle 0 is
// the default keyboard and the default screen.  Every cell reads as a blank
// in the normal colour (the terminal cannot be read back).
#pragma once

#include <cstdint>

constexpr uint16_t ERROR_INTERRUPT = 95;
constexpr uint16_t IO_WAIT = 0;
constexpr uint16_t IO_NOWAIT = 1;

// KbdCharIn's record.
struct KBDKEYINFO {
    uint8_t chChar;    // character code; 0 or E0h for an extended key
    uint8_t chScan;    // scan code
    uint8_t fbStatus;  // 0x40: a key was read
    uint8_t bNlsShift;
    uint16_t fsState;  // shift state (KBDSTF_*)
    uint32_t time;     // milliseconds
};
constexpr uint16_t KBDSTF_RIGHTSHIFT = 0x0001;
constexpr uint16_t KBDSTF_LEFTSHIFT = 0x0002;
constexpr uint16_t KBDSTF_CONTROL = 0x0004;
constexpr uint16_t KBDSTF_ALT = 0x0008;
constexpr uint16_t KBDSTF_LEFTCONTROL = 0x0100;
constexpr uint16_t KBDSTF_LEFTALT = 0x0200;
constexpr uint16_t KBDSTF_RIGHTCONTROL = 0x0400;
constexpr uint16_t KBDSTF_RIGHTALT = 0x0800;
constexpr uint8_t KBDTRF_FINAL_CHAR_IN = 0x40;

// Reads a key (IO_WAIT waits; IO_NOWAIT gives fbStatus 0 when none is
// there).  ERROR_INTERRUPT when a signal broke the wait off.
uint16_t KbdCharIn(KBDKEYINFO* key, uint16_t wait, uint16_t handle);
// The key waiting, left in the buffer (fbStatus 0 when none).
uint16_t KbdPeek(KBDKEYINFO* key, uint16_t handle);

struct VIOMODEINFO {
    uint16_t cb;
    uint8_t fbType;
    uint8_t color;
    uint16_t col;
    uint16_t row;
    uint16_t hres;
    uint16_t vres;
};
struct VIOCURSORINFO {
    uint16_t yStart;
    uint16_t cEnd;
    uint16_t cx;
    uint16_t attr;
};
constexpr uint8_t VIO_NORMAL_COLOUR = 0x07;
constexpr uint16_t VIO_CELL_HEIGHT = 16;

uint16_t VioGetMode(VIOMODEINFO* mode, uint16_t handle);
uint16_t VioGetCurPos(uint16_t* row, uint16_t* column, uint16_t handle);
uint16_t VioSetCurPos(uint16_t row, uint16_t column, uint16_t handle);
uint16_t VioGetCurType(VIOCURSORINFO* cursor, uint16_t handle);
uint16_t VioSetCurType(const VIOCURSORINFO* cursor, uint16_t handle);
// Writes count copies of the cell (character, attribute) from (row, column)
// on; the cursor stays.
uint16_t VioWrtNCell(const uint8_t* cell, uint16_t count, uint16_t row, uint16_t column, uint16_t handle);
// Scrolls the window up by lines (0xFFFF: blanks it) and fills with cell.
uint16_t VioScrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                     const uint8_t* cell, uint16_t handle);
// Reads *length bytes of cells (character, attribute pairs) from (row,
// column) on.
uint16_t VioReadCellStr(uint8_t* cells, uint16_t* length, uint16_t row, uint16_t column, uint16_t handle);
