// Error reports, unwinding, signals, traps and the way out of the shell.
#include "core/errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/memory.h"
#include "core/options.h"
#include "exec/command_source.h"
#include "exec/executor.h"
#include "input/heredoc.h"
#include "input/files.h"
#include "input/sources.h"
#include "platform/build.h"
#include "platform/system.h"
#include "vars/variables.h"

ErrorFrame ShellEnv{.inputBase = &InputStack[1], .inputTop = &InputStack[0]};
UnwindPoint PendingUnwindPoint = NO_UNWIND_POINT;
volatile int16_t InterruptSeen = 0;
uint8_t ReadingCommand = 0;
uint8_t InSubshell = 0;
volatile int16_t PendingSignal = 0;
int16_t ExitStatus = 0;
uint8_t InDebugTrap = 0;
uint8_t InErrTrap = 0;
volatile sig_atomic_t InterruptPending = 0;
int InterruptHoldDepth = 0;

namespace {

std::string FormatText(const char* format, va_list ap) {
    char small[512];
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, ap);
    text.resize(n);
    return text;
}

// "sh: ", or the name and line count of a named current source.
void WritePrefix() {
    InputSource* top = ShellEnv.inputTop;
    if (top && top > &InputStack[0] && top < &InputStack[INPUT_SLOTS] && top->sourceName && top->sourceName[0])
        std::fprintf(stderr, "%s: at line %d, ", top->sourceName, top->lineCount);
    else
        std::fputs("sh: ", stderr);
}

}  // namespace

UnwindPoint NewUnwindPoint() {
    static UnwindPoint next = 0;
    if (++next == NO_UNWIND_POINT) ++next;
    return next;
}

void ReportError(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = FormatText(format, ap);
    va_end(ap);
    std::fflush(stdout);
    WritePrefix();
    std::fputs(text.c_str(), stderr);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
    RecoverFromError();
}

namespace {
// errexit ends the shell itself: a . script, eval or exec runs with
// InSubshell set, through which LeaveShell would end only that activity.
[[noreturn]] void LeaveUnderErrexit() {
    InSubshell = 0;
    LeaveShell();
}
}  // namespace

int ReportFailure(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = FormatText(format, ap);
    va_end(ap);
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    ExitStatus = -1;
    if (OptionSet('e')) LeaveUnderErrexit();
    return 1;
}

void ReportAndRecover(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = FormatText(format, ap);
    va_end(ap);
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    RecoverFromError();
}

void RecoverFromError() {
    ExitStatus = -1;
    if (OptionSet('e')) LeaveUnderErrexit();
    if (OptionSet('n')) return;
    if (!State.interactive) LeaveShell();
    if (ShellEnv.errorPoint != NO_UNWIND_POINT) throw FrameUnwind{ShellEnv.errorPoint, 1};
    InputSource* base = &InputStack[1];
    while (ShellEnv.inputTop && ShellEnv.inputTop > base) PopSource();
    // The base entry becomes both ends of the environment (a base that was
    // never pushed stays out of reach: the top is then below it).
    ShellEnv.inputBase = base;
}

void UnwindToCommandLoop() {
    std::fflush(nullptr);
    throw CommandLoopUnwind{1};
}

namespace {

// Frames are pushed and popped around nearly every command: the blocks of
// popped frames are kept for the next pushes.  They come from the system,
// not from a memory area, so that freeing an area never takes one.
constexpr int KEPT_FRAMES = 16;
ErrorFrame* KeptFrames[KEPT_FRAMES];
int KeptFrameCount = 0;

ErrorFrame* NewFrameBlock() {
    if (KeptFrameCount > 0) return KeptFrames[--KeptFrameCount];
    if (void* block = std::malloc(sizeof(ErrorFrame))) return static_cast<ErrorFrame*>(block);
    ReportAndRecover("%s: %s\n", "sh", "Out of memory");
    return nullptr;
}

void FreeFrameBlock(ErrorFrame* frame) {
    if (KeptFrameCount < KEPT_FRAMES)
        KeptFrames[KeptFrameCount++] = frame;
    else
        std::free(frame);
}

}  // namespace

int PushErrorFrame(int code) {
    if (code != 0) {
        PopErrorFrame();
        return 1;
    }
    ErrorFrame* saved = NewFrameBlock();
    if (!saved) {
        while (ShellEnv.previous) PopErrorFrame();
        UnwindToCommandLoop();
    }
    new (saved) ErrorFrame(ShellEnv);
    ShellEnv.leaveAtEnd = 0;
    ShellEnv.previous = saved;
    ShellEnv.errorPoint = PendingUnwindPoint;
    return 0;
}

void PopErrorFrame() {
    ErrorFrame* saved = ShellEnv.previous;
    if (!saved) return;
    int mark = ShellEnv.descriptorMark;
    ShellEnv = *saved;
    FreeFrameBlock(saved);
    for (int fd = mark - 1; fd >= ShellEnv.descriptorMark; --fd) SysClose(fd);
}

void PopErrorFramesThrough(ErrorFrame* saved) {
    if (!saved) return;
    bool onChain = false;
    for (ErrorFrame* f = ShellEnv.previous; f; f = f->previous)
        if (f == saved) {
            onChain = true;
            break;
        }
    if (!onChain) return;
    for (;;) {
        ErrorFrame* top = ShellEnv.previous;
        PopErrorFrame();
        if (top == saved) return;
    }
}

void LeaveShell() {
    std::fflush(nullptr);
    if (InSubshell) UnwindToCommandLoop();
    // The lowest-level shell (MS-DOS -R) refuses while it can still be given
    // commands; once its input is gone for good it ends like any other.
    if (State.lowestLevel && BaseInputReadable()) {
        std::fputs("sh: ignoring attempt to leave lowest level shell\n", stderr);
        UnwindToCommandLoop();
    }
    DeletePendingHereFiles();
    DeleteTempFiles(1);
    try {
        RunTrap(0);
    } catch (...) {
        // The shell is on its way out: an unwind from the exit trap ends here.
    }
    CloseShellDescriptors();
    CloseDeletableFiles();
    PlatformBeforeExit();
    if (State.initialDirectory[0] && SysChangeDirectory(State.initialDirectory) != 0) {
        if (!OptionSet('w')) std::fputs("Warning: current directory reset to /\n", stderr);
        SysChangeDirectory("/");
    }
    std::fflush(nullptr);
    std::exit(ExitStatus & 0xff);
}

void RunTrap(int signal) {
    char name[16];
    if (signal == -1) {
        if (InDebugTrap) return;
        InDebugTrap = 1;
        std::strcpy(name, "~DEBUG");
    } else if (signal == -2) {
        if (InErrTrap) return;
        InErrTrap = 1;
        std::strcpy(name, "~ERR");
    } else {
        // "~" and the number in decimal.
        char digits[12];
        int n = 0;
        unsigned magnitude = signal < 0 ? 0u - static_cast<unsigned>(signal) : static_cast<unsigned>(signal);
        do digits[n++] = static_cast<char>('0' + magnitude % 10);
        while (magnitude /= 10);
        char* p = name;
        *p++ = '~';
        if (signal < 0) *p++ = '-';
        while (n) *p++ = digits[--n];
        *p = '\0';
    }
    // The two traps looked for after every command keep their entries.
    static VarName debugTrap("~DEBUG"), errTrap("~ERR");
    const char* value = signal == -1 ? GetValue(debugTrap, false)
                        : signal == -2 ? GetValue(errTrap, false)
                                       : GetValue(name, false);
    if (signal == SIGINT) PlatformInterrupted();
    if (!value || !*value) return;
    // The trap text may change while it runs (trap inside a trap): run a copy.
    char* text = CopyString(value);
    if (signal == 0) UnsetVariable(name, true);
    struct FlagsCleared {
        ~FlagsCleared() {
            InDebugTrap = 0;
            InErrTrap = 0;
        }
    } cleared;
    // The commands around the trap see their own status afterwards: a trap
    // does not change "?" (nor the status the shell ends with), unless it
    // leaves the shell itself.
    int16_t status = ExitStatus;
    SourceTemplate = SourceDescriptor{};
    SourceTemplate.text = text;
    RunCommandSource(&SourceTemplate, StringReader, true, "", nullptr);
    SetExitStatus(status);
}

void OnInterrupt(int signal) {
    std::signal(signal, OnInterrupt);
    InterruptSeen = 1;
    InterruptPending = 1;
}

void RecordSignal(int signal) {
    if (signal == SIGINT) {
        InterruptSeen = 0;
        InterruptPending = 0;
    }
    PendingSignal = static_cast<int16_t>(signal);
    std::signal(signal, RecordSignal);
}

void ServiceInterrupt() {
    if (InterruptHoldDepth > 0) return;
    InterruptPending = 0;
    if (!InterruptSeen) return;
    PlatformInterrupted();
    if (State.interactive) {
        if (ReadingCommand) std::fputc('\n', stderr);
        UnwindToCommandLoop();
    }
    InSubshell = 0;
    ExitStatus = 1;
    LeaveShell();
}
