// Pipelines through a temporary file, and background commands.
#include "exec/pipeline.h"

#include <cstdio>

#include "core/errors.h"
#include "core/options.h"
#include "exec/executor.h"
#include "input/files.h"
#include "input/heredoc.h"
#include "input/script_files.h"
#include "parse/tree.h"
#include "platform/build.h"
#include "platform/system.h"

RealPipeHandler RealPipeRunner = nullptr;

namespace {

// The pipe file's descriptor, closed (and so the file deleted) on every way
// out of the pipeline.
struct PipeFile {
    int fd = -1;
    PipeFile() = default;
    ~PipeFile() {
        if (fd >= 0) CloseFile(fd, true);
    }
    PipeFile(const PipeFile&) = delete;
    PipeFile& operator=(const PipeFile&) = delete;
};

}  // namespace

bool UsesRealPipes() { return Build.isOs2 && NamedOptionSet(NAMED_REALPIPES); }

int ExecutePipe(TreeNode* node, int in, int out, uint16_t flags) {
    // The OS/2 back-end joins the two sides with a real pipe.
    if (RealPipeRunner && UsesRealPipes()) return RealPipeRunner(node, in, out, flags);

    // A pipe file that cannot be made has been reported; nothing runs.
    PipeFile pipe;
    int fd = OpenTempFile(PIPE_FILE);
    if (fd >= 0) pipe.fd = MoveAboveMark(fd);
    if (pipe.fd < 0) return SetExitStatus(-1);
    ExecuteTree(node->left, in, pipe.fd, 0);
    // Short data (a full disk, reported by its writer) is not passed on.
    if (WriteFailed(pipe.fd)) return SetExitStatus(1);
    SysSeek(pipe.fd, 0, SEEK_SET);
    return ExecuteTree(node->right, pipe.fd, out, 0);
}

int ExecuteAsync(TreeNode* node, int in, int out) {
    if (Build.isOs2) return ExecuteTree(node->left, in, out, EXEC_BACKGROUND);
    if (!OptionSet('w')) ReportFailure("sh: Async commands not supported\n");
    return SetExitStatus(-1);
}
