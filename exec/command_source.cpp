// Running the commands of an input source inside the current shell.
#include "exec/command_source.h"

#include "core/errors.h"
#include "core/memory.h"
#include "exec/executor.h"
#include "input/heredoc.h"
#include "input/lexer.h"
#include "parse/parser.h"
#include "vars/variables.h"

namespace {

// The shell state a nested source run saves and puts back.
struct SavedRunState {
    WordBlock* wordList = WordList;
    WordBlock* ioList = IoList;
    BreakPoint* returnPoints = ReturnPoints;
    BreakPoint* loopPoints = LoopPoints;
    int16_t executionDepth = ExecutionDepth;
    uint8_t inSubshell = InSubshell;
    char** parameters = PositionalParameters;
    int16_t parameterCount = PositionalCount;

    void Restore(char** args) {
        ReturnPoints = returnPoints;
        LoopPoints = loopPoints;
        InSubshell = inSubshell;
        WordList = wordList;
        IoList = ioList;
        if (args) {
            // Parameters that `set` installed meanwhile go; $0 is shared.
            if (PositionalParameters != args && PositionalParameters) {
                for (int i = 1; i <= PositionalCount; ++i)
                    if (PositionalParameters[i] != EmptyString) Free(PositionalParameters[i]);
                Free(PositionalParameters);
            }
            PositionalParameters = parameters;
            PositionalCount = parameterCount;
            SetIntegerValue("#", PositionalCount);
        }
    }
};

// The area of the run: raised on entry, released with everything above it
// on every way out.
struct RunArea {
    MemoryArea area = ++CurrentArea;
    RunArea() = default;
    ~RunArea() {
        FreeArea(area);
        CurrentArea = static_cast<MemoryArea>(area - 1);
    }
    RunArea(const RunArea&) = delete;
    RunArea& operator=(const RunArea&) = delete;
};

int CountWords(char** words) {
    int n = 0;
    while (words[n]) ++n;
    return n;
}

}  // namespace

int RunCommandSource(SourceDescriptor* descriptor, SourceReader reader, bool one, const char* name,
                     char** args) {
    SavedRunState saved;
    int status = -1;
    RunArea run;
    if (args) {
        PositionalParameters = args;
        PositionalCount = static_cast<int16_t>(CountWords(args) - 1);
        SetIntegerValue("#", PositionalCount);
    }

    InputSource* slot = nullptr;
    try {
        RunInErrorFrame([&] {
            ReturnPoints = nullptr;
            LoopPoints = nullptr;
            WordList = nullptr;
            IoList = nullptr;
            InputSource* below = ShellEnv.inputTop;
            PushSource(descriptor, reader, name);
            if (ShellEnv.inputTop != below + 1) return;  // not pushed: reported already
            slot = ShellEnv.inputTop;
            ShellEnv.inputBase = slot;
            ShellEnv.leaveAtEnd = !one;
            InterruptSeen = 0;
            ContinuationDepth = 0;
            ReadingCommand = 0;
            if (!one) InSubshell = 1;
            // Each command line gets an area of its own above the run's, so
            // that a long script does not pile up the trees it has run.
            MemoryArea lineArea = static_cast<MemoryArea>(run.area + 1);
            // A text that holds no command (empty, blanks, comments) gives
            // 0 once it has been read to its end: its first line in one-line
            // mode, the whole source otherwise.
            bool ranAny = false;
            SourceRunEnded = 0;
            RunWithCommandLoopPoint([&] {
                for (;;) {
                    CurrentArea = lineArea;
                    TreeNode* tree = ParseCommandLine();
                    if (tree) {
                        ranAny = true;
                        status = ExecuteTree(tree, -1, -1, 0);
                    } else if (one) {
                        status = 0;
                    }
                    CurrentArea = run.area;
                    DeleteTempFiles(lineArea);
                    FreeArea(lineArea);
                    if (one) break;
                }
            });
            if (SourceRunEnded && !ranAny) status = 0;
            SourceRunEnded = 0;
            CurrentArea = run.area;
        });
    } catch (...) {
        ExecutionDepth = saved.executionDepth;
        saved.Restore(args);
        CurrentArea = run.area;
        DeleteTempFiles(run.area);
        if (slot) CloseSourcesFrom(slot);
        throw;
    }
    saved.Restore(args);
    CurrentArea = run.area;
    DeleteTempFiles(run.area);
    // Sources an unwind left behind in the slots of this run lose their files.
    if (slot) CloseSourcesFrom(slot);
    RestoreAfterCommand(status, saved.executionDepth);
    return status;
}
