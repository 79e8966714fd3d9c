// Traps: the commands set for a signal, DEBUG, ERR and EXIT.
#include "shell/traps.h"

#include <cstring>

#include "core/errors.h"
#include "core/memory.h"
#include "exec/command_source.h"
#include "exec/executor.h"
#include "input/sources.h"
#include "vars/variables.h"

void RunTrap(int signal) {
    char name[16];
    if (signal == -1) {
        if (InDebugTrap) return;
        InDebugTrap = 1;
        std::strcpy(name, "~DEBUG");
    } else if (signal == -2) {
        if (InErrTrap) return;
        InErrTrap = 1;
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
    // The two traps looked for after every command keep their entries.
    static VarName debugTrap("~DEBUG"), errTrap("~ERR");
    const char* value = signal == -1 ? GetValue(debugTrap, false)
                        : signal == -2 ? GetValue(errTrap, false)
                                       : GetValue(name, false);
    if (!value || !*value) return;
    // The trap text may change while it runs (trap inside a trap): run a copy.
    char* text = CopyString(value);
    if (signal == 0) UnsetVariable(name, true);
    struct FlagsCleared {
        ~FlagsCleared() {
            InDebugTrap = 0;
            InErrTrap = 0;
        }
    } cleared;
    // The commands around the trap see their own status afterwards: a trap
    // does not change "?" (nor the status the shell ends with), unless it
    // leaves the shell itself.
    int16_t status = ExitStatus;
    SourceTemplate = SourceDescriptor{};
    SourceTemplate.text = text;
    RunCommandSource(&SourceTemplate, StringReader, true, "", nullptr);
    SetExitStatus(status);
}
