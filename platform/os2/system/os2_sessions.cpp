// DosStartSession: a program in a window of the terminal multiplexer, or
// in a host session of its own without a terminal.
#include "platform/os2/system/os2_sessions.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/command_line.h"
#include "platform/host/environment_block.h"
#include "platform/host/machine_config.h"
#include "platform/host/process.h"
#include "platform/os2/system/os2_processes.h"
#include "platform/os2/system/os2_services.h"

namespace {

// Taken and advanced only after a start has succeeded, so a failed start uses up no id.
uint16_t NextSessionId = 1;

// A host program found along the host's own PATH.
std::string HostCommand(const char* name) {
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    size_t i = 0;
    // The bound includes the end of the list so that a last entry without a colon is handled like
    // the others: "/usr/bin:/bin" gives i = 0, then 9, then 14, past its size of 13. Empty entries
    // are skipped, not read as the current directory.
    while (i <= list.size()) {
        size_t end = list.find(':', i);
        if (end == std::string::npos) end = list.size();
        std::string file = list.substr(i, end - i) + "/" + name;
        if (end > i && access(file.c_str(), X_OK) == 0) return file;
        i = end + 1;
    }
    return std::string();
}

// Runs a host command and gives the first line of its output; false when
// it could not run or did not succeed.
bool RunForLine(const std::vector<std::string>& argv, std::string* line) {
    // Built before the fork, so the child only makes system calls and allocates nothing. The
    // pointers borrow from argv, which must outlive the exec.
    std::vector<char*> vector;
    for (const std::string& a : argv) vector.push_back(const_cast<char*>(a.c_str()));
    vector.push_back(nullptr);
    int out[2];
    // Both ends close at the exec; the child's copy on descriptor 1 does not inherit that flag and
    // stays open.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    if (pid == 0) {
        dup2(out[1], 1);
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        execv(vector[0], vector.data());
        // Ends the child without flushing stdio buffers copied from the parent; the nonzero code
        // makes the parent report failure.
        _exit(127);
    }
    // While the parent held this write end, its read loop would never see the end of the output.
    close(out[1]);
    char buffer[256];
    ssize_t n;
    std::string text;
    while ((n = read(out[0], buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    *line = text.substr(0, text.find('\n'));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

uint16_t DosStartSession(const STARTDATA* data, uint16_t* sessionId, uint32_t* processId) {
    EnsureMachine();
    if (!data || data->length < 50 || !data->pgmName) return ERROR_INVALID_PARAMETER;
    if (data->sessionType > SSF_TYPE_PM) return ERROR_SMG_INVALID_PROGRAM_TYPE;
    HostPath file;
    if (!HostResolveProgram(data->pgmName, &file) || file.isDirectory || file.device != HOST_NOT_DEVICE)
        return ERROR_FILE_NOT_FOUND;

    std::vector<std::string> environment;
    if (data->environment) {
        // Steps over each string and its NUL: "A=1", "B=2" and an empty string advance by 4 twice,
        // then stop.
        for (const char* e = data->environment; *e; e += std::strlen(e) + 1) environment.emplace_back(e);
    } else {
        for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    }
    environment = HostChildEnvironment(std::move(environment));
    std::vector<std::string> argv{file.host};
    for (std::string& a : SplitDosCommandLine(data->pgmInputs ? data->pgmInputs : "")) argv.push_back(HostArgument(a));

    // Both tmux and env must be found; otherwise the program starts as a direct child below.
    std::string tmux = std::getenv("TMUX") ? HostCommand("tmux") : std::string();
    std::string env = HostCommand("env");
    if (!tmux.empty() && !env.empty()) {
        // Makes tmux print the process id of the new pane, the line RunForLine hands back. env
        // replaces itself with the program, so that id stays the program's.
        std::vector<std::string> command{tmux, "new-window", "-P", "-F", "#{pane_pid}"};
        if (data->fgBg == SSF_FGBG_BACK) command.push_back("-d");
        if (data->pgmTitle && *data->pgmTitle) {
            command.push_back("-n");
            command.push_back(data->pgmTitle);
        }
        command.push_back("--");
        command.push_back(env);
        // Drops the environment the window gets from tmux; the NAME=value strings must come before
        // the program, since env runs the first word without '='.
        command.push_back("-i");
        command.insert(command.end(), environment.begin(), environment.end());
        command.insert(command.end(), argv.begin(), argv.end());
        std::string line;
        if (!RunForLine(command, &line)) return ERROR_FILE_NOT_FOUND;
        *processId = static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 10));
    } else {
        HostStart start;
        start.file = file.host;
        start.argv = argv;
        start.env = environment;
        // Placement fills in start before the process exists; recording needs the pid and so
        // follows a successful start.
        Os2PlaceChild(EXEC_BACKGROUND_MODE, &start);
        long pid = HostStartProcess(start);
        if (pid < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        Os2RecordChild(EXEC_BACKGROUND_MODE, pid, start);
        *processId = static_cast<uint32_t>(pid);
    }
    *sessionId = NextSessionId++;
    return NO_ERROR;
}
