// The process listing of the OS/2 build (jobs -p, jobs -P and the line
// editor's Jobs key).
#pragma once

// The process and every descendant below it, one line each, in tree order
// (by process id within a level, two blanks of indent a level), in the
// format of the system's version.  Gives 0, or 1 when the system's process
// information cannot be had.
int ListProcesses(long pid);
