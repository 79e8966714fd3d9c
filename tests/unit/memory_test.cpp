// Tests of the memory areas: zero-filled blocks, areas freed whole, blocks moved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/memory.h"

namespace {

// The tests work in areas far above the ones the rest of the shell uses, so
// that freeing them cannot touch anybody else's blocks.
constexpr MemoryArea TURN = 50;
// One above TURN, so freeing TURN takes these blocks too, while freeing NESTED leaves those of
// TURN alone.
constexpr MemoryArea NESTED = 51;

class MemoryAreas : public testing::Test {
protected:
    AreaGuard area{TURN};
    // Runs after a failed assertion as well, so blocks a test abandons at TURN or above do not
    // reach the next test.
    void TearDown() override { FreeArea(TURN); }
};

TEST_F(MemoryAreas, BlocksAreZeroFilledAndTaggedWithTheCurrentArea) {
    auto* p = static_cast<unsigned char*>(Allocate(300));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(GetArea(p), TURN);
    // Dirties the block before it is freed; if its memory is handed out again, the zeros must have
    // been written anew.
    std::memset(p, 0xff, 300);
    Free(p);
    // A block of the same size taken again is clean too.
    auto* q = static_cast<unsigned char*>(Allocate(300));
    for (int i = 0; i < 300; ++i) ASSERT_EQ(q[i], 0) << i;
}

TEST_F(MemoryAreas, AfterATurnItsBlocksAreGoneAndPermanentOnesStay) {
    void* gone = Allocate(10);
    void* kept = Allocate(10);
    SetArea(kept, 0);
    FreeArea(TURN);
    EXPECT_FALSE(IsLiveBlock(gone));
    EXPECT_TRUE(IsLiveBlock(kept));
    EXPECT_EQ(GetArea(kept), 0);
    // Area 0 lies below TURN, so TearDown would not release this block.
    Free(kept);
    EXPECT_FALSE(IsLiveBlock(kept));
}

TEST_F(MemoryAreas, FreeingANestedAreaLeavesTheOuterAreaAlone) {
    void* outer = Allocate(8);
    void* inner;
    void* deeper;
    {
        AreaGuard nested(NESTED);
        inner = Allocate(8);
        AreaGuard deeperStill(NESTED + 3);
        deeper = Allocate(8);
    }
    // The count takes in higher areas: one block in NESTED and one in NESTED + 3 make 2.
    EXPECT_EQ(LiveBlockCount(NESTED), 2u);
    FreeArea(NESTED);
    EXPECT_TRUE(IsLiveBlock(outer));
    EXPECT_FALSE(IsLiveBlock(inner));
    EXPECT_FALSE(IsLiveBlock(deeper));
    EXPECT_EQ(LiveBlockCount(NESTED), 0u);
    EXPECT_EQ(LiveBlockCount(TURN), 1u);
}

TEST_F(MemoryAreas, ABlockMovedToAnOuterAreaOutlivesItsOwnArea) {
    void* p;
    {
        AreaGuard nested(NESTED);
        p = Allocate(8);
        // The tag decides what FreeArea takes, not the area that was current at allocation.
        SetArea(p, TURN);
    }
    FreeArea(NESTED);
    EXPECT_TRUE(IsLiveBlock(p));
    EXPECT_EQ(GetArea(p), TURN);
}

TEST_F(MemoryAreas, DoubleFreesAndForeignPointersAreIgnored) {
    void* p = Allocate(24);
    Free(p);
    Free(p);  // the second call finds nothing
    Free(nullptr);

    int onTheStack = 0;
    static char literal[] = "text";
    void* foreign = std::malloc(32);
    auto* inside = static_cast<char*>(Allocate(64)) + 16;  // not the start of a block
    for (void* q : {static_cast<void*>(&onTheStack), static_cast<void*>(literal), foreign,
                    static_cast<void*>(inside), static_cast<void*>(EmptyString)}) {
        // None of these addresses starts a block, so Free and SetArea must leave them alone and
        // GetArea answers 0.
        EXPECT_FALSE(IsLiveBlock(q));
        Free(q);
        SetArea(q, 0);
        EXPECT_EQ(GetArea(q), 0);
    }
    std::free(foreign);
    EXPECT_TRUE(IsLiveBlock(inside - 16));
}

TEST_F(MemoryAreas, CopiesOfStrings) {
    char* turn = CopyString("abc");
    char* permanent = CopyStringPermanent("defg");
    EXPECT_STREQ(turn, "abc");
    EXPECT_STREQ(permanent, "defg");
    EXPECT_EQ(GetArea(turn), TURN);
    EXPECT_EQ(GetArea(permanent), 0);
    EXPECT_EQ(CurrentArea, TURN);
    Free(permanent);
}

// Freeing an area puts its small blocks back on their free lists at once and
// gives its big ones back to the system: every kind is gone, the next area
// down stays, and blocks taken again afterwards (from those lists) are clean.
TEST_F(MemoryAreas, AnAreaOfSmallAndBigBlocksFreedAndTakenAgain) {
    const size_t sizes[] = {1, 16, 17, 136, 4096, 4097, 70000};
    void* outer = Allocate(40);
    std::memset(outer, 0x5a, 40);
    for (int round = 0; round < 3; ++round) {
        std::vector<void*> taken;
        for (MemoryArea area : {NESTED, static_cast<MemoryArea>(NESTED + 2)}) {
            AreaGuard nested(area);
            for (size_t size : sizes) {
                auto* p = static_cast<unsigned char*>(Allocate(size));
                ASSERT_NE(p, nullptr);
                for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << "round " << round << " size " << size;
                EXPECT_EQ(GetArea(p), area);
                std::memset(p, 0xff, size);
                taken.push_back(p);
            }
        }
        Free(taken[1]);  // one freed singly first is not freed twice
        EXPECT_EQ(LiveBlockCount(NESTED), taken.size() - 1);
        FreeArea(NESTED);
        for (void* p : taken) EXPECT_FALSE(IsLiveBlock(p));
        EXPECT_EQ(LiveBlockCount(NESTED), 0u);
        EXPECT_EQ(LiveBlockCount(TURN), 1u);
        EXPECT_EQ(static_cast<unsigned char*>(outer)[39], 0x5a);
        FreeArea(NESTED);  // an area with nothing left
    }
}

// Copies are made over blocks that are not cleared first: a copy of any
// length taken from a dirty block reads exactly its text and its NUL.
TEST_F(MemoryAreas, CopiesOverDirtyBlocksEndAtTheirText) {
    const std::string long_text(100, 'x');
    const std::string texts[] = {"", "a", "fifteen bytes..", "sixteen bytes...", "seventeen bytes..", long_text};
    for (const std::string& text : texts) {
        for (size_t size : {text.size() + 1, text.size() + 8}) {
            void* dirty = Allocate(size);
            std::memset(dirty, 0x7f, size);
            Free(dirty);
        }
        char* copy = CopyString(text.c_str());
        EXPECT_EQ(std::string(copy), text);
        EXPECT_EQ(GetArea(copy), TURN);
        char* part = CopyText(text.c_str(), text.size() / 2);
        EXPECT_EQ(std::string(part), text.substr(0, text.size() / 2));
    }
}

// Random allocations, single frees, moves and area frees, checked against a
// model of which blocks should be alive in which area.
TEST_F(MemoryAreas, StaysConsistentUnderMixedUse) {
    struct Live {
        void* p;
        MemoryArea area;
        unsigned char tag;
    };
    std::vector<Live> live;
    // A fixed seed makes a failing sequence repeatable.
    std::mt19937 random(12345);
    for (int step = 0; step < 60000; ++step) {
        int action = random() % 100;
        // An empty model always allocates, which keeps the later branches from taking a remainder
        // by zero.
        if (action < 60 || live.empty()) {
            MemoryArea area = static_cast<MemoryArea>(TURN + random() % 4);
            AreaGuard guard(area);
            size_t size = 1 + random() % 200;
            auto* p = static_cast<unsigned char*>(Allocate(size));
            ASSERT_NE(p, nullptr);
            p[0] = static_cast<unsigned char>(step);
            live.push_back({p, area, p[0]});
        } else if (action < 90) {
            size_t i = random() % live.size();
            Free(live[i].p);
            live[i] = live.back();
            live.pop_back();
        } else if (action < 97) {
            size_t i = random() % live.size();
            MemoryArea area = static_cast<MemoryArea>(TURN + random() % 4);
            SetArea(live[i].p, area);
            live[i].area = area;
        } else {
            // Only TURN + 1 to TURN + 3 are freed here, so blocks in TURN survive. The model drops
            // the same range, the chosen area and those above it.
            MemoryArea area = static_cast<MemoryArea>(TURN + 1 + random() % 3);
            FreeArea(area);
            std::erase_if(live, [&](const Live& l) { return l.area >= area; });
        }
    }
    EXPECT_EQ(LiveBlockCount(TURN), live.size());
    for (const Live& l : live) {
        ASSERT_TRUE(IsLiveBlock(l.p));
        ASSERT_EQ(GetArea(l.p), l.area);
        ASSERT_EQ(*static_cast<unsigned char*>(l.p), l.tag);
    }
    FreeArea(TURN);
    for (const Live& l : live) ASSERT_FALSE(IsLiveBlock(l.p));
}

}  // namespace

namespace {

// Packed texts share blocks: each is zero-filled, in the current area, and
// goes with its area only.  Free does nothing to one (nor to the texts
// beside it), SetArea moves its whole pack but only outwards, and a pack
// freed with its area is used again.
TEST_F(MemoryAreas, PackedTextsGoWithTheirArea) {
    std::vector<char*> texts;
    for (int i = 0; i < 3000; ++i) {
        auto* t = static_cast<char*>(AllocateText(1 + i % 40));
        ASSERT_NE(t, nullptr);
        for (int j = 0; j < 1 + i % 40; ++j) ASSERT_EQ(t[j], 0) << i;
        std::memset(t, 'a' + i % 26, i % 40);
        texts.push_back(t);
    }
    EXPECT_EQ(GetArea(texts[0]), TURN);
    EXPECT_FALSE(IsLiveBlock(texts[0]));  // no block of its own
    Free(texts[0]);
    Free(texts[1]);
    SetArea(texts[2], NESTED);  // inwards: nothing happens
    {
        AreaGuard nested(NESTED);
        FreeArea(NESTED);
    }
    for (int i = 0; i < 3000; ++i)
        for (int j = 0; j < i % 40; ++j) ASSERT_EQ(texts[i][j], 'a' + i % 26) << i;
    // A text longer than a pack takes is a block of its own, freed singly.
    auto* big = static_cast<char*>(AllocateText(5000));
    EXPECT_TRUE(IsLiveBlock(big));
    Free(big);
    EXPECT_FALSE(IsLiveBlock(big));

    // Moved outwards, a text keeps its pack's texts alive with it.
    char* kept;
    char* beside;
    {
        AreaGuard nested(NESTED);
        kept = static_cast<char*>(AllocateText(6));
        beside = static_cast<char*>(AllocateText(6));
        std::memcpy(kept, "kept.", 6);
        std::memcpy(beside, "near.", 6);
        SetArea(kept, TURN);
        char* later = static_cast<char*>(AllocateText(6));  // in a pack of the nested area
        EXPECT_EQ(GetArea(later), NESTED);
    }
    FreeArea(NESTED);
    EXPECT_EQ(GetArea(beside), TURN);
    EXPECT_STREQ(kept, "kept.");
    EXPECT_STREQ(beside, "near.");
}

// Texts packed and freed again and again take no more memory than once.
TEST_F(MemoryAreas, PacksFreedAreUsedAgain) {
    auto round = [] {
        AreaGuard nested(NESTED);
        for (int i = 0; i < 10000; ++i) ASSERT_NE(AllocateText(12), nullptr);
        FreeArea(NESTED);
    };
    round();
    size_t taken = ChunksTaken();
    for (int i = 0; i < 100; ++i) round();
    EXPECT_EQ(ChunksTaken(), taken);
    EXPECT_EQ(LiveBlockCount(NESTED), 0u);
}

}  // namespace
