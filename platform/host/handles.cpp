// Handles of the emulated machines over host descriptors.
#include "platform/host/handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/host/terminal.h"
#include "platform/system.h"

// Keeps the machine's handle table, in which a host descriptor's own number serves as the handle
// and the index of its record. Opening and duplicating both pass their new descriptor through
// HostAdoptDescriptor, which closes it if it falls outside the table. Reads and writes go straight
// to the host and hold SysWaiting at 1 until the call is over, interruptions included.
HostHandleRecord HostHandles[HOST_HANDLES];

bool HostAdoptDescriptor(int fd, int drive) {
    if (fd >= HOST_HANDLES) {
        close(fd);
        errno = EMFILE;
        return false;
    }
    // The host reuses closed numbers, so the whole record is replaced and nothing of the number's
    // former file stays.
    HostHandles[fd] = HostHandleRecord{static_cast<uint8_t>(drive), false};
    return true;
}

int HostDuplicateAtLeast(int handle, int lowest) {
    if (handle < 0 || handle >= HOST_HANDLES) {
        errno = EBADF;
        return -1;
    }
    if (lowest >= HOST_HANDLES) {
        errno = EMFILE;
        return -1;
    }
    int fd = fcntl(handle, F_DUPFD, lowest < 0 ? 0 : lowest);
    if (fd < 0 || !HostAdoptDescriptor(fd, 0)) return -1;
    // Adopting wrote a blank record, so the source's drive and written flag must be copied after
    // it, not before.
    HostHandles[fd] = HostHandles[handle];
    return fd;
}

int HostCreationMask = 07777;

int HostOpenResolved(const HostPath& path, int flags, int mode) {
    mode &= HostCreationMask;
    const char* file = path.host.c_str();
    int drive = path.drive;
    if (path.device != HOST_NOT_DEVICE) {
        file = HostDeviceFile(path.device);
        if (!file) {
            errno = ENXIO;
            return -1;
        }
        flags &= ~(O_CREAT | O_TRUNC | O_EXCL);
        drive = 0;
    }
    int fd;
    do fd = open(file, flags, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (!HostAdoptDescriptor(fd, drive)) return -1;
    return fd;
}

bool HostClassifyHandle(int fd, HostHandleKind* kind) {
    struct stat st;
    if (fd < 0 || fd >= HOST_HANDLES || fstat(fd, &st) != 0) return false;
    *kind = HOST_HANDLE_FILE;
    if (S_ISCHR(st.st_mode)) {
        static struct stat null;
        // Looked up once, at the first character device; comparing device numbers then recognises
        // the null device under any path.
        static bool nullKnown = stat("/dev/null", &null) == 0;
        if (isatty(fd))
            *kind = HOST_HANDLE_CONSOLE;
        else if (nullKnown && S_ISCHR(null.st_mode) && st.st_rdev == null.st_rdev)
            *kind = HOST_HANDLE_NULL;
        else
            *kind = HOST_HANDLE_DEVICE;
    } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        *kind = HOST_HANDLE_PIPE;
    }
    return true;
}

volatile sig_atomic_t SysWaiting = 0;

long HostRead(int fd, void* buffer, unsigned long count) {
    long r;
    SysWaiting = 1;
    do r = read(fd, buffer, count);
    while (r < 0 && errno == EINTR);
    SysWaiting = 0;
    return r;
}

long HostWrite(int fd, const void* buffer, unsigned long count) {
    long r;
    SysWaiting = 1;
    do r = write(fd, buffer, count);
    while (r < 0 && errno == EINTR);
    SysWaiting = 0;
    // Only what the host took is reported: of 100 bytes with r at 40, the first 40.
    if (r > 0) HostConsoleNoteOutput(fd, static_cast<const char*>(buffer), static_cast<size_t>(r));
    return r;
}
