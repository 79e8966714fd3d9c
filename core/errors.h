// Error reports, unwinding, signals, traps and the way out of the shell.
//
// Unwind points are C++ exceptions.  An unwind to the command loop throws
// CommandLoopUnwind, caught by the command loop (or by whoever stands in for
// it: an in-process subshell, RunCommandSource).  An unwind to the innermost
// error frame throws FrameUnwind carrying that frame's point, caught only by
// the owner of that point.
#pragma once

#include <cstdint>

struct InputSource;
struct WordBlock;

using UnwindPoint = uint32_t;  // 0 means none
constexpr UnwindPoint NO_UNWIND_POINT = 0;

struct CommandLoopUnwind {
    int code;
};
struct FrameUnwind {
    UnwindPoint point;
    int code;
};

// A fresh point number, never 0.
UnwindPoint NewUnwindPoint();

// The lexer and input environment.  The live one is ShellEnv; PushErrorFrame
// saves a copy of it in a heap block and PopErrorFrame restores it.
struct ErrorFrame {
    char* wordStart = nullptr;   // the lexer's word buffer
    char* wordNext = nullptr;
    char* wordLimit = nullptr;
    InputSource* inputBase = nullptr;  // lowest input slot this environment may read
    InputSource* inputTop = nullptr;   // the current (top) input slot
    UnwindPoint errorPoint = NO_UNWIND_POINT;
    uint8_t leaveAtEnd = 0;
    int16_t descriptorMark = 10;
    WordBlock* expansionWords = nullptr;
    ErrorFrame* previous = nullptr;
};

extern ErrorFrame ShellEnv;
extern UnwindPoint PendingUnwindPoint;

// Shell-wide signal and exit state.
extern volatile int16_t InterruptSeen;
extern uint8_t ReadingCommand;
extern uint8_t InSubshell;
extern volatile int16_t PendingSignal;
extern int16_t ExitStatus;
extern uint8_t InDebugTrap;
extern uint8_t InErrTrap;

// "sh: " or "%s: at line %d, " then the text (and a newline unless it ends
// with one), then RecoverFromError().
void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text alone; ExitStatus = -1; leaves the shell under errexit.  Gives 1.
int ReportFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text alone, then RecoverFromError().
void ReportAndRecover(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RecoverFromError();
// The parser's error path (defined with the parser): drops the rest of an
// interactive terminal line, reports the message and unwinds to the loop.
[[noreturn]] void SyntaxError(const char* message);
[[noreturn]] void UnwindToCommandLoop();

int PushErrorFrame(int code);
void PopErrorFrame();

// Ends the shell (or unwinds, for the lowest-level shell and a subshell).
[[noreturn]] void LeaveShell();

void RunTrap(int signal);   // -1 DEBUG, -2 ERR
void OnInterrupt(int signal);
void RecordSignal(int signal);
