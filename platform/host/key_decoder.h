// The keys a terminal sends, as the IBM PC keyboard BIOS reports them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The BIOS shift-state bits (keyboard service 02h).
constexpr uint8_t KEY_RIGHT_SHIFT = 0x01;
constexpr uint8_t KEY_LEFT_SHIFT = 0x02;
constexpr uint8_t KEY_CTRL = 0x04;
constexpr uint8_t KEY_ALT = 0x08;

// One key as the BIOS read-key service gives it: the character code (0 for
// an extended key and for a key held with Alt), the scan code, and the
// shift state while it was pressed.
struct HostKey {
    uint8_t character = 0;
    uint8_t scan = 0;
    uint8_t shift = 0;
};

// Decodes the key at the front of bytes.  Gives the number of bytes it
// takes, and fills key; a sequence the keyboard has no key for is taken
// whole with key->scan and key->character both 0 (the caller skips it).
// While complete is false, a sequence that may still go on (a lone ESC,
// "ESC [ 1 ;") gives 0: wait for more bytes, then call again with complete
// set, when ESC alone is the Escape key and "ESC x" is Alt with x.
size_t DecodeKey(std::string_view bytes, bool complete, HostKey* key);
