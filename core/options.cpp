// The shell's option flags and its shell-wide state flags.
#include "core/options.h"

ShellOptions Options;
ShellState State;
