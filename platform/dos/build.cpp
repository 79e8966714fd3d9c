// The MS-DOS build's differences in the shell (its record, Build, is in
// build_info.cpp, with the machine).
#include "platform/build.h"

#include "core/options.h"
#include "exec/executor.h"
#include "platform/dos/machine/dos_machine.h"
#include "platform/dos/resident.h"
#include "platform/system.h"

void PlatformStartup() {}

void PlatformInstallCriticalHandler() { DosCriticalErrorVector = CriticalErrorHandler; }

void PlatformStartOption(int letter) {
    if (letter == 'R') {
        State.lowestLevel = 1;
        State.reloadBindings = 1;
    }
}

int PlatformStartProgram(const char* path, char** words, const char* commandLine, char* const* arguments,
                         char** environment, uint16_t flags) {
    if (flags & EXEC_REPLACE) {
        // The shell's own way out does not run: its swap file goes now.
        PlatformBeforeExit();
        return SysExecProgram(SYS_START_REPLACE, path, words[0], commandLine, arguments, environment);
    }
    return SysExecProgram(SYS_START_WAIT, path, words[0], commandLine, arguments, environment);
}

void PlatformBeforePrompt() {}

bool PlatformJobsRunning() { return false; }

void PlatformShowProcesses() {}

// The MS-DOS build has no builtin rows of its own.
const BuiltinEntry* const BuildBuiltinRows = nullptr;
const int BuildBuiltinRowCount = 0;
