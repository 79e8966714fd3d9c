// The positional parameters: $0 and the array after it.
#include <cstdio>

#include "core/memory.h"
#include "parse/tree.h"
#include "vars/variables.h"

char** PositionalParameters = nullptr;
int16_t PositionalCount = 0;

namespace {

// Appends word to the block, which grows as every WordBlock does: 16
// pointers at first, then twice the count.  Null when memory ran out.
WordBlock* Append(char* word, WordBlock* block) {
    if (!block || block->count >= block->capacity) {
        int capacity = block ? 2 * block->count : 16;
        if (capacity > INT16_MAX) return nullptr;
        auto* grown = static_cast<WordBlock*>(Allocate(sizeof(WordBlock) + (capacity - 1) * sizeof(void*)));
        if (!grown) return nullptr;
        grown->capacity = static_cast<int16_t>(capacity);
        grown->count = 0;
        if (block) {
            for (int i = 0; i < block->count; ++i) grown->items[i] = block->items[i];
            grown->count = block->count;
            Free(block);
        }
        block = grown;
    }
    block->items[block->count++] = word;
    return block;
}

bool OutOfMemory() {
    std::fprintf(stderr, "%s: %s\n", "sh", "Out of memory");
    return false;
}

}  // namespace

bool SetPositionalParameters(char* word, WordBlock** block) {
    if (word) {
        WordBlock* grown = Append(word, *block);
        if (!grown) return OutOfMemory();
        *block = grown;
        return true;
    }
    WordBlock* words = *block;
    int count = words ? words->count : 0;
    // The new array, null-terminated, in the permanent area.
    char** array;
    {
        AreaGuard permanent(0);
        array = static_cast<char**>(Allocate((count + 1) * sizeof(char*)));
    }
    if (!array) return OutOfMemory();
    for (int i = 0; i < count; ++i) {
        array[i] = static_cast<char*>(words->items[i]);
        SetArea(array[i], 0);
    }
    array[count] = nullptr;
    Free(words);
    *block = nullptr;

    // $0 is not freed: it comes back as the first word when it is kept.
    if (PositionalParameters) {
        for (int i = 1; i <= PositionalCount; ++i)
            if (PositionalParameters[i] != EmptyString) Free(PositionalParameters[i]);
        Free(PositionalParameters);
    }
    PositionalParameters = array;
    PositionalCount = static_cast<int16_t>(count > 0 ? count - 1 : 0);
    static VarName countName("#");
    SetIntegerValue(countName, PositionalCount);
    return true;
}
