// The system services of the OS/2 build, over the emulated OS/2 calls, as
// the OS/2 C library carries them out.
#include "platform/host/handles.h"
#include "platform/host/pieces.h"
#include "platform/system.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/drive_map.h"
#include "platform/host/machine_config.h"
#include "platform/host/program_start.h"
#include "platform/host/runtime_errors.h"
#include "platform/os2/system/os2_session_list.h"
#include "platform/os2/system/os2_services.h"

// Carries out the shell's Sys calls by turning their arguments into Dos calls and the answers back
// into C library form. Most failures pass through Fail, which leaves the system's code in
// SysSystemError and its errno form in SysErrno; success does not clear either. SysStartProgram
// has to run before SysLoaderStart and SysCommandTail have anything from the loader to give.
// Drives are numbered from 1 for A, and file descriptors are the system's 16-bit handles, so wider
// values are refused before they are narrowed.
int SysErrno = 0;
int SysSystemError = 0;

namespace {

std::string CommandTail;
SysProgramStart LoaderStart;
bool StartedByLoader = false;

// Returns -1 so that a caller can record the error and leave in one statement; MoveInPieces also
// takes it as its error handler.
int Fail(uint16_t code) {
    SysSystemError = code;
    SysErrno = RuntimeErrnoFor(code);
    return -1;
}

}  // namespace

void SysStartProgram(int argc, char* const* argv) {
    StartRecord start;
    StartedByLoader = StartProgram(argc, argv, &start, &CommandTail);
    if (!StartedByLoader) return;
    LoaderStart = SysProgramStart{start.program, "", {}};
    if (start.machine == "dos") {
        // Started by the other machine's loader: its command tail becomes the
        // argument text of a block without a pre-split part.
        LoaderStart.argumentBlock = {start.program, start.payload};
    } else {
        const std::string& block = start.payload;
        // Cuts the payload at its NULs. "sh", "-c ls", "~sh", "-c", "ls" and a closing empty
        // string give five entries. An empty second string is kept, because it is an empty
        // argument text and not the end of the block.
        size_t i = 0;
        while (i < block.size()) {
            size_t end = block.find('\0', i);
            if (end == std::string::npos) end = block.size();
            // The empty string after the first two ends the block.
            if (end == i && LoaderStart.argumentBlock.size() >= 2) break;
            LoaderStart.argumentBlock.push_back(block.substr(i, end - i));
            i = end + 1;
        }
        while (LoaderStart.argumentBlock.size() < 2) LoaderStart.argumentBlock.emplace_back();
    }
    // The raw command line is the argument text, up to a carriage return.
    CommandTail = LoaderStart.argumentBlock[1];
    // Only this copy is cut; argumentBlock[1] keeps its text whole. Index 1 exists on both paths:
    // the first fills two entries, the second pads up to two.
    size_t cr = CommandTail.find('\r');
    if (cr != std::string::npos) CommandTail.resize(cr);
}

const SysProgramStart* SysLoaderStart() { return StartedByLoader ? &LoaderStart : nullptr; }

void SysSetSwitchTitle(const char* title) { SetSwitchTitle(title); }

const char* SysCommandTail() { return CommandTail.c_str(); }

SysVersion SysGetVersion() {
    uint16_t version;
    // The high byte holds ten times the major number: 0x141E is 20 and 30, which gives version
    // 2.30.
    DosGetVersion(&version);
    return SysVersion{(version >> 8) / 10, version & 0xff};
}

int SysCurrentDrive() {
    uint16_t drive;
    uint32_t map;
    DosQCurDisk(&drive, &map);
    return drive;
}

int SysSelectDrive(int drive) {
    // A number outside 1 to 26 changes nothing. The result is the drive that is current
    // afterwards, so a caller learns of a failed change by comparing it with the drive it asked
    // for.
    if (drive >= 1 && drive <= 26) DosSelectDisk(static_cast<uint16_t>(drive));
    return SysCurrentDrive();
}

bool SysDriveExists(int drive) {
    uint16_t current;
    uint32_t map;
    DosQCurDisk(&current, &map);
    // Bit 0 stands for A, so drive 3 tests bit 2. The range tests come first because they keep the
    // shift count between 0 and 25.
    return drive >= 1 && drive <= 26 && (map & (1u << (drive - 1)));
}

int SysDriveCount() {
    uint16_t current;
    uint32_t map;
    DosQCurDisk(&current, &map);
    // The count is the highest drive number present and at least 5: A and C alone give 5, while a
    // drive H gives 8. Gaps between the letters are counted too.
    int last = 5;
    for (int d = 1; d <= 26; ++d)
        if (map & (1u << (d - 1))) last = std::max(last, d);
    return last;
}

int SysFloppyDrives() {
    // Starts at 0 so that a query which stores nothing reports no floppy drives.
    uint8_t count = 0;
    DosDevConfig(&count, DEVINFO_FLOPPY, 0);
    return count;
}

const char* SysFileSystemName(int drive) {
    if (drive == 0) drive = SysCurrentDrive();
    if (drive < 1 || drive > 26) return nullptr;
    char device[3] = {static_cast<char>('A' + drive - 1), ':', 0};
    uint8_t buffer[64];
    uint16_t length = sizeof buffer;
    if (DosQFSAttach(device, 0, FSAIL_QUERYNAME, buffer, &length, 0) != NO_ERROR) return nullptr;
    // The buffer holds a 2-byte type, a 2-byte name length with the low byte first, the name and
    // its NUL, another 2-byte length, then the file system's name. For "D:" the length is 2 and
    // the wanted name starts at offset 4 + 2 + 1 + 2 = 9.
    uint16_t nameLength = static_cast<uint16_t>(buffer[2] | buffer[3] << 8);
    const char* fsd = reinterpret_cast<const char*>(buffer + 4 + nameLength + 1 + 2);
    // Every name other than HPFS is reported as FAT. The results are literals, so they outlive the
    // local buffer.
    return std::strcmp(fsd, "HPFS") == 0 ? "HPFS" : "FAT";
}

std::string SysCurrentDirectory(int drive) {
    if (drive < 0 || drive > 26) {
        Fail(ERROR_INVALID_DRIVE);
        return "";
    }
    std::vector<char> buffer(260);
    uint16_t length = static_cast<uint16_t>(buffer.size());
    uint16_t e = DosQCurDir(static_cast<uint16_t>(drive), buffer.data(), &length);
    // On overflow the call has put the size it needs into length, so one second try with that size
    // is enough.
    if (e == ERROR_BUFFER_OVERFLOW) {
        buffer.resize(length);
        e = DosQCurDir(static_cast<uint16_t>(drive), buffer.data(), &length);
    }
    if (e) {
        Fail(e);
        return "";
    }
    // The system's text has neither drive nor leading backslash, so both are put in front here.
    // Drive 3 with "OS2\BIN" gives "c:/OS2/BIN"; a root directory, where the text is empty, gives
    // "c:/".
    int letter = drive ? drive : SysCurrentDrive();
    std::string result;
    result += static_cast<char>('a' + letter - 1);
    result += ":/";
    for (const char* p = buffer.data(); *p; ++p) result += *p == '\\' ? '/' : *p;
    return result;
}

bool SysReturnToCurrentDirectory(const char* path) { return HostReturnToCurrentDirectory(path); }

int SysChangeDirectory(const char* path) {
    if (uint16_t e = DosChDir(path, 0)) return Fail(e);
    return 0;
}

int SysOpen(const char* path, int flags, int mode) {
    // The access mode is a field of O_ACCMODE and not a set of single bits, so it is compared as a
    // whole; what is neither write-only nor read-write opens for reading.
    uint16_t openMode = OPEN_SHARE_DENYNONE | ((flags & O_ACCMODE) == O_WRONLY  ? OPEN_ACCESS_WRITEONLY
                                               : (flags & O_ACCMODE) == O_RDWR ? OPEN_ACCESS_READWRITE
                                                                               : OPEN_ACCESS_READONLY);
    if (flags & O_CLOEXEC) openMode |= OPEN_FLAGS_NOINHERIT;
    if (flags & O_APPEND) openMode |= OPEN_MACHINE_APPEND;
    uint16_t openFlags;
    // O_EXCL wins over O_TRUNC, so an exclusive create never replaces a file. Without O_CREAT a
    // missing file is a failure, and O_TRUNC empties only one that exists.
    if (flags & O_CREAT)
        openFlags = OPEN_ACTION_CREATE_IF_NEW | ((flags & O_EXCL)    ? OPEN_ACTION_FAIL_IF_EXISTS
                                                 : (flags & O_TRUNC) ? OPEN_ACTION_REPLACE_IF_EXISTS
                                                                     : OPEN_ACTION_OPEN_IF_EXISTS);
    else
        openFlags = OPEN_ACTION_FAIL_IF_NEW |
                    ((flags & O_TRUNC) ? OPEN_ACTION_REPLACE_IF_EXISTS : OPEN_ACTION_OPEN_IF_EXISTS);
    // Only the owner's write bit counts: 0644 creates a normal file, 0444 a read-only one.
    uint16_t attribute = (mode & 0200) ? FILE_NORMAL : FILE_READONLY;
    uint16_t handle, action;
    // A mode without group or other bits asks for a file of the owner alone.
    OwnerOnlyCreation ownerOnly((flags & O_CREAT) && mode != 0 && (mode & 077) == 0);
    uint16_t e = DosOpen(path, &handle, &action, 0, attribute, openFlags, openMode, 0);
    if (e == ERROR_OPEN_FAILED) {
        // The action asked for could not be taken: the file exists (create
        // exclusively) or does not (open).
        SysSystemError = e;
        SysErrno = (flags & O_CREAT) ? SYS_EEXIST : SYS_ENOENT;
        return -1;
    }
    if (e) return Fail(e);
    return handle;
}

int SysClose(int fd) {
    if (fd < 0 || fd > 0xffff) return Fail(ERROR_INVALID_HANDLE);
    if (uint16_t e = DosClose(static_cast<uint16_t>(fd))) return Fail(e);
    return 0;
}

long SysRead(int fd, void* buffer, unsigned long count) {
    if (fd < 0 || fd > 0xffff) return Fail(ERROR_INVALID_HANDLE);
    // DosRead takes a 16-bit count, so a larger request has to be moved in several pieces.
    return MoveInPieces(
        static_cast<char*>(buffer), count,
        [fd](char* p, uint16_t piece, uint16_t* done) { return DosRead(static_cast<uint16_t>(fd), p, piece, done); },
        Fail);
}

long SysWrite(int fd, const void* buffer, unsigned long count) {
    if (fd < 0 || fd > 0xffff) return Fail(ERROR_INVALID_HANDLE);
    return MoveInPieces(
        static_cast<const char*>(buffer), count,
        [fd](const char* p, uint16_t piece, uint16_t* done) { return DosWrite(static_cast<uint16_t>(fd), p, piece, done); },
        Fail);
}

long SysSeek(int fd, long offset, int whence) {
    if (fd < 0 || fd > 0xffff) return Fail(ERROR_INVALID_HANDLE);
    // The offset must fit the 32-bit argument before the cast below, which would otherwise seek to
    // a different place. 0 to 2 are the values of SEEK_SET, SEEK_CUR and SEEK_END.
    if (offset < INT32_MIN || offset > INT32_MAX || whence < 0 || whence > 2) return Fail(ERROR_INVALID_FUNCTION);
    uint32_t position;
    if (uint16_t e = DosChgFilePtr(static_cast<uint16_t>(fd), static_cast<int32_t>(offset),
                                   static_cast<uint16_t>(whence), &position))
        return Fail(e);
    return static_cast<long>(position);
}

int SysDup(int fd) {
    if (fd < 0 || fd > 0xffff) return Fail(ERROR_INVALID_HANDLE);
    // NEW_HANDLE on entry asks the system to pick a handle, which it stores in the same variable.
    uint16_t duplicate = NEW_HANDLE;
    if (uint16_t e = DosDupHandle(static_cast<uint16_t>(fd), &duplicate)) return Fail(e);
    return duplicate;
}

int SysDup2(int fd, int target) {
    // The target must stay below NEW_HANDLE, since that value would ask for a handle of the
    // system's choice instead of this one.
    if (fd < 0 || fd > 0xffff || target < 0 || target >= NEW_HANDLE) return Fail(ERROR_INVALID_HANDLE);
    uint16_t duplicate = static_cast<uint16_t>(target);
    if (uint16_t e = DosDupHandle(static_cast<uint16_t>(fd), &duplicate)) return Fail(e);
    return duplicate;
}

int SysDupAtLeast(int fd, int lowest) {
    int copy = HostDuplicateAtLeast(fd, lowest);
    // This call reports through the host's errno, so its failure is first turned into a system
    // code that Fail can take.
    if (copy < 0) return Fail(errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_TOO_MANY_OPEN_FILES);
    return copy;
}

bool SysIsTerminal(int fd) {
    uint16_t type, attribute;
    if (fd < 0 || fd > 0xffff || DosQHandType(static_cast<uint16_t>(fd), &type, &attribute) != NO_ERROR) return false;
    // Being a device is not enough: one of the two low attribute bits must be set as well.
    return type == HANDTYPE_DEVICE && (attribute & 0x0003) != 0;
}

int SysUnlink(const char* path) {
    if (uint16_t e = DosDelete(path, 0)) return Fail(e);
    return 0;
}

int SysStat(const char* path, SysFileInfo* info) {
    // A pattern is not the name of one file, so it counts as not found. On failure info is left as
    // it was.
    if (std::strpbrk(path, "*?")) return Fail(ERROR_FILE_NOT_FOUND);
    FILESTATUS status;
    if (uint16_t e = DosQPathInfo(path, FIL_STANDARD, &status, sizeof status, 0)) return Fail(e);
    info->isDirectory = (status.attrFile & FILE_DIRECTORY) != 0;
    info->isDevice = (status.attrFile & FILE_DEVICE) != 0;
    info->readOnly = (status.attrFile & FILE_READONLY) != 0;
    info->size = status.cbFile;
    info->modified = status.modified;
    info->device = status.device;
    info->serial = status.serial;
    return 0;
}

const char* SysErrorText(int error) { return RuntimeErrorText(error); }

std::string SysHostPath(const char* path) {
    HostPath p;
    HostResolvePath(path, &p);
    return p.host;
}

namespace {

void CopyFound(const FILEFINDBUF& b, SysFindData* data) {
    // The name is copied by its stored length and ended here, so data->name needs room for cchName
    // + 1 bytes.
    std::memcpy(data->name, b.achName, b.cchName);
    data->name[b.cchName] = 0;
    data->attributes = static_cast<uint8_t>(b.attrFile);
    data->size = b.cbFile;
    data->modified = b.modified;
}

uint16_t SearchHandleOf(const SysFindData* data) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(data->search));
}

}  // namespace

int SysFindFirst(const char* pattern, int attributes, SysFindData* data) {
    // Cleared first, so that after a failed search SysFindClose has nothing to close and
    // SysFindNext reports not found.
    data->search = nullptr;
    FILEFINDBUF found;
    // HDIR_CREATE asks for a search handle of its own, so searches can be nested; the count is 1
    // because found holds a single entry.
    uint16_t dir = HDIR_CREATE, count = 1;
    if (uint16_t e = DosFindFirst(pattern, &dir, static_cast<uint16_t>(attributes), &found, sizeof found, &count, 0))
        return Fail(e == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : e);
    CopyFound(found, data);
    // The 16-bit handle itself is stored in the pointer field, which must never be dereferenced;
    // SearchHandleOf turns it back.
    data->search = reinterpret_cast<void*>(static_cast<uintptr_t>(dir));
    return 0;
}

int SysFindNext(SysFindData* data) {
    if (!data->search) return Fail(ERROR_FILE_NOT_FOUND);
    FILEFINDBUF found;
    uint16_t count = 1;
    // Running out of entries is reported as file not found, as in SysFindFirst. The search stays
    // open even then, until SysFindClose.
    if (uint16_t e = DosFindNext(SearchHandleOf(data), &found, sizeof found, &count))
        return Fail(e == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : e);
    CopyFound(found, data);
    return 0;
}

void SysFindClose(SysFindData* data) {
    if (data->search) DosFindClose(SearchHandleOf(data));
    // Clearing the field makes a second close harmless.
    data->search = nullptr;
}

int32_t SysProcessNumber() {
    PidInfo info;
    DosGetPID(&info);
    return static_cast<int32_t>(info.pid);
}

void* SysHeapChunk(size_t) { return nullptr; }
