// The command tree: nodes, redirection records and growable word vectors.
#pragma once

#include <cstdint>

enum NodeType : int16_t {
    NODE_THEN = 0,
    NODE_COMMAND = 1,
    NODE_SUBSHELL = 2,
    NODE_PIPE = 3,
    NODE_LIST = 4,
    NODE_OR = 5,
    NODE_AND = 6,
    NODE_FOR = 7,
    NODE_CASE = 9,
    NODE_IF = 10,
    NODE_WHILE = 11,
    NODE_UNTIL = 12,
    NODE_ELIF = 13,
    NODE_PATTERN = 14,
    NODE_BRACE = 15,
    NODE_ASYNC = 16,
    NODE_FUNCTION = 17,
    NODE_SELECT = 18,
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

constexpr uint16_t IO_READ = 0x0001;
constexpr uint16_t IO_HERE = 0x0002;
constexpr uint16_t IO_WRITE = 0x0004;
constexpr uint16_t IO_APPEND = 0x0008;
constexpr uint16_t IO_EXPAND = 0x0010;
constexpr uint16_t IO_DUP = 0x0020;
constexpr uint16_t IO_CLOSE = 0x0040;
constexpr uint16_t IO_STRIPTABS = 0x0080;
constexpr uint16_t IO_CLOBBER = 0x0100;

struct IoAction {
    int16_t unit = -1;
    uint16_t flags = 0;
    char* name = nullptr;
};

struct WordBlock {
    int16_t capacity;
    int16_t count;
    void* items[1];  // capacity pointers
};

WordBlock* AddWord(void* pointer, WordBlock* block);
void** FinishWordBlock(WordBlock* block);
