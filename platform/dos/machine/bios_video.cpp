// The BIOS video services over the terminal (platform/host/terminal.h).
#include "platform/dos/machine/bios.h"
#include "platform/host/terminal.h"

#include <unistd.h>

#include <cerrno>

namespace {

// The cursor's shape as the BIOS keeps it: the normal underline.
uint8_t ShapeStart = BIOS_CELL_HEIGHT - 2;
uint8_t ShapeEnd = BIOS_CELL_HEIGHT - 1;

// The thin cursor is tested first, so two scan lines at the top, 0 to 1, also show as the normal
// one. The starting shape 14 to 15 is normal, 0 to 15 a block, and 8 to 15 the half block.
void ShowShape() {
    if (ShapeStart >= ShapeEnd - 1)
        HostConsoleCursorShape(CURSOR_NORMAL);
    else if (ShapeStart <= 1)
        HostConsoleCursorShape(CURSOR_BLOCK);
    else
        HostConsoleCursorShape(CURSOR_HALF);
}

}  // namespace

void BiosSetCursorShape(uint8_t start, uint8_t end) {
    // Both values are kept as given, because the terminal shows just three shapes and
    // BiosGetCursorPosition must hand back the exact scan lines.
    ShapeStart = start;
    ShapeEnd = end;
    ShowShape();
}

void BiosSetCursorPosition(uint8_t, uint8_t row, uint8_t column) { HostConsoleSetCursor(row, column); }

void BiosGetCursorPosition(uint8_t, uint8_t* row, uint8_t* column, uint8_t* start, uint8_t* end) {
    int r, c;
    HostConsoleGetCursor(&r, &c);
    *row = static_cast<uint8_t>(r);
    *column = static_cast<uint8_t>(c);
    *start = ShapeStart;
    *end = ShapeEnd;
}

void BiosScrollUp(uint8_t lines, uint8_t, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    int columns, rows;
    HostConsoleSize(&columns, &rows);
    // Corners beyond the screen count as its edge: with 80 columns and 25 rows, a bottom of 24 or
    // more and a right of 79 or more clear it whole.
    if (lines == 0 && top == 0 && left == 0 && bottom >= rows - 1 && right >= columns - 1) {
        HostConsoleClear();
        return;
    }
    // A window: its rows blanked (the terminal scrolls whole lines only).
    for (int row = top; row <= bottom && row < rows; ++row) {
        HostConsoleSetCursor(row, left);
        // Both edges belong to the window, so columns 10 to 19 take 10 blanks.
        HostConsoleWriteCells(' ', right - left + 1);
    }
}

void BiosReadCharacter(uint8_t, uint8_t* character, uint8_t* attribute) {
    *character = ' ';
    *attribute = BIOS_NORMAL_COLOUR;
}

void BiosWriteCharacter(uint8_t, uint8_t character, uint8_t, uint16_t count) {
    HostConsoleWriteCells(static_cast<char>(character), count);
}

void BiosEgaInformation(uint8_t* bl, uint8_t* bh) {
    *bl = 0x03;  // 256 KB of video memory
    *bh = 0x00;  // a colour display
}

void BiosCharacterGenerator(uint16_t* points, uint8_t* lastRow) {
    int columns, rows;
    HostConsoleSize(&columns, &rows);
    *points = BIOS_CELL_HEIGHT;
    *lastRow = static_cast<uint8_t>(rows > 255 ? 254 : rows - 1);
}

uint16_t BiosDataWord(uint16_t offset) {
    int columns, rows;
    HostConsoleSize(&columns, &rows);
    // 4Ah is the number of columns, but 84h the number of the last row, so 25 rows read as 24.
    switch (offset) {
    case 0x4a: return static_cast<uint16_t>(columns);
    case 0x84: return static_cast<uint16_t>(rows - 1);
    default: return 0;
    }
}

void BiosTeletype(uint8_t character, uint8_t, uint8_t) {
    char c = static_cast<char>(character);
    if (HostConsoleWrite(&c, 1)) return;
    // Only a write broken off by a signal is tried again; after another failure the character is
    // given up, so the loop ends.
    while (write(2, &c, 1) < 0 && errno == EINTR) {
    }
}
