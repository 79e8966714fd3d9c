// The BIOS keyboard services, DOS direct console input and the DESQview
// calls, over the terminal (platform/host/terminal.h).
#include "platform/dos/machine/bios.h"
#include "platform/host/terminal.h"

namespace {

constexpr int DIRECT_INPUT_WAIT_MS = 100;  // how long 06h looks before it answers "none"

// The scan code of an extended key that 06h has given the 0 of.
int PendingScan = -1;
bool InputSignalled = false;

uint16_t KeyWord(const HostKey& key) { return static_cast<uint16_t>(key.scan << 8 | key.character); }

}  // namespace

uint16_t BiosReadKey() {
    HostKey key;
    while (HostConsoleReadKey(&key, -1) != 1)
        if (!HostConsolePresent()) return 0;
    return KeyWord(key);
}

bool BiosKeyStatus(uint16_t* key) {
    HostKey k;
    if (!HostConsolePeekKey(&k)) return false;
    *key = KeyWord(k);
    return true;
}

uint8_t BiosGetShiftFlags() { return HostConsoleShiftState(); }

bool DosDirectConsoleInput(uint8_t* character) {
    if (PendingScan >= 0) {
        *character = static_cast<uint8_t>(PendingScan);
        PendingScan = -1;
        return true;
    }
    HostKey key;
    int r = HostConsoleReadKey(&key, DIRECT_INPUT_WAIT_MS);
    if (r != 1) {
        InputSignalled = r < 0;
        return false;
    }
    *character = key.character;
    if (key.character == 0) PendingScan = key.scan;
    return true;
}

bool DosConsoleInputSignalled() {
    bool was = InputSignalled;
    InputSignalled = false;
    return was;
}

uint8_t DosDesqviewCheck() { return 0xff; }

void DesqviewReleaseTimeSlice() {}
