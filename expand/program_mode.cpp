// The ProgramMode of a command name: the builtin table first, then the
// EXTENDED_LINE file (exec/extended_line.cpp).
#include "expand/program_mode.h"

#include "builtins/table.h"

void FindProgramMode(const char* name, ProgramMode* mode) {
    if (name) {
        BuiltinMatch builtin = FindBuiltin(name);
        if ((builtin.flags & (BUILTIN_PREFERRED | BUILTIN_NOGLOB)) == (BUILTIN_PREFERRED | BUILTIN_NOGLOB)) {
            *mode = ProgramMode{};
            mode->mode = MODE_NOEXPAND;
            if (builtin.flags & BUILTIN_NOSPLIT) mode->mode |= MODE_ASSIGNMENT_ARGS;
            return;
        }
    }
    LookupProgramMode(name, mode);
}
