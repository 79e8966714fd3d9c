// Error reports, error frames, unwinding, and what the signal handlers record.
#include "core/errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "core/options.h"
#include "platform/system.h"

// The input pointers are set on the empty input stack as the program starts
// (by the top floor, with its hooks).
ErrorFrame ShellEnv;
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

// The report, recover and leave hooks are called below without a null test, so they must be set
// before the first error is reported.
void (*ReportPrefixHook)() = nullptr;
void (*RecoverFromErrorHook)() = nullptr;
void (*LeaveShellHook)() __attribute__((noreturn)) = nullptr;
void (*RunTrapHook)(int signal) = nullptr;
void (*ServiceInterruptHook)() = nullptr;

namespace {

std::string FormatText(const char* format, va_list ap) {
    char small[512];
    va_list copy;
    // Formatting uses up an argument list, so the first try works on a copy and leaves ap for the
    // second pass that a long text needs.
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
    // One byte more than the length, for the NUL vsnprintf writes: a text of 600 characters gets
    // 601 bytes and is then cut back to 600.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, ap);
    text.resize(n);
    return text;
}

}  // namespace

UnwindPoint NewUnwindPoint() {
    static UnwindPoint next = 0;
    // When the counter comes round to the value that means "no point", it is stepped over.
    if (++next == NO_UNWIND_POINT) ++next;
    return next;
}

void ReportError(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = FormatText(format, ap);
    va_end(ap);
    std::fflush(stdout);
    ReportPrefixHook();
    std::fputs(text.c_str(), stderr);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
    RecoverFromErrorHook();
}

void LeaveAfterError() {
    InSubshell = 0;
    LeaveShellHook();
}

int ReportFailure(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = FormatText(format, ap);
    va_end(ap);
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    // Returns 1 so that a builtin can pass the result on as its status, unless option e is on, in
    // which case it does not return.
    ExitStatus = -1;
    if (OptionSet('e')) LeaveAfterError();
    return 1;
}

void ReportAndRecover(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = FormatText(format, ap);
    va_end(ap);
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    RecoverFromErrorHook();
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
    // Zero opens a frame and gives 0; any other code closes the innermost frame and gives 1.
    if (code != 0) {
        PopErrorFrame();
        return 1;
    }
    ErrorFrame* saved = NewFrameBlock();
    if (!saved) {
        while (ShellEnv.previous) PopErrorFrame();
        // Throws, so the code below never sees a null block.
        UnwindToCommandLoop();
    }
    // The outer state goes into the block, while ShellEnv itself stays the live, innermost frame.
    new (saved) ErrorFrame(ShellEnv);
    ShellEnv.leaveAtEnd = 0;
    ShellEnv.previous = saved;
    ShellEnv.errorPoint = PendingUnwindPoint;
    return 0;
}

UnwindPoint OpenErrorFrame() {
    UnwindPoint point = NewUnwindPoint();
    // Must be set before the push, which copies it into the new frame's errorPoint.
    PendingUnwindPoint = point;
    PushErrorFrame(0);
    return point;
}

void PopErrorFrame() {
    ErrorFrame* saved = ShellEnv.previous;
    if (!saved) return;
    // Read before the outer frame is restored, since the difference between the two marks tells
    // what to close: with 14 here and 11 restored, descriptors 13, 12 and 11 are closed.
    int mark = ShellEnv.descriptorMark;
    ShellEnv = *saved;
    FreeFrameBlock(saved);
    for (int fd = mark - 1; fd >= ShellEnv.descriptorMark; --fd) SysClose(fd);
}

void PopErrorFramesThrough(ErrorFrame* saved) {
    if (!saved) return;
    // Mostly saved is the innermost frame.
    if (ShellEnv.previous == saved) {
        PopErrorFrame();
        return;
    }
    // Looked for first, because popping in search of a frame that is no longer on the chain would
    // empty the whole chain.
    bool onChain = false;
    for (ErrorFrame* f = ShellEnv.previous; f; f = f->previous)
        if (f == saved) {
            onChain = true;
            break;
        }
    if (!onChain) return;
    for (;;) {
        // Noted before the pop, which moves previous on and gives the block back; afterwards only
        // the address is compared.
        ErrorFrame* top = ShellEnv.previous;
        PopErrorFrame();
        if (top == saved) return;
    }
}

void OnInterrupt(int signal) {
    // Installs itself again, so that the next signal is caught as well.
    SysSetSignalHandler(signal, OnInterrupt);
    InterruptSeen = 1;
    InterruptPending = 1;
}

void RecordSignal(int signal) {
    if (signal == SIGINT) {
        // Here an interrupt counts as a recorded signal, so the marks OnInterrupt may have left
        // are removed.
        InterruptSeen = 0;
        InterruptPending = 0;
    }
    // There is a single slot, so a later signal replaces one not yet dealt with.
    PendingSignal = static_cast<int16_t>(signal);
    SysSetSignalHandler(signal, RecordSignal);
}
