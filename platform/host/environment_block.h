// The environment across the machine's boundary: the shell keeps DOS
// conventions ("PATH" separated by ';', paths with drive letters), the host
// its own, and a few variables that name places are converted on the way in
// and on the way out.
//
// On the way in (a program started by the host, not by a loader of the
// machines): in PATH (split at ':') and in HOME, TMP, TMPDIR, PWD, OLDPWD
// and SHELL, each absolute host path that lies inside a drive becomes that
// drive's path, and PATH is joined with ';'.  A path outside every drive, a
// relative one and an empty PATH element stay as they are; a PATH that is
// already a machine list (it holds a ';' or begins with a drive letter)
// stays whole.  On the way out (a host child): the same variables become
// host paths again, PATH joined with ':'.  Every other variable, and the
// whole environment of a Morvane child, passes as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Converts this process's environment in place (inward), once, before the
// shell reads it.  Called by the start-up of a program the host started.
void HostTakeEnvironment();

// One environment string "NAME=value" converted inward, or outward.
std::string HostToMachineVariable(const std::string& entry);
std::string HostToHostVariable(const std::string& entry);

// A list of machine directories (";"-separated) as a host search list
// (":"-separated): each element's drive path becomes its host path; an
// element of a drive that does not exist is dropped, an empty one stays
// empty (the current directory), a relative one stays relative.
std::string HostSearchList(std::string_view list);

// The environment of a host child: every string converted outward.
std::vector<std::string> HostChildEnvironment(std::vector<std::string> environment);
