// The system services the shell calls.  Each platform library carries them
// out on its emulated machine (MS-DOS services or OS/2 calls) over the host.
//
// Paths are in the machine's form: "x:/a/b", "x:a/b", "/a/b" or "a/b", with
// '/' or '\' as separators.  Descriptors are small non-negative numbers.
// Failures give -1 with the machine's error number in SysErrno.
#pragma once

#include <cstdint>
#include <string>

extern int SysErrno;

// Called first by the program: the machine starts.  A program started
// through the emulated loader gets its argument vector rebuilt from what the
// loader handed it.
void SysStartProgram(int* argc, char*** argv);
// The raw command tail the system passed to the program (the text after the
// program name, without its final carriage return).
const char* SysCommandTail();

struct SysVersion {
    int major;
    int minor;
};

// The version the machine reports (DOS 5.0 / OS/2 1.30 unless configured).
SysVersion SysGetVersion();

// Drives: 1 = A, 2 = B, 3 = C ...
int SysCurrentDrive();
int SysSelectDrive(int drive);  // gives the current drive afterwards
bool SysDriveExists(int drive);
// The current directory of a drive (0 = current drive) as "x:/path" in the
// machine's case, '/' separators; empty on failure.
std::string SysCurrentDirectory(int drive);
int SysChangeDirectory(const char* path);

// Files.  Flags are the host's O_* flags; mode the permission bits.
int SysOpen(const char* path, int flags, int mode);
int SysClose(int fd);
long SysRead(int fd, void* buffer, unsigned long count);
long SysWrite(int fd, const void* buffer, unsigned long count);
long SysSeek(int fd, long offset, int whence);
int SysDup(int fd);
int SysDup2(int fd, int target);
bool SysIsTerminal(int fd);
int SysUnlink(const char* path);

struct SysFileInfo {
    bool isDirectory;
    bool isDevice;
    bool readOnly;
    uint32_t size;
    int64_t modified;  // seconds since the epoch
};
int SysStat(const char* path, SysFileInfo* info);

// The machine's text for an error number.
const char* SysErrorText(int error);

// The host path a machine path stands for (for the loader and tests).
std::string SysHostPath(const char* path);
