// The executor's side of the command search.  Programs are not started yet:
// every name that is neither a builtin nor a function is found nowhere.
#include "exec/search.h"

#include <cerrno>

#include "core/errors.h"
#include "exec/executor.h"
#include "platform/system.h"

int LaunchCommand(char**, uint16_t flags) {
    SysErrno = ENOENT;
    if (flags & EXEC_REPLACE) {
        ExitStatus = -1;
        LeaveShell();
    }
    return -1;
}

void ReportNotFound(const char* name) { ReportFailure("%s: %s\n", name, "not found"); }
