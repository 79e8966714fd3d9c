// The program loader of the DOS machine, and the C library's spawn and exec
// over it.
#include "platform/dos/machine/loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/machine/dos_machine.h"
#include "platform/dos/machine/dos_memory.h"
#include "platform/host/command_line.h"
#include "platform/host/machine_config.h"
#include "platform/host/environment_block.h"
#include "platform/host/process.h"
#include "platform/host/runtime_errors.h"
#include "platform/system.h"

namespace {

// Packed as 4Dh returns it: how the child ended in the high byte, exit code in the low byte.
// DosLoadAndExecute sets it only after a successful wait, so a failed start leaves the previous
// value, and DosGetReturnCode zeroes it.
uint16_t ReturnCode = 0;

// Turns an errno from starting or replacing a process into a DOS error; any value not listed
// becomes DOS_ACCESS_DENIED.
uint16_t LoaderErrorFromHost(int error) {
    switch (error) {
    case ENOENT: return DOS_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return DOS_PATH_NOT_FOUND;
    case ENOEXEC: return DOS_BAD_FORMAT;
    case E2BIG: return DOS_BAD_ENVIRONMENT;
    case ENOMEM:
    case EAGAIN: return DOS_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return DOS_TOO_MANY_OPEN_FILES;
    default: return DOS_ACCESS_DENIED;
    }
}

// What 4B00h is asked to start, made ready for the host.
uint16_t Prepare(const char* path, const DosExecBlock* block, HostStart* start) {
    EnsureMachine();
    const uint8_t* tail = block->commandTail;
    // The length is tested before it serves as an index: at the limit of 126 the carriage return
    // is read at index 127, the last byte of the 128-byte area.
    if (!tail || tail[0] > DOS_TAIL_TEXT_MAX || tail[tail[0] + 1] != '\r') return DosFail(DOS_INVALID_PARAMETER);
    std::string text(reinterpret_cast<const char*>(tail + 1), tail[0]);

    std::vector<std::string> environment;
    if (block->environment) {
        const char* e = block->environment;
        size_t total = 0;
        while (*e) {
            size_t n = std::strlen(e);
            total += n + 1;
            // total counts each string with its NUL, and the extra 1 is the final empty string:
            // strings of 32766 bytes just fit, 32767 are refused.
            if (total + 1 > DOS_ENVIRONMENT_MAX) return DosFail(DOS_BAD_ENVIRONMENT);
            environment.emplace_back(e, n);
            e += n + 1;
        }
    } else {
        for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    }

    HostPath file;
    if (!HostResolveProgram(path, &file)) {
        if (file.status == HOST_PATH_NO_DRIVE) return DosFail(DOS_INVALID_DRIVE);
        return DosFail(file.status == HOST_PATH_NO_DIRECTORY ? DOS_PATH_NOT_FOUND : DOS_FILE_NOT_FOUND);
    }
    if (file.isDirectory || file.device != HOST_NOT_DEVICE) return DosFail(DOS_ACCESS_DENIED);
    bool ignored;
    if (uint16_t e = DosCheckDrive(file.drive, false, &ignored)) return e;

    // start is filled only from here on, once every check has passed. It holds copies of the tail
    // and environment, so ChildMemory may overwrite the memory they came from.
    start->file = file.host;
    start->morvane = HostIsMorvaneProgram(file.host);
    if (start->morvane) {
        start->machine = "dos";
        start->program = path;
        // The tail goes over unsplit, so argv holds nothing but the host path.
        start->payload = std::move(text);
        start->argv = {file.host};
        start->env = std::move(environment);
    } else {
        start->argv.push_back(file.host);
        for (std::string& a : SplitDosCommandLine(text)) start->argv.push_back(HostArgument(a));
        start->env = HostChildEnvironment(std::move(environment));
    }
    return DOS_OK;
}

// The C library's environment block and command tail.
struct LibraryBlock {
    std::string environment;
    uint8_t tail[128];
    // Points into the two members above, so the record must stay in place and unchanged while
    // block is in use.
    DosExecBlock block;
};

bool BuildBlock(const char* commandLine, char* const* environment, LibraryBlock* b) {
    size_t n = std::strlen(commandLine);
    if (n > static_cast<size_t>(DOS_TAIL_TEXT_MAX)) return false;
    b->tail[0] = static_cast<uint8_t>(n);
    std::memcpy(b->tail + 1, commandLine, n);
    b->tail[n + 1] = '\r';
    // A null environment adds no strings and leaves one NUL, which Prepare reads as an empty
    // environment, not as a request for the caller's own.
    for (char* const* e = environment; e && *e; ++e) {
        b->environment += *e;
        b->environment += '\0';
    }
    b->environment += '\0';
    if (b->environment.size() > static_cast<size_t>(DOS_ENVIRONMENT_MAX)) return false;
    // The pointer is taken after the last append, because growing the string can move its bytes.
    b->block = DosExecBlock{b->environment.data(), b->tail};
    return true;
}

// The child's memory: the largest free block, owned by the child while it
// runs and given back when it ends.  The child's PSP and its load module
// (as many bytes as its file holds; the machine writes CHILD_MEMORY_FILL
// for the module's bytes) overwrite the start of the block.
struct ChildMemory {
    // Stays 0 while no block is held; the destructor then frees nothing.
    uint16_t segment = 0;
    uint16_t psp;
    explicit ChildMemory(const std::string& file) : psp(DosGetPsp()) {
        uint16_t largest = 0;
        // Asking for FFFFh paragraphs serves to learn the size of the largest free block, which
        // the second call then takes. If that yields nothing, the constructor returns early and
        // the child still runs, without a block or a PSP of its own.
        DosAllocateMemory(0xFFFF, &segment, &largest);
        if (largest == 0 || DosAllocateMemory(largest, &segment, &largest) != 0) return;
        // The block's header lies in the paragraph before its segment. Writing segment as owner
        // makes the child own its own block.
        DosMemoryBlock b = DosReadBlock(static_cast<uint16_t>(segment - 1));
        DosWriteBlock(static_cast<uint16_t>(segment - 1), {b.kind, segment, b.size}, "CHILD");
        // The PSP, then the load module: as long as the program's file.
        struct stat st;
        // 256 bytes for the PSP plus the file's size; if stat fails, only the PSP is counted. The
        // fill below is capped at the block's size, so a big file cannot write past it.
        size_t image = 256 + (stat(file.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0);
        uint8_t* p = DosAddress(segment);
        std::memset(p, CHILD_MEMORY_FILL, std::min(image, size_t{b.size} * 16));
        // CD 20 is the INT 20h instruction that opens a PSP. The word at offset 2 is the segment
        // just past the block: 2000h with 1000h paragraphs gives 3000h.
        p[0] = 0xCD;
        p[1] = 0x20;
        DosPoke16(p + 2, static_cast<uint16_t>(segment + b.size));
        DosSetPsp(segment);
    }
    ~ChildMemory() {
        DosSetPsp(psp);
        if (segment) DosFreeMemory(segment);
    }
    // A copy would free the same segment a second time.
    ChildMemory(const ChildMemory&) = delete;
    ChildMemory& operator=(const ChildMemory&) = delete;
};

int Fail(uint16_t code) {
    SysSystemError = code;
    SysErrno = RuntimeErrnoFor(code);
    return -1;
}

}  // namespace

uint16_t DosLoadAndExecute(const char* path, const DosExecBlock* block) {
    HostStart start;
    if (uint16_t e = Prepare(path, block, &start)) return e;
    // Taken after Prepare, so a refused program leaves conventional memory untouched. It lives
    // until the function returns, so every later exit restores the caller's PSP and frees the
    // block.
    ChildMemory memory(start.file);
    long pid = HostStartProcess(start);
    if (pid < 0) return DosFail(LoaderErrorFromHost(errno));
    HostChildEnd end;
    if (!HostWaitProcess(pid, &end)) return DosFail(DOS_INVALID_FUNCTION);
    if (end.signalled) {
        uint8_t how = end.code == SIGINT ? DOS_END_BREAK : DOS_END_CRITICAL;
        // SIGINT (2) gives 0182h: DOS_END_BREAK above 128 + 2. SIGKILL (9) gives 0289h.
        ReturnCode = static_cast<uint16_t>(how << 8 | ((128 + end.code) & 0xff));
    } else {
        ReturnCode = static_cast<uint16_t>(end.code & 0xff);
    }
    return DOS_OK;
}

uint16_t DosExecute(const char* path, uint16_t segment, uint16_t offset) {
    // The block holds the environment segment at offset 0, then the tail's far pointer with its
    // offset at 2 and segment at 4.
    const uint8_t* p = DosAddress(segment, offset);
    DosExecBlock block{reinterpret_cast<const char*>(DosAddress(DosPeek16(p))),
                       DosAddress(DosPeek16(p + 4), DosPeek16(p + 2))};
    return DosLoadAndExecute(path, &block);
}

uint16_t DosLoadAndReplace(const char* path, const DosExecBlock* block) {
    HostStart start;
    if (uint16_t e = Prepare(path, block, &start)) return e;
    // Reached only when the replacement failed; the host call's result is the errno to translate.
    return DosFail(LoaderErrorFromHost(HostReplaceProcess(start)));
}

uint16_t DosGetReturnCode() {
    uint16_t code = ReturnCode;
    ReturnCode = 0;
    return code;
}

uint16_t DosGetSwitchCharacter(uint8_t* character) {
    *character = '/';
    return DOS_OK;
}

// ---- The C library ---------------------------------------------------------

int SysExecProgram(int mode, const char* path, const char*, const char* commandLine, char* const*,
                   char* const* environment) {
    // The program name and argument list parameters are ignored; the child's arguments come from
    // commandLine alone.
    if (mode != SYS_START_WAIT && mode != SYS_START_REPLACE) {
        // No DOS service was called, so the system error is 0, whereas Fail records the DOS code
        // as well as the errno.
        SysSystemError = 0;
        SysErrno = SYS_EINVAL;
        return -1;
    }
    LibraryBlock b;
    if (!BuildBlock(commandLine, environment, &b)) {
        SysSystemError = 0;
        SysErrno = SYS_E2BIG;
        return -1;
    }
    if (mode == SYS_START_REPLACE) return Fail(DosLoadAndReplace(path, &b.block));
    if (uint16_t e = DosLoadAndExecute(path, &b.block)) return Fail(e);
    // Only the exit code is kept, and the read clears how the child ended: one killed by SIGINT
    // simply returns 130.
    return DosGetReturnCode() & 0xff;
}

const char* SysFailedModule() { return ""; }

int SysSwitchCharacter() {
    uint8_t c;
    return DosGetSwitchCharacter(&c) == DOS_OK ? c : 0;
}
