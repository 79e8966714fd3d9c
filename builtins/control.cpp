// The builtins that change the flow of the shell: . : true false break
// continue eval exec exit return shift trap, and extproc (the null command).
#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "builtins/table.h"
#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "exec/command_source.h"
#include "exec/executor.h"
#include "exec/search.h"
#include "exec/redirection.h"
#include "input/files.h"
#include "input/script_files.h"
#include "input/sources.h"
#include "parse/tree.h"
#include "platform/build.h"
#include "platform/system.h"
#include "vars/variables.h"

namespace {

constexpr int LAST_SIGNAL = 22;

bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (ToLowerAscii(static_cast<unsigned char>(*a)) != ToLowerAscii(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// Copies of the words with every character marked as quoted, so that
// expanding them again gives the same words.
char** QuotedCopies(char** words) {
    int n = 0;
    while (words[n]) ++n;
    auto** copies = static_cast<char**>(AllocOrReport((n + 1) * sizeof(char*)));
    if (!copies) return nullptr;
    std::string marked;
    for (int i = 0; i < n; ++i) {
        marked.clear();
        AppendMarked(marked, words[i], true);
        copies[i] = CopyString(marked.c_str());
    }
    copies[n] = nullptr;
    return copies;
}

// The name of the variable holding the trap of a signal argument, and the
// signal (-1 DEBUG, -2 ERR); false for a bad signal.
bool TrapName(const char* argument, char* name, size_t size, int* signal) {
    if (SameIgnoringCase(argument, "ERR")) {
        std::snprintf(name, size, "~ERR");
        *signal = -2;
    } else if (SameIgnoringCase(argument, "DEBUG")) {
        std::snprintf(name, size, "~DEBUG");
        *signal = -1;
    } else if (SameIgnoringCase(argument, "exit")) {
        std::snprintf(name, size, "~0");
        *signal = 0;
    } else {
        int32_t n = DecimalArgument(argument);
        if (n < 0 || n > LAST_SIGNAL) return false;
        std::snprintf(name, size, "~%d", n);
        *signal = n;
    }
    return true;
}

void ListTraps() {
    char name[8];
    for (int n = 0; n <= LAST_SIGNAL; ++n) {
        std::snprintf(name, sizeof name, "~%d", n);
        const char* command = GetValue(name, false);
        if (*command) std::printf("%u: %s\n", static_cast<unsigned>(n), command);
    }
    const char* debug = GetValue("~DEBUG", false);
    if (*debug) std::printf("%s: %s\n", "DEBUG", debug);
    const char* err = GetValue("~ERR", false);
    if (*err) std::printf("%s: %s\n", "ERR", err);
}

// A file that can be opened for reading (a directory cannot).
int OpenForReading(char* name) {
    if (IsDirectory(name)) return -1;
    return OpenFile(false, name, O_RDONLY | OPEN_TEXT, 0);
}

// The names "." tries for a file: the name itself when it has a "/" or a
// drive, otherwise each element of PATH in turn.
int OpenDotFile(const char* file, char* buffer) {
    constexpr size_t LIMIT = 144;
    if (std::strchr(file, '/') || (file[0] && file[1] == ':')) {
        std::snprintf(buffer, LIMIT + 1, "%s", file);
        return OpenForReading(buffer);
    }
    const char* path = GetValue("PATH", false);
    for (const char* element = path;;) {
        const char* end = std::strchr(element, ';');
        size_t n = end ? static_cast<size_t>(end - element) : std::strlen(element);
        if (n > LIMIT) n = LIMIT;
        std::memcpy(buffer, element, n);
        buffer[n] = '\0';
        if (n > 0 && buffer[n - 1] != '/' && n < LIMIT) buffer[n++] = '/';
        std::snprintf(buffer + n, LIMIT + 1 - n, "%s", file);
        int fd = OpenForReading(buffer);
        if (fd >= 0) return fd;
        if (!end) return -1;
        element = end + 1;
    }
}

}  // namespace

int NullCommand(int, char**) { return 0; }

int FalseCommand(int, char**) { return 1; }

int BreakCommand(int count, char** vector) {
    bool isBreak = ToLowerAscii(static_cast<unsigned char>(vector[0][0])) == 'b';
    if (count > 2) return PrintUsage(isBreak ? "break [ count ]" : "continue [ count ]");
    int32_t levels = 1;
    if (count == 2) {
        levels = DecimalArgument(vector[1]);
        if (levels < 0) return ReportFailure("%s: %s (%s)\n", "bad level number", vector[0], vector[1]);
        if (levels == 0) levels = 999;
    }
    BreakPoint* point = LoopPoints;
    for (int32_t i = 1; point && i < levels; ++i) point = point->next;
    if (!point) return ReportFailure("sh: bad break/continue level\n");
    LoopPoints = point;
    return RequestJump(point, isBreak ? JUMP_BREAK : JUMP_CONTINUE, BreakCommand);
}

namespace {
// Ends the innermost subshell, or the shell, with status.
[[noreturn]] void ExitWith(int status) {
    SetExitStatus(status);
    if (BreakPoint* point = SubshellPoints) {
        SubshellPoints = point->next;
        JumpToBreakPoint(point, status);
    }
    InSubshell = 0;
    LeaveShellHook();
}

// Whether exit has warned of running jobs once already.
bool JobsWarningGiven = false;
}  // namespace

int ExitCommand(int count, char** vector) {
    if (count > 2) return PrintUsage("exit [ status ]");
    int status = count == 2 ? DecimalArgument(vector[1]) : 0;
    // Jobs still running (OS/2): the first attempt only warns.
    if (!SubshellPoints && PlatformJobsRunning() && !JobsWarningGiven) {
        SetExitStatus(status);
        JobsWarningGiven = true;
        std::fputs("You have running jobs.\n", stderr);
        return 0;
    }
    ExitWith(status);
}

int ReturnCommand(int count, char** vector) {
    if (count > 2) return PrintUsage("return [ value ]");
    if (count == 2) SetValue("?", vector[1]);
    if (BreakPoint* point = ReturnPoints) {
        ReturnPoints = point->next;
        return RequestJump(point, JUMP_RETURN, ReturnCommand);
    }
    return count == 2 ? DecimalArgument(vector[1]) : ExitStatus;
}

int ShiftCommand(int count, char** vector) {
    if (count > 2) return PrintUsage("shift [ count ]");
    int32_t n = 1;
    if (count == 2) {
        n = DecimalArgument(vector[1]);
        if (n < 0) return ReportFailure("%s: %s (%s)\n", "bad shift value", "shift", vector[1]);
    }
    if (PositionalCount < n) return ReportFailure("%s: %s\n", "shift", "nothing to shift");
    if (n == 0) return 0;
    char** p = PositionalParameters;
    std::memmove(p + 1, p + 1 + n, static_cast<size_t>(PositionalCount - n + 1) * sizeof(char*));
    PositionalCount = static_cast<int16_t>(PositionalCount - n);
    SetIntegerValue("#", PositionalCount);
    return 0;
}

int EvalCommand(int count, char** vector) {
    if (count < 2) return 0;
    SourceTemplate = SourceDescriptor{};
    SourceTemplate.words = vector + 1;
    return RunCommandSource(&SourceTemplate, WordReader, true, "", nullptr);
}

int DotCommand(int count, char** vector) {
    if (count < 2) return 0;
    auto* buffer = static_cast<char*>(Allocate(145));
    if (!buffer) return ReportFailure("%s: %s\n", ".", "Out of memory");
    int fd = OpenDotFile(vector[1], buffer);
    if (fd >= 0) fd = MoveAboveMark(fd);
    if (fd < 0) {
        Free(buffer);
        return ReportFailure("%s: %s\n", vector[1], "not found");
    }
    SourceTemplate = SourceDescriptor{};
    SourceTemplate.fd = static_cast<int16_t>(fd);
    int status = RunCommandSource(&SourceTemplate, FileReader, false, buffer, vector + 1);
    Free(buffer);
    return status;
}

int RunExec(TreeNode* node, char** command) {
    char** words = command + 1;
    if (!*words) {
        UndoRedirections(0, false);
        return 0;
    }
    // The words are expanded already; the run below expands them again.
    char** copies = QuotedCopies(words);
    if (!copies) return 1;
    // The command runs from a node of its own, so that the tree it came
    // from (perhaps a function's body that other calls are running) stays
    // as it is.
    TreeNode replacement = *node;
    replacement.words = copies;
    replacement.ioact = nullptr;  // applied already by the enclosing command
    // A failed start, exit and the end of the shell come back to this point
    // while InSubshell is set.
    uint8_t wasInSubshell = InSubshell;
    InSubshell = 1;
    ExecutionDepth = 0;
    ReplacementFailed = false;
    RunWithCommandLoopPoint([&] { ExecuteTree(&replacement, -1, -1, EXEC_REPLACE); });
    InSubshell = wasInSubshell;
    if (ReplacementFailed) {
        // The program could not replace the shell: the shell ends, as exit
        // would end it (or the subshell that ran the exec), with status -1.
        ReplacementFailed = false;
        ExitWith(-1);
    }
    return 1;
}

int ExecCommand(int, char** vector) {
    TreeNode node;
    node.type = NODE_COMMAND;
    node.words = vector;
    return RunExec(&node, vector);
}

int TrapCommand(int count, char** vector) {
    if (count < 2) {
        ListTraps();
        return 0;
    }
    const char* first = vector[1];
    bool reset = IsDigit(static_cast<unsigned char>(first[0])) || SameIgnoringCase(first, "exit") ||
                 SameIgnoringCase(first, "DEBUG") || SameIgnoringCase(first, "ERR");
    const char* command = reset ? nullptr : first;
    for (int i = reset ? 1 : 2; i < count; ++i) {
        char name[16];
        int signal;
        if (!TrapName(vector[i], name, sizeof name, &signal)) return ReportFailure("trap: bad signal number\n");
        UnsetVariable(name, true);
        if (reset) {
            if (IsTerminatingSignal(signal))
                HandleTermination(signal);
            else if (signal > 0)
                SysSetSignalHandler(signal, (signal == SIGINT && State.interactive) ? OnInterrupt : SIG_DFL);
        } else if (*command) {
            SetValue(name, command);
            if (signal > 0) SysSetSignalHandler(signal, RecordSignal);
        } else if (signal > 0) {
            std::signal(signal, SIG_IGN);
        }
    }
    return 0;
}
