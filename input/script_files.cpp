// Script files and the shell's own descriptors.
#include "input/script_files.h"

#include <fcntl.h>

#include <cstdio>
#include <string>

#include "core/errors.h"
#include "core/memory.h"
#include "input/files.h"
#include "platform/system.h"

namespace {

constexpr int SCRIPT_PROBE = 512;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int OpenScriptFile(const char* name, char** interpreter, int* wordCount) {
    int fd = OpenFile(false, name, O_RDONLY | O_CLOEXEC | OPEN_TEXT, 0);
    if (fd < 0) return -1;
    char text[SCRIPT_PROBE + 1];
    long n = ReadFile(fd, text, SCRIPT_PROBE);
    bool binary = n <= 0;
    for (long i = 0; i < n && !binary; ++i)
        if (static_cast<unsigned char>(text[i]) < 8) binary = true;
    if (binary) {
        CloseFile(fd, true);
        // Not a script: the reason a message gives.
        if (n >= 0) SysErrno = SYS_ENOEXEC;
        return -1;
    }
    // The reader starts from the beginning again.
    SysSeek(fd, 0, SEEK_SET);
    if (interpreter) *interpreter = EmptyString;
    if (wordCount) *wordCount = 0;
    text[n] = '\0';
    for (long i = 0; i < n; ++i)
        if (text[i] == '\n') {
            text[i] = '\0';
            break;
        }
    if (text[0] != '#' || text[1] != '!') return fd;

    int words = 0;
    const char* first = nullptr;
    for (const char* p = text + 2; *p;) {
        while (IsBlank(*p)) ++p;
        if (!*p) break;
        if (!first) first = p;
        ++words;
        while (*p && !IsBlank(*p)) ++p;
    }
    if (interpreter && first) {
        char* copy = CopyString(first);
        if (copy == EmptyString) {
            *interpreter = EmptyString;
            CloseFile(fd, true);
            return -1;
        }
        *interpreter = copy;
    }
    if (wordCount) *wordCount = words;
    return fd;
}

int OpenScript(const char* name, char** interpreter, int* wordCount) {
    int fd = OpenScriptFile(name, interpreter, wordCount);
    if (fd >= 0) return fd;
    // The reason the name itself failed, unless there is no such file.
    int error = SysErrno;
    std::string withSuffix = name;
    withSuffix += ".sh";
    fd = OpenScriptFile(withSuffix.c_str(), interpreter, wordCount);
    if (fd < 0 && error != SYS_ENOENT) SysErrno = error;
    return fd;
}

namespace {

// The move once the copy is made (or failed: fresh -1).
int FinishMove(int fd, int fresh) {
    if (fresh >= 0) CopyDescriptorAttributes(fd, fresh);
    AddDescriptor(fd, fresh);
    CloseFile(fd, true);
    if (fresh < 0) ReportError("too many files open");
    return fresh;
}

}  // namespace

int MoveAboveMark(int fd) {
    if (fd >= DESCRIPTOR_MARK) return fd;
    // The lowest descriptor at the mark or above that is not open.
    return FinishMove(fd, SysDupAtLeast(fd, DESCRIPTOR_MARK));
}

int MoveAboveMarkIfOpen(int fd) {
    if (fd >= DESCRIPTOR_MARK) return fd;
    int fresh = SysDupAtLeast(fd, DESCRIPTOR_MARK);
    if (fresh >= 0) return FinishMove(fd, fresh);
    if (SysErrno == SYS_EBADF) return NOT_OPEN;
    // No handle free above the mark: as the test for an open descriptor
    // and the move, one after the other, would find it.
    if (!IsOpenDescriptor(fd)) return NOT_OPEN;
    return FinishMove(fd, -1);
}

bool IsConsoleDevice(int fd) { return fd >= 0 && SysIsTerminal(fd); }
