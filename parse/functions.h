// The function store: definitions that outlive the command line that made
// them, kept in name order.
#pragma once

#include <cstdint>

struct TreeNode;
struct SymbolNode;

struct FunctionRecord {
    TreeNode* tree;      // the NODE_FUNCTION node: str is the name, left the body
    uint8_t traced;      // typeset -ft
    uint8_t removed;     // out of the store, kept for the calls still running it
    uint16_t calls;      // the calls running the tree now
};

// The store: a symbol tree of FunctionRecords ordered by name (byte-wise,
// case-sensitive).  Records and their trees live in area 0.
extern SymbolNode* FunctionStore;

// Stores a copy of the definition node in area 0, replacing an older
// definition of the same name.  false when the name is not valid ("Invalid
// function name" reported) or memory ran out.
bool DefineFunction(TreeNode* tree);
FunctionRecord* FindFunction(const char* name);
// Removes the function of that name, if any, and frees its tree, or leaves
// that to the last of the calls running it.
void RemoveFunction(const char* name);

// Holds a definition while a call runs its tree: the calls share the tree,
// which the executor never changes, and a definition removed or replaced
// meanwhile is freed when the last of them ends.
class FunctionCallHold {
public:
    explicit FunctionCallHold(FunctionRecord* record);
    ~FunctionCallHold();
    FunctionCallHold(const FunctionCallHold&) = delete;
    FunctionCallHold& operator=(const FunctionCallHold&) = delete;

private:
    FunctionRecord* record_;
};
// Prints every definition in name order (with the tree printer).
void ListFunctions();
// A copy of the tree in the current memory area; null for a null tree.
TreeNode* CopyTree(TreeNode* tree);
// Calls operation on every allocated block of a tree: nodes, strings, word
// arrays and their words, redirection arrays, IoActions and their names.
// A node is handed over after everything it points to, so Free may be the
// operation.
void ForEachTreeBlock(TreeNode* tree, void (*operation)(void* block));
