// Tests of the balanced symbol tree: insertion, removal, walks and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "core/memory.h"
#include "vars/symbol_tree.h"

namespace {

int CompareInts(const void* a, const void* b) {
    // Compares instead of subtracting, since a difference of two distant ints could overflow and
    // give the wrong sign.
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int KeyOf(const SymbolNode* node) { return *static_cast<const int*>(node->key); }

// Checks parent links, balances and order below node; gives the height.
int CheckSubtree(const SymbolNode* node, const SymbolNode* parent, const int* low, const int* high) {
    // A null node has height 0, so a leaf gets 1 + max(0, 0) = 1. A null low or high means that
    // side has no bound yet.
    if (!node) return 0;
    EXPECT_EQ(node->parent, parent) << "key " << KeyOf(node);
    if (low) {
        EXPECT_GT(KeyOf(node), *low);
    }
    if (high) {
        EXPECT_LT(KeyOf(node), *high);
    }
    // This node's key becomes the upper bound on its left and the lower bound on its right, while
    // the other bound passes down unchanged. With 4 at the root and 7 on its right, a 6 below 7
    // must lie strictly between 4 and 7, so duplicates fail too.
    int key = KeyOf(node);
    int left = CheckSubtree(node->left, node, low, &key);
    int right = CheckSubtree(node->right, node, &key, high);
    // The balance is right height minus left height: a node with only a right leaf has 1, one with
    // only a left leaf has -1.
    EXPECT_EQ(node->balance, right - left) << "key " << key;
    EXPECT_LE(std::abs(right - left), 1) << "key " << key;
    return 1 + std::max(left, right);
}

void CheckTree(const SymbolNode* root) {
    if (root) {
        EXPECT_EQ(root->parent, nullptr);
    }
    CheckSubtree(root, nullptr, nullptr, nullptr);
}

std::vector<int> InOrder(SymbolNode* root) {
    std::vector<int> keys;
    SymbolForEach(root, [&](void* key) { keys.push_back(*static_cast<int*>(key)); });
    return keys;
}

using Visit = std::tuple<int, int, int>;  // key, visit, depth

std::vector<Visit> Visits(SymbolNode* root) {
    std::vector<Visit> visits;
    SymbolWalkWith(root, [&](SymbolNode* node, int visit, int depth) { visits.emplace_back(KeyOf(node), visit, depth); });
    return visits;
}

// The tree stores pointers to keys, not copies, so the array has to outlive the nodes. As keys[i]
// equals i, Insert and Delete take any k from 0 to 999.
struct SymbolTreeTest : ::testing::Test {
    SymbolNode* root = nullptr;
    int keys[1000];
    void SetUp() override {
        for (int i = 0; i < 1000; ++i) keys[i] = i;
    }
    void TearDown() override { SymbolFreeTree(&root); }
    SymbolNode* Insert(int k) { return SymbolInsert(&keys[k], &root, CompareInts); }
    SymbolNode* Delete(int k) { return SymbolDelete(&keys[k], &root, CompareInts); }
};

}  // namespace

// Runs the tree against a std::set given the same operations. With 300 possible keys and about two
// inserts to one delete, inserting present keys and deleting absent ones both occur. The fixed
// seed makes a failure repeatable.
TEST_F(SymbolTreeTest, RandomInsertsAndDeletesKeepTheTreeBalancedAndOrdered) {
    std::mt19937 random(12345);
    std::set<int> model;
    for (int step = 0; step < 4000; ++step) {
        int k = static_cast<int>(random() % 300);
        if (random() % 3 != 0) {
            SymbolNode* node = Insert(k);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(KeyOf(node), k);
            model.insert(k);
        } else {
            SymbolNode* parent = Delete(k);
            // Only an absent key is checked here: null proves nothing for a present one, because
            // deleting a key held in the root gives null as well.
            if (!model.count(k)) {
                EXPECT_EQ(parent, nullptr);
            }
            model.erase(k);
        }
        if (step % 50 == 0) {
            CheckTree(root);
            // The checks inside CheckTree only record failures, so this stops the run near the
            // step that broke the tree.
            ASSERT_FALSE(HasFailure()) << "after step " << step;
        }
        EXPECT_EQ(SymbolFind(&keys[k], &root, CompareInts) != nullptr, model.count(k) == 1);
    }
    CheckTree(root);
    EXPECT_EQ(InOrder(root), std::vector<int>(model.begin(), model.end()));
    // Empty it again in a shuffled order.
    std::vector<int> rest(model.begin(), model.end());
    std::shuffle(rest.begin(), rest.end(), random);
    for (int k : rest) {
        Delete(k);
        CheckTree(root);
    }
    EXPECT_EQ(root, nullptr);
}

TEST_F(SymbolTreeTest, AscendingAndDescendingRunsStayBalanced) {
    for (int k = 0; k < 512; ++k) Insert(k);
    CheckTree(root);
    // Each of these keys lands between 511 and the one inserted before it, so the descending run
    // grows inside the right part of the tree.
    for (int k = 999; k >= 512; --k) Insert(k);
    CheckTree(root);
    std::vector<int> all(1000);
    for (int k = 0; k < 1000; ++k) all[k] = k;
    EXPECT_EQ(InOrder(root), all);
    for (int k = 0; k < 1000; k += 2) Delete(k);
    CheckTree(root);
    EXPECT_EQ(InOrder(root).size(), 500u);
}

TEST_F(SymbolTreeTest, InsertingAnExistingKeyGivesTheExistingNode) {
    SymbolNode* first = Insert(5);
    Insert(3);
    // Equal in value to keys[5] but at another address, so the pointer comparison below can tell
    // which key the node holds.
    int again = 5;
    EXPECT_EQ(SymbolInsert(&again, &root, CompareInts), first);
    EXPECT_EQ(first->key, &keys[5]);  // the stored key is not replaced
    EXPECT_EQ(InOrder(root), (std::vector<int>{3, 5}));
}

TEST_F(SymbolTreeTest, NullRootPointerGivesNothing) {
    EXPECT_EQ(SymbolInsert(&keys[1], nullptr, CompareInts), nullptr);
    EXPECT_EQ(SymbolFind(&keys[1], nullptr, CompareInts), nullptr);
    EXPECT_EQ(SymbolDelete(&keys[1], nullptr, CompareInts), nullptr);
    SymbolWalk(nullptr, nullptr);
}

TEST_F(SymbolTreeTest, DeletingTheRootWithoutRightSubtreePromotesTheLeftChild) {
    Insert(2);
    Insert(1);
    SymbolNode* left = root->left;
    // The removed node was the root and had no parent to give back, hence null although the key
    // was found.
    EXPECT_EQ(Delete(2), nullptr);
    EXPECT_EQ(root, left);
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(KeyOf(root), 1);
}

TEST_F(SymbolTreeTest, DeletingTheRootWithRightSubtreeMovesItsSmallestKeyUp) {
    for (int k : {4, 2, 7, 6, 8}) Insert(k);
    SymbolNode* top = root;
    EXPECT_EQ(Delete(4), nullptr);  // the key was in the root
    // The node stays and only its key changes, from 4 to 6. A node pointer kept across a delete
    // may therefore stand for another key.
    EXPECT_EQ(root, top);
    EXPECT_EQ(KeyOf(root), 6);
    CheckTree(root);
    EXPECT_EQ(InOrder(root), (std::vector<int>{2, 6, 7, 8}));
}

TEST_F(SymbolTreeTest, DeleteGivesTheParentOfTheRemovedNode) {
    for (int k : {4, 2, 7, 6, 8}) Insert(k);
    SymbolNode* seven = SymbolFind(&keys[7], &root, CompareInts);
    EXPECT_EQ(Delete(8), seven);
    EXPECT_EQ(Delete(9), nullptr);
    CheckTree(root);
}

TEST_F(SymbolTreeTest, WalkOfOneNodeIsASingleLeafVisit) {
    Insert(1);
    EXPECT_EQ(Visits(root), (std::vector<Visit>{{1, VISIT_LEAF, 0}}));
}

TEST_F(SymbolTreeTest, WalkVisitsEveryNodeInTheClassicOrder) {
    // A node with children is visited three times: before its left subtree, between the two and
    // after its right one. A leaf is visited once. As 3 has no left child, its first two visits
    // are adjacent.
    for (int k : {2, 1, 3, 4}) Insert(k);
    // 2 at the root, 1 on its left, 3 on its right with 4 below it.
    std::vector<Visit> expected{
        {2, VISIT_PREORDER, 0}, {1, VISIT_LEAF, 1},     {2, VISIT_POSTORDER, 0}, {3, VISIT_PREORDER, 1},
        {3, VISIT_POSTORDER, 1}, {4, VISIT_LEAF, 2}, {3, VISIT_ENDORDER, 1},  {2, VISIT_ENDORDER, 0},
    };
    EXPECT_EQ(Visits(root), expected);
    SymbolWalk(root, nullptr);  // a null action does nothing
}

TEST_F(SymbolTreeTest, NodesLiveInThePermanentArea) {
    AreaGuard turn(1);
    Insert(1);
    Insert(2);
    // Frees what was allocated under area 1; the nodes were inserted while that area was current
    // and must still be there.
    FreeArea(1);
    EXPECT_EQ(GetArea(root), 0);
    EXPECT_EQ(InOrder(root), (std::vector<int>{1, 2}));
}

TEST_F(SymbolTreeTest, SteppingGoesThroughTheKeysInOrder) {
    EXPECT_EQ(SymbolFirst(root), nullptr);
    std::mt19937 random(7);
    std::set<int> model;
    for (int i = 0; i < 200; ++i) {
        int k = static_cast<int>(random() % 1000);
        Insert(k);
        model.insert(k);
    }
    std::vector<int> forward, backward;
    for (SymbolNode* n = SymbolFirst(root); n; n = SymbolNext(n)) forward.push_back(KeyOf(n));
    for (SymbolNode* n = SymbolLast(root); n; n = SymbolPrevious(n)) backward.push_back(KeyOf(n));
    EXPECT_EQ(forward, std::vector<int>(model.begin(), model.end()));
    EXPECT_EQ(backward, std::vector<int>(model.rbegin(), model.rend()));
}

TEST_F(SymbolTreeTest, SteppingSurvivesInsertsAroundThePosition) {
    for (int k = 10; k < 100; k += 10) Insert(k);
    std::vector<int> seen;
    for (SymbolNode* n = SymbolFirst(root); n; n = SymbolNext(n)) {
        int k = KeyOf(n);
        seen.push_back(k);
        // Only the original tens insert. If the added keys did too, each would put another one 5
        // higher ahead of the walk, which would run past the end of the keys array.
        if (k % 10 == 0) {
            Insert(k + 5);  // ahead: visited later
            Insert(k - 3);  // behind: not visited
        }
    }
    CheckTree(root);
    std::vector<int> expected;
    for (int k = 10; k < 100; k += 5) expected.push_back(k);
    EXPECT_EQ(seen, expected);
    // Nine tens, each with two added keys: 9 + 18 = 27.
    EXPECT_EQ(InOrder(root).size(), 27u);
}

int CopiesLeft = 0;
void* CopyInt(void* key) {
    // Lets CopiesLeft copies succeed and fails the next one: with 17, the 18th call finds 0 and
    // returns null.
    if (CopiesLeft-- == 0) return nullptr;
    return new int(*static_cast<int*>(key));
}
void DeleteInt(void* key) { delete static_cast<int*>(key); }

TEST_F(SymbolTreeTest, CopyHasTheSameShapeWithNewKeys) {
    // 101 is prime, so the 50 products leave 50 different remainders and no insert meets an
    // existing key.
    for (int k = 0; k < 50; ++k) Insert((k * 37) % 101);
    SymbolNode* copy = nullptr;
    CopiesLeft = 1000;
    long nodes = SymbolNodeCount;
    ASSERT_TRUE(SymbolCopyTree(root, &copy, CopyInt, DeleteInt));
    EXPECT_EQ(SymbolNodeCount, nodes + 50);
    CheckTree(copy);
    std::vector<Visit> original = Visits(root), copied = Visits(copy);
    EXPECT_EQ(copied, original);
    EXPECT_NE(copy->key, root->key);
    SymbolFreeTree(&copy, DeleteInt);
    EXPECT_EQ(SymbolNodeCount, nodes);
}

TEST_F(SymbolTreeTest, FailedCopyLeavesNothing) {
    for (int k = 0; k < 30; ++k) Insert(k);
    SymbolNode* copy = nullptr;
    long nodes = SymbolNodeCount;
    // Fewer than the 30 keys, so the copy fails midway with nodes already built, which have to be
    // freed again.
    CopiesLeft = 17;
    EXPECT_FALSE(SymbolCopyTree(root, &copy, CopyInt, DeleteInt));
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(SymbolNodeCount, nodes);
    // Starts non-null to show that copying an empty tree overwrites the target. Only this local
    // pointer changes; root still owns the nodes.
    SymbolNode* empty = root;
    EXPECT_TRUE(SymbolCopyTree(nullptr, &empty, CopyInt, DeleteInt));
    EXPECT_EQ(empty, nullptr);
}
