// The ordered symbol tree: search-or-insert, find, delete and walk over a
// height-balanced tree with parent pointers.
#include "vars/symbol_tree.h"

#include "core/memory.h"

// Keeps the callers' keys in a height-balanced search tree by relinking nodes in place, without
// recursion. Insertion and deletion descend by comparison, change one link, then climb the parent
// pointers, adjusting balances and calling Rotate where a subtree would lean by two. Walking,
// freeing, copying and stepping use those same parent pointers instead of a stack, so parent and
// child links must agree before any of them starts. The node count is shared by all trees: it
// rises where a node is made and falls in FreeNode.
long SymbolNodeCount = 0;

namespace {

// side: +1 right, -1 left.
SymbolNode*& Child(SymbolNode* node, int side) { return side > 0 ? node->right : node->left; }

// child must have a parent, so callers rule out the root first.
int SideOf(const SymbolNode* child) { return child->parent->right == child ? 1 : -1; }

// Puts replacement where node hangs: in node's parent, or as the root.
void Replace(SymbolNode* node, SymbolNode* replacement, SymbolNode** root) {
    SymbolNode* parent = node->parent;
    // Only the link from above is settled here; node still has its old parent and children, which
    // Rotate then rewires.
    replacement->parent = parent;
    if (!parent)
        *root = replacement;
    else if (parent->left == node)
        parent->left = replacement;
    else
        parent->right = replacement;
}

void FreeNode(SymbolNode* node) {
    --SymbolNodeCount;
    Free(node);
}

void SetParent(SymbolNode* node, SymbolNode* parent) {
    if (node) node->parent = parent;
}

// Rotates at a towards side s, its heavier side; gives the new root of the
// rotated subtree.
SymbolNode* Rotate(SymbolNode* a, int s, SymbolNode** root) {
    SymbolNode* b = Child(a, s);
    if (b->balance == -s) {
        // b leans the other way: its inner child c comes up.
        SymbolNode* c = Child(b, -s);
        // The old balances are saved because the new ones depend on which of c's subtrees was the
        // shorter.
        int16_t aOld = a->balance, bOld = b->balance, cOld = c->balance;
        Replace(a, c, root);
        // c's subtrees are handed to a and b before c's links are overwritten, or they would be
        // lost.
        Child(a, s) = Child(c, -s);
        SetParent(Child(a, s), a);
        Child(b, -s) = Child(c, s);
        SetParent(Child(b, -s), b);
        Child(c, -s) = a;
        Child(c, s) = b;
        a->parent = c;
        b->parent = c;
        // a inherits c's subtree on side -s. If c leaned towards s, that subtree is the short one
        // and a ends up leaning away: with s = 1 and balances a 1, b -1, c 1, a becomes -1 and b
        // 0.
        a->balance = static_cast<int16_t>(aOld == cOld ? -aOld : 0);
        b->balance = static_cast<int16_t>(bOld == cOld ? -bOld : 0);
        c->balance = 0;
        return c;
    }
    // a's stored balance is still s, not twice s. If b leans s too, the difference is 0 and both
    // end level. If b was level, which happens only on deletion, a stays at s, b gets -s and the
    // subtree keeps its height.
    int16_t diff = static_cast<int16_t>(a->balance - b->balance);
    Replace(a, b, root);
    Child(a, s) = Child(b, -s);
    SetParent(Child(a, s), a);
    Child(b, -s) = a;
    a->parent = b;
    a->balance = diff;
    b->balance = static_cast<int16_t>(-diff);
    return b;
}

}  // namespace

SymbolNode* SymbolInsert(void* key, SymbolNode** root, SymbolCompare compare) {
    if (!root) return nullptr;
    SymbolNode* parent = nullptr;
    SymbolNode** link = root;
    while (*link) {
        parent = *link;
        int c = compare(key, parent->key);
        // The existing node comes back and the new key is not stored; LinkEntry detects a
        // duplicate by comparing node->key with its own entry.
        if (c == 0) return parent;
        link = c > 0 ? &parent->right : &parent->left;
    }
    SymbolNode* node;
    {
        AreaGuard permanent(0);
        node = static_cast<SymbolNode*>(AllocOrReport(sizeof(SymbolNode)));
    }
    // Nothing has been linked yet, so a failed allocation leaves the tree as it was.
    if (!node) return nullptr;
    ++SymbolNodeCount;
    node->key = key;
    node->parent = parent;
    node->left = node->right = nullptr;
    node->balance = 0;
    *link = node;

    // child's subtree has just grown by one level. Inserting 1, 2, 3 in order leaves 1 at balance
    // 1 after the second key; the third makes 2 lean right, then finds 1 already leaning that way
    // and rotates 2 to the top.
    for (SymbolNode* child = node; child->parent;) {
        SymbolNode* p = child->parent;
        int d = SideOf(child);
        if (p->balance == d) {
            Rotate(p, d, root);
            // The rotation brings the subtree back to its height before the insertion, so no
            // ancestor changes.
            break;
        }
        p->balance = static_cast<int16_t>(p->balance + d);
        // The shorter side has caught up and the height is unchanged.
        if (p->balance == 0) break;
        child = p;
    }
    return node;
}

SymbolNode* SymbolFind(const void* value, SymbolNode* const* root, SymbolCompare compare) {
    if (!root) return nullptr;
    SymbolNode* node = *root;
    while (node) {
        int c = compare(value, node->key);
        if (c == 0) return node;
        node = c < 0 ? node->left : node->right;
    }
    return nullptr;
}

SymbolNode* SymbolDelete(const void* value, SymbolNode** root, SymbolCompare compare) {
    SymbolNode* node = SymbolFind(value, root, compare);
    if (!node) return nullptr;
    // Read now, since node may be freed and rotations may move it.
    SymbolNode* result = node->parent;

    SymbolNode* x;  // the node that lost a child
    int r;          // on this side
    if (node->right) {
        // The smallest key of the right subtree moves into this node.
        SymbolNode* m = node->right;
        while (m->left) m = m->left;
        x = m->parent;
        r = SideOf(m);
        Child(x, r) = m->right;
        SetParent(m->right, x);
        // The key moves but the node does not: m is freed, so a pointer held to the successor's
        // node becomes invalid, while one to this node now shows the next key.
        node->key = m->key;
        FreeNode(m);
    } else {
        SymbolNode* left = node->left;
        x = node->parent;
        if (!x) {
            *root = left;
            SetParent(left, nullptr);
            FreeNode(node);
            return nullptr;
        }
        r = SideOf(node);
        Child(x, r) = left;
        SetParent(left, x);
        FreeNode(node);
    }

    // Side r of x is one level shorter at the start of each pass.
    while (x) {
        bool goOn;
        SymbolNode* top = x;
        if (x->balance == -r) {
            // Must be read before Rotate rewrites it. A level sibling means the rotated subtree
            // keeps its height and the climb can stop.
            goOn = Child(x, -r)->balance != 0;
            top = Rotate(x, -r, root);
        } else {
            // A level x merely starts to lean and keeps its height; an x that leaned towards r
            // becomes level and one shorter, so its parent must be adjusted too.
            goOn = x->balance != 0;
            x->balance = static_cast<int16_t>(x->balance - r);
        }
        if (!goOn || !top->parent) break;
        r = SideOf(top);
        x = top->parent;
    }
    return result;
}

void SymbolWalk(SymbolNode* root, SymbolAction action, void* context) {
    if (!root || !action) return;
    SymbolNode* node = root;
    int visit = VISIT_PREORDER;
    int depth = 0;
    // In the switch, continue moves on to another visit or node, while break means this node is
    // finished and falls through to the climb. A root 2 with children 1 and 3 gives preorder 2,
    // leaf 1, postorder 2, leaf 3, endorder 2. The links are read after action returns, so action
    // must not free or relink the node.
    for (;;) {
        switch (visit) {
        case VISIT_PREORDER:
            if (!node->left && !node->right) {
                action(node, VISIT_LEAF, depth, context);
                break;
            }
            action(node, VISIT_PREORDER, depth, context);
            if (node->left) {
                node = node->left;
                ++depth;
                continue;
            }
            visit = VISIT_POSTORDER;
            continue;
        case VISIT_POSTORDER:
            action(node, VISIT_POSTORDER, depth, context);
            if (node->right) {
                node = node->right;
                ++depth;
                visit = VISIT_PREORDER;
                continue;
            }
            visit = VISIT_ENDORDER;
            continue;
        default:
            action(node, VISIT_ENDORDER, depth, context);
            break;
        }
        // Climb: to the end visit from the right subtree, to the middle one
        // from the left; the walk ends above the root.
        if (node == root) return;
        visit = SideOf(node) > 0 ? VISIT_ENDORDER : VISIT_POSTORDER;
        node = node->parent;
        --depth;
    }
}

void SymbolFreeTree(SymbolNode** root, void (*release)(void* key)) {
    if (!root) return;
    // The caller's root is cleared first, so release already sees an empty tree.
    SymbolNode* top = *root;
    *root = nullptr;
    SymbolNode* node = top;
    while (node) {
        if (node->left) {
            node = node->left;
            continue;
        }
        if (node->right) {
            node = node->right;
            continue;
        }
        SymbolNode* parent = node == top ? nullptr : node->parent;
        // Clearing the parent's link keeps the next pass from descending into the freed node.
        if (parent) Child(parent, SideOf(node)) = nullptr;
        if (release) release(node->key);
        FreeNode(node);
        node = parent;
    }
}

SymbolNode* SymbolFirst(SymbolNode* root) {
    if (!root) return nullptr;
    while (root->left) root = root->left;
    return root;
}

SymbolNode* SymbolLast(SymbolNode* root) {
    if (!root) return nullptr;
    while (root->right) root = root->right;
    return root;
}

SymbolNode* SymbolNext(SymbolNode* node) {
    // Without a right subtree, the next key is the first ancestor reached from its left side; from
    // the largest node the climb runs off the root and gives null.
    if (node->right) return SymbolFirst(node->right);
    while (node->parent && node->parent->right == node) node = node->parent;
    return node->parent;
}

SymbolNode* SymbolPrevious(SymbolNode* node) {
    if (node->left) return SymbolLast(node->left);
    while (node->parent && node->parent->left == node) node = node->parent;
    return node->parent;
}

bool SymbolCopyTree(SymbolNode* root, SymbolNode** copy, void* (*copyKey)(void* key), void (*release)(void* key)) {
    *copy = nullptr;
    if (!root) return true;
    // A copy of node hung below parent on side (the root when parent is null).
    auto make = [&](SymbolNode* node, SymbolNode* parent, int side) -> SymbolNode* {
        SymbolNode* made;
        {
            AreaGuard permanent(0);
            made = static_cast<SymbolNode*>(AllocOrReport(sizeof(SymbolNode)));
        }
        if (!made) return nullptr;
        void* key = copyKey(node->key);
        if (!key) {
            // This node was never counted or linked, hence Free and not FreeNode.
            Free(made);
            return nullptr;
        }
        ++SymbolNodeCount;
        made->key = key;
        made->parent = parent;
        made->left = made->right = nullptr;
        // The copy has the same shape, so the balance carries over without any rotation.
        made->balance = node->balance;
        if (parent)
            Child(parent, side) = made;
        else
            *copy = made;
        return made;
    };
    SymbolNode* from = root;
    SymbolNode* to = make(root, nullptr, 0);
    // from and to stay at matching positions; a child present in from but missing in to is still
    // to be copied. A failed make turns to null and ends the loop.
    while (to) {
        // The left subtree first, then the right one, then back up.
        if (from->left && !to->left) {
            from = from->left;
            to = make(from, to, -1);
        } else if (from->right && !to->right) {
            from = from->right;
            to = make(from, to, 1);
        } else if (from == root) {
            return true;
        } else {
            from = from->parent;
            to = to->parent;
        }
    }
    SymbolFreeTree(copy, release);
    return false;
}
