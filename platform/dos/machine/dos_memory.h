// The memory of the DOS machine: the first megabyte as real bytes, the
// memory-control-block chain of its 640 KB of conventional memory, and the
// memory services (48h, 49h, 4Ah, 62h) that keep the chain.
//
// Every memory-control block is a paragraph of the memory itself: 'M' (a
// block follows) or 'Z' (the last), the owner's program segment prefix (0:
// free), the size in paragraphs and an 8-character name.  The machine
// starts with a block of the system, the shell's environment, the shell's
// program block (its PSP, the resident segment of platform/dos/resident.h,
// the program's code, 164 KB of its program file, and its heap arena) and
// the free rest; with
// foreign=yes a block of a resident program sits after the shell's.
//
// The shell's heap arena lies in its program block: the allocator of
// core/memory.cpp takes its chunks from here (DosTakeHeapChunk), and
// the block grows by the resize service as it does.  So the shell's
// swappable image is the bytes the shell really uses; once conventional
// memory is full the allocator goes on in host memory, which no swap moves.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t DOS_ADDRESS_SPACE = 0x100000;  // the first megabyte
constexpr uint16_t DOS_MEMORY_TOP = 0xA000;       // conventional memory ends at 640 KB
constexpr uint16_t DOS_ERROR_ARENA_TRASHED = 7;
constexpr uint16_t DOS_ERROR_NO_MEMORY = 8;
constexpr uint16_t DOS_ERROR_BAD_BLOCK = 9;

// Where the machine puts things (segments).
constexpr uint16_t DOS_SYSTEM_BLOCK = 0x0500;        // the first memory-control block
constexpr uint16_t DOS_SHELL_ENVIRONMENT = 0x0600;   // control block of the shell's environment
constexpr uint16_t DOS_SHELL_BLOCK = 0x0700;         // control block of the shell's program block
constexpr uint16_t DOS_SHELL_PSP = DOS_SHELL_BLOCK + 1;
// The program's code, after the resident segment: the bytes of its program
// file as the loader placed them, which nothing changes.
constexpr uint16_t DOS_SHELL_CODE = DOS_SHELL_PSP + 0x90;
constexpr uint16_t DOS_HEAP_START = 0x3000;          // the first chunk of the heap arena (64 KB aligned)
constexpr uint16_t DOS_FOREIGN_OWNER = 0x0B00;       // the resident program of foreign=yes
constexpr uint32_t DOS_HEAP_CHUNK = 0x10000;

// A host pointer to the real-mode address segment:offset (the address wraps
// at one megabyte).  The EMS page frame reads the pages mapped into it.
uint8_t* DosAddress(uint16_t segment, uint16_t offset = 0);
// The same for a linear address below one megabyte.
uint8_t* DosLinear(uint32_t address);

// Little-endian words in memory.
uint16_t DosPeek16(const uint8_t* p);
void DosPoke16(uint8_t* p, uint16_t value);
uint32_t DosPeek32(const uint8_t* p);
void DosPoke32(uint8_t* p, uint32_t value);

// A memory-control block, read from memory.
struct DosMemoryBlock {
    uint8_t kind;  // 'M' or 'Z'
    uint16_t owner;
    uint16_t size;  // paragraphs, not counting the control block
};
DosMemoryBlock DosReadBlock(uint16_t segment);
void DosWriteBlock(uint16_t segment, DosMemoryBlock block, const char* name = nullptr);

// Makes the memory of the machine as MORVANE_MACHINE describes it (the
// foreign block); the layout itself exists from the first use.
void DosStartMemory();

// Reads the program's code into its place, once.  Only a swap ever reads
// those bytes, so the stub loads them before the first image goes out:
// a shell that starts no program never spends host memory on them.
void DosLoadProgramCode();

// 62h: the current program's PSP; the loader sets it while a child runs.
uint16_t DosGetPsp();
void DosSetPsp(uint16_t psp);

// 48h: a block of paragraphs owned by the current program; *largest gives
// the largest free block on failure (DOS_ERROR_NO_MEMORY).
uint16_t DosAllocateMemory(uint16_t paragraphs, uint16_t* segment, uint16_t* largest);
// 49h: the block whose data starts at segment.
uint16_t DosFreeMemory(uint16_t segment);
// 4Ah: the block at segment resized to paragraphs.
uint16_t DosResizeMemory(uint16_t segment, uint16_t paragraphs, uint16_t* largest);

// Copies size bytes from one place of the machine's memory (conventional
// memory or a pool of the memory drivers) to another that does not overlap
// it, as memcpy does.  Between page-aligned places a page is not written
// over a page that holds the same bytes already (the program's code, which
// goes out and comes back unchanged), a page of zeros is not written over a
// page that reads zero, and a page that has to become zero is handed back
// to the host instead: memory that nobody wrote costs the host nothing, on
// either side of a swap.
void DosCopyMemory(uint8_t* to, const uint8_t* from, size_t size);

// A chunk of size bytes (a power of two up to 64 KB, aligned to its size)
// of the shell's heap arena, added to the end of the shell's program block; null
// when the block cannot grow so far.
void* DosTakeHeapChunk(size_t size);

// Under AddressSanitizer the allocator poisons the free parts of its
// chunks.  While a swap copies the image and a child overwrites it, the
// range is unpoisoned; the guard puts the poison back as it was.
struct DosPoisonGuard {
    uint8_t* start;
    size_t size;
    void* saved;  // the poisoned runs, host memory
    DosPoisonGuard(uint8_t* start, size_t size);
    ~DosPoisonGuard();
    DosPoisonGuard(const DosPoisonGuard&) = delete;
    DosPoisonGuard& operator=(const DosPoisonGuard&) = delete;
};
