// The command search along PATH, and the launch errors.
#include "exec/search.h"

#include <cerrno>
#include <cstring>

#include "core/chars.h"
#include "core/errors.h"
#include "exec/executor.h"
#include "exec/launch.h"
#include "expand/program_mode.h"
#include "input/files.h"
#include "input/script_files.h"
#include "platform/build.h"
#include "platform/system.h"
#include "vars/variables.h"

namespace {

// Turns a command name into a path and a kind, and failed starts into messages. FindProgram builds
// each candidate in the caller's buffer with Append, then classifies an existing file by
// OwnExtension, SameText and the script test. RunProgramByName sets the program mode, launches,
// and reports a name that was not found through ReportLaunchError, which takes its text from
// SysErrno. Both extension tables need five entries, in the order tried.
const char* const DosExtensions[] = {"", ".exe", ".com", ".sh", ".bat"};
const char* const Os2Extensions[] = {"", ".exe", ".com", ".sh", ".cmd"};

bool SameTextAnyCase(const char* a, const char* b) {
    while (*a && *b)
        if (ToLowerAscii(static_cast<unsigned char>(*a++)) != ToLowerAscii(static_cast<unsigned char>(*b++)))
            return false;
    return *a == *b;
}

// The name's own extension: from the first "." of its last component.
const char* OwnExtension(const char* path) {
    const char* base = path;
    if (base[0] && base[1] == ':') base += 2;
    for (const char* p = base; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return std::strchr(base, '.');
}

// The script test: the file opens, is not empty and holds no byte below 8
// in its first 512 bytes.
bool PassesScriptTest(const char* path) {
    int fd = OpenScriptFile(path);
    if (fd < 0) return false;
    CloseFile(fd, true);
    return true;
}

// Appends up to the buffer's limit.
size_t Append(char* buffer, size_t at, size_t limit, const char* text, size_t n) {
    if (at + n > limit) n = at < limit ? limit - at : 0;
    std::memcpy(buffer + at, text, n);
    buffer[at + n] = '\0';
    return at + n;
}

const char* LaunchErrorText(int error) {
    switch (error) {
    case 0: return "No Shell";
    case SYS_ENOENT: return "not found";
    case SYS_E2BIG: return "arg/env list too big";
    case SYS_ENOEXEC: return "program corrupt";
    case SYS_ENOMEM: return SysErrorText(SYS_ENOMEM);
    default: return "cannot execute";
    }
}

}  // namespace

bool LoaderRefused = false;

int ProgramPathLimit() { return Build.isOs2 ? 195 : 145; }

int FindProgram(char* buffer, const char* name) {
    bool direct = std::strchr(name, '/') || (name[0] && name[1] == ':');
    const char* list = direct ? "" : GetValue("PATH", false);
    if (!list) list = "";
    const size_t limit = static_cast<size_t>(ProgramPathLimit() - 1);
    const char* const* extensions = Build.isOs2 ? Os2Extensions : DosExtensions;
    size_t nameLength = std::strlen(name);
    const char* p = list;
    for (;;) {
        const char* end = std::strchr(p, ';');
        if (!end) end = p + std::strlen(p);
        size_t n = Append(buffer, 0, limit, p, static_cast<size_t>(end - p));
        if (n && buffer[n - 1] != '/') n = Append(buffer, n, limit, "/", 1);
        n = Append(buffer, n, limit, name, nameLength);
        for (int i = 0; i < 5; ++i) {
            size_t m = Append(buffer, n, limit, extensions[i], std::strlen(extensions[i]));
            (void)m;
            if (!FileExists(buffer)) continue;
            const char* extension = OwnExtension(buffer);
            if (!extension || SameTextAnyCase(extension, ".sh")) {
                if (PassesScriptTest(buffer)) return PROGRAM_SCRIPT;
                continue;
            }
            if (SameTextAnyCase(extension, ".exe") || SameTextAnyCase(extension, ".com")) return PROGRAM_BINARY;
            if (SameTextAnyCase(extension, Build.isOs2 ? ".cmd" : ".bat")) return PROGRAM_BATCH;
        }
        if (!*end) break;
        p = end + 1;
    }
    SysErrno = SYS_ENOENT;
    return PROGRAM_NONE;
}

void ReportNotFound(const char* name) { ReportFailure("%s: %s\n", name, "not found"); }

void ReportLaunchError(const char* name) {
    const char* text = LaunchErrorText(SysErrno);
    const char* module = LoaderRefused ? SysFailedModule() : "";
    // Cleared before reporting, so a later failure does not name this module.
    LoaderRefused = false;
    if (*module)
        ReportFailure("%s: %s %s\n", name, module, text);
    else
        ReportFailure("%s: %s\n", name, text);
}

int RunProgramByName(char** words, uint16_t flags) {
    // Must precede the launch, which acts on the program's mode.
    FindProgramMode(words[0], &CommandProgramMode);
    int status = LaunchCommand(words, flags);
    // Other failures have been reported by the launch; reporting them here would repeat the
    // message.
    if (status == -1 && SysErrno == SYS_ENOENT) ReportLaunchError(words[0]);
    return status;
}
