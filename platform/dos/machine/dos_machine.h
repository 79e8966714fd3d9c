// The emulated MS-DOS machine: the interrupt 21h services (and the BIOS
// equipment query) the programs call, carried out over the host.
//
// Each service is named after what it does; the function number it stands
// for is given with it.  A service gives 0 on success or the DOS error code
// (what DOS returns in AX with the carry flag set); the extended error
// (function 59h) keeps the code of the last failure with its class, action
// and locus.  Drives are numbered as the function they model numbers them.
//
// Names may be long and keep their case (the machine runs over a host file
// system); everything else follows DOS: 20 handles per program, devices in
// every directory, a read-only attribute, write-protected and not-ready
// drives raising a critical error (interrupt 24h).
#pragma once

#include <cstdint>
#include <string>

constexpr uint16_t DOS_OK = 0;
constexpr uint16_t DOS_INVALID_FUNCTION = 1;
constexpr uint16_t DOS_FILE_NOT_FOUND = 2;
constexpr uint16_t DOS_PATH_NOT_FOUND = 3;
constexpr uint16_t DOS_TOO_MANY_OPEN_FILES = 4;
constexpr uint16_t DOS_ACCESS_DENIED = 5;
constexpr uint16_t DOS_INVALID_HANDLE = 6;
constexpr uint16_t DOS_NOT_ENOUGH_MEMORY = 8;
constexpr uint16_t DOS_INVALID_ACCESS = 12;
constexpr uint16_t DOS_INVALID_DRIVE = 15;
constexpr uint16_t DOS_CURRENT_DIRECTORY = 16;
constexpr uint16_t DOS_NOT_SAME_DEVICE = 17;
constexpr uint16_t DOS_NO_MORE_FILES = 18;
constexpr uint16_t DOS_WRITE_PROTECT = 19;
constexpr uint16_t DOS_NOT_READY = 21;
constexpr uint16_t DOS_WRITE_FAULT = 29;
constexpr uint16_t DOS_GENERAL_FAILURE = 31;
constexpr uint16_t DOS_FILE_EXISTS = 80;
constexpr uint16_t DOS_FAIL_ON_CRITICAL = 83;
constexpr uint16_t DOS_INVALID_PARAMETER = 87;

// File attributes.
constexpr uint16_t DOS_ATTR_READONLY = 0x01;
constexpr uint16_t DOS_ATTR_HIDDEN = 0x02;
constexpr uint16_t DOS_ATTR_SYSTEM = 0x04;
constexpr uint16_t DOS_ATTR_VOLUME = 0x08;
constexpr uint16_t DOS_ATTR_DIRECTORY = 0x10;
constexpr uint16_t DOS_ATTR_ARCHIVE = 0x20;
constexpr uint16_t DOS_ATTR_DEVICE = 0x40;

// Open modes (3Dh, 6C00h): access in the low bits, the inheritance bit, and
// the machine's own append bit (every write goes to the end of the file).
constexpr uint16_t DOS_OPEN_READ = 0x00;
constexpr uint16_t DOS_OPEN_WRITE = 0x01;
constexpr uint16_t DOS_OPEN_READWRITE = 0x02;
constexpr uint16_t DOS_OPEN_ACCESS = 0x07;
constexpr uint16_t DOS_OPEN_NOINHERIT = 0x80;
constexpr uint16_t DOS_OPEN_APPEND = 0x0400;

// Extended open actions (6C00h): what to do when the file exists (low
// nibble) and when it does not (high nibble); and what was done.
constexpr uint16_t DOS_EXISTS_FAIL = 0x00;
constexpr uint16_t DOS_EXISTS_OPEN = 0x01;
constexpr uint16_t DOS_EXISTS_REPLACE = 0x02;
constexpr uint16_t DOS_MISSING_FAIL = 0x00;
constexpr uint16_t DOS_MISSING_CREATE = 0x10;
constexpr uint16_t DOS_TAKEN_OPENED = 1;
constexpr uint16_t DOS_TAKEN_CREATED = 2;
constexpr uint16_t DOS_TAKEN_REPLACED = 3;

// Device information bits (4400h).
constexpr uint16_t DOS_DEVICE_STDIN = 0x0001;
constexpr uint16_t DOS_DEVICE_STDOUT = 0x0002;
constexpr uint16_t DOS_DEVICE_NULL = 0x0004;
constexpr uint16_t DOS_DEVICE_SPECIAL = 0x0010;
constexpr uint16_t DOS_DEVICE_NOT_EOF = 0x0040;  // for a file: not written since it was opened
constexpr uint16_t DOS_DEVICE_IS_DEVICE = 0x0080;
constexpr uint16_t DOS_DEVICE_DRIVE = 0x003f;  // for a file: its drive, 0 = A

// 0Eh: selects drive (0 = A) when it exists; gives the number of drive
// letters.
uint8_t DosSelectDrive(uint8_t drive);
// 19h: the current drive, 0 = A.
uint8_t DosGetCurrentDrive();
// 30h: the version of DOS.
void DosGetVersionNumber(uint8_t* major, uint8_t* minor);
// 47h: the current directory of drive (0 = default, 1 = A) without the drive
// and the leading backslash ("TOOLS\BIN", empty at the root).
uint16_t DosGetCurrentDirectory(uint8_t drive, std::string* path);
// 3Bh: changes the current directory of the drive the path names.
uint16_t DosChangeDirectory(const char* path);

// 3Ch: creates or truncates a file.
uint16_t DosCreateFile(const char* path, uint16_t attributes, uint16_t* handle);
// 5Bh: creates a file that must not exist yet.
uint16_t DosCreateNewFile(const char* path, uint16_t attributes, uint16_t* handle);
// 3Dh: opens an existing file.
uint16_t DosOpenFile(const char* path, uint16_t mode, uint16_t* handle);
// 6C00h: extended open or create.
uint16_t DosExtendedOpenCreate(const char* path, uint16_t mode, uint16_t attributes, uint16_t action,
                               uint16_t* handle, uint16_t* taken);
// 3Eh
uint16_t DosCloseFile(uint16_t handle);
// 3Fh, 40h.  Writing 0 bytes sets the end of the file at the file pointer.
uint16_t DosReadFile(uint16_t handle, void* buffer, uint16_t count, uint16_t* done);
uint16_t DosWriteFile(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done);
// 41h
uint16_t DosDeleteFile(const char* path);
// 36h: the free space of a drive (0 = default): diskfree= when configured.
// New file data written through the machine is refused beyond it (a write
// falls short, as on a full disk).
uint16_t DosGetDiskFreeSpace(uint8_t drive, uint16_t* sectorsPerCluster, uint16_t* freeClusters,
                             uint16_t* bytesPerSector, uint16_t* totalClusters);
// 42h: origin 0 start, 1 current, 2 end.  On a device the pointer stays 0.
uint16_t DosMoveFilePointer(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* position);
// 4300h
uint16_t DosGetFileAttributes(const char* path, uint16_t* attributes);
// 4400h
uint16_t DosGetDeviceInformation(uint16_t handle, uint16_t* information);
// 45h, 46h
uint16_t DosDuplicateHandle(uint16_t handle, uint16_t* duplicate);
uint16_t DosForceDuplicateHandle(uint16_t handle, uint16_t target);

// 4Eh, 4Fh: the find services, with their disk transfer area.  The name
// field holds the whole name as stored; modified, device and serial are the
// machine's own additions: the modification time in seconds since the
// epoch, and the numbers that tell two names of one file apart from two
// files (the host's device and inode numbers).
struct DosFindData {
    uint16_t search;  // the machine's search slot (the reserved part of the area)
    uint8_t attributes;
    uint16_t time;  // packed: hour << 11 | minute << 5 | second / 2 (local time)
    uint16_t date;  // packed: (year - 1980) << 9 | month << 5 | day
    uint32_t size;
    char name[256];
    int64_t modified;
    uint64_t device;
    uint64_t serial;
};
// Finds the first entry matching pattern (its last component may hold '*'
// and '?', compared without regard to case; "*.*" matches every name).
// Normal files are always found; directories, hidden and system entries
// only when their attribute is asked for.
uint16_t DosFindFirstFile(const char* pattern, uint16_t attributes, DosFindData* found);
uint16_t DosFindNextFile(DosFindData* found);

// 29h with AL = 01h (leading separators skipped): parses a file name of
// the text into the first 16 bytes of the file control block at fcb (drive, 8-character
// name, 3-character extension, blank-filled, upper case, '*' as '?').
// Gives the text after the name.
const char* DosParseFileName(const char* text, uint8_t* fcb);

// 59h
struct DosExtendedError {
    uint16_t code;
    uint8_t errorClass;
    uint8_t action;
    uint8_t locus;
};
DosExtendedError DosGetExtendedError();

// Interrupt 24h.  A service that meets a write-protected or not-ready drive
// calls the handler in this vector, which answers what to do.  The machine's
// own handler answers Fail; an Abort answer is taken as Fail as well.
struct DosCriticalError {
    uint8_t flags;      // AH: 0x01 writing, 0x08 fail, 0x10 retry, 0x20 ignore allowed, 0x80 not a disk
    uint8_t drive;      // AL: 0 = A
    uint8_t errorCode;  // DI: 0 write-protect, 2 not ready
    char deviceName[8];  // BP:SI, a character device's header: its name, blank-filled
};
constexpr uint8_t DOS_CRITICAL_IGNORE = 0;
constexpr uint8_t DOS_CRITICAL_RETRY = 1;
constexpr uint8_t DOS_CRITICAL_ABORT = 2;
constexpr uint8_t DOS_CRITICAL_FAIL = 3;
using DosCriticalHandler = uint8_t (*)(const DosCriticalError&);
extern DosCriticalHandler DosCriticalErrorVector;
uint8_t DosDefaultCriticalHandler(const DosCriticalError&);

// Interrupt 11h: the equipment word (floppy drives in bits 0 and 6-7, an
// 80-column colour display in bits 4-5).
uint16_t BiosGetEquipmentList();

// Inside the machine: a DOS error code for a host errno.
uint16_t DosErrorFromHost(int hostErrno);
// Records a failure for 59h and gives its code.
uint16_t DosFail(uint16_t code);
// Before an access to a drive (1 = A:): a not-ready drive, or a
// write-protected one when writing, raises the critical error.  Gives 0 to
// go on, or the code to fail with; *ignored tells an Ignore answer (the
// caller then acts as if the access had been made).
uint16_t DosCheckDrive(int drive, bool writing, bool* ignored);
