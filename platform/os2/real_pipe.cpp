// The real pipe of the OS/2 build (realpipes set): a | b joined by a
// system pipe, with both sides running at once.
//
// The left side is started as a process that the shell does not wait for
// (EXEC_PIPE_SOURCE), the right side then runs as it would anywhere, and
// the shell waits at the end for the left side's process and all its
// descendants.  A left side that would run inside the shell (a builtin, a
// function, a compound command, or a command whose name is known only once
// expanded) could fill the pipe before anything reads it, and the shell
// would wait on itself: such a side writes into a temporary file instead,
// which the right side reads once the left has finished.  So a pipe never
// blocks the shell.
//
// In an interactive shell a pipeline in the foreground holds the console:
// its programs share a process group that gets the terminal, so that the
// terminal's interrupt ends all of them.  The programs of a pipeline in the
// background share the left side's process tree, so that killing or
// waiting for its job (the last program) takes in all of them.
#include <cstdint>
#include <cstring>

#include "builtins/table.h"
#include "core/chars.h"
#include "core/options.h"
#include "exec/executor.h"
#include "exec/pipeline.h"
#include "input/files.h"
#include "input/script_files.h"
#include "parse/functions.h"
#include "parse/tree.h"
#include "platform/os2/processes.h"
#include "platform/os2/real_pipe.h"
#include "platform/os2/system/os2_processes.h"
#include "platform/os2/system/os2_services.h"

namespace {

// One end of the pipe, closed on every way out.
struct PipeEnd {
    int fd = -1;
    explicit PipeEnd(int handle) : fd(handle) {}
    ~PipeEnd() { Close(); }
    void Close() {
        if (fd >= 0) CloseFile(fd, true);
        fd = -1;
    }
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;
};

// A pipeline in the background: what it starts after its left side joins
// the left side's tree.
struct PipelineGroup {
    bool joined;
    explicit PipelineGroup(long source) : joined(source > 0) {
        if (joined) Os2BeginGroupJoin(source);
    }
    ~PipelineGroup() {
        if (joined) Os2EndGroupJoin();
    }
    PipelineGroup(const PipelineGroup&) = delete;
    PipelineGroup& operator=(const PipelineGroup&) = delete;
};

// The console hold of a foreground pipeline, when the shell is interactive.
struct PipelineHold {
    bool held;
    explicit PipelineHold(bool foreground) : held(foreground && State.interactive) {
        if (held) Os2HoldConsole();
    }
    ~PipelineHold() {
        if (held) Os2ReleaseConsole();
    }
    PipelineHold(const PipelineHold&) = delete;
    PipelineHold& operator=(const PipelineHold&) = delete;
};

// Whether a word is a name as written: no expansion, pattern or quote
// character outside a quotation.
bool IsPlainName(const char* word) {
    if (!*word) return false;
    for (const char* p = word; *p; ++p) {
        int c = static_cast<unsigned char>(*p);
        if (IsQuoted(c)) continue;
        if (c < 0x20 || std::strchr("$`'\"\\*?[]~=", c)) return false;
    }
    return true;
}

bool IsAssignment(const char* word) {
    if (!IsLetter(static_cast<unsigned char>(*word))) return false;
    const char* p = word + 1;
    while (IsLetterOrDigit(static_cast<unsigned char>(*p))) ++p;
    return *p == '=';
}

}  // namespace

bool StartsAProgram(const TreeNode* node) {
    if (!node) return false;
    if (node->type != NODE_COMMAND || !node->words) return false;
    char** w = node->words;
    while (*w && IsAssignment(*w)) ++w;
    if (!*w || !IsPlainName(*w)) return false;
    char name[256];
    size_t n = 0;
    for (const char* p = *w; *p && n + 1 < sizeof name; ++p) name[n++] = static_cast<char>(*p & 0x7f);
    name[n] = '\0';
    if (FindBuiltin(name).handler || FindFunction(name)) return false;
    return true;
}

int RunRealPipe(TreeNode* node, int in, int out, uint16_t flags) {
    if (!StartsAProgram(node->left)) return PipeThroughFile(node, in, out, flags);
    uint16_t readHandle, writeHandle;
    if (DosMakePipe(&readHandle, &writeHandle, 0) != NO_ERROR) return SetExitStatus(0);
    PipeEnd readEnd(readHandle), writeEnd(writeHandle);
    readEnd.fd = MoveAboveMark(readEnd.fd);
    writeEnd.fd = MoveAboveMark(writeEnd.fd);
    if (readEnd.fd < 0 || writeEnd.fd < 0) return SetExitStatus(-1);
    DosSetFHandState(static_cast<uint16_t>(readEnd.fd), OPEN_FLAGS_NOINHERIT);
    DosSetFHandState(static_cast<uint16_t>(writeEnd.fd), OPEN_FLAGS_NOINHERIT);

    bool waits = !(flags & (EXEC_BACKGROUND | EXEC_PIPE_SOURCE));
    PipelineHold hold(waits);
    LastPipeSource = 0;
    ExecuteTree(node->left, in, writeEnd.fd, EXEC_PIPE_SOURCE);
    long source = LastPipeSource;
    writeEnd.Close();
    int status;
    {
        PipelineGroup group(waits ? 0 : source);
        status = ExecuteTree(node->right, readEnd.fd, out, flags);
    }
    readEnd.Close();
    if (waits && source > 0) {
        WaitForProcessTree(source, true);
        SetExitStatus(status);
    }
    return status;
}
