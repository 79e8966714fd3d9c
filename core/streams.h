// Flushing the shell's output streams only when they hold unwritten bytes.
//
// The shell flushes standard output and standard error before every
// command, every redirection and every close, so that what it wrote comes
// out before what a child or a builtin writes through the same descriptor.
// Most of the time nothing is waiting, and fflush of an empty stream still
// costs a call into the C library's locking and sync paths.  The stream's
// own count of bytes waiting in its buffer (which both C libraries the
// programs link against keep) says whether there is anything to write:
// when there is not, a flush would write nothing and report success, and
// it is left out.
#pragma once

#include <cstdio>
#include <stdio_ext.h>

// Writes out what stream holds; 0, or EOF when the write failed (as fflush).
inline int FlushStream(FILE* stream) { return __fpending(stream) != 0 ? std::fflush(stream) : 0; }

// Standard output, then standard error.
inline void FlushStandardOutput() {
    FlushStream(stdout);
    FlushStream(stderr);
}
