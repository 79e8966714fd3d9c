// Starting programs as OS/2 processes, and waiting for them.
//
// A foreground program of an interactive shell runs under a console hold
// (platform/os2/system/os2_processes.h): it gets the terminal, so that the
// terminal's interrupt ends the program and not the shell, which carries on
// when the program has ended.  Programs started without waiting get the
// interrupt ignored while they start, as the system's loader is given them.
#include "platform/os2/processes.h"

#include <csignal>
#include <cstdio>

#include "core/errors.h"
#include "core/options.h"
#include "exec/executor.h"
#include "exec/launch.h"
#include "platform/os2/job_table.h"
#include "platform/os2/sessions.h"
#include "platform/os2/system/os2_processes.h"
#include "platform/os2/system/os2_session_list.h"
#include "platform/system.h"
#include "vars/variables.h"

long LastPipeSource = 0;

namespace {

// The interrupt signal ignored for the life of the guard.
struct InterruptIgnored {
    void (*saved)(int);
    InterruptIgnored() : saved(std::signal(SIGINT, SIG_IGN)) {}
    ~InterruptIgnored() { SysSetSignalHandler(SIGINT, saved); }
    InterruptIgnored(const InterruptIgnored&) = delete;
    InterruptIgnored& operator=(const InterruptIgnored&) = delete;
};

// The console hold, when the shell is interactive.
struct ForegroundHold {
    bool held;
    ForegroundHold() : held(State.interactive != 0) {
        if (held) Os2HoldConsole();
    }
    ~ForegroundHold() {
        if (held) Os2ReleaseConsole();
    }
    ForegroundHold(const ForegroundHold&) = delete;
    ForegroundHold& operator=(const ForegroundHold&) = delete;
};

int ResultOf(uint16_t error, const RESULTCODES& result) {
    if (error == NO_ERROR) return result.codeTerminate ? result.codeTerminate : result.codeResult;
    SysErrno = error == ERROR_WAIT_NO_CHILDREN ? SYS_ECHILD : SYS_EINVAL;
    return -1;
}

const char* TerminationText(int code) {
    switch (code) {
    case TC_EXIT: return "Normal Exit";
    case TC_HARDERROR: return "Hard error";
    case TC_TRAP: return "Trapped";
    case TC_KILLPROCESS: return "Killed";
    default: return "Unknown";
    }
}

int StartWithoutWaiting(const char* path, const char* name, const char* commandLine, char* const* arguments,
                        char** environment, uint16_t flags) {
    int mode = flags & EXEC_DETACH ? SYS_START_DETACH : flags & EXEC_PIPE_SOURCE ? SYS_START_PIPE_SOURCE
                                                                                   : SYS_START_BACKGROUND;
    int pid;
    {
        InterruptIgnored ignored;
        pid = SysExecProgram(mode, path, name, commandLine, arguments, environment);
    }
    if (pid == -1) return -1;
    // The program may read its response file after the shell has gone on.
    ForgetResponseFile();
    if (mode == SYS_START_PIPE_SOURCE) {
        LastPipeSource = pid;
        return pid;
    }
    if (State.interactive) {
        int number = AddJob(pid, path);
        if (Job* job = FindJob(number)) job->detached = mode == SYS_START_DETACH;
        if (mode == SYS_START_DETACH)
            std::fprintf(stderr, "[%d] Process %d detached\n", number, pid);
        else
            std::fprintf(stderr, "[%d] %d\n", number, pid);
    }
    SetIntegerValue("!", pid);
    return 0;
}

}  // namespace

int StartProgram(const char* path, char** words, const char* commandLine, char* const* arguments,
                 char** environment, uint16_t flags) {
    if (SessionRequest* request = PendingSession) {
        PendingSession = nullptr;
        return StartSession(request, path, words, environment);
    }
    if (flags & EXEC_REPLACE) {
        // The program starts and the shell ends at once: the program may
        // read its response file after that.
        std::string kept = ForgetResponseFile();
        int status = SysExecProgram(SYS_START_REPLACE, path, words[0], commandLine, arguments, environment);
        if (!kept.empty()) {
            int error = SysErrno;
            SysUnlink(kept.c_str());
            SysErrno = error;
        }
        return status;
    }
    if (flags & (EXEC_BACKGROUND | EXEC_DETACH | EXEC_PIPE_SOURCE))
        return StartWithoutWaiting(path, words[0], commandLine, arguments, environment, flags);

    uint16_t type;
    if (DosQAppType(path, &type) != NO_ERROR) {
        SysSystemError = 0;
        SysErrno = SYS_ENOENT;
        return -1;
    }
    if ((type & FAPPTYP_WINDOWAPI) == FAPPTYP_WINDOWAPI) {
        // A Presentation Manager program gets a session of its own.
        SessionRequest request = DefaultSessionRequest();
        request.sessionType = SSF_TYPE_PM;
        return StartSession(&request, path, words, environment);
    }
    int status;
    {
        ForegroundHold hold;
        status = SysExecProgram(SYS_START_WAIT, path, words[0], commandLine, arguments, environment);
    }
    return status;
}

int WaitForProcessTree(long pid, bool endOnInterrupt) {
    RESULTCODES result;
    for (;;) {
        uint16_t e = DosCwait(DCWA_PROCESSTREE, DCWW_WAIT, &result, nullptr, static_cast<uint32_t>(pid));
        if (e != ERROR_INTERRUPT) return ResultOf(e, result);
        if (endOnInterrupt && InterruptPending) DosKillProcess(DKP_PROCESSTREE, static_cast<uint32_t>(pid));
        CheckInterrupt();
    }
}

int WaitForAnyProcess(long* pid) {
    RESULTCODES result;
    for (;;) {
        uint32_t ended = 0;
        uint16_t e = DosCwait(DCWA_PROCESSTREE, DCWW_WAIT, &result, &ended, 0);
        if (e == ERROR_INTERRUPT) {
            CheckInterrupt();
            continue;
        }
        *pid = ended;
        return ResultOf(e, result);
    }
}

void ReportEndedProcesses() {
    for (;;) {
        RESULTCODES result;
        uint32_t pid = 0;
        if (DosCwait(DCWA_PROCESSTREE, DCWW_NOWAIT, &result, &pid, 0) != NO_ERROR) return;
        RemoveJobByProcess(pid);
        std::fprintf(stderr, "Process %u terminated - %s (%d)\n", pid, TerminationText(result.codeTerminate),
                     result.codeTerminate);
    }
}

void EndBackgroundPrograms() { Os2EndChildren(); }
