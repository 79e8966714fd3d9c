// keycodes: shows the BIOS scan code, character code and shift state of
// every key pressed, so that the codes for the line editor's key bindings
// can be found; Ctrl-C ends it.
//
// The keys come from the BIOS keyboard service (read key, then the shift
// flags right after it), not from DOS, so that function and cursor keys are
// seen too.  The program's arguments are built like every program's and
// not used.
#include <cstdint>
#include <cstdio>

#include "platform/dos/machine/bios.h"
#include "platform/system.h"
#include "support/argument_builder.h"

namespace {

constexpr uint8_t CONTROL_C = 3;

// The shift keys named in a line, in this order.
struct ShiftName {
    uint8_t bit;
    const char* name;
};
constexpr ShiftName ShiftNames[] = {
    {BIOS_RIGHT_SHIFT, "Right Shift "},
    {BIOS_LEFT_SHIFT, "Left Shift "},
    {BIOS_CTRL, "Control "},
    {BIOS_ALT, "Alt "},
};

// A letter, a digit, punctuation or the blank shows as itself.
bool Shown(uint8_t c) { return c >= 0x20 && c < 0x7f; }

void PrintKey(uint16_t key, uint8_t shift) {
    uint8_t scan = static_cast<uint8_t>(key >> 8), character = static_cast<uint8_t>(key & 0xff);
    std::printf("Scan = 0x%.4x ", scan);
    std::printf("ASCII = 0x%.4x (%c) ", character, Shown(character) ? character : '.');
    std::printf("Shift = 0x%.4x ( ", shift);
    for (const ShiftName& s : ShiftNames)
        if (shift & s.bit) std::fputs(s.name, stdout);
    std::fputs(")\n", stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    SysStartProgram(argc, argv);
    BuildArguments(&argc, &argv);
    std::fputs("Control C to terminate\n", stdout);
    std::fflush(stdout);
    for (;;) {
        uint16_t key = BiosReadKey();
        if (key == 0) {
            // The machine gives no key at all only when it has no keyboard
            // (no terminal to be its console).
            std::fputs("keycodes: no keyboard\n", stderr);
            return 1;
        }
        uint8_t shift = BiosGetShiftFlags();
        PrintKey(key, shift);
        if ((key & 0xff) == CONTROL_C) return 0;
    }
}
