// WaitKey: the line editor's keyboard read, and the DESQview check that
// tells it whether to give up its time slice while it waits.
#include <csignal>
#include <sched.h>

#include "platform/dos/machine/bios_console.h"
#include "platform/dos/machine/dos_interrupts.h"
#include "platform/dos/resident.h"

bool DesqviewPresent = false;

namespace {

// 15h 1000h: DESQview's release of the time slice.
void ReleaseTimeSlice() { sched_yield(); }

}  // namespace

bool CheckDesqview() {
    // CX = "DE", DH = 'S', DL = 'Q'.
    DesqviewPresent = DosSetDate(0x4445, 0x53, 0x51) != 0xFF;
    return DesqviewPresent;
}

uint16_t WaitKey() {
    uint8_t c;
    while (!DosDirectConsoleInput(&c))
        if (DesqviewPresent) ReleaseTimeSlice();
    uint16_t key = static_cast<uint16_t>(BiosShiftState() << 8 | c);
    if (c == 3) std::raise(SIGINT);
    return key;
}
