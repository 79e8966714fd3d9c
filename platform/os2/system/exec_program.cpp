// DosExecPgm of the OS/2 machine, and the start of a program over it as the
// shell's process back-end makes it (the argument block with its pre-split
// part, the error numbers of the C library).
#include "platform/os2/system/exec_program.h"
#include "platform/os2/system/os2_session_list.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/command_line.h"
#include "platform/host/machine_config.h"
#include "platform/host/environment_block.h"
#include "platform/host/process.h"
#include "platform/os2/system/os2_processes.h"
#include "platform/os2/system/os2_services.h"
#include "platform/system.h"

namespace {

// Starts programs for the shell in two layers. SysExecProgram packs name, command line, arguments
// and environment into NUL-separated blocks and calls DosExecPgm, which unpacks and checks them,
// resolves the program file and starts a host process. A Morvane program receives the blocks again
// as its payload, while other programs get an ordinary argument vector. Errors are translated
// twice on the way back, from host errno to system code by this function and from system code to
// SysErrno by ErrnoForExec.
uint16_t ExecErrorFromHost(int error) {
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return ERROR_PATH_NOT_FOUND;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case E2BIG: return ERROR_BAD_ENVIRONMENT;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    default: return ERROR_ACCESS_DENIED;
    }
}

// The strings of an argument block: the name, the argument text and, when
// the text is not empty, every string up to the empty one.  false when the
// block runs past the largest size.
bool ReadArgumentBlock(const char* args, std::vector<std::string>* strings) {
    // The total counts each string's NUL, and the closing empty string too where it is read.
    size_t total = 0;
    const char* p = args;
    for (int index = 0;; ++index) {
        size_t n = std::strlen(p);
        total += n + 1;
        if (total > static_cast<size_t>(OS2_BLOCK_MAX)) return false;
        if (index >= 2 && n == 0) break;
        strings->emplace_back(p, n);
        // An empty argument text is stored and ends the reading, so a pre-split part behind it
        // would be ignored. SysExecProgram therefore writes none in that case.
        if (index == 1 && n == 0) break;
        p += n + 1;
    }
    return true;
}

bool SameProgramName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Slash and backslash count as equal, so "bin\sh" matches "bin/sh".
        char x = a[i] == '\\' ? '/' : HostLower(a[i]);
        char y = b[i] == '\\' ? '/' : HostLower(b[i]);
        if (x != y) return false;
    }
    return true;
}

// The argument vector of a host child: the pre-split part when the block
// has one, otherwise the argument text split.
std::vector<std::string> HostArguments(const std::vector<std::string>& strings, const std::string& file) {
    // The third string counts as the start of a pre-split part only if it is "~" followed by the
    // program's own name; otherwise the argument text is split. Either way the resolved host file
    // becomes argv[0].
    std::vector<std::string> argv{file};
    if (strings.size() > 2 && !strings[2].empty() && strings[2][0] == '~' &&
        SameProgramName(std::string_view(strings[2]).substr(1), strings[0])) {
        // One leading "~" is taken off, which undoes the marking in SysExecProgram: "~~a" becomes
        // "~a" and "~" alone becomes an empty argument.
        for (size_t k = 3; k < strings.size(); ++k)
            argv.push_back(HostArgument(strings[k][0] == '~' ? strings[k].substr(1) : strings[k]));
        return argv;
    }
    for (std::string& a : SplitDosCommandLine(strings.size() > 1 ? strings[1] : std::string()))
        argv.push_back(HostArgument(a));
    return argv;
}

void SetObjectName(char* objectName, int16_t objectLength, const char* name) {
    if (!objectName || objectLength <= 0) return;
    size_t n = std::min(std::strlen(name), static_cast<size_t>(objectLength - 1));
    std::memcpy(objectName, name, n);
    objectName[n] = '\0';
}

}  // namespace

uint16_t DosExecPgm(char* objectName, int16_t objectLength, uint16_t flags, const char* args, const char* env,
                    RESULTCODES* result, const char* program) {
    EnsureMachine();
    if (objectName && objectLength > 0) objectName[0] = '\0';
    // Flags 0, 1, 2 and 4 pass; 3 and everything above 4 are refused.
    if (flags > EXEC_ASYNCRESULT && flags != EXEC_BACKGROUND_MODE) return ERROR_INVALID_FUNCTION;
    std::vector<std::string> strings;
    if (!args || !ReadArgumentBlock(args, &strings)) return ERROR_INVALID_PARAMETER;

    std::vector<std::string> environment;
    if (env) {
        size_t total = 0;
        for (const char* e = env; *e; e += std::strlen(e) + 1) {
            total += std::strlen(e) + 1;
            // The added 1 is the closing empty string, so the strings with their NULs may take up
            // to 65534 bytes.
            if (total + 1 > static_cast<size_t>(OS2_BLOCK_MAX)) return ERROR_BAD_ENVIRONMENT;
            environment.emplace_back(e);
        }
    } else {
        for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    }

    HostPath file;
    if (!HostResolveProgram(program, &file)) {
        if (file.status == HOST_PATH_NO_DRIVE) return ERROR_INVALID_DRIVE;
        return file.status == HOST_PATH_NO_DIRECTORY ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    }
    if (file.isDirectory || file.device != HOST_NOT_DEVICE) return ERROR_ACCESS_DENIED;
    if (MachineConfig.notReady & DriveBit(file.drive)) return ERROR_NOT_READY;

    HostStart start;
    start.file = file.host;
    start.morvane = HostIsMorvaneProgram(file.host);
    if (start.morvane) {
        start.machine = "os2";
        start.program = program;
        // Writes the block anew from the strings read, so bytes behind its end are not passed on.
        // An empty argument text gives the name, its NUL and two more NULs.
        for (const std::string& s : strings) {
            start.payload += s;
            start.payload += '\0';
        }
        start.payload += '\0';
        start.argv = {file.host};
        start.env = std::move(environment);
    } else {
        start.argv = HostArguments(strings, file.host);
        start.env = HostChildEnvironment(std::move(environment));
    }

    // Ended children are collected first, because a zombie still counts as a member of its group
    // and Os2PlaceChild would take a finished group for a live one. Placement fills in start and
    // so precedes the launch; the record needs the pid and follows it.
    Os2CollectEnded();
    Os2PlaceChild(flags, &start);
    long pid = HostStartProcess(start);
    if (pid < 0) {
        // This must not disturb errno, which the next line still reads.
        SetObjectName(objectName, objectLength, program);
        return ExecErrorFromHost(errno);
    }
    Os2RecordChild(flags, pid, start);
    // codeTerminate holds only the low 16 bits of the process id: 70000 becomes 4464. processId
    // keeps the whole number.
    if (flags != EXEC_SYNC) {
        *result = RESULTCODES{static_cast<uint16_t>(pid), 0, static_cast<uint32_t>(pid)};
        return NO_ERROR;
    }
    HostChildEnd end;
    // The end is packed into a wait status again so that Os2ResultOf can decode it: exit code 3
    // gives result 3, signal 9 gives 137 with TC_KILLPROCESS.
    if (!HostWaitProcess(pid, &end)) return ERROR_INVALID_FUNCTION;
    *result = Os2ResultOf(end.signalled ? W_EXITCODE(0, end.code) : W_EXITCODE(end.code, 0), pid);
    return NO_ERROR;
}

// ---- The start of a program ------------------------------------------------

namespace {

constexpr int16_t OBJECT_NAME_SIZE = 194;
char ObjectName[OBJECT_NAME_SIZE];

// The operating-system error as an error number.
int ErrnoForExec(uint16_t code) {
    // Codes without a case, such as ERROR_BAD_EXE_FORMAT (193), become SYS_ENOEXEC;
    // ERROR_BAD_ENVIRONMENT (10) becomes SYS_EINVAL.
    switch (code) {
    case 2:
    case 3:
    case 127: return SYS_ENOENT;
    case 4: return SYS_EMFILE;
    case 5:
    case 32:
    case 33:
    case 108: return SYS_EACCES;
    case 8: return SYS_ENOMEM;
    case 26:
    case 36:
    case 95: return SYS_EIO;
    case 89: return SYS_EAGAIN;
    case 1:
    case 10:
    case 13:
    case 180:
    case 182:
    case 188:
    case 189: return SYS_EINVAL;
    default: return SYS_ENOEXEC;
    }
}

void AppendString(std::string* block, std::string_view text) {
    block->append(text);
    *block += '\0';
}

}  // namespace

int SysExecProgram(int mode, const char* path, const char* name, const char* commandLine, char* const* arguments,
                   char* const* environment) {
    // The buffer is shared by all starts, so the name from an earlier failure is cleared here.
    ObjectName[0] = '\0';
    std::string args;
    AppendString(&args, name);
    AppendString(&args, commandLine);
    if (arguments && *commandLine) {
        args += '~';
        AppendString(&args, name);
        for (char* const* a = arguments; *a; ++a) {
            // For the program "ls", the arguments "-l", "" and "~a" are stored as "~ls", "-l", "~"
            // and "~~a". Without the mark an empty argument would end the block early.
            if (!**a || **a == '~') args += '~';
            AppendString(&args, *a);
        }
    }
    args += '\0';
    std::string env;
    for (char* const* e = environment; e && *e; ++e) AppendString(&env, *e);
    // With no variables the block is a lone NUL and not a null pointer, so the program gets an
    // empty environment instead of this process's own.
    env += '\0';

    RESULTCODES result;
    uint16_t flags = mode == SYS_START_WAIT         ? EXEC_SYNC
                     : mode == SYS_START_BACKGROUND ? EXEC_ASYNCRESULT
                     : mode == SYS_START_DETACH     ? EXEC_BACKGROUND_MODE
                                                    : EXEC_ASYNC;
    if (uint16_t e = DosExecPgm(ObjectName, OBJECT_NAME_SIZE, flags, args.data(), env.data(), &result, path)) {
        SysSystemError = e;
        SysErrno = ErrnoForExec(e);
        return -1;
    }
    if (mode == SYS_START_REPLACE) {
        // The program runs on; the shell ends at once (DosExit: no exit
        // trap, nothing more of the shell's way out).
        std::fflush(nullptr);
        // _exit does not write out stdio buffers, hence the flush before it.
        _exit(0);
    }
    // A waited start returns the exit code, 0 to 255; the others return the process id, taken from
    // the uncut field.
    return mode == SYS_START_WAIT ? result.codeResult : static_cast<int>(result.processId);
}

// The text stays valid until the next SysExecProgram call overwrites it, and is empty when no
// module was named.
const char* SysFailedModule() { return ObjectName; }

int SysSwitchCharacter() { return 0; }
