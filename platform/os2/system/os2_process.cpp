// Process identification.
#include <unistd.h>

#include "platform/os2/system/os2_services.h"

uint16_t DosGetPID(PidInfo* info) {
    info->pid = static_cast<uint32_t>(getpid());
    // The thread is reported as 1, whichever thread of the process calls.
    info->tid = 1;
    info->parentPid = static_cast<uint32_t>(getppid());
    return 0;
}
