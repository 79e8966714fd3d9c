// Pipelines through a temporary file, and background commands.
#include "exec/pipeline.h"

#include <fcntl.h>

#include <cerrno>

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/options.h"
#include "exec/executor.h"
#include "parse/tree.h"
#include "platform/build.h"
#include "platform/system.h"
#include "vars/variables.h"

namespace {

// The pipe file: created in TMP, HOME, TMPDIR or the current directory,
// moved to a descriptor of 10 or above, removed when the guard goes.
struct PipeFile {
    int fd = -1;
    char name[160] = {0};

    bool Create() {
        static unsigned serial = 0;
        const char* places[] = {GetValue("TMP", false), GetValue("HOME", false), GetValue("TMPDIR", false), "."};
        for (const char* dir : places) {
            if (!dir || !*dir) continue;
            size_t n = std::strlen(dir);
            const char* separator = (dir[n - 1] == '/' || dir[n - 1] == '\\') ? "" : "/";
            for (int tries = 0; tries < 100; ++tries) {
                serial = (serial + 1) % 100000;
                std::snprintf(name, sizeof name, "%s%ssht%.5u.tmp", dir, separator, serial);
                int opened = SysOpen(name, O_RDWR | O_CREAT | O_EXCL, 0600);
                if (opened < 0) {
                    if (SysErrno == EEXIST) continue;
                    break;
                }
                fd = MoveHigh(opened);
                if (fd < 0) {
                    SysUnlink(name);
                    return false;
                }
                return true;
            }
        }
        return false;
    }

    // The shell's own descriptors are 10 and above.
    static int MoveHigh(int opened) {
        int held[10];
        int count = 0;
        int fd = opened;
        while (fd >= 0 && fd < 10 && count < 10) {
            held[count++] = fd;
            fd = SysDup(fd);
        }
        for (int i = 0; i < count; ++i) SysClose(held[i]);
        return fd >= 10 ? fd : -1;
    }

    ~PipeFile() {
        if (fd >= 0) {
            SysClose(fd);
            SysUnlink(name);
        }
    }
};

}  // namespace

int ExecutePipe(TreeNode* node, int in, int out, uint16_t) {
    PipeFile pipe;
    if (!pipe.Create()) {
        ReportAndRecover("can't create pipe - try again\n");
        return -1;
    }
    ExecuteTree(node->left, in, pipe.fd, 0);
    SysSeek(pipe.fd, 0, SEEK_SET);
    return ExecuteTree(node->right, pipe.fd, out, 0);
}

int ExecuteAsync(TreeNode* node, int in, int out) {
    if (Build.isOs2) return ExecuteTree(node->left, in, out, EXEC_BACKGROUND);
    if (!OptionSet('w')) ReportFailure("sh: Async commands not supported\n");
    return SetExitStatus(-1);
}
