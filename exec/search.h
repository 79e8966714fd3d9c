// The executor's side of the command search: starting the program a simple
// command names, and the report for a name found nowhere.
#pragma once

#include <cstdint>

// Starts the program named by words[0] with its arguments.  Gives its status,
// or -1 with SysErrno set; for a program found nowhere SysErrno is ENOENT
// and nothing is reported (the executor tries the non-preferred builtins
// first).  With EXEC_REPLACE a failed start ends the shell with status -1.
int LaunchCommand(char** words, uint16_t flags);
// "%s: not found\n" with the name, status -1 (errexit obeyed).
void ReportNotFound(const char* name);
