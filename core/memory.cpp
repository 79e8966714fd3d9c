// Memory areas.
//
// Every block is a system allocation with a small header in front of the
// caller's bytes.  The blocks of each area are kept in a doubly linked list
// of their own, so freeing one block unlinks it at once and freeing an area
// walks only the lists of that area and above.  A set of the live caller
// pointers tells whether a pointer handed to Free or SetArea is one of ours
// before its header is touched: freeing twice, or freeing a pointer that
// never came from here, finds nothing and does nothing.
#include "core/memory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "platform/system.h"

MemoryArea CurrentArea = 0;
char EmptyString[1] = {0};

namespace {

struct alignas(16) BlockHeader {
    BlockHeader* next;  // the next block of the same area list
    BlockHeader* prev;  // the previous one, or null at the head
    MemoryArea area;
};

inline void* UserPointer(BlockHeader* b) { return b + 1; }
inline BlockHeader* HeaderOf(const void* p) {
    return const_cast<BlockHeader*>(static_cast<const BlockHeader*>(p) - 1);
}

// ---- The set of live blocks: open addressing with linear probing ----------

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
        size_t newCapacity = capacity ? capacity * 2 : 1024;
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

PointerSet LiveBlocks;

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

void Link(BlockHeader* b, int index) {
    b->prev = nullptr;
    b->next = AreaHeads[index];
    if (b->next) b->next->prev = b;
    AreaHeads[index] = b;
    if (index > HighestList) HighestList = index;
}

void Unlink(BlockHeader* b) {
    if (b->prev)
        b->prev->next = b->next;
    else
        AreaHeads[ListIndex(b->area)] = b->next;
    if (b->next) b->next->prev = b->prev;
}

// The header of a live block, or null when pointer is not one.
BlockHeader* FindBlock(const void* pointer) {
    if (!pointer || !LiveBlocks.Contains(reinterpret_cast<uintptr_t>(pointer))) return nullptr;
    return HeaderOf(pointer);
}

void Release(BlockHeader* b) {
    LiveBlocks.Erase(reinterpret_cast<uintptr_t>(UserPointer(b)));
    std::free(b);
}

}  // namespace

void* Allocate(size_t size) {
    InterruptGuard held;
    int index = ListIndex(CurrentArea);
    BlockHeader* b = nullptr;
    if (size <= SIZE_MAX - sizeof(BlockHeader) && EnsureList(index))
        b = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
    if (b && !LiveBlocks.Insert(reinterpret_cast<uintptr_t>(UserPointer(b)))) {
        std::free(b);
        b = nullptr;
    }
    if (!b) {
        SysErrno = ENOMEM;
        return nullptr;
    }
    b->area = CurrentArea;
    Link(b, index);
    return UserPointer(b);
}

void Free(void* pointer) {
    InterruptGuard held;
    BlockHeader* b = FindBlock(pointer);
    if (!b) return;
    Unlink(b);
    Release(b);
}

void FreeArea(MemoryArea area) {
    InterruptGuard held;
    if (HighestList < 0) return;
    int first = ListIndex(area);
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

void SetArea(void* pointer, MemoryArea area) {
    InterruptGuard held;
    BlockHeader* b = FindBlock(pointer);
    if (!b) return;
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

void* AllocOrReport(size_t size) {
    void* p = Allocate(size);
    if (!p) ReportAndRecover("%s: %s\n", "sh", "Out of memory");
    return p;
}

char* CopyString(const char* text) {
    size_t n = std::strlen(text);
    char* p = static_cast<char*>(AllocOrReport(n + 1));
    if (!p) return EmptyString;
    std::memcpy(p, text, n + 1);
    return p;
}

char* CopyStringPermanent(const char* text) {
    AreaGuard permanent(0);
    return CopyString(text);
}
