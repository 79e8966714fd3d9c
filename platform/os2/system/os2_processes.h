// The process services of the emulated OS/2 machine beyond DosExecPgm:
// waiting for children, ending and flagging processes, pipes, the process
// status, and the console's interrupt.
//
// Every child the machine starts without waiting leads a host process
// group of its own (or joins the console group, below), and its
// descendants stay in that group: the group is the child's process tree.
// The machine is a child subreaper, so a descendant whose parent has ended
// becomes the shell's child and can be waited for with the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os2/system/exec_program.h"
#include "platform/os2/system/os2_services.h"

constexpr uint16_t ERROR_INTERRUPT = 95;
constexpr uint16_t ERROR_WAIT_NO_CHILDREN = 128;
constexpr uint16_t ERROR_CHILD_NOT_COMPLETE = 129;
constexpr uint16_t ERROR_INVALID_PROCID = 303;
constexpr uint16_t ERROR_INVALID_FLAG_NUMBER = 186;

// DosCwait: what is waited for, and whether to wait.
constexpr uint16_t DCWA_PROCESS = 0;      // the process alone
constexpr uint16_t DCWA_PROCESSTREE = 1;  // the process and all its descendants
constexpr uint16_t DCWW_WAIT = 0;
constexpr uint16_t DCWW_NOWAIT = 1;

// Waits for the child pid (0: any child started with EXEC_ASYNCRESULT) to
// end, and with DCWA_PROCESSTREE for the rest of its tree as well.  Gives
// how it ended (codeTerminate a TC_ code, codeResult the exit code) and its
// process id.  ERROR_WAIT_NO_CHILDREN: no such child (or none at all);
// ERROR_CHILD_NOT_COMPLETE: DCWW_NOWAIT and it has not ended;
// ERROR_INTERRUPT: a signal other than a child's end came while waiting.
// Children started without a result kept (EXEC_ASYNC, detached ones) and
// adopted descendants are collected silently whenever the machine meets
// their end; a specific one can still be waited for while it runs.
uint16_t DosCwait(uint16_t action, uint16_t option, RESULTCODES* result, uint32_t* endedPid, uint32_t pid);

// DosKillProcess: the process alone or its whole tree gets the end signal
// (SIGTERM on the host).
constexpr uint16_t DKP_PROCESSTREE = 0;
constexpr uint16_t DKP_PROCESS = 1;
uint16_t DosKillProcess(uint16_t action, uint32_t pid);

// DosFlagProcess: raises process flag A, B or C (the host's SIGUSR1,
// SIGUSR2 and SIGURG) in the process, or in its whole tree.
constexpr uint16_t FLGP_SUBTREE = 0;
constexpr uint16_t FLGP_PID = 1;
constexpr uint16_t PFLG_A = 0;
constexpr uint16_t PFLG_B = 1;
constexpr uint16_t PFLG_C = 2;
uint16_t DosFlagProcess(uint32_t pid, uint16_t action, uint16_t flag, uint16_t argument);

// DosMakePipe: a pipe (size 0: the system's default); both handles are
// inherited by children until DosSetFHandState says otherwise.
uint16_t DosMakePipe(uint16_t* readHandle, uint16_t* writeHandle, uint16_t size);
// DosSetFHandState: OPEN_FLAGS_NOINHERIT set or clear; the other bits of
// the state are kept as they are.
uint16_t DosSetFHandState(uint16_t handle, uint16_t state);

// DosQProcStatus: the host's process table as records (below) one after
// the other in process order, ended by a record with pid 0.  When the host
// runs more processes than the buffer holds, the caller's own tree and its
// ancestors are there, and of the rest as many as fit;
// ERROR_BUFFER_OVERFLOW when not even one record fits.  Module handles name the program each process runs
// (DosGetModName gives its full file name, DosGetModNameShort its module
// name); they stay valid until the next DosQProcStatus.
struct PROCESSRECORD {
    uint32_t pid;
    uint32_t parentPid;
    uint16_t threads;
    uint16_t module;  // 0: none known
};
uint16_t DosQProcStatus(void* buffer, uint16_t size);
uint16_t DosGetModName(uint16_t module, uint16_t size, char* name);
uint16_t DosGetModNameShort(uint16_t module, uint16_t size, char* name);
// The scheduling priority of a process: class in the high byte, level in
// the low byte.
constexpr uint16_t PRTYS_PROCESS = 0;
uint16_t DosGetPrty(uint16_t scope, uint16_t* priority, uint32_t id);

// ---- The console's interrupt (the machine's own) ---------------------------
//
// While a hold stands, every program started to run in the foreground
// (EXEC_SYNC) or as part of it (EXEC_ASYNC) joins one host process group,
// which holds the terminal: the terminal's interrupt (Ctrl-C) reaches those
// programs, at its default action, and not the shell.  The terminal comes
// back to the shell when the outermost hold ends.  A hold does nothing when
// standard input is not the terminal or the shell's group does not hold it.
void Os2HoldConsole();
void Os2ReleaseConsole();
struct ConsoleHold {
    ConsoleHold() { Os2HoldConsole(); }
    ~ConsoleHold() { Os2ReleaseConsole(); }
    ConsoleHold(const ConsoleHold&) = delete;
    ConsoleHold& operator=(const ConsoleHold&) = delete;
};

// The machine's own, for a pipeline in the background: while a join
// stands, children started without waiting outside the console hold join
// the process group of the given child (its tree), so that the pipeline's
// programs form one tree, ended and waited for together.  A join made
// while another stands changes nothing.
void Os2BeginGroupJoin(long pid);
void Os2EndGroupJoin();
// The process group the machine placed a child it started in (its tree);
// 0 when the process is none of its children.
long Os2ChildGroup(long pid);

// The machine's own, for the end of a program: every child still running
// that was started without waiting and not detached gets the end signal
// with its tree (the kill signal for what has not ended a moment later),
// and is collected.
void Os2EndChildren();

// ---- Inside the machine ----------------------------------------------------

struct HostStart;
// Places a child about to be started (its group, its signals) for the
// execution flags, and records it once started (pid > 0).
void Os2PlaceChild(uint16_t flags, HostStart* start);
void Os2RecordChild(uint16_t flags, long pid, const HostStart& start);
// Collects every child that has ended, without waiting.
void Os2CollectEnded();
// RESULTCODES for a host wait status.
RESULTCODES Os2ResultOf(int status, long pid);

// One process of the host's table (/proc).
struct HostProcessEntry {
    long pid;
    long parentPid;
    long group;
    int threads;
    int priority;     // the host's nice value
    std::string exe;  // its program file, empty when it cannot be read
};
std::vector<HostProcessEntry> Os2ReadProcessTable();
// The process and all its descendants (by parent), the process first.
std::vector<long> Os2ProcessTree(long pid);
