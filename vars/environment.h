// Special variables, the start-up variables and the environment handed to
// child programs.
#pragma once

#include <cstdint>

// The environment of a child may hold at most this many bytes (each string
// with its terminator).
constexpr int ENVIRONMENT_LIMIT = 32512;

// Applies the initial-variable table.
void InitialiseVariables();
// The start-up sequence of the variables; gives 1 when the shell is
// restricted by its name (or by SHELL).
uint8_t ImportEnvironment(const char* shellName);
// PS1, PS2 and PS3 lose their export attribute and become empty.
void ClearPrompts();
// $0 := name; the arguments after the first are assignments or the
// positional parameters.
void SetStartupParameters(int count, char** arguments, const char* name);
// HOME, a '/' unless HOME ends in one, then name (current area).
char* HomeFileName(const char* name);
// Reads the current directory into "~", and PWD/OLDPWD when it changed.
void SetDirectoryVariables();
// The environment for a child program: a null-terminated array of
// "name=value" strings in name order (current area), or null when it would
// not fit in ENVIRONMENT_LIMIT bytes.  programExports is true when the
// program's extended-line entry says "export": like the -m option, it gives
// variables with the MS-DOS format attribute "\" for "/".
char** BuildEnvironment(bool programExports = false);

// Unsetting one of MAILCHECK, OPTARG, OPTIND, SECONDS, RANDOM, _ or LINENO
// removes its special meaning for the life of the shell.
void TurnSpecialOff(const char* name);

