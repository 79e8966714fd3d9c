/*
 * Holds the one set of option and state flags the whole shell shares.
 */
#include "core/options.h"

ShellOptions Options;
ShellState State;
