// The OS/2 build's process back-end: how the programs the launch has
// prepared are started (in the foreground, in the background, detached, on
// the left of a real pipe, in place of the shell, in a new session),
// waiting for a process tree, and the report of ended background programs.
#pragma once

#include <cstdint>

// Starts a binary: a pending session request first, then by the executor's
// flags (EXEC_REPLACE, EXEC_BACKGROUND, EXEC_DETACH, EXEC_PIPE_SOURCE, none
// for the foreground).  words are the command words, commandLine the quoted
// argument text, arguments the pre-split list (null when the program reads
// a response file), environment the "name=value" vector.  Gives the exit
// code of a foreground program, the process id on the left of a pipe, 0
// for a program started without waiting, -1 with SysErrno on failure.
int StartProgram(const char* path, char** words, const char* commandLine, char* const* arguments,
                 char** environment, uint16_t flags);

// The process id of the program last started on the left of a real pipe;
// the pipe clears it before it runs its left side.
extern long LastPipeSource;

// Waits for the process and all its descendants.  An interrupt while
// waiting is acted on (CheckInterrupt); with endOnInterrupt the tree is
// ended first.  Gives the termination code when it is not 0, else the exit
// code; -1 with SysErrno ECHILD (no such child) or EINVAL.
int WaitForProcessTree(long pid, bool endOnInterrupt);
// Waits for the next child whose end is kept; its pid in *pid.  The result
// as above; -1 with ECHILD when none is left.
int WaitForAnyProcess(long* pid);

// Before each prompt of an interactive shell: every background program
// that has ended is reported, "Process %d terminated - %s (%d)", and its
// job removed.
void ReportEndedProcesses();

// On the shell's way out: the background programs still running end, with
// their trees, and are collected (detached programs and sessions go on).
void EndBackgroundPrograms();
