// The line editor's display rules: the columns a line takes on the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "edit/editor_state.h"

namespace {

TEST(LineDisplay, WidthsFollowTheDisplayRules) {
    struct Case {
        const char* text;
        long start;
        long width;
    } cases[] = {
        {"abc", 0, 3},
        {"\x01", 0, 2},          // a control character shows as ^A
        {"\x7f", 0, 2},          // DEL as ^?
        {"\xe9\xff\x80", 0, 3},  // bytes from 128 up take one cell each
        {"\t", 0, 8},            // a tab goes to the next multiple of 8 ...
        {"\t", 3, 5},            // ... of the linear screen position
        {"a\tb", 78, 3},         // a at 78, the tab to 80, b at 80
        {"ab\x02\tc", 2, 7},
        {"", 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(DisplayWidth(c.text, static_cast<int>(std::strlen(c.text)), c.start), c.width);
    }
}

}  // namespace
