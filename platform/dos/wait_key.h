// The resident stub's key wait, which the line editor reads keys through.
#pragma once

#include <cstdint>

// Polls DOS direct console input until a character is there (giving up the
// time slice between polls under DESQview) and reads the shift flags right
// after it.  An extended key gives 0; its scan code is the next character.
// False when a signal broke the wait off.
bool WaitKey(uint8_t* character, uint8_t* shift);
