// WaitKey: the line editor's keyboard read, and the DESQview check that
// tells it whether to give up its time slice while it waits.
#include <csignal>
#include <sched.h>

#include "platform/dos/machine/bios_console.h"
#include "platform/dos/resident.h"

bool DesqviewPresent = false;

namespace {

// DOS 2Bh 01h with CX:DX = "DESQ": the set-date call DESQview answers;
// DOS itself refuses the date with AL = FFh.
uint8_t SetDateDesq() { return 0xFF; }

// 15h 1000h: DESQview's release of the time slice.
void ReleaseTimeSlice() { sched_yield(); }

}  // namespace

bool CheckDesqview() {
    DesqviewPresent = SetDateDesq() != 0xFF;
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
