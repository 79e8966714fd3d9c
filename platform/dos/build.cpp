// The MS-DOS build's differences.
#include "platform/build.h"

#include "core/options.h"
#include "platform/dos/machine/dos_machine.h"
#include "platform/dos/resident.h"

const BuildInfo Build = {"DOS", "Dec 10 1992", "MS-DOS %.2d:%.2d", false};

void PlatformStartup() {}

void PlatformInstallCriticalHandler() { DosCriticalErrorVector = CriticalErrorHandler; }

void PlatformStartOption(int letter) {
    if (letter == 'R') {
        State.lowestLevel = 1;
        State.reloadBindings = 1;
    }
}

// The MS-DOS build has no builtin rows of its own.
const BuiltinEntry* const BuildBuiltinRows = nullptr;
const int BuildBuiltinRowCount = 0;
