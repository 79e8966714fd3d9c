// The decoder from terminal input to BIOS keys: xterm, VT and rxvt forms,
// the modifiers, Alt as an ESC prefix, and what may still go on.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/key_decoder.h"

namespace {

struct DecodeCase {
    const char* bytes;
    uint8_t character;
    uint8_t scan;
    uint8_t shift;
    size_t taken;
};

TEST(KeyDecoder, SequencesGiveTheBiosPairs) {
    const DecodeCase cases[] = {
        {"a", 'a', 0x1e, 0, 1},
        {"A", 'A', 0x1e, KEY_LEFT_SHIFT, 1},
        {"!", '!', 0x02, KEY_LEFT_SHIFT, 1},
        {" ", ' ', 0x39, 0, 1},
        {"\x7f", 8, 0x0e, 0, 1},        // DEL is Backspace
        {"\x08", 8, 0x0e, 0, 1},        // and so is Ctrl+H
        {"\r", 13, 0x1c, 0, 1},
        {"\t", 9, 0x0f, 0, 1},
        {"\x14", 0x14, 0x14, KEY_CTRL, 1},  // Ctrl+T
        {"\x11", 0x11, 0x10, KEY_CTRL, 1},  // Ctrl+Q
        {"\xe9", 0xe9, 0, 0, 1},        // a byte from 128 up is a character
        {"\033[A", 0, 0x48, 0, 3},
        {"\033OB", 0, 0x50, 0, 3},
        {"\033[C", 0, 0x4d, 0, 3},
        {"\033[D", 0, 0x4b, 0, 3},
        {"\033[H", 0, 0x47, 0, 3},
        {"\033[F", 0, 0x4f, 0, 3},
        {"\033[1~", 0, 0x47, 0, 4},
        {"\033[4~", 0, 0x4f, 0, 4},
        {"\033[7~", 0, 0x47, 0, 4},     // rxvt Home
        {"\033[2~", 0, 0x52, 0, 4},
        {"\033[3~", 0, 0x53, 0, 4},
        {"\033[5~", 0, 0x49, 0, 4},
        {"\033[6~", 0, 0x51, 0, 4},
        {"\033[1;5D", 0, 0x73, KEY_CTRL, 6},
        {"\033[1;5C", 0, 0x74, KEY_CTRL, 6},
        {"\033[1;5H", 0, 0x77, KEY_CTRL, 6},
        {"\033[1;5F", 0, 0x75, KEY_CTRL, 6},
        {"\033[5;5~", 0, 0x84, KEY_CTRL, 6},
        {"\033[6;5~", 0, 0x76, KEY_CTRL, 6},
        {"\033[6^", 0, 0x76, KEY_CTRL, 4},   // rxvt Ctrl+PgDn
        {"\033Od", 0, 0x73, KEY_CTRL, 3},    // rxvt Ctrl+Left
        {"\033[a", 0, 0x48, KEY_LEFT_SHIFT, 3},
        {"\033[Z", 0, 0x0f, KEY_LEFT_SHIFT, 3},
        {"\033OP", 0, 0x3b, 0, 3},
        {"\033[11~", 0, 0x3b, 0, 5},
        {"\033[[A", 0, 0x3b, 0, 4},          // the Linux console's F1
        {"\033[24~", 0, 0x86, 0, 5},
        {"\033[1;2P", 0, 0x54, KEY_LEFT_SHIFT, 6},
        {"\033[1;3P", 0, 0x68, KEY_ALT, 6},  // Alt+F1
        {"\033[1;3A", 0, 0x98, KEY_ALT, 6},
        {"\033\033[A", 0, 0x98, KEY_ALT, 4}, // Alt as a prefix
        {"\033a", 0, 0x1e, KEY_ALT, 2},
        {"\0331", 0, 0x78, KEY_ALT, 2},
        {"\033[1;5Dx", 0, 0x73, KEY_CTRL, 6},  // the next key stays
    };
    for (const DecodeCase& c : cases) {
        HostKey key;
        std::string bytes = c.bytes;
        size_t taken = DecodeKey(bytes, false, &key);
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(key.character, c.character);
        EXPECT_EQ(key.scan, c.scan);
        EXPECT_EQ(key.shift, c.shift);
    }
}

TEST(KeyDecoder, ASequenceThatMayGoOnWaitsForMore) {
    HostKey key;
    for (const char* partial : {"\033", "\033[", "\033[1;", "\033[1;5", "\033O", "\033\033", "\033\033["})
        EXPECT_EQ(DecodeKey(partial, false, &key), 0u) << testing::PrintToString(std::string(partial));
    // Once nothing more comes, ESC alone is the Escape key and ESC with a
    // character is Alt.
    EXPECT_EQ(DecodeKey("\033", true, &key), 1u);
    EXPECT_EQ(key.character, 27);
    EXPECT_EQ(key.scan, 0x01);
    EXPECT_EQ(DecodeKey("\033[", true, &key), 2u);
    EXPECT_EQ(key.shift, KEY_ALT);
    EXPECT_EQ(key.scan, 0x1a);
}

TEST(KeyDecoder, UnknownSequencesAreTakenWholeAsNoKey) {
    HostKey key;
    EXPECT_EQ(DecodeKey("\033[99~", false, &key), 5u);
    EXPECT_EQ(key.character, 0);
    EXPECT_EQ(key.scan, 0);
    EXPECT_EQ(DecodeKey("\033[?1;2c", false, &key), 7u);
    EXPECT_EQ(key.scan, 0);
}

}  // namespace
