// Placeholder error path; replaced by the full error, trap and exit code.
#include "core/errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/options.h"
#include "input/sources.h"

ErrorFrame ShellEnv;
UnwindPoint PendingUnwindPoint = NO_UNWIND_POINT;
volatile int16_t InterruptSeen = 0;
uint8_t ReadingCommand = 0;
uint8_t InSubshell = 0;
volatile int16_t PendingSignal = 0;
int16_t ExitStatus = 0;
uint8_t InDebugTrap = 0;
uint8_t InErrTrap = 0;

UnwindPoint NewUnwindPoint() {
    static UnwindPoint next = 0;
    if (++next == NO_UNWIND_POINT) ++next;
    return next;
}

static void WritePrefix() {
    InputSource* top = ShellEnv.inputTop;
    if (top && top > &InputStack[0] && top->sourceName && top->sourceName[0])
        std::fprintf(stderr, "%s: at line %d, ", top->sourceName, top->lineCount);
    else
        std::fputs("sh: ", stderr);
}

void ReportError(const char* format, ...) {
    std::fflush(stdout);
    WritePrefix();
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    std::fputs(text, stderr);
    size_t n = 0;
    while (text[n]) ++n;
    if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
    RecoverFromError();
}

int ReportFailure(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    ExitStatus = -1;
    if (OptionSet('e')) LeaveShell();
    return 1;
}

void ReportAndRecover(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    RecoverFromError();
}

void RecoverFromError() {
    ExitStatus = -1;
    if (OptionSet('e')) LeaveShell();
    if (OptionSet('n')) return;
    if (!State.interactive) LeaveShell();
    if (ShellEnv.errorPoint != NO_UNWIND_POINT) throw FrameUnwind{ShellEnv.errorPoint, 1};
    while (ShellEnv.inputTop > &InputStack[1]) PopSource();
    ShellEnv.inputBase = ShellEnv.inputTop = &InputStack[1];
}

void UnwindToCommandLoop() {
    std::fflush(stdout);
    std::fflush(stderr);
    throw CommandLoopUnwind{1};
}

int PushErrorFrame(int code) {
    if (code != 0) {
        PopErrorFrame();
        return 1;
    }
    auto* saved = new ErrorFrame(ShellEnv);
    ShellEnv.leaveAtEnd = 0;
    ShellEnv.previous = saved;
    ShellEnv.errorPoint = PendingUnwindPoint;
    return 0;
}

void PopErrorFrame() {
    ErrorFrame* saved = ShellEnv.previous;
    if (!saved) return;
    ShellEnv = *saved;
    delete saved;
}

void LeaveShell() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(ExitStatus & 0xff);
}

void RunTrap(int) {}
void OnInterrupt(int) {}
void RecordSignal(int signal) { PendingSignal = static_cast<int16_t>(signal); }
