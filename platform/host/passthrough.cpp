// Placeholder services straight on the host; replaced by the emulated
// machines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/build.h"
#include "platform/system.h"

// Provides the system services by calling the host directly, with C: (drive 3) as the only drive.
// Paths go through Host, which cuts off a drive prefix, and failing host calls go through Fail,
// which saves errno in SysErrno and gives -1. SysStartProgram has to run before SysCommandTail has
// anything to give, since it builds the tail from the arguments.
int SysErrno = 0;

static std::string CommandTail;

// A host start: the arguments quoted by the DOS command-line convention and
// joined with blanks.
void SysStartProgram(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        const char* a = (*argv)[i];
        if (i > 1) CommandTail += ' ';
        // An empty argument needs quotes too, or it would vanish between the blanks.
        bool quote = !*a || std::strpbrk(a, " \t\"") != nullptr;
        if (!quote) {
            CommandTail += a;
            continue;
        }
        CommandTail += '"';
        int backslashes = 0;
        for (const char* p = a;; ++p) {
            if (*p == '\\') {
                ++backslashes;
                continue;
            }
            if (*p == '"' || *p == 0) {
                CommandTail.append(backslashes * 2, '\\');
                if (*p == 0) break;
                CommandTail += "\\\"";
            } else {
                // Backslashes before any other character stand for themselves and are written back
                // unchanged.
                CommandTail.append(backslashes, '\\');
                CommandTail += *p;
            }
            backslashes = 0;
        }
        CommandTail += '"';
    }
}

const char* SysCommandTail() { return CommandTail.c_str(); }

// Must directly follow the failed call, before anything else can change errno.
static int Fail() {
    SysErrno = errno;
    return -1;
}

SysVersion SysGetVersion() { return Build.isOs2 ? SysVersion{1, 30} : SysVersion{5, 0}; }
int SysCurrentDrive() { return 3; }
int SysSelectDrive(int) { return 3; }
bool SysDriveExists(int drive) { return drive == 3; }
std::string SysCurrentDirectory(int) {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return "";
    return std::string("c:") + buf;
}
static const char* Host(const char* path) {
    // Setting bit 0x20 lowers a letter, so "C:/tmp" and "c:/tmp" both give "/tmp". path[1] is read
    // only after a letter, so an empty path is not read past its end. The result points into the
    // argument.
    if (((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':') return path + 2;
    return path;
}
int SysChangeDirectory(const char* path) { return chdir(Host(path)) == 0 ? 0 : Fail(); }
int SysOpen(const char* path, int flags, int mode) {
    int fd = open(Host(path), flags, mode);
    return fd >= 0 ? fd : Fail();
}
int SysClose(int fd) { return close(fd) == 0 ? 0 : Fail(); }
long SysRead(int fd, void* b, unsigned long n) {
    long r = read(fd, b, n);
    return r >= 0 ? r : Fail();
}
long SysWrite(int fd, const void* b, unsigned long n) {
    long r = write(fd, b, n);
    return r >= 0 ? r : Fail();
}
long SysSeek(int fd, long off, int whence) {
    long r = lseek(fd, off, whence);
    return r >= 0 ? r : Fail();
}
int SysDup(int fd) {
    int r = dup(fd);
    return r >= 0 ? r : Fail();
}
int SysDup2(int fd, int target) {
    int r = dup2(fd, target);
    return r >= 0 ? r : Fail();
}
bool SysIsTerminal(int fd) { return isatty(fd); }
int SysUnlink(const char* path) { return unlink(Host(path)) == 0 ? 0 : Fail(); }
int SysStat(const char* path, SysFileInfo* info) {
    struct stat st;
    if (stat(Host(path), &st) != 0) return Fail();
    info->isDirectory = S_ISDIR(st.st_mode);
    info->isDevice = S_ISCHR(st.st_mode);
    // Asks whether this process may write to the file, so the answer depends on the user as well
    // as on the permission bits.
    info->readOnly = access(Host(path), W_OK) != 0;
    info->size = static_cast<uint32_t>(st.st_size);
    info->modified = st.st_mtime;
    return 0;
}
const char* SysErrorText(int error) { return strerror(error); }
std::string SysHostPath(const char* path) { return Host(path); }
