// Handles and files of the DOS machine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <string>

#include "platform/dos/machine/dos_machine.h"
#include "platform/host/handles.h"
#include "platform/host/machine_config.h"
#include "platform/host/process.h"

namespace {

// Goes through DosFail so that the extended error is recorded together with the code returned. A
// status without a case of its own counts as file not found.
uint16_t PathFailure(const HostPath& p) {
    switch (p.status) {
    case HOST_PATH_NO_DRIVE: return DosFail(DOS_INVALID_DRIVE);
    case HOST_PATH_NO_DIRECTORY: return DosFail(DOS_PATH_NOT_FOUND);
    default: return DosFail(DOS_FILE_NOT_FOUND);
    }
}

bool HandleInRange(uint16_t handle) { return handle < HOST_HANDLES; }

// The handles whose file pointer does not move (seekfault=yes).
bool Unpositioned[HOST_HANDLES] = {};

// diskfree=: the bytes left for new file data; -1 when unlimited.  New
// data is what makes a file longer; a file deleted or truncated gives its
// bytes back (never more than the setting).
int64_t FreeBytes = -2;

// Reads the setting at the first call, turning kilobytes into bytes: 100 becomes 102400. A setting
// of 0 is a full disk, a negative one no limit. FreeBytes holds -2 until then, so code that uses
// it must have called this first.
int64_t Free() {
    if (FreeBytes == -2) FreeBytes = MachineConfig.diskFree < 0 ? -1 : MachineConfig.diskFree * 1024;
    return FreeBytes;
}

// The call of Free also loads FreeBytes before the sum below. With a setting of 100 KB and 90 KB
// left, giving back 20 KB ends at 100 KB.
void GiveBack(int64_t bytes) {
    if (Free() < 0 || bytes <= 0) return;
    FreeBytes = std::min(FreeBytes + bytes, MachineConfig.diskFree * 1024);
}

// The -1 for a device, a pipe or a failed fstat tells DosWriteFile to leave the handle out of the
// disk accounting.
int64_t FileSize(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

// Does not follow a symbolic link, so a link counts as 0 bytes and GiveBack then does nothing.
int64_t PathSize(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
}

}  // namespace

uint16_t DosGetDiskFreeSpace(uint8_t, uint16_t* sectorsPerCluster, uint16_t* freeClusters, uint16_t* bytesPerSector,
                             uint16_t* totalClusters) {
    // Clusters of 32 KB; an unlimited disk reports the most it can.
    int64_t free = Free();
    // 64 sectors of 512 bytes make the 32768. Part of a cluster is dropped, so 100 KB free reports
    // 3 clusters, and more than 65535 are cut to what the 16-bit result holds.
    uint32_t clusters = free < 0 ? 0xFFFF : static_cast<uint32_t>(std::min<int64_t>(free / 32768, 0xFFFF));
    *sectorsPerCluster = 64;
    *bytesPerSector = 512;
    *freeClusters = static_cast<uint16_t>(clusters);
    *totalClusters = 0xFFFF;
    return DOS_OK;
}

// Create, create new and open all come through here. Arguments and the resolved path are checked
// first, then the drive, and only then is the host file touched, so a refused call neither creates
// nor truncates anything.
uint16_t DosExtendedOpenCreate(const char* path, uint16_t mode, uint16_t attributes, uint16_t action,
                               uint16_t* handle, uint16_t* taken) {
    EnsureMachine();
    // The low four bits say what to do with a file that exists, the next four what to do with a
    // missing one. Failing in both cases is refused below, as such a call could never succeed.
    uint16_t ifExists = action & 0x0f, ifMissing = action & 0xf0;
    uint16_t access = mode & DOS_OPEN_ACCESS;
    if (ifExists > DOS_EXISTS_REPLACE || (ifMissing != DOS_MISSING_FAIL && ifMissing != DOS_MISSING_CREATE) ||
        (ifExists == DOS_EXISTS_FAIL && ifMissing == DOS_MISSING_FAIL) || access > DOS_OPEN_READWRITE)
        return DosFail(DOS_INVALID_FUNCTION);
    if (attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)) return DosFail(DOS_ACCESS_DENIED);
    // Local: the critical-error handler may use the services meanwhile.
    HostPath target;
    HostResolvePath(path, &target);
    if (target.status != HOST_PATH_FOUND && target.status != HOST_PATH_NEW) return PathFailure(target);
    bool exists = target.status == HOST_PATH_FOUND;
    bool device = target.device != HOST_NOT_DEVICE;
    if (exists && target.isDirectory) return DosFail(DOS_ACCESS_DENIED);
    if (!exists && ifMissing == DOS_MISSING_FAIL) return DosFail(DOS_FILE_NOT_FOUND);
    // A device name always exists, so it is let through even when the caller asks for a new file.
    if (exists && !device && ifExists == DOS_EXISTS_FAIL) return DosFail(DOS_FILE_EXISTS);
    struct stat st;
    // The mode bits are looked at here because the host's open would let the superuser write to a
    // file without any write permission.
    if (exists && !device && (access != DOS_OPEN_READ || ifExists == DOS_EXISTS_REPLACE) &&
        stat(target.host.c_str(), &st) == 0 && !(st.st_mode & 0222))
        return DosFail(DOS_ACCESS_DENIED);  // the read-only attribute

    int flags = access == DOS_OPEN_READ ? O_RDONLY : access == DOS_OPEN_WRITE ? O_WRONLY : O_RDWR;
    if (mode & DOS_OPEN_NOINHERIT) flags |= O_CLOEXEC;
    if (mode & DOS_OPEN_APPEND) flags |= O_APPEND;
    bool replacing = exists && ifExists == DOS_EXISTS_REPLACE;
    // O_EXCL makes the open fail if the file has appeared since the path was resolved, rather than
    // open a file the caller believes is new.
    if (!exists) flags |= O_CREAT | O_EXCL;
    if (replacing) flags |= O_TRUNC;
    if (!device) {
        // An open that may write counts as a write: what is written through
        // the handle later (by the C library's streams, or by a host child
        // that inherits it) does not pass the machine's write service.
        bool writing = !exists || replacing || access != DOS_OPEN_READ;
        bool ignored;
        // DosCheckDrive has already recorded the drive's own error, so its code is returned as it
        // is; passing it to DosFail would overwrite that record.
        if (uint16_t e = DosCheckDrive(target.drive, writing, &ignored)) return e;
        // Ignoring the error cannot produce a handle, so the open still has to fail.
        if (ignored) return DosFail(DOS_FAIL_ON_CRITICAL);
    }
    // The old size has to be read before the open, since O_TRUNC leaves nothing to measure.
    if (replacing && !device) GiveBack(PathSize(target.host));
    // These permissions matter only when the file is created; a replaced file keeps its own. A new
    // read-only file can still be written through the handle that created it.
    int permissions = (attributes & DOS_ATTR_READONLY) ? 0444 : 0666;
    int fd = HostOpenResolved(target, flags, permissions);
    if (fd < 0) return DosFail(DosErrorFromHost(errno));
    *handle = static_cast<uint16_t>(fd);
    // seekfault=yes: an existing file opened for writing cannot be positioned.
    Unpositioned[*handle] = MachineConfig.seekFault && exists && !replacing && !device && access != DOS_OPEN_READ;
    *taken = !exists ? DOS_TAKEN_CREATED : replacing ? DOS_TAKEN_REPLACED : DOS_TAKEN_OPENED;
    return DOS_OK;
}

uint16_t DosCreateFile(const char* path, uint16_t attributes, uint16_t* handle) {
    uint16_t taken;
    return DosExtendedOpenCreate(path, DOS_OPEN_READWRITE, attributes, DOS_EXISTS_REPLACE | DOS_MISSING_CREATE,
                                 handle, &taken);
}

uint16_t DosCreateNewFile(const char* path, uint16_t attributes, uint16_t* handle) {
    uint16_t taken;
    return DosExtendedOpenCreate(path, DOS_OPEN_READWRITE, attributes, DOS_EXISTS_FAIL | DOS_MISSING_CREATE,
                                 handle, &taken);
}

uint16_t DosOpenFile(const char* path, uint16_t mode, uint16_t* handle) {
    uint16_t taken;
    return DosExtendedOpenCreate(path, mode, 0, DOS_EXISTS_OPEN | DOS_MISSING_FAIL, handle, &taken);
}

uint16_t DosCloseFile(uint16_t handle) {
    if (!HandleInRange(handle) || close(handle) != 0) return DosFail(DOS_INVALID_HANDLE);
    // The host hands out closed descriptor numbers again, so the old drive, written mark and seek
    // fault must not pass to the next file with this number.
    HostHandles[handle] = HostHandleRecord{0, false};
    Unpositioned[handle] = false;
    return DOS_OK;
}

uint16_t DosReadFile(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
    *done = 0;
    if (!HandleInRange(handle)) return DosFail(DOS_INVALID_HANDLE);
    // At the end of the file the result is 0, which is returned as success with nothing read.
    long r = HostRead(handle, buffer, count);
    if (r < 0) return DosFail(errno == EBADF ? DOS_INVALID_HANDLE : DosErrorFromHost(errno));
    *done = static_cast<uint16_t>(r);
    return DOS_OK;
}

uint16_t DosWriteFile(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
    *done = 0;
    if (!HandleInRange(handle)) return DosFail(DOS_INVALID_HANDLE);
    HostHandleRecord& record = HostHandles[handle];
    if (record.drive) {
        bool ignored;
        if (uint16_t e = DosCheckDrive(record.drive, true, &ignored)) return e;
        // Ignore reports the full count as written although no byte reaches the file.
        if (ignored) {
            *done = count;
            return DOS_OK;
        }
    }
    record.written = true;
    // A write of no bytes sets the file's length to the pointer: with the pointer at 40, a file of
    // 100 bytes is cut to 40. A handle that cannot seek, or has no length to set, is left alone
    // and the call succeeds.
    if (count == 0) {
        off_t here = lseek(handle, 0, SEEK_CUR);
        if (here >= 0 && ftruncate(handle, here) != 0 && errno != EINVAL) return DosFail(DosErrorFromHost(errno));
        return DOS_OK;
    }
    // A disk with a size: what would not fit is not written.
    int64_t size = Free() >= 0 ? FileSize(handle) : -1;
    if (size >= 0) {
        // In append mode the host writes at the end wherever the pointer stands, so growth is
        // counted from there.
        off_t here = (fcntl(handle, F_GETFL) & O_APPEND) ? size : lseek(handle, 0, SEEK_CUR);
        int64_t growth = here + count - size;
        // Only bytes past the old end use up space. With size 1000, pointer 900, count 300 and 50
        // bytes free, growth is 200, 150 too many, so 150 bytes are written and the file ends at
        // 1050. The inner limit keeps count from going below 0 when the pointer is far past the
        // end.
        if (growth > FreeBytes) count = static_cast<uint16_t>(count - std::min<int64_t>(growth - FreeBytes, count));
        // Must return here: nothing fits, and DOS shows a full disk as success with a count of 0.
        if (count == 0) return DOS_OK;
    }
    long r = HostWrite(handle, buffer, count);
    // Charges what the file really grew by, so a short write costs only what it added. After a
    // failed write fstat is not called, which keeps errno for the tests below.
    if (r >= 0 && size >= 0) FreeBytes -= std::max<int64_t>(0, FileSize(handle) - size);
    if (r < 0) {
        // A full disk is no error to DOS: the count written falls short.
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return DOS_OK;
        return DosFail(errno == EBADF ? DOS_INVALID_HANDLE : DosErrorFromHost(errno));
    }
    *done = static_cast<uint16_t>(r);
    return DOS_OK;
}

uint16_t DosDeleteFile(const char* path) {
    HostPath target;
    HostResolvePath(path, &target);
    if (target.status != HOST_PATH_FOUND) return PathFailure(target);
    if (target.device != HOST_NOT_DEVICE || target.isDirectory) return DosFail(DOS_ACCESS_DENIED);
    bool ignored;
    if (uint16_t e = DosCheckDrive(target.drive, true, &ignored)) return e;
    // Ignore reports success, but the file stays.
    if (ignored) return DOS_OK;
    struct stat st;
    // The host's unlink goes by the directory's permissions, not the file's, so the read-only
    // attribute has to be enforced here. A symbolic link is exempt because its own mode bits say
    // nothing about the file.
    if (lstat(target.host.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && !(st.st_mode & 0222))
        return DosFail(DOS_ACCESS_DENIED);  // the read-only attribute
    int64_t size = PathSize(target.host);
    if (unlink(target.host.c_str()) != 0) return DosFail(DosErrorFromHost(errno));
    GiveBack(size);
    return DOS_OK;
}

uint16_t DosMoveFilePointer(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* position) {
    *position = 0;
    if (!HandleInRange(handle)) return DosFail(DOS_INVALID_HANDLE);
    if (origin > 2) return DosFail(DOS_INVALID_FUNCTION);
    // Such a handle goes to offset 0 whatever was asked, and the call succeeds with position 0;
    // the caller notices only by comparing the position.
    if (Unpositioned[handle]) offset = 0, origin = 0;  // the move stops at the start
    // The offset is signed: -10 with origin 2 lands 10 bytes before the end.
    off_t r = lseek(handle, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
    if (r < 0) {
        if (errno == ESPIPE) return DOS_OK;  // a device: the pointer stays 0
        return DosFail(errno == EBADF ? DOS_INVALID_HANDLE : DosErrorFromHost(errno));
    }
    *position = r > 0xffffffffLL ? 0xffffffffu : static_cast<uint32_t>(r);
    return DOS_OK;
}

uint16_t DosGetFileAttributes(const char* path, uint16_t* attributes) {
    HostPath target;
    HostResolveProgram(path, &target);
    if (target.status != HOST_PATH_FOUND) return PathFailure(target);
    bool ignored;
    if (uint16_t e = DosCheckDrive(target.drive, false, &ignored)) return e;
    if (target.device != HOST_NOT_DEVICE) {
        *attributes = DOS_ATTR_DEVICE;
        return DOS_OK;
    }
    struct stat st;
    // Follows a symbolic link, so the attributes are those of the file or directory it leads to.
    if (stat(target.host.c_str(), &st) != 0) return DosFail(DosErrorFromHost(errno));
    *attributes = S_ISDIR(st.st_mode) ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
    if (!(st.st_mode & 0222)) *attributes |= DOS_ATTR_READONLY;
    return DOS_OK;
}

uint16_t DosGetDeviceInformation(uint16_t handle, uint16_t* information) {
    *information = 0;
    HostHandleKind kind;
    if (!HostClassifyHandle(handle, &kind)) return DosFail(DOS_INVALID_HANDLE);
    switch (kind) {
    case HOST_HANDLE_CONSOLE:
        *information =
            DOS_DEVICE_IS_DEVICE | DOS_DEVICE_NOT_EOF | DOS_DEVICE_SPECIAL | DOS_DEVICE_STDIN | DOS_DEVICE_STDOUT;
        break;
    case HOST_HANDLE_NULL: *information = DOS_DEVICE_IS_DEVICE | DOS_DEVICE_NULL; break;
    case HOST_HANDLE_DEVICE:
    case HOST_HANDLE_PIPE: *information = DOS_DEVICE_IS_DEVICE | DOS_DEVICE_NOT_EOF; break;
    case HOST_HANDLE_FILE: {
        const HostHandleRecord& record = HostHandles[handle];
        // Drives count from 1 in the record, with 0 for none, but from 0 in the result: drive 3 is
        // reported as 2. Without a recorded drive the current one stands in.
        int drive = record.drive ? record.drive : HostCurrentDrive();
        *information = static_cast<uint16_t>((drive - 1) & DOS_DEVICE_DRIVE);
        if (!record.written) *information |= DOS_DEVICE_NOT_EOF;
        break;
    }
    }
    return DOS_OK;
}

uint16_t DosDuplicateHandle(uint16_t handle, uint16_t* duplicate) {
    if (!HandleInRange(handle)) return DosFail(DOS_INVALID_HANDLE);
    int fd = dup(handle);
    if (fd < 0) return DosFail(errno == EBADF ? DOS_INVALID_HANDLE : DosErrorFromHost(errno));
    if (!HostAdoptDescriptor(fd, 0)) return DosFail(DOS_TOO_MANY_OPEN_FILES);
    // The copy carries the drive along, so that writes through the duplicate pass the same drive
    // check. It comes after the adoption, which must first accept the descriptor as a handle.
    HostHandles[fd] = HostHandles[handle];
    *duplicate = static_cast<uint16_t>(fd);
    return DOS_OK;
}

uint16_t DosForceDuplicateHandle(uint16_t handle, uint16_t target) {
    if (!HandleInRange(handle) || !HandleInRange(target)) return DosFail(DOS_INVALID_HANDLE);
    int fd;
    // dup2 closes whatever target had open, so the caller need not close it first.
    do fd = dup2(handle, target);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return DosFail(errno == EBADF ? DOS_INVALID_HANDLE : DosErrorFromHost(errno));
    if (handle != target) HostHandles[target] = HostHandles[handle];
    return DOS_OK;
}
