// Leaving the shell, and the recovery that follows every error report.
#include "shell/leaving.h"

#include <cstdio>
#include <cstdlib>

#include "core/errors.h"
#include "core/options.h"
#include "edit/history.h"
#include "exec/search.h"
#include "input/files.h"
#include "input/heredoc.h"
#include "input/sources.h"
#include "platform/build.h"
#include "platform/system.h"
#include "shell/traps.h"

void RecoverFromError() {
    ExitStatus = -1;
    if (OptionSet('e')) LeaveAfterError();
    if (OptionSet('n')) return;
    if (!State.interactive) LeaveAfterError();
    if (ShellEnv.errorPoint != NO_UNWIND_POINT) throw FrameUnwind{ShellEnv.errorPoint, 1};
    InputSource* base = &InputStack[1];
    while (ShellEnv.inputTop && ShellEnv.inputTop > base) PopSource();
    // The base entry becomes both ends of the environment (a base that was
    // never pushed stays out of reach: the top is then below it).
    ShellEnv.inputBase = base;
}

void RemoveTemporaryFiles() {
    RemoveTempFilesAtOnce();
    RemoveResponseFileAtOnce();
    PlatformBeforeExit();  // MS-DOS: the swap file
}

void LeaveShell() {
    std::fflush(nullptr);
    if (InSubshell) UnwindToCommandLoop();
    // The lowest-level shell (MS-DOS -R) refuses while it can still be given
    // commands; once its input is gone for good it ends like any other.
    if (State.lowestLevel && BaseInputReadable()) {
        std::fputs("sh: ignoring attempt to leave lowest level shell\n", stderr);
        UnwindToCommandLoop();
    }
    DeletePendingHereFiles();
    DeleteTempFiles(1);
    try {
        RunTrap(0);
    } catch (...) {
        // The shell is on its way out: an unwind from the exit trap ends here.
    }
    if (State.interactive && SysIsTerminal(0)) SaveHistory();
    CloseShellDescriptors();
    CloseDeletableFiles();
    PlatformBeforeExit();
    if (State.initialDirectory[0] && SysChangeDirectory(State.initialDirectory) != 0) {
        if (!OptionSet('w')) std::fputs("Warning: current directory reset to /\n", stderr);
        SysChangeDirectory("/");
    }
    std::fflush(nullptr);
    std::exit(ExitStatus & 0xff);
}
