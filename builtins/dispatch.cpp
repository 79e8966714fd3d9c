// Calling a builtin: its standard output is checked once it has ended.
//
// Builtins write through the standard output stream and never look at the
// result of a single write; a full disk, a closed descriptor or a pipe
// without a reader shows in the stream's error flag.  Checking the flag
// (after a flush) when the builtin ends reports every such loss once per
// command and gives it status 1, so a loop such as `while print y` ends when
// its reader has gone.
#include <cstdio>

#include "builtins/table.h"
#include "core/errors.h"
#include "core/streams.h"
#include "input/files.h"
#include "platform/system.h"

int CallBuiltin(BuiltinHandler handler, int count, char** vector) {
    int status = handler(count, vector);
    if (FlushStream(stdout) == 0 && !std::ferror(stdout)) return status;
    int error = SysStreamError();
    std::clearerr(stdout);
    // A write a terminating signal broke off: the shell ends here.
    CheckInterrupt();
    ReportWriteFailure(vector[0], 1, error);
    return 1;
}
