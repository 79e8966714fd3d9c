// The record of the host signals the shell has caught.
#pragma once

#include <cstdint>

// Bit n - 1 for signal n: the signals that have had a handler of the
// shell's at some time (set by SysSetSignalHandler and SysSetSignalAction).
uint64_t HostCaughtSignals();
