// Memory areas.
//
// Small blocks come from chunks of 16 KB that the allocator takes from the
// machine's memory (the MS-DOS program's own image, while conventional
// memory lasts) or from the system, sixty-four at a time, and never gives
// back.  (Small chunks keep the MS-DOS image, which every program start
// swaps out and in, to what the shell uses.)  Each chunk is cut into
// blocks of one size class; a block is a header followed by the caller's
// bytes.  Freed blocks go on the free list of their class and are handed
// out again, zero-filled for the size asked (AllocateUncleared leaves the
// bytes as they are, for a caller that writes them before reading them).
// Blocks too big for any class are system allocations of their own, with
// the same header.
//
// The blocks of each area are kept in a doubly linked list of their own, so
// freeing one block unlinks it at once and freeing an area walks only the
// lists of that area and above.
//
// Free, SetArea and the other operations accept any pointer.  A pointer is
// taken for one of ours only after checks that never read memory that is
// not ours: the chunk it would lie in must be one of our chunks (a set of
// chunk addresses), it must stand at the start of a block of that chunk
// (the chunk's block size says where blocks start), and that block must be
// live.  A pointer outside every chunk is looked up in the set of big
// blocks.  So freeing twice, or freeing a pointer that never came from
// here, finds nothing and does nothing.
//
// Short texts made in bulk (the names a glob finds) can be packed, many to
// a chunk, without a header each: a pack is a chunk that holds one block,
// and the texts are cut from that block's bytes one after the other.  A
// packed text goes with the pack's area; Free ignores it (it is not a block
// of its own), and SetArea moves the whole pack, but only ever to an outer
// area, so that no text of the pack goes before it would have.
//
// Under AddressSanitizer the caller's bytes of a free block are poisoned,
// so that a use after free is still caught although the block stays in one
// of our chunks.
#include "core/memory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "platform/system.h"

// Present only when the program runs under AddressSanitizer.
extern "C" void __asan_poison_memory_region(void const volatile* address, size_t size) __attribute__((weak));
extern "C" void __asan_unpoison_memory_region(void const volatile* address, size_t size) __attribute__((weak));

MemoryArea CurrentArea = 0;
char EmptyString[1] = {0};

namespace {

struct alignas(16) BlockHeader {
    BlockHeader* next;  // the next block of the same area list, or of a free list
    BlockHeader* prev;  // the previous one in the area list, or null at the head
    MemoryArea area;
    uint8_t sizeClass;  // BIG_CLASS for a block of its own
    uint8_t live;
};
static_assert(sizeof(BlockHeader) == 32);

inline void* UserPointer(BlockHeader* b) { return b + 1; }
inline BlockHeader* HeaderOf(const void* p) {
    return const_cast<BlockHeader*>(static_cast<const BlockHeader*>(p) - 1);
}

inline void Poison(const void* p, size_t n) {
    if (__asan_poison_memory_region) __asan_poison_memory_region(p, n);
}
inline void Unpoison(const void* p, size_t n) {
    if (__asan_unpoison_memory_region) __asan_unpoison_memory_region(p, n);
}

// ---- Size classes -----------------------------------------------------------

constexpr size_t CHUNK_SIZE = size_t{1} << 14;
constexpr uintptr_t CHUNK_MASK = ~(uintptr_t{CHUNK_SIZE} - 1);
constexpr size_t MAX_SMALL = 4096;
constexpr uint8_t BIG_CLASS = 0xff;
constexpr uint8_t PACK_CLASS = 0xfe;  // the classes from here up are no cut blocks

// The caller's bytes of each class: steps of 16 up to 128, then four steps
// to each doubling.
constexpr uint16_t ClassSizes[] = {16,  32,  48,  64,  80,   96,   112,  128,  160,  192,  224,  256,  320,  384,
                                   448, 512, 640, 768, 896,  1024, 1280, 1536, 1792, 2048, 2560, 3072, 3584, 4096};
constexpr int CLASS_COUNT = sizeof ClassSizes / sizeof ClassSizes[0];

// The class of each size, in steps of 16 bytes.
struct ClassTable {
    uint8_t of[MAX_SMALL / 16 + 1];
    constexpr ClassTable() : of() {
        int c = 0;
        for (size_t step = 0; step <= MAX_SMALL / 16; ++step) {
            while (ClassSizes[c] < step * 16) ++c;
            of[step] = static_cast<uint8_t>(c);
        }
    }
};
constexpr ClassTable Classes;

inline int ClassOf(size_t size) { return Classes.of[(size + 15) >> 4]; }

// The front of every chunk.  Blocks start at FIRST_BLOCK and follow each
// other every stride bytes.
struct alignas(16) ChunkHeader {
    uint32_t stride;      // header and caller's bytes of the class
    uint32_t reciprocal;  // 2^32 / stride, rounded up: offset / stride without a division
    uint32_t blocks;      // how many fit
    uint8_t sizeClass;    // PACK_CLASS for a pack
    uint16_t packed;      // a pack's bytes cut so far
};
constexpr size_t FIRST_BLOCK = (sizeof(ChunkHeader) + 15) & ~size_t{15};

// ---- Sets of addresses: open addressing with linear probing -----------------

struct PointerSet {
    uintptr_t* slots = nullptr;  // 0 marks an empty slot
    size_t capacity = 0;         // a power of two
    size_t count = 0;
    int shift = 64;

    size_t Home(uintptr_t key) const {
        return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift);
    }

    // The slot holding key, or the empty slot where it would go.
    size_t Probe(uintptr_t key) const {
        size_t mask = capacity - 1;
        size_t i = Home(key);
        while (slots[i] != 0 && slots[i] != key) i = (i + 1) & mask;
        return i;
    }

    bool Contains(uintptr_t key) const { return capacity != 0 && slots[Probe(key)] == key; }

    bool Grow() {
        size_t newCapacity = capacity ? capacity * 2 : 64;
        auto* fresh = static_cast<uintptr_t*>(std::calloc(newCapacity, sizeof(uintptr_t)));
        if (!fresh) return false;
        uintptr_t* old = slots;
        size_t oldCapacity = capacity;
        slots = fresh;
        capacity = newCapacity;
        shift = 64;
        for (size_t c = newCapacity; c > 1; c >>= 1) --shift;
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i]) slots[Probe(old[i])] = old[i];
        std::free(old);
        return true;
    }

    bool Insert(uintptr_t key) {
        if ((count + 1) * 2 > capacity && !Grow()) {
            // No room to grow: carry on until the table is nearly full.
            if (capacity == 0 || (count + 1) * 10 > capacity * 9) return false;
        }
        slots[Probe(key)] = key;
        ++count;
        return true;
    }

    // Removes key; false when it is not in the set.
    bool Erase(uintptr_t key) {
        if (capacity == 0) return false;
        size_t mask = capacity - 1;
        size_t i = Probe(key);
        if (slots[i] != key) return false;
        // Backward-shift deletion keeps every probe chain unbroken.
        size_t j = i;
        for (;;) {
            j = (j + 1) & mask;
            uintptr_t k = slots[j];
            if (k == 0) break;
            size_t home = Home(k);
            bool movable = (j > i) ? (home <= i || home > j) : (home <= i && home > j);
            if (movable) {
                slots[i] = k;
                i = j;
            }
        }
        slots[i] = 0;
        --count;
        return true;
    }
};

PointerSet Chunks;     // the address of every chunk
PointerSet BigBlocks;  // the caller's pointer of every live big block

// Per class: free blocks, and the part of the newest chunk not cut yet.
BlockHeader* FreeLists[CLASS_COUNT] = {};
char* CutNext[CLASS_COUNT] = {};
char* CutEnd[CLASS_COUNT] = {};

uintptr_t LastChunk = ~uintptr_t{0};  // the chunk found last, to skip the set lookup (never a chunk address)

bool IsChunk(uintptr_t chunk) {
    if (chunk == LastChunk) return true;
    if (!Chunks.Contains(chunk)) return false;
    LastChunk = chunk;
    return true;
}

// Chunks are taken from the system sixty-four at a time.
constexpr size_t CHUNKS_PER_BATCH = 64;
char* BatchNext = nullptr;
char* BatchEnd = nullptr;

size_t ChunkCount = 0;

// A chunk that is ours from now on, or null.
ChunkHeader* TakeChunk() {
    // The machine's memory first (the MS-DOS program's own image), then
    // the host's.
    void* memory = SysHeapChunk(CHUNK_SIZE);
    if (!memory && BatchNext == BatchEnd) {
        void* batch = std::aligned_alloc(CHUNK_SIZE, CHUNK_SIZE * CHUNKS_PER_BATCH);
        if (!batch) return nullptr;
        BatchNext = static_cast<char*>(batch);
        BatchEnd = BatchNext + CHUNK_SIZE * CHUNKS_PER_BATCH;
    }
    bool fromBatch = !memory;
    if (fromBatch) memory = BatchNext;
    if (!Chunks.Insert(reinterpret_cast<uintptr_t>(memory))) return nullptr;
    if (fromBatch) BatchNext += CHUNK_SIZE;
    ++ChunkCount;
    return static_cast<ChunkHeader*>(memory);
}

bool NewChunk(int c) {
    ChunkHeader* chunk = TakeChunk();
    if (!chunk) return false;
    void* memory = chunk;
    uint32_t stride = static_cast<uint32_t>(sizeof(BlockHeader) + ClassSizes[c]);
    chunk->stride = stride;
    chunk->reciprocal = static_cast<uint32_t>((uint64_t{1} << 32) / stride + 1);
    chunk->blocks = static_cast<uint32_t>((CHUNK_SIZE - FIRST_BLOCK) / stride);
    chunk->sizeClass = static_cast<uint8_t>(c);
    chunk->packed = 0;
    CutNext[c] = static_cast<char*>(memory) + FIRST_BLOCK;
    CutEnd[c] = CutNext[c] + size_t{chunk->blocks} * stride;
    Poison(CutNext[c], static_cast<size_t>(CutEnd[c] - CutNext[c]));
    return true;
}

// A block of class c with a clean header, or null.
BlockHeader* TakeSmall(int c) {
    if (BlockHeader* b = FreeLists[c]) {
        FreeLists[c] = b->next;
        return b;
    }
    if (CutNext[c] == CutEnd[c] && !NewChunk(c)) return nullptr;
    auto* b = reinterpret_cast<BlockHeader*>(CutNext[c]);
    CutNext[c] += sizeof(BlockHeader) + ClassSizes[c];
    Unpoison(b, sizeof(BlockHeader));
    b->sizeClass = static_cast<uint8_t>(c);
    return b;
}

// ---- Packs ------------------------------------------------------------------

constexpr size_t PACK_ROOM = CHUNK_SIZE - FIRST_BLOCK - sizeof(BlockHeader);
constexpr size_t PACK_LARGEST = 256;  // a longer text is a block of its own

BlockHeader* FreePacks = nullptr;  // packs released, for reuse
BlockHeader* OpenPack = nullptr;   // the pack texts are cut from now, or null

inline ChunkHeader* ChunkOf(const void* p) {
    return reinterpret_cast<ChunkHeader*>(reinterpret_cast<uintptr_t>(p) & CHUNK_MASK);
}
inline char* PackBytes(BlockHeader* pack) { return static_cast<char*>(UserPointer(pack)); }

// An empty pack with a clean header, or null.
BlockHeader* TakePack() {
    if (BlockHeader* pack = FreePacks) {
        FreePacks = pack->next;
        ChunkOf(pack)->packed = 0;
        return pack;
    }
    ChunkHeader* chunk = TakeChunk();
    if (!chunk) return nullptr;
    chunk->stride = static_cast<uint32_t>(CHUNK_SIZE - FIRST_BLOCK);
    chunk->reciprocal = 0;
    chunk->blocks = 1;
    chunk->sizeClass = PACK_CLASS;
    chunk->packed = 0;
    auto* pack = reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(chunk) + FIRST_BLOCK);
    pack->sizeClass = PACK_CLASS;
    Poison(PackBytes(pack), PACK_ROOM);
    return pack;
}

// The live pack holding the text at pointer, or null.
BlockHeader* FindPack(const void* pointer) {
    auto address = reinterpret_cast<uintptr_t>(pointer);
    if (!address || !IsChunk(address & CHUNK_MASK)) return nullptr;
    ChunkHeader* chunk = ChunkOf(pointer);
    if (chunk->sizeClass != PACK_CLASS) return nullptr;
    auto* pack = reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(chunk) + FIRST_BLOCK);
    const char* bytes = PackBytes(pack);
    if (!pack->live || static_cast<const char*>(pointer) < bytes ||
        static_cast<const char*>(pointer) >= bytes + chunk->packed)
        return nullptr;
    return pack;
}

// ---- The area lists ---------------------------------------------------------

BlockHeader** AreaHeads = nullptr;  // indexed by area; negative areas share list 0
int AreaListCount = 0;
int HighestList = -1;  // the highest list that may be non-empty

inline int ListIndex(MemoryArea area) { return area < 0 ? 0 : area; }

bool EnsureList(int index) {
    if (index < AreaListCount) return true;
    int wanted = AreaListCount ? AreaListCount : 16;
    while (wanted <= index) wanted *= 2;
    auto* grown = static_cast<BlockHeader**>(std::realloc(AreaHeads, wanted * sizeof(BlockHeader*)));
    if (!grown) return false;
    std::memset(grown + AreaListCount, 0, (wanted - AreaListCount) * sizeof(BlockHeader*));
    AreaHeads = grown;
    AreaListCount = wanted;
    return true;
}

inline void Link(BlockHeader* b, int index) {
    b->prev = nullptr;
    b->next = AreaHeads[index];
    if (b->next) b->next->prev = b;
    AreaHeads[index] = b;
    if (index > HighestList) HighestList = index;
}

inline void Unlink(BlockHeader* b) {
    if (b->prev)
        b->prev->next = b->next;
    else
        AreaHeads[ListIndex(b->area)] = b->next;
    if (b->next) b->next->prev = b->prev;
}

// The header of a live block, or null when pointer is not one.  Nothing
// outside our own chunks is read.
BlockHeader* FindBlock(const void* pointer) {
    auto address = reinterpret_cast<uintptr_t>(pointer);
    if (!address) return nullptr;
    uintptr_t chunkAddress = address & CHUNK_MASK;
    if (IsChunk(chunkAddress)) {
        auto* chunk = reinterpret_cast<const ChunkHeader*>(chunkAddress);
        if (chunk->sizeClass == PACK_CLASS) return nullptr;  // packed texts are no blocks
        uintptr_t offset = address - chunkAddress;
        if (offset < FIRST_BLOCK + sizeof(BlockHeader)) return nullptr;
        offset -= FIRST_BLOCK + sizeof(BlockHeader);
        uint64_t index = (uint64_t{offset} * chunk->reciprocal) >> 32;
        if (index >= chunk->blocks || index * chunk->stride != offset) return nullptr;
        BlockHeader* b = HeaderOf(pointer);
        // A block never cut from the chunk is still poisoned and not live:
        // its header is read only when it lies below the cutting point.
        char* cut = CutNext[chunk->sizeClass];
        if (cut && (reinterpret_cast<uintptr_t>(cut) & CHUNK_MASK) == chunkAddress &&
            reinterpret_cast<char*>(b) >= cut)
            return nullptr;
        return b->live ? b : nullptr;
    }
    if (!BigBlocks.Contains(address)) return nullptr;
    return HeaderOf(pointer);
}

__attribute__((noinline)) void ReleaseBig(BlockHeader* b) {
    BigBlocks.Erase(reinterpret_cast<uintptr_t>(UserPointer(b)));
    std::free(b);
}

inline void Release(BlockHeader* b) {
    b->live = 0;
    int c = b->sizeClass;
    if (c == BIG_CLASS) [[unlikely]] {
        ReleaseBig(b);
        return;
    }
    if (c == PACK_CLASS) [[unlikely]] {
        if (OpenPack == b) OpenPack = nullptr;
        Poison(PackBytes(b), PACK_ROOM);
        b->next = FreePacks;
        FreePacks = b;
        return;
    }
    Poison(UserPointer(b), ClassSizes[c]);
    b->next = FreeLists[c];
    FreeLists[c] = b;
}

// Everything but a small block in an area whose list exists, taken from its
// class's free list.
__attribute__((noinline)) void* AllocateSlowly(size_t size) {
    InterruptGuard held;
    int index = ListIndex(CurrentArea);
    BlockHeader* b = nullptr;
    if (EnsureList(index)) {
        if (size <= MAX_SMALL) {
            b = TakeSmall(ClassOf(size));
            if (b) {
                Unpoison(UserPointer(b), size);
                std::memset(UserPointer(b), 0, size);
            }
        } else if (size <= SIZE_MAX - sizeof(BlockHeader)) {
            b = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
            if (b && !BigBlocks.Insert(reinterpret_cast<uintptr_t>(UserPointer(b)))) {
                std::free(b);
                b = nullptr;
            }
            if (b) b->sizeClass = BIG_CLASS;
        }
    }
    if (!b) {
        SysErrno = ENOMEM;
        return nullptr;
    }
    b->area = CurrentArea;
    b->live = 1;
    Link(b, index);
    return UserPointer(b);
}

}  // namespace

namespace {

// A small block of CurrentArea from its class's free list, linked; null when
// the short way does not apply (a big block, a negative area, an area with
// no list yet, an empty free list).  Most blocks asked for come this way.
inline BlockHeader* TakeFreeBlock(size_t size) {
    MemoryArea area = CurrentArea;
    if (size > MAX_SMALL || area < 0 || area >= AreaListCount) [[unlikely]]
        return nullptr;
    int c = ClassOf(size);
    BlockHeader* b = FreeLists[c];
    if (!b) [[unlikely]]
        return nullptr;
    ++InterruptHoldDepth;
    FreeLists[c] = b->next;
    b->area = area;
    b->live = 1;
    Link(b, area);
    if (--InterruptHoldDepth == 0 && TerminationPending) [[unlikely]]
        ServiceTermination();
    Unpoison(UserPointer(b), size);
    return b;
}

}  // namespace

void* Allocate(size_t size) {
    BlockHeader* b = TakeFreeBlock(size);
    if (!b) [[unlikely]]
        return AllocateSlowly(size);
    // The block is the caller's from here on: it is cleared outside the
    // critical section.
    return std::memset(UserPointer(b), 0, size);
}

void* AllocateUncleared(size_t size) {
    BlockHeader* b = TakeFreeBlock(size);
    return b ? UserPointer(b) : AllocateSlowly(size);
}

void* AllocateText(size_t size) {
    if (size > PACK_LARGEST || size == 0) return Allocate(size);
    InterruptGuard held;
    int index = ListIndex(CurrentArea);
    if (!EnsureList(index)) {
        SysErrno = ENOMEM;
        return nullptr;
    }
    if (!OpenPack || OpenPack->area != CurrentArea || PACK_ROOM - ChunkOf(OpenPack)->packed < size) {
        BlockHeader* pack = TakePack();
        if (!pack) {
            SysErrno = ENOMEM;
            return nullptr;
        }
        pack->area = CurrentArea;
        pack->live = 1;
        Link(pack, index);
        OpenPack = pack;
    }
    ChunkHeader* chunk = ChunkOf(OpenPack);
    char* text = PackBytes(OpenPack) + chunk->packed;
    chunk->packed = static_cast<uint16_t>(chunk->packed + size);
    Unpoison(text, size);
    std::memset(text, 0, size);
    return text;
}

void Free(void* pointer) {
    InterruptGuard held;
    BlockHeader* b = FindBlock(pointer);
    if (!b) return;
    Unlink(b);
    Release(b);
}

namespace {

// FreeArea in general: areas of zero and below, where list 0 is shared, and
// every area when freed blocks are poisoned.
__attribute__((noinline)) void FreeAreaSlowly(MemoryArea area) {
    int first = ListIndex(area);
    if (first > HighestList) return;  // no list holds a block of area or above
    InterruptGuard held;
    if (area <= 0) {
        // List 0 also holds any block of a negative area: keep those below area.
        BlockHeader* b = AreaHeads[0];
        while (b) {
            BlockHeader* next = b->next;
            if (b->area >= area) {
                Unlink(b);
                Release(b);
            }
            b = next;
        }
        first = 1;
    }
    for (int index = first; index <= HighestList; ++index) {
        BlockHeader* b = AreaHeads[index];
        AreaHeads[index] = nullptr;
        while (b) {
            BlockHeader* next = b->next;
            Release(b);
            b = next;
        }
    }
    if (HighestList >= first) HighestList = first - 1;
    while (HighestList >= 0 && !AreaHeads[HighestList]) --HighestList;
}

// The end of FreeArea when it has set big blocks or packs aside (chained
// through next): they are released, and the critical section closed.
__attribute__((noinline)) void ReleaseSetAside(BlockHeader* b) {
    while (b) {
        BlockHeader* next = b->next;
        Release(b);
        b = next;
    }
    if (--InterruptHoldDepth == 0 && TerminationPending) ServiceTermination();
}

}  // namespace

// An area above zero owns its lists outright: each list is emptied at once
// and its small blocks pushed on their free lists; big blocks and packs are
// set aside and released after.
void FreeArea(MemoryArea area) {
    if (area <= 0 || __asan_poison_memory_region) [[unlikely]] {
        FreeAreaSlowly(area);
        return;
    }
    int highest = HighestList;
    if (area > highest) return;
    ++InterruptHoldDepth;
    BlockHeader** heads = AreaHeads;
    BlockHeader* aside = nullptr;
    for (int index = area; index <= highest; ++index) {
        BlockHeader* b = heads[index];
        heads[index] = nullptr;
        while (b) {
            BlockHeader* next = b->next;
            int c = b->sizeClass;
            if (c >= PACK_CLASS) [[unlikely]] {
                b->next = aside;
                aside = b;
            } else {
                b->live = 0;
                b->next = FreeLists[c];
                FreeLists[c] = b;
            }
            b = next;
        }
    }
    highest = area - 1;
    while (highest >= 0 && !heads[highest]) --highest;
    HighestList = highest;
    if (aside) [[unlikely]]
        return ReleaseSetAside(aside);
    if (--InterruptHoldDepth == 0 && TerminationPending) [[unlikely]]
        ServiceTermination();
}

void SetArea(void* pointer, MemoryArea area) {
    InterruptGuard held;
    BlockHeader* b = FindBlock(pointer);
    if (!b) {
        b = FindPack(pointer);
        if (!b || area >= b->area) return;
        if (OpenPack == b) OpenPack = nullptr;  // later texts stay in their own area
    }
    int index = ListIndex(area);
    if (index != ListIndex(b->area)) {
        if (!EnsureList(index)) return;
        Unlink(b);
        b->area = area;
        Link(b, index);
    } else {
        b->area = area;
    }
}

MemoryArea GetArea(void* pointer) {
    BlockHeader* b = FindBlock(pointer);
    if (!b) b = FindPack(pointer);
    return b ? b->area : 0;
}

bool IsLiveBlock(const void* pointer) { return FindBlock(pointer) != nullptr; }

size_t LiveBlockCount(MemoryArea area) {
    size_t n = 0;
    for (int index = ListIndex(area); index <= HighestList; ++index)
        for (BlockHeader* b = AreaHeads[index]; b; b = b->next)
            if (b->area >= area) ++n;
    return n;
}

size_t ChunksTaken() { return ChunkCount; }

void* AllocOrReport(size_t size) {
    void* p = Allocate(size);
    if (!p) ReportAndRecover("%s: %s\n", "sh", "Out of memory");
    return p;
}

char* CopyText(const char* text, size_t length) {
    // Every byte is written below, so the block is not cleared first.
    char* p = static_cast<char*>(AllocateUncleared(length + 1));
    if (!p) {
        ReportAndRecover("%s: %s\n", "sh", "Out of memory");
        return EmptyString;
    }
    // Most texts are a few bytes long: those are copied without the call.
    if (length < 16) {
        for (size_t i = 0; i < length; ++i) p[i] = text[i];
    } else {
        std::memcpy(p, text, length);
    }
    p[length] = '\0';
    return p;
}

char* CopyString(const char* text) {
    // The length of a short text is counted here, without the call.
    size_t n = 0;
    while (n < 16 && text[n]) ++n;
    if (n == 16) n += std::strlen(text + 16);
    return CopyText(text, n);
}

char* CopyStringPermanent(const char* text) {
    AreaGuard permanent(0);
    return CopyString(text);
}
