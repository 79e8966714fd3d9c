// Simple commands and subshell nodes once their words are expanded, function
// calls, and the execution trace.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "builtins/table.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "core/streams.h"
#include "exec/executor.h"
#include "exec/redirection.h"
#include "exec/search.h"
#include "input/files.h"
#include "parse/functions.h"
#include "parse/tree.h"
#include "platform/system.h"
#include "vars/variables.h"

namespace {

VarName CountName("#");
VarName OptindName("OPTIND");
VarName StatusName("?");
VarName ExitTrapName("~0");  // the trap on EXIT


constexpr uint16_t PREFERRED_SPECIAL = BUILTIN_PREFERRED | BUILTIN_SPECIAL;

// Gives the variable an assignment word named the attributes bits.
void MarkAssigned(const char* word, uint16_t bits) {
    const char* end = ScanName(word);
    size_t n = static_cast<size_t>(end - word);
    char small[64];
    char* name = small;
    if (n >= sizeof small) {
        name = static_cast<char*>(AllocOrReport(n + 1));
        if (!name) return;
    }
    std::memcpy(name, word, n);
    name[n] = '\0';
    SetAttribute(name, bits);
    if (name != small) Free(name);
}

// The positional parameters of a function call: the command words, the
// function's name as $0.  The old ones come back when the guard goes.
struct ParameterSave {
    char** savedArray = PositionalParameters;
    int16_t savedCount = PositionalCount;
    char** array = nullptr;

    bool Install(char** words) {
        int n = 0;
        while (words[n]) ++n;
        array = static_cast<char**>(AllocOrReport((n + 1) * sizeof(char*)));
        if (!array) return false;
        for (int i = 0; i <= n; ++i) array[i] = words[i];
        PositionalParameters = array;
        PositionalCount = static_cast<int16_t>(n - 1);
        SetIntegerValue(CountName, PositionalCount);
        return true;
    }

    void Restore() {
        if (!array) return;
        if (PositionalParameters != array && PositionalParameters) {
            // set replaced them inside the function: they are its own.
            for (int i = 1; i <= PositionalCount; ++i)
                if (PositionalParameters[i] != EmptyString) Free(PositionalParameters[i]);
            Free(PositionalParameters);
        }
        PositionalParameters = savedArray;
        PositionalCount = savedCount;
        array = nullptr;
        SetIntegerValue(CountName, PositionalCount);
    }
};

// Saves and puts back the getopts state and OPTIND around a call.
struct GetoptsKeep {
    GetoptsState state = GetoptsSaved;
    int32_t optind = GetIntegerValue(OptindName);
    void Restore() const {
        if (!(SpecialsOff & SPECIAL_OPTIND)) SetIntegerValue(OptindName, optind);
        GetoptsSaved = state;
    }
};

int CountWords(char** words) {
    int n = 0;
    while (words[n]) ++n;
    return n;
}

}  // namespace

void TraceCommand(char** words) {
    if (CurrentFunction && CurrentFunction->traced) std::fprintf(stderr, "%s:", CurrentFunction->tree->str);
    std::fputs(GetValue("PS4", true), stderr);
    for (int i = 0; words[i]; ++i) {
        if (i) std::fputc(' ', stderr);
        std::fputs(words[i], stderr);
    }
    std::fputc('\n', stderr);
}

bool CallFunction(char** words, int* status, bool scopeOpened) {
    FunctionRecord* function = FindFunction(words[0]);
    if (!function) return false;
    {
        BreakPointListsGuard lists;
        FunctionRecord* savedFunction = CurrentFunction;
        RestoreGuard restoreFunction([&] { CurrentFunction = savedFunction; });
        if (!scopeOpened && PushVariableScope(SCOPE_COMMAND) < 0) {
            *status = -1;
            return true;
        }
        int depth = ExecutionDepth;
        ParameterSave parameters;
        RestoreGuard restoreParameters([&] { parameters.Restore(); });
        if (!parameters.Install(words)) {
            *status = -1;
            return true;
        }
        GetoptsKeep getopts;
        RestoreGuard restoreGetopts([&] { getopts.Restore(); });
        // The definition runs from the store, held so that redefining or
        // removing the function while it runs is safe, with a record of its
        // own: the tracing it had as the call began.
        FunctionCallHold hold(function);
        FunctionRecord running{function->tree, function->traced, 0, 0};
        BreakPoint point{ReturnPoints, UncheckedFrames};
        bool returned = false;
        try {
            CurrentFunction = &running;
            LoopPoints = nullptr;
            ReturnPoints = &point;
            *status = running.tree ? ExecuteTreeChecked(running.tree->left, -1, -1, EXEC_FUNCTION_BODY) : -1;
            if (JumpPending()) {
                // Another point's jump passes on up, as the exception would,
                // once the guards below have run.
                if (PendingJumpTarget != &point) return true;
                PendingJumpTarget = nullptr;
                returned = true;
            }
        } catch (const BreakPointJump& jump) {
            if (jump.target != &point) throw;
            returned = true;
        }
        if (returned) {
            // Release the scopes and saves of the calls return abandoned, so
            // that the exit trap sees the function's own scope.
            ExecutionDepth = static_cast<int16_t>(depth + 1);
            PopVariableScopes();
            UndoRedirections(0, true);
            ExecutionDepth = static_cast<int16_t>(depth);
            *status = GetIntegerValue(StatusName);
        }
    }
    // A trap on EXIT set inside the function runs as it returns.
    if (*GetValue(ExitTrapName, false)) RunTrapHook(0);
    return true;
}

void LastWord::Keep(const char* word) {
    // Byte by byte: most words are a few bytes long.
    for (size_t i = 0; i < sizeof small; ++i) {
        small[i] = word[i];
        if (!word[i]) {
            text = small;
            return;
        }
    }
    text = CopyString(word);
}

int ExecuteCommand(TreeNode* node, int in, int out, uint16_t flags, char** vector, LastWord* last) {
    int status = -1;
    BuiltinMatch builtin{nullptr, 0};
    bool isExec = false;
    bool scopeOpened = false;
    bool subshell = node->type == NODE_SUBSHELL;
    char** words = nullptr;
    const char* name = nullptr;

    if (!subshell) {
        if (!vector) return SetExitStatus(-1);
        char** assignments = vector;
        words = vector;
        while (*words) ++words;
        ++words;
        name = words[0];
        if (OptionSet('x') || (CurrentFunction && CurrentFunction->traced)) TraceCommand(name ? words : assignments);
        if (!name && !node->ioact) {
            for (char** a = assignments; *a; ++a)
                if (!AssignWord(*a)) break;
            return SetExitStatus(0);
        }
        if (name) {
            builtin = FindBuiltin(name);
            isExec = name[0] == 'e' && std::strcmp(name, "exec") == 0;
        }
        if ((*assignments && (builtin.flags & PREFERRED_SPECIAL) != PREFERRED_SPECIAL) || (flags & EXEC_REPLACE)) {
            if (PushVariableScope(SCOPE_COMMAND) < 0) return -1;
            scopeOpened = true;
        }
        // In a command scope the assigned variables go with the scope; a
        // program or function also finds them in its environment.
        uint16_t marks = scopeOpened ? (builtin.handler ? VAR_LOCAL : VAR_EXPORT | VAR_LOCAL) : 0;
        for (char** a = assignments; *a; ++a) {
            if (!AssignWord(*a)) break;
            if (marks) MarkAssigned(*a, marks);
        }
    }

    if (in != -1) RedirectStandard(in, 0);
    if (out != -1) {
        FlushStream(stdout);
        RedirectStandard(out, 1);
        SysSeek(1, 0, SEEK_END);
    }
    FlushStandardOutput();
    if (node->ioact)
        for (IoAction** io = node->ioact; *io; ++io)
            if (ApplyRedirection(*io, in, out)) return -1;

    if (subshell) {
        status = ExecuteTreeChecked(node->left, -1, -1, 0);
        if (JumpPending()) return status;
        return UndoRedirections(status, true);
    }
    if (!name) {
        if (!(flags & EXEC_REPLACE)) UndoRedirections(0, true);
        return 0;
    }

    int count = CountWords(words);
    last->Keep(words[count - 1]);

    if (!(builtin.flags & BUILTIN_PREFERRED) && CallFunction(words, &status, scopeOpened)) return status;

    if (State.restricted && std::strpbrk(name, ":/\\") && CheckRestricted(name)) return UndoRedirections(-1, true);

    if (!(builtin.flags & BUILTIN_PREFERRED)) {
        // The program may move the machine's directory: the scopes look
        // at the machine again until the check after the command.
        DirectoryCheckDue = true;
        ForgetKeptDirectory();
        status = LaunchCommand(words, flags);
    }

    if ((builtin.flags & BUILTIN_PREFERRED) || (status == -1 && SysErrno == ENOENT)) {
        if (builtin.handler) {
            if (isExec) {
                status = RunExec(node, words);
            } else {
                // A jump builtin called from here may leave by returning.
                struct Direct {
                    explicit Direct(JumpingHandler h) { DirectBuiltin = h; }
                    ~Direct() { DirectBuiltin = nullptr; }
                } direct(builtin.handler);
                status = CallBuiltin(builtin.handler, count, words);
                if (JumpPending()) return status;
            }
            // "?" is set once the command is over (RestoreAfterCommand):
            // nothing on the way there reads it.
            ExitStatus = static_cast<int16_t>(status);
        } else {
            ReportNotFound(name);
        }
    }
    return UndoRedirections(status, true);
}
