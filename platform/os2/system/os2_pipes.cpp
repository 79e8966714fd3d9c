// DosMakePipe and DosSetFHandState of the OS/2 machine: a pipe is a host
// pipe, its two ends handles like any other.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/handles.h"
#include "platform/os2/system/os2_processes.h"
#include "platform/os2/system/os2_services.h"

// Makes a host pipe and registers both ends as handles. An end already adopted is undone through
// DosClose, which also clears its handle record, while one not yet adopted is closed directly.
// DosSetFHandState works on any handle in range, not just pipe ends.
uint16_t DosMakePipe(uint16_t* readHandle, uint16_t* writeHandle, uint16_t size) {
    int ends[2];
    if (pipe(ends) != 0) return Os2ErrorFromHost(errno);
    // The size is only a wish: the result is ignored and the pipe works at its default capacity.
    if (size > 0) fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(size));
    if (!HostAdoptDescriptor(ends[0], 0)) {
        close(ends[1]);
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    if (!HostAdoptDescriptor(ends[1], 0)) {
        DosClose(static_cast<uint16_t>(ends[0]));
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    *readHandle = static_cast<uint16_t>(ends[0]);
    *writeHandle = static_cast<uint16_t>(ends[1]);
    return NO_ERROR;
}

uint16_t DosSetFHandState(uint16_t handle, uint16_t state) {
    if (handle >= HOST_HANDLES) return ERROR_INVALID_HANDLE;
    int flags = fcntl(handle, F_GETFD);
    if (flags < 0) return ERROR_INVALID_HANDLE;
    // Only the inherit bit of state is used.
    flags = state & OPEN_FLAGS_NOINHERIT ? flags | FD_CLOEXEC : flags & ~FD_CLOEXEC;
    return fcntl(handle, F_SETFD, flags) == 0 ? NO_ERROR : ERROR_INVALID_HANDLE;
}
