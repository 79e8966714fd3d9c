// Error reports, error frames, unwinding, and what the signal handlers record.
//
// Unwind points are C++ exceptions.  An unwind to the command loop throws
// CommandLoopUnwind, caught by the command loop (or by whoever stands in for
// it: an in-process subshell, RunCommandSource).  An unwind to the innermost
// error frame throws FrameUnwind carrying that frame's point, caught only by
// the owner of that point; RunInErrorFrame below is the usual owner.
//
// Signal handlers only record: the interrupt handler sets InterruptSeen and
// InterruptPending, and the unwinding it asks for happens at the next safe
// point that calls CheckInterrupt() (reading input, the executor between
// commands).  No handler ever runs shell code on half-changed lists.
//
// This is the foundation: what follows a report (the recovery, leaving the
// shell), the traps and the interrupt service belong to the shell's top
// floor, reached through the hooks below.
#pragma once

#include <csignal>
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

// "sh: " or "%s: at line %d, " (ReportPrefixHook) then the text (and a
// newline unless it ends with one), then the recovery (RecoverFromErrorHook).
void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text alone; ExitStatus = -1; leaves the shell under errexit.  Gives 1.
int ReportFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text alone, then the recovery (RecoverFromErrorHook).
void ReportAndRecover(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A reported error that ends the shell (errexit, or any error in a shell
// that is not interactive) ends the shell itself: a . script or exec runs
// with InSubshell set, through which leaving would end only that activity.
[[noreturn]] void LeaveAfterError();
// Flushes every output stream and unwinds to the command-loop point.
[[noreturn]] void UnwindToCommandLoop();

// The caller puts its point in PendingUnwindPoint first.  Code 0 saves the
// environment and gives 0; a non-zero code (an error came back to the point)
// restores it and gives 1.
int PushErrorFrame(int code);
void PopErrorFrame();
// Pops frames until the one whose saved copy is saved has been popped (the
// frames pushed after it go first); nothing when saved is not on the chain.
void PopErrorFramesThrough(ErrorFrame* saved);
// A fresh point, put in PendingUnwindPoint, and a frame pushed for it.
UnwindPoint OpenErrorFrame();

// The signal handlers: they only record what came (see above).
void OnInterrupt(int signal);
void RecordSignal(int signal);

// ---- Hooks into the top floor ------------------------------------------------

// What only the shell's top floor (shell/) may do, which uses every floor
// below it: the floors below reach it through these hooks alone.  The top
// installs them as the program starts, before main runs, so that every
// program linking the shell (the two builds and the tests) has them.

// Writes "sh: ", or the name and line count of a named current source.
extern void (*ReportPrefixHook)();
// Follows every report: ExitStatus = -1; ends the shell under errexit or when
// it is not interactive; returns under noexec; unwinds to the innermost
// frame's point; otherwise drops the nested input sources and returns.
extern void (*RecoverFromErrorHook)();
// Ends the shell (or unwinds, for the lowest-level shell and a subshell).
extern void (*LeaveShellHook)() __attribute__((noreturn));
// Runs the trap of a signal (-1 DEBUG, -2 ERR, 0 EXIT) if one is set.
extern void (*RunTrapHook)(int signal);
// Carries out what the interrupt handler asked for: in an interactive shell
// a newline (while reading a command) and an unwind to the command loop,
// otherwise the end of the shell with status 1.
extern void (*ServiceInterruptHook)();
// Deletes every temporary file of the shell by name alone, changing no list
// (a terminating signal's handler calls it, below).
extern void (*RemoveTemporaryFilesHook)();

// ---- Interrupts -------------------------------------------------------------

// Set by the interrupt handler; cleared once the interrupt has been acted on
// (or dropped because InterruptSeen was cleared meanwhile).
extern volatile sig_atomic_t InterruptPending;
// Critical sections open now (InterruptGuard): the interrupt waits.
extern int InterruptHoldDepth;

// The safe point: cheap enough for every character read.  The service that
// carries out what the handler asked for is the top's.
inline void CheckInterrupt() {
    if (InterruptPending) ServiceInterruptHook();
}

// ---- Terminating signals ----------------------------------------------------
//
// Hang-up, termination, a broken pipe and the file-size limit end the shell
// (when they were not ignored when it started, and termination only outside
// interactive use, where it is recorded): first its temporary files go,
// through RemoveTemporaryFilesHook, then the shell dies of the same signal,
// so that its parent sees it.  At once when the shell is waiting outside
// (SysWaiting); otherwise at the next safe point (CheckInterrupt) or at the
// end of a section that changes shared lists (InterruptGuard).
extern volatile sig_atomic_t TerminationPending;
bool IsTerminatingSignal(int signal);
// Makes signal end the shell so (trap resets it to this).
void HandleTermination(int signal);
// For every terminating signal not ignored when the shell started.
void InstallTerminationHandlers(bool interactive);
// Carries out a termination that waited.
void ServiceTermination();

// Holds a terminating signal off, and not the interrupt: while the MS-DOS
// build's image is swapped out around a program, the lists of temporary
// files are out with it, so the signal waits for the program to end.
extern int TerminationHoldDepth;
struct TerminationHold {
    TerminationHold() { ++TerminationHoldDepth; }
    ~TerminationHold() {
        if (--TerminationHoldDepth == 0 && TerminationPending) ServiceTermination();
    }
    TerminationHold(const TerminationHold&) = delete;
    TerminationHold& operator=(const TerminationHold&) = delete;
};

// Holds the interrupt (and a terminating signal) off while shared lists
// change.  Cheap: the interrupt handler never touches the lists, so holding
// off means only that no safe point acts on an interrupt inside the section.
struct InterruptGuard {
    InterruptGuard() { ++InterruptHoldDepth; }
    ~InterruptGuard() {
        if (--InterruptHoldDepth == 0 && TerminationPending) ServiceTermination();
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// ---- Running nested work ------------------------------------------------------

// Push a frame, run body, pop the frame.  Gives true when body completed and
// false when an error unwound to this frame (the frame is popped either
// way; the error has been reported and ExitStatus is -1).  Any other unwind
// (to the command loop, to a break point) pops the frame and passes on.
template <class Body>
bool RunInErrorFrame(Body&& body) {
    UnwindPoint point = OpenErrorFrame();
    ErrorFrame* saved = ShellEnv.previous;
    try {
        body();
    } catch (const FrameUnwind& unwind) {
        PopErrorFramesThrough(saved);
        if (unwind.point != point) throw;
        return false;
    } catch (...) {
        PopErrorFramesThrough(saved);
        throw;
    }
    // Mostly the body leaves its own frame innermost.
    if (ShellEnv.previous == saved)
        PopErrorFrame();
    else
        PopErrorFramesThrough(saved);
    return true;
}

// Runs body with a command-loop point of its own standing (an in-process
// subshell, RunCommandSource).  Gives true when body completed, false when
// it unwound to the command-loop point.
template <class Body>
bool RunWithCommandLoopPoint(Body&& body) {
    try {
        body();
        return true;
    } catch (const CommandLoopUnwind&) {
        return false;
    }
}
