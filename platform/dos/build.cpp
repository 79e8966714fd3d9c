// The MS-DOS build's differences.
#include "platform/build.h"

#include "core/options.h"
#include "exec/executor.h"
#include "platform/system.h"

const BuildInfo Build = {"DOS", "Dec 10 1992", "MS-DOS %.2d:%.2d", false};

void PlatformStartup() {}

void PlatformInstallCriticalHandler() {}

void PlatformStartOption(int letter) {
    if (letter == 'R') {
        State.lowestLevel = 1;
        State.reloadBindings = 1;
    }
}

void PlatformBeforeExit() {}

int PlatformStartProgram(const char* path, char** words, const char* commandLine, char* const* arguments,
                         char** environment, uint16_t flags) {
    int mode = flags & EXEC_REPLACE ? SYS_START_REPLACE : SYS_START_WAIT;
    return SysExecProgram(mode, path, words[0], commandLine, arguments, environment);
}

void PlatformBeforePrompt() {}

bool PlatformJobsRunning() { return false; }

void PlatformShowProcesses() {}

// The MS-DOS build has no builtin rows of its own.
const BuiltinEntry* const BuildBuiltinRows = nullptr;
const int BuildBuiltinRowCount = 0;
