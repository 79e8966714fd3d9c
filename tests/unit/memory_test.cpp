#include <gtest/gtest.h>

#include "core/memory.h"

TEST(MemoryAreas, TurnAreaGoesAndPermanentBlocksStay) {
    AreaGuard turn(1);
    void* a = Allocate(10);
    void* b = Allocate(10);
    SetArea(b, 0);
    FreeArea(1);
    EXPECT_EQ(GetArea(b), 0);
    Free(b);
    Free(b);  // a second free finds nothing
    (void)a;
}
