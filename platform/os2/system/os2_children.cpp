// The children of the emulated OS/2 machine: where each is placed among
// the host's process groups, DosCwait, and the console's interrupt.
//
// Each child started without waiting is recorded with its process group
// (its tree) and its execution flags.  A host child that ends stays a
// zombie until it is collected; the machine collects wherever it meets an
// end: a child whose result is kept (EXEC_ASYNCRESULT) keeps its result in
// the record until DosCwait hands it out, every other one (EXEC_ASYNC, a
// detached program, a descendant adopted through the subreaper) is
// forgotten at once.  So no zombie outlives the next call of the machine.
//
// A blocking wait sleeps in sigsuspend with SIGCHLD blocked between its
// looks, so an end is never missed; a signal other than SIGCHLD wakes it
// with ERROR_INTERRUPT, so that the caller can act on an interrupt.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/host/process.h"
#include "platform/os2/system/os2_processes.h"
#include "platform/system.h"

namespace {

struct ChildRecord {
    long pid;
    long group;      // its process tree
    uint16_t flags;  // the execution flags it was started with
    bool ended;      // collected, its result kept in status
    int status;
};

std::vector<ChildRecord> Children;

// Trees whose process has been waited for, while the wait for the rest was
// interrupted: the next DosCwait for the process goes on with the rest.
struct PendingTree {
    long pid;
    long group;
    RESULTCODES result;
};
std::vector<PendingTree> PendingTrees;

volatile sig_atomic_t ChildEnded = 0;
void OnChildEnd(int) { ChildEnded = 1; }

// The SIGCHLD handler that wakes a blocking wait, and the subreaper.
void EnsureChildWatch() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action = {};
    action.sa_handler = OnChildEnd;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    SysSetSignalAction(SIGCHLD, &action, nullptr);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

ChildRecord* FindChild(long pid) {
    for (ChildRecord& c : Children)
        if (c.pid == pid) return &c;
    return nullptr;
}

void ForgetChild(long pid) {
    for (size_t i = 0; i < Children.size(); ++i)
        if (Children[i].pid == pid) {
            Children.erase(Children.begin() + static_cast<long>(i));
            return;
        }
}

bool KeepsResult(const ChildRecord& c) { return c.flags == EXEC_ASYNCRESULT; }

// What the machine does with a child it has just collected.
void Collected(long pid, int status) {
    ChildRecord* c = FindChild(pid);
    if (!c) return;
    if (KeepsResult(*c)) {
        c->ended = true;
        c->status = status;
    } else {
        ForgetChild(pid);
    }
}

// One host wait for which (a pid, -group or -1).  0 with *got and *status;
// ECHILD when there is nothing to wait for; EAGAIN when not blocking and
// nothing has ended; EINTR when another signal came.
int WaitHost(pid_t which, bool block, pid_t* got, int* status) {
    // SIGCHLD is held only for a wait that may sleep, from the look at the
    // flag to the sleep; a look that does not sleep needs no hold (the flag
    // ends up as it would).
    sigset_t watch, old;
    sigemptyset(&watch);
    sigaddset(&watch, SIGCHLD);
    if (block) sigprocmask(SIG_BLOCK, &watch, &old);
    int outcome;
    for (;;) {
        ChildEnded = 0;
        pid_t r = waitpid(which, status, WNOHANG);
        if (r > 0) {
            *got = r;
            outcome = 0;
            break;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            outcome = ECHILD;
            break;
        }
        if (!block) {
            outcome = EAGAIN;
            break;
        }
        sigsuspend(&old);
        if (!ChildEnded) {
            outcome = EINTR;
            break;
        }
    }
    if (block) sigprocmask(SIG_SETMASK, &old, nullptr);
    return outcome;
}

uint16_t Hand(ChildRecord* c, RESULTCODES* result, uint32_t* endedPid) {
    *result = Os2ResultOf(c->status, c->pid);
    if (endedPid) *endedPid = static_cast<uint32_t>(c->pid);
    ForgetChild(c->pid);
    return NO_ERROR;
}

// Any child whose result is kept.
uint16_t WaitAny(bool block, RESULTCODES* result, uint32_t* endedPid) {
    for (;;) {
        bool running = false;
        for (ChildRecord& c : Children) {
            if (!KeepsResult(c)) continue;
            if (c.ended) return Hand(&c, result, endedPid);
            running = true;
        }
        if (!running) {
            Os2CollectEnded();
            return ERROR_WAIT_NO_CHILDREN;
        }
        pid_t got;
        int status;
        switch (WaitHost(-1, block, &got, &status)) {
        case 0: Collected(got, status); break;
        case EAGAIN: return ERROR_CHILD_NOT_COMPLETE;
        case EINTR: return ERROR_INTERRUPT;
        default: return ERROR_WAIT_NO_CHILDREN;
        }
    }
}

// The child pid itself.  ERROR_WAIT_NO_CHILDREN when it is not (or no
// longer) a child.
uint16_t WaitOne(long pid, bool block, RESULTCODES* result, uint32_t* endedPid) {
    if (ChildRecord* c = FindChild(pid); c && c->ended) return Hand(c, result, endedPid);
    pid_t got;
    int status;
    switch (WaitHost(static_cast<pid_t>(pid), block, &got, &status)) {
    case 0:
        *result = Os2ResultOf(status, pid);
        if (endedPid) *endedPid = static_cast<uint32_t>(pid);
        ForgetChild(pid);
        return NO_ERROR;
    case EAGAIN: return ERROR_CHILD_NOT_COMPLETE;
    case EINTR: return ERROR_INTERRUPT;
    default:
        ForgetChild(pid);
        return ERROR_WAIT_NO_CHILDREN;
    }
}

// The rest of a tree: every child in the group, as long as there is one.
uint16_t WaitGroup(long group, bool block) {
    for (;;) {
        pid_t got;
        int status;
        switch (WaitHost(static_cast<pid_t>(-group), block, &got, &status)) {
        case 0: Collected(got, status); break;
        case EAGAIN: return ERROR_CHILD_NOT_COMPLETE;
        case EINTR: return ERROR_INTERRUPT;
        default: return NO_ERROR;
        }
    }
}

// The group join of a pipeline in the background.
int JoinDepth = 0;
long JoinGroup = 0;

// The console hold.
int HoldDepth = 0;
bool HoldUsable = false;
long ConsoleGroup = 0;

}  // namespace

RESULTCODES Os2ResultOf(int status, long pid) {
    RESULTCODES r{TC_EXIT, 0, static_cast<uint32_t>(pid)};
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        bool trap = sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE;
        r.codeTerminate = trap ? TC_TRAP : TC_KILLPROCESS;
        r.codeResult = static_cast<uint16_t>((128 + sig) & 0xff);
    } else {
        r.codeResult = static_cast<uint16_t>(WEXITSTATUS(status) & 0xff);
    }
    return r;
}

void Os2CollectEnded() {
    for (;;) {
        pid_t got;
        int status;
        if (WaitHost(-1, false, &got, &status) != 0) return;
        Collected(got, status);
    }
}

void Os2PlaceChild(uint16_t flags, HostStart* start) {
    EnsureChildWatch();
    bool console = HoldDepth > 0 && HoldUsable && (flags == EXEC_SYNC || flags == EXEC_ASYNC);
    if (console) {
        // The console group while one of its programs is left; else a new one.
        if (ConsoleGroup && kill(static_cast<pid_t>(-ConsoleGroup), 0) != 0) ConsoleGroup = 0;
        start->group = ConsoleGroup;
        start->takeTerminal = ConsoleGroup == 0;
        start->defaultInterrupt = true;
        start->ignoreTerminalStops = flags == EXEC_ASYNC;
    } else if (flags == EXEC_BACKGROUND_MODE) {
        start->newSession = true;
    } else if (flags != EXEC_SYNC) {
        if (JoinGroup && kill(static_cast<pid_t>(-JoinGroup), 0) != 0) JoinGroup = 0;
        start->group = JoinGroup;
        start->ignoreTerminalStops = true;
    }
}

void Os2RecordChild(uint16_t flags, long pid, const HostStart& start) {
    if (start.takeTerminal) ConsoleGroup = pid;
    if (flags == EXEC_SYNC) return;
    long group = start.group > 0 ? start.group : pid;
    Children.push_back(ChildRecord{pid, group, flags, false, 0});
}

uint16_t DosCwait(uint16_t action, uint16_t option, RESULTCODES* result, uint32_t* endedPid, uint32_t pid) {
    if (action > DCWA_PROCESSTREE || option > DCWW_NOWAIT) return ERROR_INVALID_PARAMETER;
    EnsureChildWatch();
    bool block = option == DCWW_WAIT;
    if (pid == 0) return WaitAny(block, result, endedPid);
    long group = 0;
    for (size_t i = 0; i < PendingTrees.size(); ++i) {
        if (PendingTrees[i].pid != static_cast<long>(pid)) continue;
        group = PendingTrees[i].group;
        *result = PendingTrees[i].result;
        if (endedPid) *endedPid = pid;
        PendingTrees.erase(PendingTrees.begin() + static_cast<long>(i));
        break;
    }
    if (!group) {
        if (action == DCWA_PROCESSTREE) {
            if (ChildRecord* c = FindChild(pid))
                group = c->group;
            else if (pid_t g = getpgid(static_cast<pid_t>(pid)); g > 0 && g != getpgrp())
                group = g;
        }
        uint16_t e = WaitOne(pid, block, result, endedPid);
        if (e != NO_ERROR) return e;
    }
    if (group) {
        uint16_t rest = WaitGroup(group, block);
        if (rest != NO_ERROR) {
            PendingTrees.push_back(PendingTree{static_cast<long>(pid), group, *result});
            return rest;
        }
    }
    Os2CollectEnded();
    return NO_ERROR;
}

void Os2EndChildren() {
    Os2CollectEnded();
    auto running = [] {
        std::vector<long> pids;
        for (const ChildRecord& c : Children)
            if (c.flags != EXEC_BACKGROUND_MODE && !c.ended) pids.push_back(c.pid);
        return pids;
    };
    std::vector<long> pids = running();
    for (long pid : pids) DosKillProcess(DKP_PROCESSTREE, static_cast<uint32_t>(pid));
    // A moment for them to end (a program may catch the end signal), then
    // the kill signal.
    for (int look = 0; look < 100 && !pids.empty(); ++look) {
        usleep(20000);
        Os2CollectEnded();
        pids = running();
    }
    for (long pid : pids) {
        for (long member : Os2ProcessTree(pid)) kill(static_cast<pid_t>(member), SIGKILL);
        int status;
        while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
        }
        Collected(pid, status);
    }
}

void Os2BeginGroupJoin(long pid) {
    if (JoinDepth++ == 0) JoinGroup = Os2ChildGroup(pid);
}

void Os2EndGroupJoin() {
    if (--JoinDepth == 0) JoinGroup = 0;
}

long Os2ChildGroup(long pid) {
    ChildRecord* c = FindChild(pid);
    return c ? c->group : 0;
}

void Os2HoldConsole() {
    if (HoldDepth++ > 0) return;
    HoldUsable = isatty(0) && tcgetpgrp(0) == getpgrp();
    ConsoleGroup = 0;
}

void Os2ReleaseConsole() {
    if (--HoldDepth > 0) return;
    if (HoldUsable && ConsoleGroup) HostGiveTerminal(getpgrp());
    HoldUsable = false;
    ConsoleGroup = 0;
}
