// The hooks through which the floors below reach the top, installed at start.
#include "core/errors.h"
#include "input/sources.h"
#include "shell/interrupts.h"
#include "shell/leaving.h"
#include "shell/traps.h"

namespace {

// Runs before main (a namespace-scope initialiser of the top floor), so that
// the two programs and the tests, which link the shell without its main,
// start alike.  The hooks are constant null until then; nothing before main
// reports an error, leaves the shell or runs a trap.
void InstallTopHooks() {
    // The live environment starts on the empty input stack.
    ShellEnv.inputBase = &InputStack[1];
    ShellEnv.inputTop = &InputStack[0];
    ReportPrefixHook = WriteReportPrefix;
    RecoverFromErrorHook = RecoverFromError;
    LeaveShellHook = LeaveShell;
    RunTrapHook = RunTrap;
    ServiceInterruptHook = ServiceInterrupt;
    RemoveTemporaryFilesHook = RemoveTemporaryFiles;
}

[[maybe_unused]] const bool TopHooksInstalled = (InstallTopHooks(), true);

}  // namespace
