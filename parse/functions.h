// The function store: definitions that outlive the command line that made
// them, kept in name order.
#pragma once

#include <cstdint>

struct TreeNode;
struct SymbolNode;

struct FunctionRecord {
    TreeNode* tree;  // the NODE_FUNCTION node: str is the name, left the body
    uint8_t traced;  // typeset -ft
};

// The store: a symbol tree of FunctionRecords ordered by name (byte-wise,
// case-sensitive).  Records and their trees live in area 0.
extern SymbolNode* FunctionStore;

// Stores a copy of the definition node in area 0, replacing an older
// definition of the same name.  false when the name is not valid ("Invalid
// function name" reported) or memory ran out.
bool DefineFunction(TreeNode* tree);
FunctionRecord* FindFunction(const char* name);
// Removes the function of that name, if any, and frees its tree.
void RemoveFunction(const char* name);
// Prints every definition in name order (with the tree printer).
void ListFunctions();
// A copy of the tree in the current memory area; null for a null tree.
TreeNode* CopyTree(TreeNode* tree);
// Calls operation on every allocated block of a tree: nodes, strings, word
// arrays and their words, redirection arrays, IoActions and their names.
// A node is handed over after everything it points to, so Free may be the
// operation.
void ForEachTreeBlock(TreeNode* tree, void (*operation)(void* block));
