// Errors of the DOS machine: host errors as DOS codes, the extended error
// and the critical-error interrupt.
#include <cerrno>

#include "platform/dos/machine/dos_machine.h"
#include "platform/host/machine_config.h"

DosCriticalHandler DosCriticalErrorVector = DosDefaultCriticalHandler;

namespace {

DosExtendedError LastError = {0, 0, 0, 0};

struct ClassRow {
    uint16_t code;
    uint8_t errorClass, action, locus;
};

// Class: 1 out of resource, 3 authorisation, 5 hardware, 7 application,
// 8 not found, 11 media, 12 already exists, 13 unknown.  Action: 3 ask
// again, 4 abort after clean-up, 7 user intervention.  Locus: 1 unknown,
// 2 block device, 5 memory.
constexpr ClassRow ClassTable[] = {
    {DOS_INVALID_FUNCTION, 7, 4, 1},    {DOS_FILE_NOT_FOUND, 8, 3, 2},    {DOS_PATH_NOT_FOUND, 8, 3, 2},
    {DOS_TOO_MANY_OPEN_FILES, 1, 4, 1}, {DOS_ACCESS_DENIED, 3, 3, 2},     {DOS_INVALID_HANDLE, 7, 4, 1},
    {DOS_NOT_ENOUGH_MEMORY, 1, 4, 5},   {DOS_INVALID_DRIVE, 8, 3, 2},     {DOS_NO_MORE_FILES, 8, 3, 2},
    {DOS_WRITE_PROTECT, 11, 7, 2},      {DOS_NOT_READY, 11, 7, 2},        {DOS_WRITE_FAULT, 5, 4, 2},
    {DOS_FILE_EXISTS, 12, 3, 2},        {DOS_FAIL_ON_CRITICAL, 13, 4, 1}, {DOS_INVALID_PARAMETER, 7, 4, 1},
};

}  // namespace

uint16_t DosFail(uint16_t code) {
    LastError = DosExtendedError{code, 13, 4, 1};
    for (const ClassRow& row : ClassTable)
        if (row.code == code) LastError = DosExtendedError{code, row.errorClass, row.action, row.locus};
    return code;
}

DosExtendedError DosGetExtendedError() { return LastError; }

uint16_t DosErrorFromHost(int hostErrno) {
    switch (hostErrno) {
    case ENOENT:
    case ENXIO:
    case ENODEV: return DOS_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DOS_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return DOS_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ENOTEMPTY:
    case EBUSY:
    case EAGAIN: return DOS_ACCESS_DENIED;
    case EBADF: return DOS_INVALID_HANDLE;
    case ENOMEM: return DOS_NOT_ENOUGH_MEMORY;
    case EEXIST: return DOS_FILE_EXISTS;
    case EXDEV: return DOS_NOT_SAME_DEVICE;
    case EINVAL: return DOS_INVALID_FUNCTION;
    case EPIPE: return DOS_WRITE_FAULT;
    default: return DOS_GENERAL_FAILURE;
    }
}

uint8_t DosDefaultCriticalHandler(const DosCriticalError&) { return DOS_CRITICAL_FAIL; }

uint16_t DosCheckDrive(int drive, bool writing, bool* ignored) {
    *ignored = false;
    uint32_t bit = DriveBit(drive);
    for (;;) {
        uint16_t code;
        uint8_t errorCode;
        if (MachineConfig.notReady & bit) {
            code = DOS_NOT_READY;
            errorCode = 2;
        } else if (writing && (MachineConfig.protect & bit)) {
            code = DOS_WRITE_PROTECT;
            errorCode = 0;
        } else {
            return DOS_OK;
        }
        DosFail(code);
        DosCriticalError error{static_cast<uint8_t>(0x38 | (writing ? 0x01 : 0)), static_cast<uint8_t>(drive - 1),
                               errorCode, {}};
        uint8_t answer = DosCriticalErrorVector ? DosCriticalErrorVector(error) : DOS_CRITICAL_FAIL;
        if (answer == DOS_CRITICAL_RETRY) continue;
        if (answer == DOS_CRITICAL_IGNORE) {
            *ignored = true;
            return DOS_OK;
        }
        // Fail (and, until the machine ends programs on Abort, Abort): the
        // call fails; the extended error still tells the drive's error.
        return DOS_FAIL_ON_CRITICAL;
    }
}
