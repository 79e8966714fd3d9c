// Growable vectors of word pointers.
#include "parse/tree.h"

#include <cstddef>
#include <cstring>

#include "core/memory.h"

namespace {

constexpr int16_t FIRST_CAPACITY = 16;
constexpr int MAX_CAPACITY = INT16_MAX;  // capacity and count are 16-bit

inline void** Items(WordBlock* block) { return block->items; }

WordBlock* NewBlock(int capacity) {
    // Only the pointers below count are ever read, so the block is not cleared.
    auto* block = static_cast<WordBlock*>(AllocateUncleared(offsetof(WordBlock, items) + capacity * sizeof(void*)));
    if (!block) return nullptr;
    block->capacity = static_cast<int16_t>(capacity);
    block->count = 0;
    return block;
}

}  // namespace

WordBlock* AddWordToNewBlock(void* pointer, WordBlock* block) {
    if (!block) {
        block = NewBlock(FIRST_CAPACITY);
        if (!block) return nullptr;
    } else if (block->count >= block->capacity) {
        if (block->count >= MAX_CAPACITY) return nullptr;
        int capacity = 2 * block->count;
        if (capacity > MAX_CAPACITY) capacity = MAX_CAPACITY;
        WordBlock* grown = NewBlock(capacity);
        if (!grown) return nullptr;
        std::memcpy(Items(grown), Items(block), block->count * sizeof(void*));
        grown->count = block->count;
        Free(block);
        block = grown;
    }
    Items(block)[block->count++] = pointer;
    return block;
}

void** FinishWordBlock(WordBlock* block) {
    if (!block) return nullptr;
    size_t count = static_cast<size_t>(block->count);
    if (count == 0) {
        Free(block);
        return nullptr;
    }
    // The pointers move down over the header: the array is the block's own
    // memory, so it is freed (or moved to another area) like any block.
    void** array = reinterpret_cast<void**>(block);
    // Forwards, one pointer at a time (the items lie just above the array).
    void** items = Items(block);
    for (size_t i = 0; i < count; ++i) array[i] = items[i];
    return array;
}
