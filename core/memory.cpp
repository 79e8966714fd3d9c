// Placeholder allocator: a list of blocks, newest first.  Replaced by the
// full area allocator.
#include "core/memory.h"

#include <cstdlib>
#include <cstring>

#include "core/errors.h"

MemoryArea CurrentArea = 0;
char EmptyString[1] = {0};

namespace {
struct BlockHeader {
    BlockHeader* next;
    MemoryArea area;
    alignas(16) unsigned char data[0];
};
BlockHeader* Blocks = nullptr;

BlockHeader* FindBlock(void* p) {
    for (BlockHeader* b = Blocks; b; b = b->next)
        if (b->data == p) return b;
    return nullptr;
}
}  // namespace

void* Allocate(size_t size) {
    auto* b = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
    if (!b) return nullptr;
    b->area = CurrentArea;
    b->next = Blocks;
    Blocks = b;
    return b->data;
}

void Free(void* p) {
    if (!p) return;
    BlockHeader** link = &Blocks;
    while (*link && (*link)->data != p) link = &(*link)->next;
    if (!*link) return;
    BlockHeader* b = *link;
    *link = b->next;
    std::free(b);
}

void FreeArea(MemoryArea area) {
    BlockHeader** link = &Blocks;
    while (*link) {
        BlockHeader* b = *link;
        if (b->area >= area) {
            *link = b->next;
            std::free(b);
        } else {
            link = &b->next;
        }
    }
}

void SetArea(void* p, MemoryArea area) {
    if (!p) return;
    if (BlockHeader* b = FindBlock(p)) b->area = area;
}

MemoryArea GetArea(void* p) {
    BlockHeader* b = p ? FindBlock(p) : nullptr;
    return b ? b->area : 0;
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
    char* p = CopyString(text);
    if (p != EmptyString) SetArea(p, 0);
    return p;
}
