// The MS-DOS build's differences in the shell (its record, Build, is in
// build_info.cpp, with the machine).
#include "platform/build.h"

#include "core/options.h"
#include "platform/dos/machine/dos_machine.h"
#include "platform/dos/resident.h"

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
