// The command tree: nodes, redirection records and growable word vectors.
//
// Everything here lives in the memory area that was current when it was
// built; a command line's tree goes with its area.
#pragma once

#include <cstdint>

enum NodeType : int16_t {
    NODE_THEN = 0,      // left: then-list, right: else-list, NODE_ELIF or null
    NODE_COMMAND = 1,   // words, ioact; also (( )) and [[ ]]
    NODE_SUBSHELL = 2,  // left: the list; also the wrapper carrying redirections
    NODE_PIPE = 3,      // left piped into right
    NODE_LIST = 4,      // left, then right
    NODE_OR = 5,        // right runs when left fails
    NODE_AND = 6,       // right runs when left succeeds
    NODE_FOR = 7,       // str: variable, words: the in-list or null, left: do-list
    NODE_CASE = 9,      // str: the subject word, left: the items
    NODE_IF = 10,       // left: condition, right: NODE_THEN or null
    NODE_WHILE = 11,    // left: condition, right: do-list
    NODE_UNTIL = 12,
    NODE_ELIF = 13,     // left: condition, right: NODE_THEN or null
    NODE_PATTERN = 14,  // one case item: words: patterns, left: its list
    NODE_BRACE = 15,    // left: the list
    NODE_ASYNC = 16,    // left, in the background
    NODE_FUNCTION = 17, // str: the name, left: NODE_BRACE
    NODE_SELECT = 18,   // as NODE_FOR
};

struct IoAction;

struct TreeNode {
    int16_t type = 0;
    char** words = nullptr;      // null-terminated, unexpanded
    IoAction** ioact = nullptr;  // null-terminated
    TreeNode* left = nullptr;
    TreeNode* right = nullptr;
    char* str = nullptr;
};

// Redirection flags.
constexpr uint16_t IO_READ = 0x0001;       // <
constexpr uint16_t IO_HERE = 0x0002;       // <<
constexpr uint16_t IO_WRITE = 0x0004;      // >
constexpr uint16_t IO_APPEND = 0x0008;     // >> (with IO_WRITE)
constexpr uint16_t IO_EXPAND = 0x0010;     // here-document body is expanded
constexpr uint16_t IO_DUP = 0x0020;        // <& >&
constexpr uint16_t IO_CLOSE = 0x0040;      // dup target "-"
constexpr uint16_t IO_STRIPTABS = 0x0080;  // <<-
constexpr uint16_t IO_CLOBBER = 0x0100;    // >|

struct IoAction {
    int16_t unit = -1;  // the digit before the operator, -1 when none
    uint16_t flags = 0;
    char* name = nullptr;  // the target word; for << the body file's name
};

// A growable vector of pointers: capacity, count, then capacity pointers.
struct WordBlock {
    int16_t capacity;
    int16_t count;
    void* items[1];  // capacity pointers
};

// AddWord when there is no block yet or it is full: the word goes into a
// new block.
WordBlock* AddWordToNewBlock(void* pointer, WordBlock* block);
// Appends pointer (a null block starts one of 16); gives the block, which
// may have moved, or null when memory ran out (the old block stays).
inline WordBlock* AddWord(void* pointer, WordBlock* block) {
    if (!block || block->count >= block->capacity) [[unlikely]]
        return AddWordToNewBlock(pointer, block);
    block->items[block->count++] = pointer;
    return block;
}
// The block's pointers as a plain array of count pointers (the block is
// used up); null for a null or empty block.
void** FinishWordBlock(WordBlock* block);
