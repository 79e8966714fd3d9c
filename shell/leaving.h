// Leaving the shell, and the recovery that follows every error report.
#pragma once

// Ends the shell (or unwinds, for the lowest-level shell and a subshell):
// here files and temporary files go, the exit trap runs, the descriptors
// close and the directory the shell started in is current again.
// (The GNU form of noreturn: with it the function's type matches LeaveShellHook's.)
__attribute__((noreturn)) void LeaveShell();

// Deletes every temporary file by name alone (here-document bodies, the
// files deleted with their last descriptor, the response file, the swap
// file), for a terminating signal: the shell dies right after.
void RemoveTemporaryFiles();

// ExitStatus = -1; ends the shell under errexit or when it is not
// interactive; returns under noexec; unwinds to the innermost frame's point;
// otherwise drops the nested input sources and returns.
void RecoverFromError();
