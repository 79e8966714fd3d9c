// The BIOS keyboard (interrupt 16h) and video (interrupt 10h) services of
// the emulated MS-DOS machine, and the DOS console and multitasker calls
// the line editor makes, all over the terminal that is the console.
//
// The screen is one text page of the terminal's window size; every cell
// reads as a blank in the normal colour (the terminal cannot be read back),
// and writing in the normal colour leaves the terminal's own colours.  The
// cursor shape is kept as the BIOS keeps it, start and end scan line of a
// 16-line character cell, and shown as the terminal's block, underline or
// own cursor.
#pragma once

#include <cstdint>

constexpr uint8_t BIOS_NORMAL_COLOUR = 0x07;
constexpr uint8_t BIOS_CELL_HEIGHT = 16;

// The shift-flag bits of service 02h.
constexpr uint8_t BIOS_RIGHT_SHIFT = 0x01;
constexpr uint8_t BIOS_LEFT_SHIFT = 0x02;
constexpr uint8_t BIOS_CTRL = 0x04;
constexpr uint8_t BIOS_ALT = 0x08;

// ---- Interrupt 16h -------------------------------------------------------------

// 00h: waits for a key and takes it: scan code in the high byte, character
// code in the low byte (0 for an extended key or a key held with Alt).
uint16_t BiosReadKey();
// 01h: the key waiting, left in the buffer; false when there is none.
bool BiosKeyStatus(uint16_t* key);
// 02h: the shift flags (as they were for the key read last).
uint8_t BiosGetShiftFlags();

// ---- Interrupt 10h -------------------------------------------------------------

// 01h: the cursor's start and end scan lines.
void BiosSetCursorShape(uint8_t start, uint8_t end);
// 02h, 03h (page 0): row and column from 0; 03h also gives the shape.
void BiosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column);
void BiosGetCursorPosition(uint8_t page, uint8_t* row, uint8_t* column, uint8_t* start, uint8_t* end);
// 06h: scrolls the window up by lines (0: blanks the whole window) and
// fills with attribute.
void BiosScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
// 08h: the character and attribute at the cursor.
void BiosReadCharacter(uint8_t page, uint8_t* character, uint8_t* attribute);
// 09h: count copies of the character at the cursor; the cursor stays.
void BiosWriteCharacter(uint8_t page, uint8_t character, uint8_t attribute, uint16_t count);
// 0Eh: writes the character at the cursor as a teletype does (the cursor
// moves on; carriage return, line feed and bell act), in the foreground
// colour given (the terminal's own colours for the normal one).  Without a
// terminal the character goes to standard error, so that it is not lost.
void BiosTeletype(uint8_t character, uint8_t page, uint8_t colour);
// 12h with BL = 10h: the EGA information; *bl comes back changed (not 10h)
// when an EGA or VGA adapter answers.
void BiosEgaInformation(uint8_t* bl, uint8_t* bh);
// 1130h: the character generator: *points the cell height, *lastRow the
// number of the last text row.
void BiosCharacterGenerator(uint16_t* points, uint8_t* lastRow);
// The BIOS data area word at 0040:offset (004Ah: the screen's columns).
uint16_t BiosDataWord(uint16_t offset);

// ---- DOS and the multitasker -----------------------------------------------------

// Interrupt 21h, AH = 06h, DL = FFh: direct console input without waiting.
// False when no character is ready (the machine waits a moment first, so
// that a loop polling it does not spin); an extended key gives 0 and then
// its scan code on the next call.  No Ctrl-C check.
bool DosDirectConsoleInput(uint8_t* character);
// Whether the last DosDirectConsoleInput that found nothing was broken off
// by a signal (the machine's own addition, for the resident stub).
bool DosConsoleInputSignalled();
// Interrupt 21h, AX = 2B01h, CX = 4445h, DX = 5351h: the DESQview check; AL
// comes back FFh when DESQview is not running (it never runs here).
uint8_t DosDesqviewCheck();
// Interrupt 15h, AX = 1000h: gives up the time slice under DESQview.
void DesqviewReleaseTimeSlice();
