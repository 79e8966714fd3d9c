// Error numbers and their texts, as the C run-time library has them.
#include "platform/host/runtime_errors.h"

#include <cerrno>

#include "platform/system.h"

// Shell code may name these errors with the host's constants: the values
// agree (the deadlock error is the one exception, so there is no host name
// for it here).
static_assert(SYS_ENOENT == ENOENT && SYS_EIO == EIO && SYS_E2BIG == E2BIG && SYS_ENOEXEC == ENOEXEC);
static_assert(SYS_EBADF == EBADF && SYS_ECHILD == ECHILD && SYS_EAGAIN == EAGAIN && SYS_ENOMEM == ENOMEM);
static_assert(SYS_EACCES == EACCES && SYS_EEXIST == EEXIST && SYS_EXDEV == EXDEV && SYS_ENOTDIR == ENOTDIR);
static_assert(SYS_EINVAL == EINVAL && SYS_EMFILE == EMFILE && SYS_ENOSPC == ENOSPC && SYS_EPIPE == EPIPE);
static_assert(SYS_EDOM == EDOM && SYS_ERANGE == ERANGE);

namespace {

struct ErrnoRow {
    int first, last;  // a range of system error codes
    int error;
};

// System error code -> error number.  Anything not listed is EINVAL.
constexpr ErrnoRow ErrnoTable[] = {
    {1, 1, SYS_EINVAL},      // invalid function
    {2, 3, SYS_ENOENT},      // file, path not found
    {4, 4, SYS_EMFILE},      // too many open files
    {5, 5, SYS_EACCES},      // access denied
    {6, 6, SYS_EBADF},       // invalid handle
    {7, 9, SYS_ENOMEM},      // memory blocks destroyed, no memory, bad block
    {10, 10, SYS_E2BIG},     // bad environment
    {11, 11, SYS_ENOEXEC},   // bad format
    {12, 13, SYS_EINVAL},    // invalid access code, invalid data
    {15, 15, SYS_ENOENT},    // invalid drive
    {16, 16, SYS_EACCES},    // removing the current directory
    {17, 17, SYS_EXDEV},     // not the same device
    {18, 18, SYS_ENOENT},    // no more files
    {19, 36, SYS_EACCES},    // write-protect ... sharing buffer: the critical errors
    {53, 53, SYS_ENOENT},    // bad network path
    {65, 65, SYS_EACCES},    // network access denied
    {67, 67, SYS_ENOENT},    // bad network name
    {80, 80, SYS_EEXIST},    // file exists
    {82, 83, SYS_EACCES},    // cannot make, failed on the critical-error handler
    {87, 87, SYS_EINVAL},    // invalid parameter
    {89, 89, SYS_EAGAIN},    // no process slots
    {108, 108, SYS_EACCES},  // drive locked
    {109, 109, SYS_EPIPE},   // broken pipe
    {110, 110, SYS_EACCES},  // open failed (the file exists)
    {112, 112, SYS_ENOSPC},  // disk full
    {114, 114, SYS_EBADF},   // invalid target handle
    {128, 129, SYS_ECHILD},  // no children, child not complete
    {130, 130, SYS_EBADF},   // direct access handle
    {131, 131, SYS_EINVAL},  // negative seek
    {132, 132, SYS_EACCES},  // seek on a device
    {145, 145, SYS_EACCES},  // directory not empty
    {161, 161, SYS_ENOENT},  // bad path name
    {188, 202, SYS_ENOEXEC}, // bad executable files
    {206, 206, SYS_ENOENT},  // file name too long
};

struct TextRow {
    int error;
    const char* text;
};

constexpr TextRow TextTable[] = {
    {0, "Error 0"},
    {SYS_ENOENT, "No such file or directory"},
    {SYS_EIO, "Input/output error"},
    {SYS_E2BIG, "Arg list too long"},
    {SYS_ENOEXEC, "Exec format error"},
    {SYS_EBADF, "Bad file number"},
    {SYS_ECHILD, "No child processes"},
    {SYS_EAGAIN, "No more processes"},
    {SYS_ENOMEM, "Not enough core"},
    {SYS_EACCES, "Permission denied"},
    {SYS_EEXIST, "File exists"},
    {SYS_EXDEV, "Cross-device link"},
    {SYS_ENOTDIR, "Not a directory"},
    {SYS_EINVAL, "Invalid argument"},
    {SYS_EMFILE, "Too many open files"},
    {SYS_ENOSPC, "No space left on device"},
    {SYS_EPIPE, "Broken pipe"},
    {SYS_EDOM, "Math argument"},
    {SYS_ERANGE, "Result too large"},
    {SYS_EDEADLOCK, "Resource deadlock would occur"},
};

}  // namespace

int RuntimeErrnoFor(int systemError) {
    for (const ErrnoRow& row : ErrnoTable)
        if (systemError >= row.first && systemError <= row.last) return row.error;
    return SYS_EINVAL;
}

int SysStreamError() {
    switch (errno) {
    case EFBIG:
    case EDQUOT: return SYS_ENOSPC;
    default:
        for (const TextRow& row : TextTable)
            if (row.error == errno) return errno;
        return SYS_EIO;
    }
}

const char* RuntimeErrorText(int error) {
    for (const TextRow& row : TextTable)
        if (row.error == error) return row.text;
    return "Unknown error";
}
