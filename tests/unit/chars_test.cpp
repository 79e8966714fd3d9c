// The shell's form of eight-bit bytes: plain text to marked text and back.
#include <gtest/gtest.h>

#include <string>

#include "core/chars.h"

namespace {

TEST(EightBit, PlainTextToMarkedTextAndBack) {
    struct {
        std::string plain;
        bool quote;
        std::string marked;
    } cases[] = {
        {"abc", false, "abc"},
        {"abc", true, "\xe1\xe2\xe3"},
        {"caf\xc3\xa9", false, "caf\x80\xc3\x80\xa9"},
        {"\xe9;\x80", true, std::string("\x80\xe9") + Quoted(';') + "\x80\x80"},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        std::string marked;
        AppendMarked(marked, c.plain, c.quote);
        EXPECT_EQ(marked, c.marked) << c.plain;
        EXPECT_EQ(PlainOf(marked), c.plain) << c.plain;
        std::string copy = marked;
        char* end = PlainText(copy.data());
        EXPECT_EQ(std::string(copy.data(), end), c.plain) << c.plain;
    }
}

// Quote removal clears the mark of a quoted 7-bit character and keeps the
// byte of a pair, whatever its low seven bits.
TEST(EightBit, QuoteRemovalKeepsTheBytes) {
    std::string marked = std::string("a") + Quoted('*') + "\x80\xaa\x80\xe9";
    EXPECT_EQ(PlainOf(marked), "a*\xaa\xe9");
    EXPECT_TRUE(IsEightBitMark(marked[2]));
    EXPECT_TRUE(IsEightBit(marked[3]));
    EXPECT_FALSE(IsEightBit('a'));
    EXPECT_EQ(ToUpperAscii(0xe9), static_cast<char>(0xe9));
    EXPECT_EQ(ToLowerAscii(0xc9), static_cast<char>(0xc9));
}

}  // namespace
