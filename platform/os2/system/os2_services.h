// The emulated OS/2 1.x services (DOSCALLS) the programs call, carried out
// over the host.  Each gives 0 (NO_ERROR) or an OS/2 error code, as the
// real call returns it; the parameters are those of the real calls.
//
// Names may be long and keep their case; every drive is reported as HPFS
// unless the machine is configured to report it as FAT.  A process has 20
// handles.  A write-protected drive fails writes with ERROR_WRITE_PROTECT,
// a not-ready drive every access with ERROR_NOT_READY (the hard-error
// pop-up is not shown: the calls behave as with the fail-errors flag).
#pragma once

#include <cstdint>

constexpr uint16_t NO_ERROR = 0;
constexpr uint16_t ERROR_INVALID_FUNCTION = 1;
constexpr uint16_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint16_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint16_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr uint16_t ERROR_ACCESS_DENIED = 5;
constexpr uint16_t ERROR_INVALID_HANDLE = 6;
constexpr uint16_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint16_t ERROR_INVALID_DRIVE = 15;
constexpr uint16_t ERROR_CURRENT_DIRECTORY = 16;
constexpr uint16_t ERROR_NOT_SAME_DEVICE = 17;
constexpr uint16_t ERROR_NO_MORE_FILES = 18;
constexpr uint16_t ERROR_WRITE_PROTECT = 19;
constexpr uint16_t ERROR_NOT_READY = 21;
constexpr uint16_t ERROR_GEN_FAILURE = 31;
constexpr uint16_t ERROR_SHARING_VIOLATION = 32;
constexpr uint16_t ERROR_INVALID_PARAMETER = 87;
constexpr uint16_t ERROR_BROKEN_PIPE = 109;
constexpr uint16_t ERROR_OPEN_FAILED = 110;
constexpr uint16_t ERROR_BUFFER_OVERFLOW = 111;
constexpr uint16_t ERROR_DISK_FULL = 112;
constexpr uint16_t ERROR_NO_MORE_SEARCH_HANDLES = 113;
constexpr uint16_t ERROR_INVALID_LEVEL = 124;
constexpr uint16_t ERROR_NEGATIVE_SEEK = 131;
constexpr uint16_t ERROR_SEEK_ON_DEVICE = 132;
constexpr uint16_t ERROR_FILENAME_EXCED_RANGE = 206;

// DosOpen: open flags (what to do when the file exists / does not exist)
// and open mode (access, inheritance, and the machine's own append bit:
// every write goes to the end of the file); the action taken.
constexpr uint16_t OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
constexpr uint16_t OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
constexpr uint16_t OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
constexpr uint16_t OPEN_ACTION_FAIL_IF_NEW = 0x0000;
constexpr uint16_t OPEN_ACTION_CREATE_IF_NEW = 0x0010;
constexpr uint16_t OPEN_ACCESS_READONLY = 0x0000;
constexpr uint16_t OPEN_ACCESS_WRITEONLY = 0x0001;
constexpr uint16_t OPEN_ACCESS_READWRITE = 0x0002;
constexpr uint16_t OPEN_SHARE_DENYNONE = 0x0040;
constexpr uint16_t OPEN_FLAGS_NOINHERIT = 0x0080;
constexpr uint16_t OPEN_MACHINE_APPEND = 0x0400;
constexpr uint16_t OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;
constexpr uint16_t FILE_EXISTED = 1;
constexpr uint16_t FILE_CREATED = 2;
constexpr uint16_t FILE_TRUNCATED = 3;

// File attributes; the machine marks a device with FILE_DEVICE.
constexpr uint16_t FILE_NORMAL = 0x0000;
constexpr uint16_t FILE_READONLY = 0x0001;
constexpr uint16_t FILE_HIDDEN = 0x0002;
constexpr uint16_t FILE_SYSTEM = 0x0004;
constexpr uint16_t FILE_DIRECTORY = 0x0010;
constexpr uint16_t FILE_ARCHIVED = 0x0020;
constexpr uint16_t FILE_DEVICE = 0x0040;

// DosQHandType: handle types and the console's device attribute word.
constexpr uint16_t HANDTYPE_FILE = 0;
constexpr uint16_t HANDTYPE_DEVICE = 1;
constexpr uint16_t HANDTYPE_PIPE = 2;
constexpr uint16_t DEVICE_ATTRIBUTE_CONSOLE = 0x8083;
constexpr uint16_t DEVICE_ATTRIBUTE_NULL = 0x8084;
constexpr uint16_t DEVICE_ATTRIBUTE_CHARACTER = 0x8080;

// Dates and times as the file system keeps them (local time).
struct FDATE {
    uint16_t packed;  // (year - 1980) << 9 | month << 5 | day
};
struct FTIME {
    uint16_t packed;  // hour << 11 | minute << 5 | second / 2
};

// Level 1 of DosQFileInfo and DosQPathInfo; modified, device and serial are
// the machine's own additions: the time of the last write in seconds since
// the epoch, and the numbers that tell two names of one file apart from two
// files (the host's device and inode numbers).
struct FILESTATUS {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    uint32_t cbFile;
    uint32_t cbFileAlloc;
    uint16_t attrFile;
    int64_t modified;
    uint64_t device;
    uint64_t serial;
};

// An entry found by DosFindFirst and DosFindNext (one entry per call);
// modified is the machine's own addition, as in FILESTATUS.
struct FILEFINDBUF {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    uint32_t cbFile;
    uint32_t cbFileAlloc;
    uint16_t attrFile;
    uint8_t cchName;
    char achName[256];
    int64_t modified;
};

constexpr uint16_t HDIR_SYSTEM = 1;
constexpr uint16_t HDIR_CREATE = 0xffff;
constexpr uint16_t FIL_STANDARD = 1;
constexpr uint16_t FSAIL_QUERYNAME = 1;
constexpr uint16_t FSAT_LOCALDRV = 3;
constexpr uint16_t DEVINFO_FLOPPY = 2;
constexpr uint16_t NEW_HANDLE = 0xffff;  // DosDupHandle: give a new handle

// The process, thread and parent process identifiers.  The machine's process
// identifiers are the host's, which may exceed 16 bits.
struct PidInfo {
    uint32_t pid;
    uint32_t tid;
    uint32_t parentPid;
};
uint16_t DosGetPID(PidInfo* info);
uint16_t DosQCurDisk(uint16_t* drive, uint32_t* logicalDrives);  // 1 = A; bit 0 = A
uint16_t DosSelectDisk(uint16_t drive);                           // 1 = A
// The current directory of drive (0 = default) without the drive and the
// leading backslash; *length is the buffer's size, and on
// ERROR_BUFFER_OVERFLOW the size needed (with the terminating zero).
uint16_t DosQCurDir(uint16_t drive, char* buffer, uint16_t* length);
uint16_t DosChDir(const char* path, uint32_t reserved);
uint16_t DosOpen(const char* name, uint16_t* handle, uint16_t* action, uint32_t size, uint16_t attribute,
                 uint16_t openFlags, uint16_t openMode, uint32_t reserved);
uint16_t DosClose(uint16_t handle);
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t* done);
uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done);
// method 0 start, 1 current, 2 end.
uint16_t DosChgFilePtr(uint16_t handle, int32_t distance, uint16_t method, uint32_t* position);
// *newHandle NEW_HANDLE: the lowest free handle; otherwise that handle.
uint16_t DosDupHandle(uint16_t handle, uint16_t* newHandle);
uint16_t DosQHandType(uint16_t handle, uint16_t* type, uint16_t* attribute);
uint16_t DosDelete(const char* name, uint32_t reserved);
uint16_t DosQFileInfo(uint16_t handle, uint16_t level, FILESTATUS* info, uint16_t size);
uint16_t DosQPathInfo(const char* path, uint16_t level, void* info, uint16_t size, uint32_t reserved);
// The version word: the major version times ten in the high byte, the
// minor version in the low byte (OS/2 1.30 is 10, 30).
uint16_t DosGetVersion(uint16_t* version);
// Level 1 (by device name, "C:"): the record iType, cbName, szName,
// cbFSDName, szFSDName, cbFSAData, rgFSAData packed one after the other,
// the counts 16-bit and little-endian.
uint16_t DosQFSAttach(const char* device, uint16_t ordinal, uint16_t level, uint8_t* buffer, uint16_t* length,
                      uint32_t reserved);
// DEVINFO_FLOPPY: the number of diskette drives, one byte.
uint16_t DosDevConfig(void* info, uint16_t item, uint16_t reserved);

// Finds the first entry matching pattern (the last component may hold '*'
// and '?'); *dir HDIR_CREATE asks for a new search handle, HDIR_SYSTEM is
// the process's own.  One entry per call: *count is set to 1.
uint16_t DosFindFirst(const char* pattern, uint16_t* dir, uint16_t attributes, FILEFINDBUF* buffer, uint16_t size,
                      uint16_t* count, uint32_t reserved);
uint16_t DosFindNext(uint16_t dir, FILEFINDBUF* buffer, uint16_t size, uint16_t* count);
uint16_t DosFindClose(uint16_t dir);

// Inside the machine: an OS/2 error code for a host errno.
uint16_t Os2ErrorFromHost(int hostErrno);
