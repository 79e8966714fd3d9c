// The handles of the emulated machines: host descriptors below the
// machine's limit, with what the machine records about each.
//
// Both machines give a program 20 handles (0-19), as MS-DOS and OS/2 1.x
// do by default; a host descriptor at or above the limit is closed again
// and the call fails with "too many open files".
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/drive_map.h"

constexpr int HOST_HANDLES = 20;

enum HostHandleKind : uint8_t {
    HOST_HANDLE_FILE,     // a disk file (or directory)
    HOST_HANDLE_CONSOLE,  // the terminal
    HOST_HANDLE_NULL,     // the null device
    HOST_HANDLE_DEVICE,   // another character device
    HOST_HANDLE_PIPE,     // a pipe or socket
};

struct HostHandleRecord {
    uint8_t drive;    // the drive of a file opened through the machine (1 = A:); 0 unknown
    bool written;     // written since it was opened
};

extern HostHandleRecord HostHandles[HOST_HANDLES];

// Opens what a resolved path stands for with host flags and permission bits.
// A device ignores the create, truncate and exclusive bits; a device that is
// not configured fails with ENXIO.  Gives the descriptor or -1 with errno
// set (EMFILE when the machine's handles are used up).
int HostOpenResolved(const HostPath& path, int flags, int mode);

// Permission bits kept when a file is created.  The machines have no
// permissions of their own; the shell's temporary files are created for the
// owner alone, which the system services ask for by narrowing this mask for
// the length of one call (OwnerOnlyCreation).
extern int HostCreationMask;
struct OwnerOnlyCreation {
    int saved;
    explicit OwnerOnlyCreation(bool ownerOnly) : saved(HostCreationMask) {
        if (ownerOnly) HostCreationMask = 0700;
    }
    ~OwnerOnlyCreation() { HostCreationMask = saved; }
    OwnerOnlyCreation(const OwnerOnlyCreation&) = delete;
    OwnerOnlyCreation& operator=(const OwnerOnlyCreation&) = delete;
};
// Takes a fresh host descriptor into the table (a record for drive); false
// with errno EMFILE, the descriptor closed, when it is beyond the limit.
bool HostAdoptDescriptor(int fd, int drive);
// A duplicate of the handle on the lowest free handle at lowest or above,
// with the handle's record; -1 with errno set (EBADF: not open; EMFILE: no
// handle free there).
int HostDuplicateAtLeast(int handle, int lowest);
// What an open handle is; false when it is not open (or beyond the limit).
bool HostClassifyHandle(int fd, HostHandleKind* kind);
// read and write, again after an interrupted call.
long HostRead(int fd, void* buffer, unsigned long count);
long HostWrite(int fd, const void* buffer, unsigned long count);
