// The console as the BIOS and the DOS character services reach it: the
// keyboard (interrupt 16h 00h and 02h, DOS 06h) and the teletype output of
// the video BIOS (interrupt 10h 08h and 0Eh).
//
// The keyboard is the controlling terminal, read in raw mode for the one
// key asked for; a program without a terminal reads its standard input
// instead.  The screen is the terminal, or standard error without one.
#pragma once

#include <cstdint>

// 16h 00h: waits for a key; the scan code in the high byte, the character
// in the low byte.  0 when the keyboard has nothing more to give (no
// terminal and the standard input at its end).
uint16_t BiosReadKey();
// 16h 02h: the shift state (bit 0 right shift, 1 left shift, 2 Ctrl, 3 Alt).
uint8_t BiosShiftState();
// DOS 06h with DL = FFh: a character when one is waiting (true), without
// waiting for one.
bool DosDirectConsoleInput(uint8_t* character);

// 10h 08h: the character and attribute under the cursor of a page.
uint16_t BiosReadCell(uint8_t page);
// 10h 0Eh: writes a character at the cursor in the foreground colour given.
void BiosTeletype(uint8_t character, uint8_t page, uint8_t colour);
