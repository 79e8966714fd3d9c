// The resident stub's key wait.
#include "platform/dos/wait_key.h"

#include "platform/dos/machine/bios.h"

namespace {
// Checked once: DESQview does not come or go while the shell runs.
int Desqview = -1;
}  // namespace

bool WaitKey(uint8_t* character, uint8_t* shift) {
    if (Desqview < 0) Desqview = DosDesqviewCheck() != 0xff;
    while (!DosDirectConsoleInput(character)) {
        if (DosConsoleInputSignalled()) return false;
        if (Desqview) DesqviewReleaseTimeSlice();
    }
    *shift = BiosGetShiftFlags();
    return true;
}
