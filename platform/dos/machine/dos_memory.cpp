// The first megabyte of the DOS machine and its memory-control-block chain.
//
// The bytes are one host allocation, aligned to 64 KB so that the heap
// chunks in it are aligned as the allocator wants them.  The chain is kept
// as DOS keeps it: each service walks it from the first block, joins free
// neighbours as it passes and splits a block it gives out; a block whose
// mark is neither 'M' nor 'Z' makes the service fail with "arena trashed".
#include "platform/dos/machine/dos_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/dos/machine/memory_drivers.h"
#include "platform/host/machine_config.h"

extern "C" void __asan_poison_memory_region(void const volatile* address, size_t size) __attribute__((weak));
extern "C" void __asan_unpoison_memory_region(void const volatile* address, size_t size) __attribute__((weak));
extern "C" void* __asan_region_is_poisoned(void* address, size_t size) __attribute__((weak));
extern "C" int __asan_address_is_poisoned(void const volatile* address) __attribute__((weak));

namespace {

uint8_t* Memory = nullptr;
uint16_t CurrentPsp = DOS_SHELL_PSP;
bool ForeignPlaced = false;
bool CodeLoaded = false;

void WriteName(uint8_t* p, const char* name) {
    std::memset(p, 0, 8);
    if (name) std::memcpy(p, name, std::min<size_t>(std::strlen(name), 8));
}

// The first layout: the system, the shell's environment, the shell's
// program block up to its heap, and the free rest.
void MakeLayout() {
    // Zeroed by calloc, which leaves fresh pages to the host: memory the
    // shell never touches costs it nothing.  Never freed.
    void* raw = std::calloc(1, DOS_ADDRESS_SPACE + DOS_HEAP_CHUNK);
    if (!raw) std::abort();
    uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + DOS_HEAP_CHUNK - 1) & ~uintptr_t{DOS_HEAP_CHUNK - 1};
    Memory = reinterpret_cast<uint8_t*>(at);
    DosWriteBlock(DOS_SYSTEM_BLOCK, {'M', 0x0008, DOS_SHELL_ENVIRONMENT - DOS_SYSTEM_BLOCK - 1}, "SC");
    DosWriteBlock(DOS_SHELL_ENVIRONMENT, {'M', DOS_SHELL_PSP, DOS_SHELL_BLOCK - DOS_SHELL_ENVIRONMENT - 1});
    DosWriteBlock(DOS_SHELL_BLOCK, {'M', DOS_SHELL_PSP, DOS_HEAP_START - DOS_SHELL_PSP}, "MORVANE");
    DosWriteBlock(DOS_HEAP_START, {'Z', 0, DOS_MEMORY_TOP - DOS_HEAP_START - 1});
    // The PSP: the return to DOS, the top of memory, the environment.
    uint8_t* psp = DosAddress(DOS_SHELL_PSP);
    psp[0] = 0xCD;
    psp[1] = 0x20;
    DosPoke16(psp + 2, DOS_MEMORY_TOP);
    DosPoke16(psp + 0x2C, DOS_SHELL_ENVIRONMENT + 1);
    PlaceMemoryDrivers();
}

inline uint8_t* Base() {
    if (!Memory) MakeLayout();
    return Memory;
}

bool Valid(const DosMemoryBlock& b) { return b.kind == 'M' || b.kind == 'Z'; }

uint16_t NextBlock(uint16_t segment, const DosMemoryBlock& b) { return static_cast<uint16_t>(segment + b.size + 1); }

// Joins the free blocks that follow a free block at segment.
void JoinFree(uint16_t segment) {
    DosMemoryBlock b = DosReadBlock(segment);
    while (b.owner == 0 && b.kind == 'M') {
        uint16_t next = NextBlock(segment, b);
        DosMemoryBlock n = DosReadBlock(next);
        if (!Valid(n) || n.owner != 0) break;
        b.kind = n.kind;
        b.size = static_cast<uint16_t>(b.size + n.size + 1);
        DosWriteBlock(segment, b);
    }
}

// Cuts the block at segment to paragraphs; the rest becomes a free block.
void Split(uint16_t segment, uint16_t paragraphs) {
    DosMemoryBlock b = DosReadBlock(segment);
    if (b.size <= paragraphs) return;
    uint16_t rest = static_cast<uint16_t>(segment + paragraphs + 1);
    DosWriteBlock(rest, {b.kind, 0, static_cast<uint16_t>(b.size - paragraphs - 1)});
    JoinFree(rest);
    DosWriteBlock(segment, {'M', b.owner, paragraphs});
}

// The control block whose data starts at segment, or 0.
uint16_t FindBlock(uint16_t segment, uint16_t* error) {
    uint16_t s = DOS_SYSTEM_BLOCK;
    for (;;) {
        DosMemoryBlock b = DosReadBlock(s);
        if (!Valid(b)) {
            *error = DOS_ERROR_ARENA_TRASHED;
            return 0;
        }
        if (static_cast<uint16_t>(s + 1) == segment) return s;
        if (b.kind == 'Z') break;
        s = NextBlock(s, b);
    }
    *error = DOS_ERROR_BAD_BLOCK;
    return 0;
}

}  // namespace

uint8_t* DosLinear(uint32_t address) {
    address &= DOS_ADDRESS_SPACE - 1;
    if (uint8_t* page = EmsFrameAddress(address)) return page;
    return Base() + address;
}

uint8_t* DosAddress(uint16_t segment, uint16_t offset) {
    return DosLinear((static_cast<uint32_t>(segment) << 4) + offset);
}

uint16_t DosPeek16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void DosPoke16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}
uint32_t DosPeek32(const uint8_t* p) { return DosPeek16(p) | static_cast<uint32_t>(DosPeek16(p + 2)) << 16; }
void DosPoke32(uint8_t* p, uint32_t value) {
    DosPoke16(p, static_cast<uint16_t>(value));
    DosPoke16(p + 2, static_cast<uint16_t>(value >> 16));
}

DosMemoryBlock DosReadBlock(uint16_t segment) {
    const uint8_t* p = Base() + (static_cast<uint32_t>(segment) << 4);
    return DosMemoryBlock{p[0], DosPeek16(p + 1), DosPeek16(p + 3)};
}

void DosWriteBlock(uint16_t segment, DosMemoryBlock block, const char* name) {
    uint8_t* p = Base() + (static_cast<uint32_t>(segment) << 4);
    p[0] = block.kind;
    DosPoke16(p + 1, block.owner);
    DosPoke16(p + 3, block.size);
    if (name) WriteName(p + 8, name);
}

void DosStartMemory() {
    EnsureMachine();
    Base();
    PlaceMemoryDrivers();
    if (!MachineConfig.foreign || ForeignPlaced) return;
    // A resident program left by an earlier child: a block of its own
    // right after the shell's memory.
    ForeignPlaced = true;
    uint16_t psp = CurrentPsp;
    CurrentPsp = DOS_FOREIGN_OWNER;
    uint16_t segment, largest;
    DosAllocateMemory(0x0100, &segment, &largest);
    if (segment) {
        uint16_t block = static_cast<uint16_t>(segment - 1);
        DosWriteBlock(block, DosReadBlock(block), "RESIDENT");
    }
    CurrentPsp = psp;
}

void DosLoadProgramCode() {
    if (CodeLoaded) return;
    CodeLoaded = true;
    Base();
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    uint8_t* at = Memory + DOS_SHELL_CODE * 16u;
    size_t room = size_t{DOS_HEAP_START - DOS_SHELL_CODE} * 16;
    // A shorter file leaves zeros.
    for (size_t done = 0; done < room;) {
        ssize_t got = read(fd, at + done, room - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    close(fd);
}

namespace {

constexpr size_t PAGE = 4096;  // the host's page, the unit of the copy below

bool PageIsZero(const uint8_t* p) {
    using Word = uint64_t __attribute__((may_alias));
    const auto* w = reinterpret_cast<const Word*>(p);
    for (size_t i = 0; i < PAGE / sizeof(Word); i += 32) {
        Word any = 0;
        for (size_t j = 0; j < 32; ++j) any |= w[i + j];
        if (any) return false;
    }
    return true;
}

// Makes the pages zero: given back to the host where it allows it.
void ZeroPages(uint8_t* at, size_t size) {
    static const size_t hostPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if ((reinterpret_cast<uintptr_t>(at) | size) % hostPage == 0 && madvise(at, size, MADV_DONTNEED) == 0) return;
    std::memset(at, 0, size);
}

}  // namespace

void DosCopyMemory(uint8_t* to, const uint8_t* from, size_t size) {
    if ((reinterpret_cast<uintptr_t>(to) | reinterpret_cast<uintptr_t>(from) | size) % PAGE != 0) {
        std::memcpy(to, from, size);
        return;
    }
    // Runs of pages that become zero are given back with one call.
    uint8_t* zeroFrom = nullptr;
    size_t zeroSize = 0;
    for (size_t done = 0; done < size; done += PAGE) {
        if (PageIsZero(from + done)) {
            if (PageIsZero(to + done)) continue;
            if (zeroFrom && zeroFrom + zeroSize == to + done) {
                zeroSize += PAGE;
            } else {
                if (zeroFrom) ZeroPages(zeroFrom, zeroSize);
                zeroFrom = to + done;
                zeroSize = PAGE;
            }
            continue;
        }
        // A page that holds these bytes already is not written again.
        if (std::memcmp(to + done, from + done, PAGE) != 0) std::memcpy(to + done, from + done, PAGE);
    }
    if (zeroFrom) ZeroPages(zeroFrom, zeroSize);
}

uint16_t DosGetPsp() { return CurrentPsp; }
void DosSetPsp(uint16_t psp) { CurrentPsp = psp; }

uint16_t DosAllocateMemory(uint16_t paragraphs, uint16_t* segment, uint16_t* largest) {
    *segment = 0;
    *largest = 0;
    uint16_t s = DOS_SYSTEM_BLOCK;
    for (;;) {
        DosMemoryBlock b = DosReadBlock(s);
        if (!Valid(b)) return DOS_ERROR_ARENA_TRASHED;
        if (b.owner == 0) {
            JoinFree(s);
            b = DosReadBlock(s);
            if (b.size >= paragraphs) {
                Split(s, paragraphs);
                DosWriteBlock(s, {DosReadBlock(s).kind, CurrentPsp, paragraphs}, "");
                *segment = static_cast<uint16_t>(s + 1);
                return 0;
            }
            if (b.size > *largest) *largest = b.size;
        }
        if (b.kind == 'Z') return DOS_ERROR_NO_MEMORY;
        s = NextBlock(s, b);
    }
}

uint16_t DosFreeMemory(uint16_t segment) {
    uint16_t error = 0;
    uint16_t s = FindBlock(segment, &error);
    if (!s) return error;
    DosMemoryBlock b = DosReadBlock(s);
    b.owner = 0;
    DosWriteBlock(s, b);
    return 0;
}

uint16_t DosResizeMemory(uint16_t segment, uint16_t paragraphs, uint16_t* largest) {
    *largest = 0;
    uint16_t error = 0;
    uint16_t s = FindBlock(segment, &error);
    if (!s) return error;
    DosMemoryBlock b = DosReadBlock(s);
    if (paragraphs <= b.size) {
        Split(s, paragraphs);
        return 0;
    }
    // Growing takes in the free blocks that follow.
    uint32_t room = b.size;
    if (b.kind == 'M') {
        uint16_t next = NextBlock(s, b);
        DosMemoryBlock n = DosReadBlock(next);
        if (Valid(n) && n.owner == 0) {
            JoinFree(next);
            n = DosReadBlock(next);
            room += n.size + 1u;
            if (room >= paragraphs) {
                DosWriteBlock(s, {n.kind, b.owner, static_cast<uint16_t>(room)});
                Split(s, paragraphs);
                return 0;
            }
        }
    }
    *largest = static_cast<uint16_t>(room);
    return DOS_ERROR_NO_MEMORY;
}

void* DosTakeHeapChunk(size_t size) {
    if (size < 16 || size > DOS_HEAP_CHUNK || (size & (size - 1))) return nullptr;
    Base();
    DosMemoryBlock shell = DosReadBlock(DOS_SHELL_BLOCK);
    // The next chunk starts at the first boundary of its size past the block.
    uint32_t end = (DOS_SHELL_PSP + shell.size) * 16u;
    uint32_t start = (end + static_cast<uint32_t>(size) - 1) & ~(static_cast<uint32_t>(size) - 1);
    if (start < DOS_HEAP_START * 16u) start = DOS_HEAP_START * 16u;
    uint32_t top = start + static_cast<uint32_t>(size);
    if (top > DOS_MEMORY_TOP * 16u) return nullptr;
    uint16_t largest;
    if (DosResizeMemory(DOS_SHELL_PSP, static_cast<uint16_t>(top / 16 - DOS_SHELL_PSP), &largest) != 0)
        return nullptr;
    return Memory + start;
}

DosPoisonGuard::DosPoisonGuard(uint8_t* from, size_t n) : start(from), size(n), saved(nullptr) {
    if (!__asan_region_is_poisoned || !__asan_unpoison_memory_region) return;
    auto* runs = new std::vector<std::pair<size_t, size_t>>;
    size_t i = 0;
    while (i < n) {
        auto* hit = static_cast<uint8_t*>(__asan_region_is_poisoned(from + i, n - i));
        if (!hit) break;
        size_t first = static_cast<size_t>(hit - from);
        size_t last = first;
        while (last < n && __asan_address_is_poisoned(from + last)) ++last;
        runs->emplace_back(first, last - first);
        i = last;
    }
    __asan_unpoison_memory_region(from, n);
    saved = runs;
}

DosPoisonGuard::~DosPoisonGuard() {
    auto* runs = static_cast<std::vector<std::pair<size_t, size_t>>*>(saved);
    if (!runs) return;
    for (auto& [first, length] : *runs) __asan_poison_memory_region(start + first, length);
    delete runs;
}
