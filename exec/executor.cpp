// The tree executor: one call per node, each with its own level and memory
// area, undoing on every way out what the node did to the shell.
#include "exec/executor.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "exec/pipeline.h"
#include "exec/redirection.h"
#include "expand/expansion.h"
#include "input/heredoc.h"
#include "input/prompt.h"
#include "input/sources.h"
#include "parse/functions.h"
#include "parse/tree.h"
#include "platform/system.h"
#include "vars/variables.h"

int16_t ExecutionDepth = 0;
BreakPoint* LoopPoints = nullptr;
BreakPoint* ReturnPoints = nullptr;
BreakPoint* SubshellPoints = nullptr;
FunctionRecord* CurrentFunction = nullptr;
ProgramMode CommandProgramMode;
bool DirectoryCheckDue = true;
BreakPoint* PendingJumpTarget = nullptr;
int PendingJumpValue = 0;
int32_t UncheckedFrames = 0;
JumpingHandler DirectBuiltin = nullptr;

namespace {

VarName UnderscoreName("_");
VarName StatusName("?");
VarName OptindName("OPTIND");

}  // namespace

namespace {

inline int ExecuteChecked(TreeNode* node, int in, int out, uint16_t flags) {
    return ExecuteTreeChecked(node, in, out, flags);
}

// Takes the pending jump when it is aimed at point; gives its value, or 0
// when no jump for point is pending.
inline int TakeJump(BreakPoint* point) {
    if (PendingJumpTarget != point) return 0;
    PendingJumpTarget = nullptr;
    return PendingJumpValue;
}

// The expanded words of a for or select list, null-terminated; null when
// expansion failed.
char** ExpandList(char** words) {
    WordBlock* block = nullptr;
    for (char** w = words; *w; ++w)
        if (!ExpandWord(*w, &block, EXPAND_LIST)) return nullptr;
    block = AddWord(nullptr, block);
    if (!block) return nullptr;
    return reinterpret_cast<char**>(FinishWordBlock(block));
}

// $1 ... $n copied into the current area (the body may shift or set them).
char** PositionalList() {
    int count = PositionalCount > 0 ? PositionalCount : 0;
    auto** list = static_cast<char**>(AllocOrReport((count + 1) * sizeof(char*)));
    if (!list) return nullptr;
    for (int i = 0; i < count; ++i) list[i] = CopyString(PositionalParameters[i + 1]);
    list[count] = nullptr;
    return list;
}

// The loop frame of for, select, while and until.  body runs the remaining
// iterations, keeping its own position, and sets status; break and continue
// jump back here.
template <class Body>
int RunLoop(int level, Body&& body) {
    BreakPoint* savedLoops = LoopPoints;
    BreakPoint* savedReturns = ReturnPoints;
    BreakPoint* savedSubshells = SubshellPoints;
    BreakPoint point{savedLoops, UncheckedFrames};
    int status = 0;
    for (;;) {
        LoopPoints = &point;
        int value = 0;
        try {
            body(status);
            if (!JumpPending()) break;
            // A jump to an outer point goes on up, as the exception would.
            value = TakeJump(&point);
            if (!value) return status;
        } catch (const BreakPointJump& jump) {
            if (jump.target != &point) throw;
            value = jump.value;
        }
        RestoreAfterCommand(0, level + 1);
        ReturnPoints = savedReturns;
        SubshellPoints = savedSubshells;
        if (value == JUMP_BREAK) {
            status = 1;
            break;
        }
        status = 0;
    }
    LoopPoints = savedLoops;
    return status;
}

void ShowMenu(char** words) {
    for (int i = 0; words[i]; ++i) std::fprintf(stderr, "%d: %s\n", i, words[i]);
    std::fflush(stderr);
}

// The select loop once its frame is set: the menu on standard error, the
// PS3 prompt, a reply read from descriptor 0 a byte at a time.
void RunSelect(TreeNode* node, char** words, int in, int out, int& status) {
    if (!words || !words[0]) return;
    int count = 0;
    while (words[count]) ++count;
    constexpr int REPLY_SIZE = 1000;
    auto* reply = static_cast<char*>(Allocate(REPLY_SIZE));
    if (!reply) {
        status = -1;
        ReportError("Out of memory");
        return;
    }
    bool menu = true;
    for (;;) {
        if (menu) ShowMenu(words);
        menu = false;
        PrintPrompt("PS3");
        std::fflush(stdout);
        int length = 0;
        bool digits = true;
        long got = 0;
        for (;;) {
            char c;
            got = SysRead(0, &c, 1);
            if (got != 1 || c == '\n') break;
            reply[length++] = c;
            if (c < '0' || c > '9') digits = false;
            if (length >= REPLY_SIZE - 2) break;
        }
        reply[length] = '\0';
        if (got != 1) break;
        if (length == 0) {
            menu = true;
            continue;
        }
        SetValue("REPLY", reply);
        const char* choice = "";
        if (digits) {
            long n = 0;
            for (const char* p = reply; *p && n < count; ++p) n = n * 10 + (*p - '0');
            if (n < count) choice = words[n];
        }
        SetValue(node->str, choice);
        status = ExecuteChecked(node->left, in, out, 0);
        if (JumpPending()) return;
    }
    Free(reply);
}

// The case item whose pattern matches word, or null.  (An item whose list
// is empty still matches: the search stops there.)
TreeNode* FindCaseItem(TreeNode* items, const char* word) {
    while (items) {
        if (items->type != NODE_LIST) break;
        if (TreeNode* found = FindCaseItem(items->left, word)) return found;
        items = items->right;
    }
    if (!items || !items->words) return nullptr;
    for (char** p = items->words; *p; ++p) {
        char* pattern = ExpandToString(*p, EXPAND_PATTERN);
        if (!pattern || pattern == EmptyString) continue;
        if (MatchCasePattern(pattern, word)) return items;
    }
    return nullptr;
}

// Puts back what the OPTIND getopts state was before a subshell or call.
struct GetoptsSave {
    GetoptsState state = GetoptsSaved;
    int32_t optind = GetIntegerValue(OptindName);
    void Restore() const {
        if (!(SpecialsOff & SPECIAL_OPTIND)) SetIntegerValue(OptindName, optind);
        GetoptsSaved = state;
    }
};

// A subshell works on its own copy of the positional parameters, so that
// what it does to them (shift, set --) goes with it, as its variables do
// (the variable "#" comes back with the scope).
struct SubshellParameters {
    char** saved = PositionalParameters;
    int16_t savedCount = PositionalCount;
    char** copy = nullptr;

    bool Install() {
        if (!saved) return true;
        AreaGuard permanent(0);
        int n = savedCount + 1;  // $0 and the parameters
        copy = static_cast<char**>(Allocate(static_cast<size_t>(n + 1) * sizeof(char*)));
        if (!copy) return false;
        copy[0] = saved[0];  // $0 is never freed with the parameters
        for (int i = 1; i < n; ++i) {
            copy[i] = saved[i] == EmptyString ? EmptyString : static_cast<char*>(Allocate(std::strlen(saved[i]) + 1));
            if (!copy[i]) {
                for (int j = 1; j < i; ++j)
                    if (copy[j] != EmptyString) Free(copy[j]);
                Free(copy);
                copy = nullptr;
                return false;
            }
            if (copy[i] != EmptyString) std::strcpy(copy[i], saved[i]);
        }
        copy[n] = nullptr;
        PositionalParameters = copy;
        return true;
    }
    ~SubshellParameters() {
        if (!copy) return;
        // The subshell's own: the copy, or what set made of it.
        if (PositionalParameters) {
            for (int i = 1; i <= PositionalCount; ++i)
                if (PositionalParameters[i] != EmptyString) Free(PositionalParameters[i]);
            Free(PositionalParameters);
        }
        PositionalParameters = saved;
        PositionalCount = savedCount;
    }
    SubshellParameters() = default;
    SubshellParameters(const SubshellParameters&) = delete;
    SubshellParameters& operator=(const SubshellParameters&) = delete;
};

int RunSubshell(TreeNode* node, int in, int out, uint16_t flags, int level) {
    if (PushVariableScope(SCOPE_SUBSHELL) < 0) return -1;
    int status;
    {
        SubshellParameters parameters;
        if (!parameters.Install()) {
            ReportFailure("%s: %s\n", "sh", "Out of memory");
            return RestoreAfterCommand(-1, level);
        }
        GetoptsSave getopts;
        RestoreGuard restoreGetopts([&] { getopts.Restore(); });
        BreakPointListsGuard lists;
        BreakPoint point{SubshellPoints, UncheckedFrames};
        try {
            ReturnPoints = nullptr;
            LoopPoints = nullptr;
            SubshellPoints = &point;
            LastWord last;
            status = ExecuteCommand(node, in, out, flags, nullptr, &last);
            if (JumpPending()) {
                if (!TakeJump(&point)) return status;
                status = GetIntegerValue("?");
            }
        } catch (const BreakPointJump& jump) {
            if (jump.target != &point) throw;
            status = GetIntegerValue("?");
        }
    }
    return RestoreAfterCommand(status, level);
}

int RunSimpleCommand(TreeNode* node, int in, int out, uint16_t flags, int level, char** vector) {
    LastWord last;
    int status = ExecuteCommand(node, in, out, flags, vector, &last);
    if (JumpPending()) return status;
    RestoreAfterCommand(status, level);
    if (!(SpecialsOff & SPECIAL_UNDERSCORE)) {
        SetValue(UnderscoreName, last.text ? last.text : "");
        SetAttribute(UnderscoreName, VAR_EXPORT);
    }
    return status;
}

// Runs a node at the next execution level in an area of its own; the
// level and the area are put back on every way out.  The node itself is only read: a function's body runs shared by its
// calls.
int RunNode(TreeNode* node, int in, int out, uint16_t flags) {
    int level = ExecutionDepth++;
    MemoryArea area = CurrentArea++;
    BreakPointListsGuard lists;
    RestoreGuard leave([&] {
        ExecutionDepth = static_cast<int16_t>(level);
        DeleteTempFiles(area + 1);
        FreeArea(static_cast<MemoryArea>(area + 1));
        CurrentArea = area;
    });

    int status = 0;
    char** vector = nullptr;
    if (node->words) {
        if (node->type == NODE_COMMAND) {
            ProgramMode mode;
            vector = ExpandCommand(node->words, EXPAND_COMMAND, &mode);
            CommandProgramMode = mode;
        } else {
            vector = ExpandList(node->words);
        }
    }

    switch (node->type) {
    case NODE_COMMAND: {
        if (!node->words) {
            static char* noWords[2] = {nullptr, nullptr};
            vector = noWords;
        }
        status = RunSimpleCommand(node, in, out, flags, level, vector);
        break;
    }
    case NODE_SUBSHELL: status = RunSubshell(node, in, out, flags, level); break;
    case NODE_PIPE: status = ExecutePipe(node, in, out, flags); break;
    case NODE_LIST:
        status = ExecuteChecked(node->left, in, out, 0);
        if (JumpPending()) break;
        status = ExecuteChecked(node->right, in, out, 0);
        break;
    case NODE_AND:
    case NODE_OR:
        status = ExecuteChecked(node->left, in, out, 0);
        if (JumpPending()) break;
        if (node->right && (node->type == NODE_AND) == (status == 0)) status = ExecuteChecked(node->right, in, out, 0);
        break;
    case NODE_FOR:
    case NODE_SELECT: {
        char** words = node->words ? vector : PositionalList();
        if (node->words && !words) {
            status = -1;
            break;
        }
        int next = 0;
        if (node->type == NODE_FOR) {
            status = RunLoop(level, [&](int& st) {
                while (words && words[next]) {
                    SetValue(node->str, words[next++]);
                    st = ExecuteChecked(node->left, in, out, 0);
                    if (JumpPending()) return;
                }
            });
        } else {
            status = RunLoop(level, [&](int& st) { RunSelect(node, words, in, out, st); });
        }
        break;
    }
    case NODE_CASE: {
        char* word = ExpandToString(node->str ? node->str : EmptyString, EXPAND_SINGLE);
        if (!word) {
            status = -1;
            break;
        }
        if (TreeNode* item = FindCaseItem(node->left, word)) status = ExecuteChecked(item->left, in, out, 0);
        break;
    }
    case NODE_IF:
    case NODE_ELIF:
        if (node->right) {
            int condition = ExecuteChecked(node->left, in, out, 0);
            if (JumpPending()) {
                status = condition;
                break;
            }
            status = ExecuteChecked(condition == 0 ? node->right->left : node->right->right, in, out, 0);
        }
        break;
    case NODE_WHILE:
    case NODE_UNTIL:
        status = RunLoop(level, [&](int& st) {
            for (;;) {
                int condition = ExecuteChecked(node->left, in, out, 0);
                if (JumpPending()) return;
                if ((condition == 0) != (node->type == NODE_WHILE)) break;
                st = ExecuteChecked(node->right, in, out, 0);
                if (JumpPending()) return;
            }
        });
        break;
    case NODE_BRACE:
        if (node->left) status = ExecuteChecked(node->left, in, out, flags & EXEC_FUNCTION_BODY);
        break;
    case NODE_ASYNC: status = ExecuteAsync(node, in, out); break;
    case NODE_FUNCTION:
        status = DefineFunction(node) ? 0 : 1;
        SetExitStatus(status);
        break;
    default: break;
    }
    return status;
}

// Each level of a tree takes machine stack; the nesting is refused well
// before the stack runs out (and before the 16-bit depth would wrap).
bool NestedTooDeeply() {
    constexpr uintptr_t STACK_BUDGET = uintptr_t{3} << 20;
    constexpr int16_t DEPTH_LIMIT = 30000;
    static uintptr_t stackBase = 0;
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (!stackBase) stackBase = here;
    uintptr_t used = stackBase > here ? stackBase - here : here - stackBase;
    return used > STACK_BUDGET || ExecutionDepth >= DEPTH_LIMIT;
}

}  // namespace

void JumpToBreakPoint(BreakPoint* target, int value) { throw BreakPointJump{target, value}; }

int RequestJump(BreakPoint* target, int value, JumpingHandler self) {
    if (DirectBuiltin != self || target->unchecked != UncheckedFrames) JumpToBreakPoint(target, value);
    PendingJumpTarget = target;
    PendingJumpValue = value;
    return 0;
}

// Set by a call site that looks for a pending jump when the call returns;
// taken (and cleared) by the ExecuteTree call it makes at once.
static bool NextCallChecked = false;

int ExecuteTreeChecked(TreeNode* node, int in, int out, uint16_t flags) {
    NextCallChecked = true;
    return ExecuteTree(node, in, out, flags);
}

int ExecuteTree(TreeNode* node, int in, int out, uint16_t flags) {
    // Counts this frame unless its caller looks for a pending jump.
    struct Frame {
        bool unchecked = !NextCallChecked;
        Frame() {
            NextCallChecked = false;
            UncheckedFrames += unchecked;
        }
        ~Frame() { UncheckedFrames -= unchecked; }
    } frame;
    if (!node) return 0;
    if (NestedTooDeeply()) {
        // Runaway recursion (a function calling itself) ends like an
        // exhausted heap, before the machine stack runs out.
        ReportAndRecover("%s: %s\n", "sh", "Out of memory");
        return -1;
    }
    int status = RunNode(node, in, out, flags);
    if (JumpPending()) return status;
    if (node->type == NODE_COMMAND) {
        RunTrapHook(-1);
        if (status != 0) RunTrapHook(-2);
    }
    if (PendingSignal) {
        int signal = PendingSignal;
        PendingSignal = 0;
        RunTrapHook(signal);
    }
    if (InterruptPending || (State.interactive && InterruptSeen)) {
        if (State.interactive) {
            CloseShellDescriptors();
            std::fflush(nullptr);
        }
        CheckInterrupt();
        if (State.interactive && InterruptSeen) UnwindToCommandLoop();
    }
    return status;
}

int RestoreAfterCommand(int status, int level) {
    ExecutionDepth = static_cast<int16_t>(level);
    PopVariableScopes();
    if (DirectoryCheckDue) {
        DirectoryCheckDue = false;
        CheckCurrentDirectory();
    }
    SetExitStatus(status);
    UndoRedirections(status, true);
    return status;
}

int SetExitStatus(int n) {
    ExitStatus = static_cast<int16_t>(n);
    SetIntegerValue(StatusName, ExitStatus);
    return n;
}

TreeNode* FindCaseArm(TreeNode* items, const char* word) {
    TreeNode* item = FindCaseItem(items, word);
    return item ? item->left : nullptr;
}

void ResetExecutorState() {
    PendingJumpTarget = nullptr;
    LoopPoints = nullptr;
    ReturnPoints = nullptr;
    SubshellPoints = nullptr;
    ExecutionDepth = 0;
}
