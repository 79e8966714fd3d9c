// The OS/2 build's differences.
#include "platform/build.h"

#include "platform/system.h"

#include "platform/os2/system/os2_session_list.h"

#include "builtins/table.h"
#include "core/options.h"

const BuildInfo Build = {"OS/2", "Dec 12 1992", "OS/2 %.2d:%.2d", true};

// The shell's entry in the task list is titled "Morvane".
void PlatformStartup() { SetShellTitle(); }

void PlatformInstallCriticalHandler() {}

void PlatformStartOption(int letter) {
    if (letter == 'P') Options.named |= NAMED_REALPIPES;
}

void PlatformBeforeExit() {}

void PlatformInterrupted() {}

// OS/2 never swaps (PlatformSwapSettings gives null): nothing calls this.
int PlatformSwapAndRun(const char*, const uint8_t*, char* const*) {
    SysErrno = SYS_ENOEXEC;
    return -1;
}

// The OS/2 build's own builtin rows, in name order.
static const BuiltinEntry Os2BuiltinRows[] = {
    {"detach", DetachCommand, 0x03}, {"extproc", NullCommand, 0x0A}, {"jobs", JobsCommand, 0x02},
    {"kill", KillCommand, 0x02},     {"start", StartCommand, 0x02},  {"wait", WaitCommand, 0x02},
};
const BuiltinEntry* const BuildBuiltinRows = Os2BuiltinRows;
const int BuildBuiltinRowCount = sizeof Os2BuiltinRows / sizeof Os2BuiltinRows[0];

// OS/2 runs children as processes of their own: the shell never swaps.
SwapSettings* PlatformSwapSettings() { return nullptr; }
