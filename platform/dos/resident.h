// The resident segment of the MS-DOS program: what stays in memory while
// the shell's image is swapped out, and the routines that run meanwhile.
//
// The segment follows the program segment prefix in the emulated memory;
// its areas are real bytes there, at the offsets below, which the loader
// and the BIOS services read: the command tail, the program path, the
// SwapControl record, the two file control blocks, the block-move
// descriptor table (whose first 16 bytes are also the XMS move record),
// the loader's parameter block, the private stack and the resident code.
// The environment block for a child is built over the first paragraph of
// the non-resident code that follows.
#pragma once

#include <cstdint>

#include "platform/dos/machine/dos_machine.h"
#include "platform/dos/machine/dos_memory.h"

constexpr uint16_t RESIDENT_SEGMENT = DOS_SHELL_PSP + 0x10;
constexpr uint16_t RESIDENT_TAIL = 0;            // 128 bytes
constexpr uint16_t RESIDENT_PATH = 128;          // 80 bytes
constexpr uint16_t RESIDENT_PATH_SIZE = 80;
constexpr uint16_t RESIDENT_CONTROL = 208;       // SwapControl, below
constexpr uint16_t RESIDENT_FCB1 = 249;          // 32 bytes each
constexpr uint16_t RESIDENT_FCB2 = 281;
constexpr uint16_t RESIDENT_MOVE_TABLE = 313;    // 48 bytes
constexpr uint16_t RESIDENT_LOADER_BLOCK = 361;  // 14 bytes
constexpr uint16_t RESIDENT_PANIC_TEXTS = 375;
constexpr uint16_t RESIDENT_STACK = 440;         // 399 bytes
constexpr uint16_t RESIDENT_CODE = 839;
// The first paragraph of the non-resident code: where the child's
// environment goes once the image is out.
constexpr uint16_t NON_RESIDENT_SEGMENT = RESIDENT_SEGMENT + 0x80;

// The fields of SwapControl, as offsets into the record (field order and
// widths as the stub uses them).
enum SwapControlField : uint16_t {
    SC_DATA_START = 0,        // 16-bit segment
    SC_BLOCK_COUNT = 2,       // 16-bit
    SC_DATA_BLOCK_COUNT = 4,  // 16-bit
    SC_HANDLE = 6,            // 16-bit: file, EMS or XMS handle; FFFFh none
    SC_REUSE_FILE = 8,        // 16-bit
    SC_EXTENDED_START = 10,   // 24-bit
    SC_METHOD = 13,           // 16-bit
    SC_EMS_FRAME = 15,        // 16-bit segment
    SC_INTERRUPT_FLAG = 17,   // 16-bit
    SC_XMS_ENTRY = 19,        // far pointer: offset,
    SC_XMS_ENTRY_SEGMENT = 21,  // and segment
    SC_IN_PROGRAM = 23,       // 8-bit
    SC_IMAGE_START = 24,      // 24-bit
    SC_IMAGE_SEGMENT = 27,    // 16-bit
    SC_EXIT_CODE = 29,        // 16-bit
    SC_SAVED_STACK = 31,      // stack pointer and segment, three registers
};

constexpr uint16_t SWAP_METHOD_DISK = 1;
constexpr uint16_t SWAP_METHOD_BIOS = 2;
constexpr uint16_t SWAP_METHOD_EMS = 3;
constexpr uint16_t SWAP_METHOD_XMS = 4;
constexpr uint16_t SWAP_NO_HANDLE = 0xFFFF;
constexpr uint32_t SWAP_BLOCK = 0x4000;  // the image moves in blocks of 16 KB

// SwapControl in the resident segment.
uint16_t GetControl(SwapControlField field);
void SetControl(SwapControlField field, uint16_t value);
uint32_t GetControl24(SwapControlField field);
void SetControl24(SwapControlField field, uint32_t value);
// A host pointer into the resident segment.
uint8_t* ResidentArea(uint16_t offset);

// Writes the image out, runs the program in the resident path with the
// command tail of the resident segment and the environment strings, and
// reads the image back.  The child's exit code (0-255); -1 when the loader
// refused the program, -2 when writing the image failed (nothing ran);
// SysErrno tells why.  A failure to read the image back ends the process.
int SwapOutRunSwapIn(char* const* environment);

// The handlers of the keyboard break and the divide error while swapped.
void StubKeyboardBreak(int signal);
void StubDivideError(int signal);

// The critical-error handler (interrupt 24h), installed at start-up.
uint8_t CriticalErrorHandler(const DosCriticalError& error);
