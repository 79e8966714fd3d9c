// The ordered symbol tree behind every name table: a height-balanced binary
// search tree whose nodes carry parent pointers.
//
// The tree stores opaque key pointers; callers keep pointers to their own
// records (whose first field is the name) and pass the comparison to use.
// A tree is its root pointer, held by the caller; null is the empty tree.
// Nodes live in the permanent memory area; the tree never frees a key.
//
// The tree has no locking: callers hold the keyboard interrupt off while
// they insert or delete.
#pragma once

#include <cstdint>
#include <type_traits>

struct SymbolNode {
    void* key;            // the caller's record
    SymbolNode* parent;   // null for the root
    SymbolNode* left;     // smaller keys
    SymbolNode* right;    // larger keys
    int16_t balance;      // height of right minus height of left: -1, 0, +1
};

// Negative, zero or positive.  Insertion passes (new key, node key); find
// and delete pass (search value, node key), so a caller may search with a
// bare name against keys that are records.
using SymbolCompare = int (*)(const void* value, const void* nodeKey);

// The visits of a walk: before the left subtree, between the subtrees,
// after both, and the single visit of a node without children.
constexpr int VISIT_PREORDER = 0;
constexpr int VISIT_POSTORDER = 1;
constexpr int VISIT_ENDORDER = 2;
constexpr int VISIT_LEAF = 3;

using SymbolAction = void (*)(SymbolNode* node, int visit, int depth, void* context);

// The node holding an equal key, or a new node holding key; null when root
// is null or the node cannot be allocated ("Out of memory" is reported).
SymbolNode* SymbolInsert(void* key, SymbolNode** root, SymbolCompare compare);
SymbolNode* SymbolFind(const void* value, SymbolNode* const* root, SymbolCompare compare);
// Removes the key equal to value; gives the parent of the node that held it,
// null when nothing was found or when the key was in the root node.
SymbolNode* SymbolDelete(const void* value, SymbolNode** root, SymbolCompare compare);
// Calls action for every visit of every node, without recursion.  Callers
// that want each record once in ascending order act on visits 1 and 3.
void SymbolWalk(SymbolNode* root, SymbolAction action, void* context = nullptr);
// Ordered stepping: the smallest and largest node, and the neighbours of a
// node (null past either end).  A step reads the tree as it is, so a node
// stays a valid position while other keys are inserted.
SymbolNode* SymbolFirst(SymbolNode* root);
SymbolNode* SymbolLast(SymbolNode* root);
SymbolNode* SymbolNext(SymbolNode* node);
SymbolNode* SymbolPrevious(SymbolNode* node);
// Copies the tree into *copy with the same shape, giving each new node the
// key that copyKey makes from the old one.  *copy holds the part made so
// far at every moment; when copyKey gives null or a node cannot be
// allocated, that part is freed (release on its keys) and the result is
// false.
bool SymbolCopyTree(SymbolNode* root, SymbolNode** copy, void* (*copyKey)(void* key),
                    void (*release)(void* key));
// Frees every node of the tree, calling release (when given) on each key
// first, and leaves the tree empty.
void SymbolFreeTree(SymbolNode** root, void (*release)(void* key) = nullptr);

// Nodes alive in all trees; for tests and diagnostics.
extern long SymbolNodeCount;

// The walk with any callable taking (node, visit, depth).
template <class Action>
void SymbolWalkWith(SymbolNode* root, Action&& action) {
    using Plain = std::remove_reference_t<Action>;
    SymbolWalk(
        root,
        [](SymbolNode* node, int visit, int depth, void* context) {
            (*static_cast<Plain*>(context))(node, visit, depth);
        },
        const_cast<void*>(static_cast<const void*>(&action)));
}

// Each key once, in ascending order.
template <class Action>
void SymbolForEach(SymbolNode* root, Action&& action) {
    SymbolWalkWith(root, [&](SymbolNode* node, int visit, int) {
        if (visit == VISIT_POSTORDER || visit == VISIT_LEAF) action(node->key);
    });
}
