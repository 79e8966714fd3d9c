// The path globber and the shell's collector of file names.
#pragma once

#include <cstdint>

struct WordBlock;
struct GlobResult;

using GlobErrorCallback = int (*)(const char* path, int error);
// Called for every path found, then once with a null path after the last
// one; a non-zero status stops the glob and is returned by Glob.
using GlobCollector = int (*)(const char* path, GlobResult* result);

struct GlobResult {
    uint16_t flags;              // as given by the caller; not interpreted
    uint16_t count;              // paths collected
    GlobErrorCallback callback;  // as given by the caller; not called
    char** paths;                // null-terminated after a successful glob
};

constexpr int GLOB_INTERRUPTED = -1;
constexpr int GLOB_NO_MEMORY = -2;

// The collector Glob calls; the default one appends copies of the paths to
// result->paths (see GlobDefaultCollector).
extern GlobCollector GlobCollect;
// Set by an interrupt handler: every step of the globber tests it and stops
// with GLOB_INTERRUPTED.
extern volatile int GlobInterrupted;

int GlobDefaultCollector(const char* path, GlobResult* result);
// Frees what the default collector allocated.
void GlobFree(GlobResult* result);

// 0, GLOB_INTERRUPTED, GLOB_NO_MEMORY or the collector's first non-zero
// status.  The pattern is marked text (quoted characters carry bit 7, an
// eight-bit character is its pair); the collector gets plain paths.  A
// pattern that matches nothing is collected as itself with "\" removed
// before "?", "*" and "[".  Matches are sorted byte-wise.
int Glob(const char* pattern, int flags, GlobErrorCallback callback,
         GlobResult* result);

// The shell's glob: appends the matches of field, sorted, to the block and
// returns it.
WordBlock* GlobInto(const char* field, WordBlock* block, uint16_t flags);
