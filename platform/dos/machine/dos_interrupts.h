// Interrupt vectors the DOS programs set (25h, 35h) and the process
// services around them: print string (09h), check input status (0Bh) and
// terminate (4Ch).
//
// The vectors that matter on this machine are the divide error (00h) and
// the keyboard break (23h): the host delivers them as SIGFPE and SIGINT,
// so a vector is the host handler of its signal.  (The critical-error
// vector, 24h, is DosCriticalErrorVector of dos_machine.h.)
#pragma once

#include <cstdint>

constexpr uint8_t DOS_VECTOR_DIVIDE = 0x00;
constexpr uint8_t DOS_VECTOR_BREAK = 0x23;

using DosInterruptHandler = void (*)(int);

// 35h: the handler in the vector (SIG_DFL or SIG_IGN are handlers too).
DosInterruptHandler DosGetVector(uint8_t number);
// 25h
void DosSetVector(uint8_t number, DosInterruptHandler handler);

// 09h: writes text up to its '$' on standard output.
void DosPrintString(const char* text);
// 0Bh: 0xFF when a character waits at the console, else 0; a Ctrl-C
// waiting there is taken as a keyboard break.
uint8_t DosCheckInputStatus();
// 4Ch: ends the program with code, at once.
[[noreturn]] void DosTerminate(uint8_t code);
