// The system services of the MS-DOS build, over the emulated DOS machine, as
// the MS-DOS C library carries them out.
#include "platform/host/handles.h"
#include "platform/host/pieces.h"
#include "platform/system.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos/machine/dos_machine.h"
#include "platform/dos/machine/dos_memory.h"
#include "platform/host/drive_map.h"
#include "platform/host/machine_config.h"
#include "platform/host/program_start.h"
#include "platform/host/runtime_errors.h"

// Carries out the shell's system calls through DOS services and turns their results into C library
// form. SysStartProgram comes first: it starts the machine and settles the command tail, and for a
// program started by a loader also the argument vector. The file and directory calls check that
// their numbers fit the DOS types, call one service and send an error code through Fail, which
// sets SysErrno and SysSystemError together. A successful call leaves both as they were, so they
// mean something only after a failure.
int SysErrno = 0;
int SysSystemError = 0;

namespace {

std::string CommandTail;
SysProgramStart LoaderStart;
bool StartedByLoader = false;

// The constant -1 lets a caller return the result directly; MoveInPieces is given this function
// too, as its error handler.
int Fail(uint16_t code) {
    SysSystemError = code;
    SysErrno = RuntimeErrnoFor(code);
    return -1;
}

}  // namespace

void* SysHeapChunk(size_t size) { return DosTakeHeapChunk(size); }

void SysStartProgram(int argc, char* const* argv) {
    StartRecord start;
    StartedByLoader = StartProgram(argc, argv, &start, &CommandTail);
    DosStartMemory();
    if (!StartedByLoader) return;
    LoaderStart = SysProgramStart{start.program, start.payload, {}};
    if (start.machine == "os2") {
        // Started by the other machine's loader: its argument block's text
        // (the second string, up to a carriage return) is the tail.
        const std::string& block = start.payload;
        size_t first = block.find('\0');
        std::string text = first == std::string::npos ? "" : block.substr(first + 1);
        LoaderStart.commandTail = text.substr(0, text.find_first_of(std::string("\0\r", 2)));
    }
    CommandTail = LoaderStart.commandTail;
}

const SysProgramStart* SysLoaderStart() { return StartedByLoader ? &LoaderStart : nullptr; }

void SysSetSwitchTitle(const char*) {}

const char* SysCommandTail() { return CommandTail.c_str(); }

SysVersion SysGetVersion() {
    uint8_t major, minor;
    DosGetVersionNumber(&major, &minor);
    return SysVersion{major, minor};
}

// DOS counts drives from 0 here, the callers from 1, so A is 1.
int SysCurrentDrive() { return DosGetCurrentDrive() + 1; }

int SysSelectDrive(int drive) {
    // A number out of range selects nothing; the caller learns the outcome from the drive that is
    // returned.
    if (drive >= 1 && drive <= 26) DosSelectDrive(static_cast<uint8_t>(drive - 1));
    return DosGetCurrentDrive() + 1;
}

bool SysDriveExists(int drive) {
    std::string path;
    return drive >= 1 && drive <= 26 && DosGetCurrentDirectory(static_cast<uint8_t>(drive), &path) == DOS_OK;
}

// Selecting the drive that is already current changes nothing, and the service's result is the
// drive count.
int SysDriveCount() { return DosSelectDrive(DosGetCurrentDrive()); }

int SysFloppyDrives() {
    uint16_t equipment = BiosGetEquipmentList();
    // Bit 0 says there are floppy drives at all, bits 6 and 7 hold their number less one: 0x41
    // gives 1 + 1 = 2.
    return (equipment & 1) ? ((equipment >> 6) & 3) + 1 : 0;
}

const char* SysFileSystemName(int drive) {
    if (drive == 0) drive = SysCurrentDrive();
    return SysDriveExists(drive) ? "FAT" : nullptr;
}

// Drive 0 means the current one and goes to DOS as it is; its number is looked up only for the
// letter. For drive 3 and DOS\BIN the result is c:/DOS/BIN. An empty string means failure, with
// the error in SysErrno.
std::string SysCurrentDirectory(int drive) {
    std::string path;
    if (drive < 0 || drive > 26) {
        Fail(DOS_INVALID_DRIVE);
        return "";
    }
    if (uint16_t e = DosGetCurrentDirectory(static_cast<uint8_t>(drive), &path)) {
        Fail(e);
        return "";
    }
    int letter = drive ? drive : SysCurrentDrive();
    std::string result;
    result += static_cast<char>('a' + letter - 1);
    result += ":/";
    for (char c : path) result += c == '\\' ? '/' : c;
    return result;
}

bool SysReturnToCurrentDirectory(const char* path) { return HostReturnToCurrentDirectory(path); }

int SysChangeDirectory(const char* path) {
    if (uint16_t e = DosChangeDirectory(path)) return Fail(e);
    return 0;
}

int SysOpen(const char* path, int flags, int mode) {
    uint16_t access = (flags & O_ACCMODE) == O_WRONLY ? DOS_OPEN_WRITE
                      : (flags & O_ACCMODE) == O_RDWR ? DOS_OPEN_READWRITE
                                                      : DOS_OPEN_READ;
    if (flags & O_CLOEXEC) access |= DOS_OPEN_NOINHERIT;
    if (flags & O_APPEND) access |= DOS_OPEN_APPEND;
    uint16_t action;
    // O_EXCL is tested before O_TRUNC, so with both an existing file makes the call fail and is
    // not emptied.
    if (flags & O_CREAT)
        action = DOS_MISSING_CREATE |
                 ((flags & O_EXCL) ? DOS_EXISTS_FAIL : (flags & O_TRUNC) ? DOS_EXISTS_REPLACE : DOS_EXISTS_OPEN);
    else
        action = DOS_MISSING_FAIL | ((flags & O_TRUNC) ? DOS_EXISTS_REPLACE : DOS_EXISTS_OPEN);
    // DOS has no permission bits: the owner's write bit alone decides between a normal and a
    // read-only file.
    uint16_t attributes = (mode & 0200) ? 0 : DOS_ATTR_READONLY;
    uint16_t handle, taken;
    // A mode without group or other bits asks for a file of the owner alone.
    OwnerOnlyCreation ownerOnly((flags & O_CREAT) && mode != 0 && (mode & 077) == 0);
    if (uint16_t e = DosExtendedOpenCreate(path, access, attributes, action, &handle, &taken)) return Fail(e);
    return handle;
}

int SysClose(int fd) {
    if (fd < 0 || fd > 0xffff) return Fail(DOS_INVALID_HANDLE);
    if (uint16_t e = DosCloseFile(static_cast<uint16_t>(fd))) return Fail(e);
    return 0;
}

long SysRead(int fd, void* buffer, unsigned long count) {
    // DOS handles have 16 bits. Without this test the cast would turn 0x10005 into handle 5,
    // another open file.
    if (fd < 0 || fd > 0xffff) return Fail(DOS_INVALID_HANDLE);
    // One DOS call moves at most what a 16-bit count can say, so a larger request goes in pieces.
    return MoveInPieces(
        static_cast<char*>(buffer), count,
        [fd](char* p, uint16_t piece, uint16_t* done) { return DosReadFile(static_cast<uint16_t>(fd), p, piece, done); },
        Fail);
}

long SysWrite(int fd, const void* buffer, unsigned long count) {
    if (fd < 0 || fd > 0xffff) return Fail(DOS_INVALID_HANDLE);
    if (count == 0) return 0;  // DOS would set the end of the file here
    long total = MoveInPieces(
        static_cast<const char*>(buffer), count,
        [fd](const char* p, uint16_t piece, uint16_t* done) {
            return DosWriteFile(static_cast<uint16_t>(fd), p, piece, done);
        },
        Fail);
    if (total == 0) {
        // Nothing written to a file: the disk is full.
        uint16_t info = 0;
        // If this query fails, info keeps its 0 and the handle is taken for a file, so the full
        // disk is still reported.
        DosGetDeviceInformation(static_cast<uint16_t>(fd), &info);
        if (!(info & DOS_DEVICE_IS_DEVICE)) {
            // DOS reported no error for the short write, so only the C library's error is set.
            SysSystemError = 0;
            SysErrno = SYS_ENOSPC;
            return -1;
        }
    }
    return total;
}

long SysSeek(int fd, long offset, int whence) {
    if (fd < 0 || fd > 0xffff) return Fail(DOS_INVALID_HANDLE);
    // The offset must fit the signed 32 bits of the DOS call, or the cast below would seek
    // somewhere else.
    if (offset < INT32_MIN || offset > INT32_MAX || whence < 0 || whence > 2) return Fail(DOS_INVALID_FUNCTION);
    uint32_t position;
    if (uint16_t e = DosMoveFilePointer(static_cast<uint16_t>(fd), static_cast<int32_t>(offset),
                                        static_cast<uint8_t>(whence), &position))
        return Fail(e);
    return static_cast<long>(position);
}

int SysDup(int fd) {
    if (fd < 0 || fd > 0xffff) return Fail(DOS_INVALID_HANDLE);
    uint16_t duplicate;
    if (uint16_t e = DosDuplicateHandle(static_cast<uint16_t>(fd), &duplicate)) return Fail(e);
    return duplicate;
}

int SysDup2(int fd, int target) {
    if (fd < 0 || fd > 0xffff || target < 0 || target > 0xffff) return Fail(DOS_INVALID_HANDLE);
    if (uint16_t e = DosForceDuplicateHandle(static_cast<uint16_t>(fd), static_cast<uint16_t>(target)))
        return Fail(e);
    return target;
}

int SysDupAtLeast(int fd, int lowest) {
    int copy = HostDuplicateAtLeast(fd, lowest);
    if (copy < 0) return Fail(errno == EBADF ? DOS_INVALID_HANDLE : DOS_TOO_MANY_OPEN_FILES);
    return copy;
}

bool SysIsTerminal(int fd) {
    uint16_t info;
    if (fd < 0 || fd > 0xffff || DosGetDeviceInformation(static_cast<uint16_t>(fd), &info) != DOS_OK) return false;
    // Being a device is not enough: one that is neither standard input nor standard output, such
    // as a printer, is no terminal.
    return (info & DOS_DEVICE_IS_DEVICE) && (info & (DOS_DEVICE_STDIN | DOS_DEVICE_STDOUT));
}

int SysUnlink(const char* path) {
    if (uint16_t e = DosDeleteFile(path)) return Fail(e);
    return 0;
}

int SysStat(const char* path, SysFileInfo* info) {
    if (std::strpbrk(path, "*?")) return Fail(DOS_FILE_NOT_FOUND);
    DosFindData found;
    const uint16_t wanted = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
    uint16_t e = DosFindFirstFile(path, wanted, &found);
    if (e == DOS_OK) {
        info->isDirectory = (found.attributes & DOS_ATTR_DIRECTORY) != 0;
        info->isDevice = (found.attributes & DOS_ATTR_DEVICE) != 0;
        info->readOnly = (found.attributes & DOS_ATTR_READONLY) != 0;
        info->size = found.size;
        info->modified = found.modified;
        info->device = found.device;
        info->serial = found.serial;
        return 0;
    }
    // A root directory (or a path ending in a separator) has no entry of
    // its own: the search says the path is not found.  A name the search
    // did not find is not there at all.  The directory's "." entry gives
    // its serial numbers.
    uint16_t attributes;
    if (e == DOS_PATH_NOT_FOUND && DosGetFileAttributes(path, &attributes) == DOS_OK &&
        (attributes & DOS_ATTR_DIRECTORY)) {
        *info = SysFileInfo{true, false, false, 0, 315532800, 0, 0};
        std::string dot = path;
        if (!dot.empty() && dot.back() != '/' && dot.back() != '\\' && dot.back() != ':') dot += '/';
        dot += '.';
        if (DosFindFirstFile(dot.c_str(), wanted, &found) == DOS_OK) {
            info->device = found.device;
            info->serial = found.serial;
        }
        return 0;
    }
    return Fail(e);
}

const char* SysErrorText(int error) { return RuntimeErrorText(error); }

// The outcome of the lookup is not passed on: the text is empty for a missing drive, and for a
// device with no host file such as com1.
std::string SysHostPath(const char* path) {
    HostPath p;
    HostResolvePath(path, &p);
    return p.host;
}

namespace {

// A found name into the caller's record (both hold 256 bytes).
void CopyName(const char* from, char* to) {
    size_t n = strnlen(from, 255);
    std::memcpy(to, from, n);
    to[n] = 0;
}

}  // namespace

int SysFindFirst(const char* pattern, int attributes, SysFindData* data) {
    // Cleared first, so that after a failed search SysFindNext reports no file and SysFindClose
    // has nothing to free.
    data->search = nullptr;
    auto* area = new DosFindData;
    if (uint16_t e = DosFindFirstFile(pattern, static_cast<uint16_t>(attributes), area)) {
        delete area;
        // Nothing found is "no such file" to the C library.
        return Fail(e == DOS_NO_MORE_FILES ? DOS_FILE_NOT_FOUND : e);
    }
    CopyName(area->name, data->name);
    data->attributes = area->attributes;
    data->size = area->size;
    data->modified = area->modified;
    // The record now owns the search area, which SysFindClose frees.
    data->search = area;
    return 0;
}

int SysFindNext(SysFindData* data) {
    auto* area = static_cast<DosFindData*>(data->search);
    if (!area) return Fail(DOS_FILE_NOT_FOUND);
    // At the end of the search the area stays allocated, so SysFindClose is still needed.
    if (uint16_t e = DosFindNextFile(area)) return Fail(e == DOS_NO_MORE_FILES ? DOS_FILE_NOT_FOUND : e);
    CopyName(area->name, data->name);
    data->attributes = area->attributes;
    data->size = area->size;
    data->modified = area->modified;
    return 0;
}

void SysFindClose(SysFindData* data) {
    delete static_cast<DosFindData*>(data->search);
    data->search = nullptr;
}

int32_t SysProcessNumber() {
    static int32_t number = 0;
    // Gives 1 to 32000, so 0 can mark a number not yet chosen; later calls repeat the first one.
    if (number == 0) number = static_cast<int32_t>(std::time(nullptr) % 32000) + 1;
    return number;
}
