// The console of the MS-DOS build: keys through the resident stub's key
// wait, the screen through the BIOS video services.
#include "platform/dos/machine/bios.h"
#include "platform/dos/wait_key.h"
#include "platform/host/terminal.h"
#include "platform/system.h"

bool SysReadKey(SysKey* key) {
    uint8_t c, shift;
    if (!WaitKey(&c, &shift)) return false;
    key->first = c;
    key->second = 0;
    if (c == 0) {
        uint8_t scan, ignored;
        while (!WaitKey(&scan, &ignored)) {
        }
        key->second = scan;
    }
    // Held with Alt, any key gives 255 and its code.
    if (shift & BIOS_ALT) key->first = 255;
    return true;
}

void SysClaimKeyboard() { HostConsoleRaw(); }

void SysReleaseKeyboard() { HostConsoleRestore(); }

void SysScreenSize(int* columns, int* lines) {
    *columns = BiosDataWord(0x4a);
    *lines = 25;
    uint8_t bl = 0x10, bh = 0;
    BiosEgaInformation(&bl, &bh);
    if (bl != 0x10) {
        uint16_t points;
        uint8_t lastRow;
        BiosCharacterGenerator(&points, &lastRow);
        *lines = lastRow + 1;
    }
}

void SysGetCursor(int* row, int* column) {
    uint8_t r, c, start, end;
    BiosGetCursorPosition(0, &r, &c, &start, &end);
    *row = r;
    *column = c;
}

void SysSetCursor(int row, int column) {
    BiosSetCursorPosition(0, static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

void SysReadCell(int, int, char* character, uint8_t* colour) {
    uint8_t c;
    BiosReadCharacter(0, &c, colour);
    *character = static_cast<char>(c);
}

void SysWriteBlanks(int row, int column, int count, uint8_t colour) {
    if (count <= 0) return;
    BiosSetCursorPosition(0, static_cast<uint8_t>(row), static_cast<uint8_t>(column));
    BiosWriteCharacter(0, ' ', colour, static_cast<uint16_t>(count));
}

void SysClearScreen(uint8_t colour) {
    int columns, lines;
    SysScreenSize(&columns, &lines);
    BiosScrollUp(0, colour, 0, 0, static_cast<uint8_t>(lines - 1), static_cast<uint8_t>(columns - 1));
}

namespace {
// The cursor's end line, read from the BIOS the first time (asking the
// position with it every time would cost a round trip to the terminal).
int CursorEnd = -1;
}  // namespace

void SysSetCursorShape(SysCursorShape shape) {
    if (CursorEnd < 0) {
        uint8_t row, column, start, end;
        BiosGetCursorPosition(0, &row, &column, &start, &end);
        CursorEnd = end;
    }
    uint8_t start = 0, end = static_cast<uint8_t>(CursorEnd);
    uint16_t points = BIOS_CELL_HEIGHT;
    uint8_t lastRow;
    BiosCharacterGenerator(&points, &lastRow);
    switch (shape) {
    case SYS_CURSOR_NORMAL: start = static_cast<uint8_t>(end - 1); break;
    case SYS_CURSOR_FULL: start = 1; break;
    case SYS_CURSOR_HALF: start = static_cast<uint8_t>(points / 2 + 1); break;
    }
    BiosSetCursorShape(start, end);
}
