// Traps: the commands set for a signal, DEBUG, ERR and EXIT.
#include "shell/traps.h"

#include <csignal>
#include <cstring>

#include "core/errors.h"
#include "core/memory.h"
#include "exec/command_source.h"
#include "exec/executor.h"
#include "input/sources.h"
#include "platform/build.h"
#include "vars/variables.h"

namespace {
// The two traps looked for after every command keep their entries.
VarName DebugTrap("~DEBUG");
VarName ErrTrap("~ERR");
}  // namespace

void RunTrap(int signal) {
    uint8_t* running = signal == -1 ? &InDebugTrap : signal == -2 ? &InErrTrap : nullptr;
    // A DEBUG or ERR trap does not run again inside itself.
    if (running && *running) return;
    // Mostly neither is set: nothing more to do.
    if (running) {
        const char* set = GetValue(signal == -1 ? DebugTrap : ErrTrap, false);
        if (!set || !*set) return;
    }
    // Every way out from here leaves both flags as they were on entry: the
    // flag set below goes with this call, also when no trap is set, and a
    // trap that runs inside another (ERR inside DEBUG) leaves the other's
    // flag standing.
    struct FlagsRestored {
        uint8_t debug = InDebugTrap;
        uint8_t err = InErrTrap;
        ~FlagsRestored() {
            InDebugTrap = debug;
            InErrTrap = err;
        }
    } restored;
    if (running) *running = 1;
    char name[16];
    if (signal == -1) {
        std::strcpy(name, "~DEBUG");
    } else if (signal == -2) {
        std::strcpy(name, "~ERR");
    } else {
        // "~" and the number in decimal.
        char digits[12];
        int n = 0;
        unsigned magnitude = signal < 0 ? 0u - static_cast<unsigned>(signal) : static_cast<unsigned>(signal);
        do digits[n++] = static_cast<char>('0' + magnitude % 10);
        while (magnitude /= 10);
        char* p = name;
        *p++ = '~';
        if (signal < 0) *p++ = '-';
        while (n) *p++ = digits[--n];
        *p = '\0';
    }
    const char* value = signal == -1 ? GetValue(DebugTrap, false)
                        : signal == -2 ? GetValue(ErrTrap, false)
                                       : GetValue(name, false);
    if (signal == SIGINT) PlatformInterrupted();
    if (!value || !*value) return;
    // The trap text may change while it runs (trap inside a trap): run a copy.
    char* text = CopyString(value);
    if (signal == 0) UnsetVariable(name, true);
    // The commands around the trap see their own status afterwards: a trap
    // does not change "?" (nor the status the shell ends with), unless it
    // leaves the shell itself.
    int16_t status = ExitStatus;
    SourceTemplate = SourceDescriptor{};
    SourceTemplate.text = text;
    RunCommandSource(&SourceTemplate, StringReader, true, "", nullptr);
    SetExitStatus(status);
}
