// The service that acts on an interrupt the handler has recorded.
#include "shell/interrupts.h"

#include <cstdio>

#include "core/errors.h"
#include "core/options.h"
#include "platform/build.h"
#include "shell/leaving.h"

void ServiceInterrupt() {
    if (InterruptHoldDepth > 0) return;
    if (TerminationPending) ServiceTermination();
    InterruptPending = 0;
    if (!InterruptSeen) return;
    PlatformInterrupted();
    if (State.interactive) {
        if (ReadingCommand) std::fputc('\n', stderr);
        UnwindToCommandLoop();
    }
    InSubshell = 0;
    ExitStatus = 1;
    LeaveShell();
}
