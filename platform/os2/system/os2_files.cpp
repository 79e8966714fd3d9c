// Handles and files of the OS/2 machine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/host/file_times.h"
#include "platform/host/handles.h"
#include "platform/host/machine_config.h"
#include "platform/host/process.h"
#include "platform/os2/system/os2_services.h"

namespace {

// Carries out the file calls on host descriptors: a handle is the descriptor number itself, valid
// below HOST_HANDLES, and HostHandles keeps a drive and a written mark for it. Calls that take a
// name resolve it into the shared Target, then check its status and the configured state of its
// drive before they touch the host file. Each of them overwrites Target, so its contents must not
// be relied on from one call to the next. Calls that take a handle check its range first, because
// it indexes HostHandles.
HostPath Target;

bool HandleInRange(uint16_t handle) { return handle < HOST_HANDLES; }

// HOST_PATH_NEW also lands in the default, so deleting a name that does not exist in a valid
// directory gives ERROR_FILE_NOT_FOUND.
uint16_t PathFailure(const HostPath& p) {
    switch (p.status) {
    case HOST_PATH_NO_DRIVE: return ERROR_INVALID_DRIVE;
    case HOST_PATH_NO_DIRECTORY: return ERROR_PATH_NOT_FOUND;
    default: return ERROR_FILE_NOT_FOUND;
    }
}

// Looks at the mode bits, not at what this user may do: a file is read-only when owner, group and
// others all lack write permission.
bool ReadOnly(const struct stat& st) { return !(st.st_mode & 0222); }

// The creation stamp repeats the last write, as struct stat carries no creation time. Anything but
// a regular file reports both sizes as 0.
void FillStatus(const struct stat& st, uint16_t attributes, FILESTATUS* info) {
    uint16_t date, time;
    HostPackTime(st.st_mtime, &date, &time);
    info->fdateLastWrite.packed = info->fdateCreation.packed = date;
    info->ftimeLastWrite.packed = info->ftimeCreation.packed = time;
    HostPackTime(st.st_atime, &date, &time);
    info->fdateLastAccess.packed = date;
    info->ftimeLastAccess.packed = time;
    bool file = S_ISREG(st.st_mode);
    // Sizes stop at 0xffffffff; a plain cast would show a 5 GB file as 1 GB.
    info->cbFile = !file ? 0 : st.st_size > 0xffffffffLL ? 0xffffffffu : static_cast<uint32_t>(st.st_size);
    // st_blocks counts units of 512 bytes whatever the file system's own block size, so 8 blocks
    // are 4096 bytes.
    uint64_t allocated = static_cast<uint64_t>(st.st_blocks) * 512;
    info->cbFileAlloc = !file ? 0 : allocated > 0xffffffffULL ? 0xffffffffu : static_cast<uint32_t>(allocated);
    info->attrFile = attributes;
    info->modified = st.st_mtime;
    info->device = static_cast<uint64_t>(st.st_dev);
    info->serial = static_cast<uint64_t>(st.st_ino);
}

uint16_t AttributesOf(const struct stat& st) {
    uint16_t a = S_ISDIR(st.st_mode) ? FILE_DIRECTORY : FILE_ARCHIVED;
    if (ReadOnly(st)) a |= FILE_READONLY;
    return a;
}

}  // namespace

// Folds many host errors into fewer OS/2 codes. EEXIST becomes ERROR_OPEN_FAILED, the same code
// DosOpen gives when its own existence check refuses a file.
uint16_t Os2ErrorFromHost(int hostErrno) {
    switch (hostErrno) {
    case ENOENT:
    case ENXIO:
    case ENODEV: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ENOTEMPTY:
    case EAGAIN: return ERROR_ACCESS_DENIED;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_OPEN_FAILED;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ESPIPE: return ERROR_SEEK_ON_DEVICE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;
    }
}

uint16_t DosOpen(const char* name, uint16_t* handle, uint16_t* action, uint32_t size, uint16_t attribute,
                 uint16_t openFlags, uint16_t openMode, uint32_t) {
    EnsureMachine();
    // openFlags holds two choices: the low four bits say what to do with an existing file, the
    // next four with a missing one. Higher bits are ignored.
    uint16_t ifExists = openFlags & 0x0f, ifNew = openFlags & 0xf0;
    uint16_t access = openMode & 0x07;
    if (ifExists > OPEN_ACTION_REPLACE_IF_EXISTS || (ifNew != OPEN_ACTION_FAIL_IF_NEW && ifNew != OPEN_ACTION_CREATE_IF_NEW) ||
        access > OPEN_ACCESS_READWRITE)
        return ERROR_INVALID_PARAMETER;
    if (attribute & FILE_DIRECTORY) return ERROR_ACCESS_DENIED;
    HostResolvePath(name, &Target);
    if (Target.status != HOST_PATH_FOUND && Target.status != HOST_PATH_NEW) return PathFailure(Target);
    bool exists = Target.status == HOST_PATH_FOUND;
    bool device = Target.device != HOST_NOT_DEVICE;
    if (exists && Target.isDirectory) return ERROR_ACCESS_DENIED;
    if (!exists && ifNew == OPEN_ACTION_FAIL_IF_NEW) return ERROR_OPEN_FAILED;
    // An existing device is exempt from the fail and replace choices, so it is opened as it stands
    // and never truncated.
    if (exists && !device && ifExists == OPEN_ACTION_FAIL_IF_EXISTS) return ERROR_OPEN_FAILED;
    bool replacing = exists && !device && ifExists == OPEN_ACTION_REPLACE_IF_EXISTS;
    if (!device) {
        uint32_t bit = DriveBit(Target.drive);
        if (MachineConfig.notReady & bit) return ERROR_NOT_READY;
        // An open that may write counts as a write (as on the DOS machine).
        bool writing = !exists || replacing || access != OPEN_ACCESS_READONLY;
        if (writing && (MachineConfig.protect & bit)) return ERROR_WRITE_PROTECT;
        // The host lets a privileged user write to a file without write bits, so the read-only
        // mark is enforced here. If stat fails, the check is passed over and the open decides.
        struct stat st;
        if (exists && (access != OPEN_ACCESS_READONLY || replacing) && stat(Target.host.c_str(), &st) == 0 &&
            ReadOnly(st))
            return ERROR_ACCESS_DENIED;
    }
    int flags = access == OPEN_ACCESS_READONLY ? O_RDONLY : access == OPEN_ACCESS_WRITEONLY ? O_WRONLY : O_RDWR;
    if (openMode & OPEN_FLAGS_NOINHERIT) flags |= O_CLOEXEC;
    if (openMode & OPEN_MACHINE_APPEND) flags |= O_APPEND;
    // O_EXCL makes the open fail if the name has appeared since it was resolved, so FILE_CREATED
    // is reported only for a file this call made.
    if (!exists) flags |= O_CREAT | O_EXCL;
    if (replacing) flags |= O_TRUNC;
    // The mode counts only when the file is created; a replaced file keeps its old one. A new file
    // made with 0444 can still be written through this descriptor, as the host checks the mode at
    // later opens.
    int fd = HostOpenResolved(Target, flags, (attribute & FILE_READONLY) ? 0444 : 0666);
    if (fd < 0) return Os2ErrorFromHost(errno);
    if (!device && (!exists || replacing) && size > 0 && ftruncate(fd, size) != 0) {
        // The initial size is a reservation only; a host that cannot make it
        // leaves the file empty.
    }
    *handle = static_cast<uint16_t>(fd);
    *action = !exists ? FILE_CREATED : replacing ? FILE_TRUNCATED : FILE_EXISTED;
    return NO_ERROR;
}

uint16_t DosClose(uint16_t handle) {
    if (!HandleInRange(handle) || close(handle) != 0) return ERROR_INVALID_HANDLE;
    // The host reuses descriptor numbers, so a record left behind would tie the next file with
    // this number to the old drive.
    HostHandles[handle] = HostHandleRecord{0, false};
    return NO_ERROR;
}

uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
    *done = 0;
    if (!HandleInRange(handle)) return ERROR_INVALID_HANDLE;
    // Checked on every read, so a drive marked not ready after the open stops further reads. A
    // drive of 0 skips the check.
    if (HostHandles[handle].drive && (MachineConfig.notReady & DriveBit(HostHandles[handle].drive)))
        return ERROR_NOT_READY;
    long r = HostRead(handle, buffer, count);
    if (r < 0) return errno == EBADF ? ERROR_INVALID_HANDLE : Os2ErrorFromHost(errno);
    *done = static_cast<uint16_t>(r);
    return NO_ERROR;
}

uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
    *done = 0;
    if (!HandleInRange(handle)) return ERROR_INVALID_HANDLE;
    HostHandleRecord& record = HostHandles[handle];
    if (record.drive) {
        uint32_t bit = DriveBit(record.drive);
        if (MachineConfig.notReady & bit) return ERROR_NOT_READY;
        if (MachineConfig.protect & bit) return ERROR_WRITE_PROTECT;
    }
    // Set before the transfer, so a write of zero bytes or one that fails on the host also leaves
    // the mark.
    record.written = true;
    if (count == 0) return NO_ERROR;
    long r = HostWrite(handle, buffer, count);
    if (r < 0) return errno == EBADF ? ERROR_INVALID_HANDLE : Os2ErrorFromHost(errno);
    *done = static_cast<uint16_t>(r);
    return NO_ERROR;
}

uint16_t DosChgFilePtr(uint16_t handle, int32_t distance, uint16_t method, uint32_t* position) {
    *position = 0;
    if (!HandleInRange(handle)) return ERROR_INVALID_HANDLE;
    if (method > 2) return ERROR_INVALID_FUNCTION;
    off_t r = lseek(handle, distance, method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END);
    if (r < 0) {
        if (errno == EBADF) return ERROR_INVALID_HANDLE;
        // The method is already checked, so EINVAL here points to a target before the start of the
        // file, such as -10 from position 4.
        return errno == EINVAL ? ERROR_NEGATIVE_SEEK : Os2ErrorFromHost(errno);
    }
    *position = r > 0xffffffffLL ? 0xffffffffu : static_cast<uint32_t>(r);
    return NO_ERROR;
}

uint16_t DosDupHandle(uint16_t handle, uint16_t* newHandle) {
    if (!HandleInRange(handle)) return ERROR_INVALID_HANDLE;
    int fd;
    // newHandle is read as well as written: NEW_HANDLE asks for a free number, any other value
    // names the handle to take over.
    if (*newHandle == NEW_HANDLE) {
        fd = dup(handle);
        if (fd < 0) return errno == EBADF ? ERROR_INVALID_HANDLE : Os2ErrorFromHost(errno);
        if (!HostAdoptDescriptor(fd, 0)) return ERROR_TOO_MANY_OPEN_FILES;
    } else {
        if (!HandleInRange(*newHandle)) return ERROR_INVALID_HANDLE;
        // dup2 closes whatever was open on the target number without reporting it.
        do fd = dup2(handle, *newHandle);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) return errno == EBADF ? ERROR_INVALID_HANDLE : Os2ErrorFromHost(errno);
    }
    // The copy makes the duplicate obey the same drive state. The records are separate from then
    // on, so a later write marks only the handle it went through. Duplicating a handle onto itself
    // changes nothing.
    if (fd != handle) HostHandles[fd] = HostHandles[handle];
    *newHandle = static_cast<uint16_t>(fd);
    return NO_ERROR;
}

uint16_t DosQHandType(uint16_t handle, uint16_t* type, uint16_t* attribute) {
    *type = HANDTYPE_FILE;
    *attribute = 0;
    HostHandleKind kind;
    if (!HostClassifyHandle(handle, &kind)) return ERROR_INVALID_HANDLE;
    switch (kind) {
    case HOST_HANDLE_CONSOLE:
        *type = HANDTYPE_DEVICE;
        *attribute = DEVICE_ATTRIBUTE_CONSOLE;
        break;
    case HOST_HANDLE_NULL:
        *type = HANDTYPE_DEVICE;
        *attribute = DEVICE_ATTRIBUTE_NULL;
        break;
    case HOST_HANDLE_DEVICE:
        *type = HANDTYPE_DEVICE;
        *attribute = DEVICE_ATTRIBUTE_CHARACTER;
        break;
    case HOST_HANDLE_PIPE: *type = HANDTYPE_PIPE; break;
    // A plain file keeps the type and attribute set at the top.
    case HOST_HANDLE_FILE: break;
    }
    return NO_ERROR;
}

uint16_t DosDelete(const char* name, uint32_t) {
    HostResolvePath(name, &Target);
    if (Target.status != HOST_PATH_FOUND) return PathFailure(Target);
    if (Target.device != HOST_NOT_DEVICE || Target.isDirectory) return ERROR_ACCESS_DENIED;
    uint32_t bit = DriveBit(Target.drive);
    if (MachineConfig.notReady & bit) return ERROR_NOT_READY;
    if (MachineConfig.protect & bit) return ERROR_WRITE_PROTECT;
    struct stat st;
    // The host needs write permission on the directory only, so unlink would remove a read-only
    // file; this check stops it. lstat is used because unlink removes a link itself, and a link's
    // own mode bits say nothing useful.
    if (lstat(Target.host.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && ReadOnly(st)) return ERROR_ACCESS_DENIED;
    if (unlink(Target.host.c_str()) != 0) return Os2ErrorFromHost(errno);
    return NO_ERROR;
}

uint16_t DosQFileInfo(uint16_t handle, uint16_t level, FILESTATUS* info, uint16_t size) {
    if (level != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    // The whole record must fit; a smaller buffer is refused before anything is written to it.
    if (size < sizeof(FILESTATUS)) return ERROR_BUFFER_OVERFLOW;
    if (!HandleInRange(handle)) return ERROR_INVALID_HANDLE;
    struct stat st;
    if (fstat(handle, &st) != 0) return ERROR_INVALID_HANDLE;
    FillStatus(st, AttributesOf(st), info);
    return NO_ERROR;
}

uint16_t DosQPathInfo(const char* path, uint16_t level, void* buffer, uint16_t size, uint32_t) {
    if (level != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (size < sizeof(FILESTATUS)) return ERROR_BUFFER_OVERFLOW;
    FILESTATUS* info = static_cast<FILESTATUS*>(buffer);
    HostResolveProgram(path, &Target);
    if (Target.status != HOST_PATH_FOUND) return PathFailure(Target);
    struct stat st = {};
    // A device is not looked up on the host. The zeroed stat has no file type, so FillStatus
    // reports sizes of 0, and the current time serves for the stamps.
    if (Target.device != HOST_NOT_DEVICE) {
        st.st_mtime = std::time(nullptr);
        st.st_atime = st.st_mtime;
        FillStatus(st, FILE_DEVICE, info);
        // Must follow FillStatus, which sets both fields from the zeroed stat; the pair gives the
        // device an identity of its own.
        info->device = HOST_DEVICE_SERIALS;
        info->serial = Target.device;
        return NO_ERROR;
    }
    if (MachineConfig.notReady & DriveBit(Target.drive)) return ERROR_NOT_READY;
    // Follows links, so the status is that of the file a link leads to.
    if (stat(Target.host.c_str(), &st) != 0) return Os2ErrorFromHost(errno);
    FillStatus(st, AttributesOf(st), info);
    return NO_ERROR;
}
