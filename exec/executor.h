// The tree executor: runs a command tree, undoing at each level what the
// level did to the shell, and the break points that loops, function calls
// and subshells are left through.
#pragma once

#include <cstdint>
#include <exception>

#include "expand/program_mode.h"

struct TreeNode;
struct FunctionRecord;

// How a tree is run (the flags argument of ExecuteTree).
constexpr uint16_t EXEC_REPLACE = 0x0001;        // exec: the command replaces the shell
constexpr uint16_t EXEC_FUNCTION_BODY = 0x0002;  // a function body (passed on by braces)
constexpr uint16_t EXEC_BACKGROUND = 0x0004;     // OS/2: the child of a "&"
constexpr uint16_t EXEC_DETACH = 0x0008;         // OS/2: started detached
constexpr uint16_t EXEC_PIPE_SOURCE = 0x0010;    // OS/2: left side of a real pipe

// A resumption point.  The records live in the frames of the calls that own
// them; the three lists are stacks threaded through those frames.  A jump
// is a BreakPointJump exception caught by the owner of its target, or, when
// every frame between the jump and the owner is one of the executor's own,
// a pending jump (PendingJumpTarget) that those frames see and return on.
struct BreakPoint {
    BreakPoint* next;
    // UncheckedFrames while the owner runs its body; -1: always thrown to.
    int32_t unchecked = -1;
};
struct BreakPointJump {
    BreakPoint* target;
    int value;  // 1 break, 2 continue, 1 return, the status for exit
};
constexpr int JUMP_BREAK = 1;
constexpr int JUMP_CONTINUE = 2;
constexpr int JUMP_RETURN = 1;

[[noreturn]] void JumpToBreakPoint(BreakPoint* target, int value);

// The pending jump: its target (null when none) and value.  Set by
// RequestJump, taken by the owner of the target; every frame on the way
// returns at once, leaving undone only what the exception would skip.
extern BreakPoint* PendingJumpTarget;
extern int PendingJumpValue;
inline bool JumpPending() { return PendingJumpTarget != nullptr; }
// Frames of ExecuteTree entered from a place that does not look for a
// pending jump (pipes, eval, traps, substitutions...).
extern int32_t UncheckedFrames;
// The builtin handler that ExecuteCommand is calling directly right now.
using JumpingHandler = int (*)(int, char**);
extern JumpingHandler DirectBuiltin;
// A jump from the builtin self to target with value: pending when the way
// up is clear (the builtin was called by ExecuteCommand itself and every
// frame up to the owner looks), thrown otherwise.  Gives the status the
// builtin returns on the pending way (never seen).
int RequestJump(BreakPoint* target, int value, JumpingHandler self);

extern int16_t ExecutionDepth;
extern BreakPoint* LoopPoints;      // innermost loop: break and continue
extern BreakPoint* ReturnPoints;    // innermost function call: return
extern BreakPoint* SubshellPoints;  // innermost subshell: exit
extern FunctionRecord* CurrentFunction;
// How the program named by the simple command being run takes its
// arguments: filled by the expansion of each simple command.
extern ProgramMode CommandProgramMode;

// Saves the three lists for the life of the guard and puts them back.
struct BreakPointListsGuard {
    BreakPoint* loops;
    BreakPoint* returns;
    BreakPoint* subshells;
    BreakPointListsGuard() : loops(LoopPoints), returns(ReturnPoints), subshells(SubshellPoints) {}
    ~BreakPointListsGuard() {
        LoopPoints = loops;
        ReturnPoints = returns;
        SubshellPoints = subshells;
    }
    BreakPointListsGuard(const BreakPointListsGuard&) = delete;
    BreakPointListsGuard& operator=(const BreakPointListsGuard&) = delete;
};

// Runs a restore step when the guard goes.  While an exception unwinds
// through the guard, an error raised by the step itself is dropped so that
// the first unwind goes on.
template <class Step>
struct RestoreGuard {
    Step step;
    int pending = std::uncaught_exceptions();
    explicit RestoreGuard(Step s) : step(s) {}
    ~RestoreGuard() noexcept(false) {
        if (std::uncaught_exceptions() > pending || JumpPending()) {
            try {
                step();
            } catch (...) {
            }
        } else {
            step();
        }
    }
    RestoreGuard(const RestoreGuard&) = delete;
    RestoreGuard& operator=(const RestoreGuard&) = delete;
};

// Runs a tree.  in and out are -1 or descriptors that become the standard
// input and output of the simple commands below.  A missing tree gives 0.
int ExecuteTree(TreeNode* tree, int inputFd, int outputFd, uint16_t flags);
// The same from a caller that looks for a pending jump (JumpPending) as
// soon as the call returns, and then returns at once itself.
int ExecuteTreeChecked(TreeNode* tree, int inputFd, int outputFd, uint16_t flags);
// The last command word as it was before the command ran (the command may
// change its words), for "_": a short one is kept on the caller's stack.
struct LastWord {
    char* text = nullptr;  // null until a word is kept
    char small[64];
    void Keep(const char* word);
    LastWord() = default;
    LastWord(const LastWord&) = delete;
    LastWord& operator=(const LastWord&) = delete;
};
// Runs a simple command or a subshell node once its words are expanded:
// vector holds the assignment words, a null pointer, the command words and
// a null pointer.  last gets a copy of the last command word (for "_").
int ExecuteCommand(TreeNode* node, int inputFd, int outputFd, uint16_t flags, char** vector, LastWord* last);
// Back to level: its variable scopes and descriptor saves go, the current
// directory comes back, and status becomes "?".  Gives status.
int RestoreAfterCommand(int status, int level);
// Set whenever a program has been started: it may have moved or removed
// the directory the shell stands in, so RestoreAfterCommand goes back to the
// shell's own ("~") the next time.  Builtins keep "~" up to date themselves,
// and closing a variable scope restores the directory anyway.
extern bool DirectoryCheckDue;
// Stores n as the last status and in "?"; gives n.
int SetExitStatus(int n);
// The execution trace line: the traced function's name, PS4, the words.
void TraceCommand(char** words);
// The list of the first case item with a pattern matching word, or null.
TreeNode* FindCaseArm(TreeNode* items, const char* word);
// Whether a case pattern (quoted characters marked) matches the whole word.
bool MatchCasePattern(const char* pattern, const char* word);
// Runs the function named by words[0] with words as its parameters; false
// when there is no such function.
bool CallFunction(char** words, int* status, bool scopeOpened);
// Clears the executor's per-command state at the start of a command's run.
void ResetExecutorState();
