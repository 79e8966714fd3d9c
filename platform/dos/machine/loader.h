// The program loader of the emulated DOS machine: load and execute (4B00h),
// the return code of the last child (4Dh) and the switch character (3700h).
//
// A program file is a host file; a binary host program also answers to its
// name with ".exe" (platform/host/process.h).  A Morvane program gets what
// DOS would give it: its command tail and its full path (the name after
// the environment strings), handed over in its start record, and the
// environment block unchanged.  A host program gets its arguments split
// from the tail by the DOS C start-up rules (argument 0 is its host path)
// and the environment with its places in host form (environment_block.h).
#pragma once

#include <cstdint>

constexpr uint16_t DOS_ARENA_TRASHED = 7;
constexpr uint16_t DOS_BAD_ENVIRONMENT = 10;
constexpr uint16_t DOS_BAD_FORMAT = 11;

// The longest command tail text: the 128-byte area holds a length byte,
// the text and a carriage return.
constexpr int DOS_TAIL_TEXT_MAX = 126;
// The largest environment block (strings and the final empty string).
constexpr int DOS_ENVIRONMENT_MAX = 32767;

constexpr uint8_t CHILD_MEMORY_FILL = 0xF6;

// The parameter block of 4B00h.
struct DosExecBlock {
    // Strings "name=value", each ended by a NUL, then an empty string; the
    // caller's own environment when null.
    const char* environment;
    // Length byte, text (at most 126 characters), carriage return.
    const uint8_t* commandTail;
};

// How a child ended (AH of 4Dh).
constexpr uint8_t DOS_END_NORMAL = 0;
constexpr uint8_t DOS_END_BREAK = 1;     // by Ctrl-C (a host program killed by SIGINT)
constexpr uint8_t DOS_END_CRITICAL = 2;  // aborted (a host program killed by any other signal)
constexpr uint8_t DOS_END_RESIDENT = 3;

// 4B00h: runs the program and waits for it.  The child is loaded into the
// largest free block of conventional memory, which it owns while it runs:
// its PSP and its load module (as long as its file; the machine writes
// CHILD_MEMORY_FILL for its bytes) overwrite the start of the block, so a
// program that released memory finds there what the child left.  Refuses a malformed tail or an
// environment block over 32767 bytes (DOS_BAD_ENVIRONMENT); a program it
// cannot find gives DOS_FILE_NOT_FOUND or DOS_PATH_NOT_FOUND, a directory,
// a device or a file the host will not run DOS_ACCESS_DENIED, a file of no
// known format DOS_BAD_FORMAT.
uint16_t DosLoadAndExecute(const char* path, const DosExecBlock* block);
// 4B00h as a program calls it: the parameter block at segment:offset in
// memory (environment segment, far pointers to the command tail and the
// two file control blocks).
uint16_t DosExecute(const char* path, uint16_t segment, uint16_t offset);
// The machine's own service for the C library's exec: the program takes
// the caller's place (the host process image is replaced).  Comes back
// only with an error, as 4B00h would give it.
uint16_t DosLoadAndReplace(const char* path, const DosExecBlock* block);
// 4Dh: AH how the last child ended, AL its exit code (a host program killed
// by a signal: 128 plus the signal number).  Reading it clears it.
uint16_t DosGetReturnCode();
// 3700h: the switch character ('/').
uint16_t DosGetSwitchCharacter(uint8_t* character);
