// How the program named by a simple command takes its arguments: the record
// the expansion of every simple command fills in for the executor, from the
// builtin table and the EXTENDED_LINE file.
#pragma once

#include <cstdint>

constexpr uint16_t MODE_DOS = 0x0001;              // "dos": response file, "/" as "\"
constexpr uint16_t MODE_UNIX = 0x0002;             // "unix": response file for quotes
constexpr uint16_t MODE_NOEXPAND = 0x0004;         // no file-name generation
constexpr uint16_t MODE_ENVIRON = 0x0008;          // arguments in a variable (alone)
constexpr uint16_t MODE_NOSWAP = 0x0010;           // start without swapping out
constexpr uint16_t MODE_EXPORT = 0x0040;           // "\" in MS-DOS-format variables
constexpr uint16_t MODE_SWITCH = 0x0080;           // "-x" as "/x", "a/b" as "a\b"
constexpr uint16_t MODE_ASSIGNMENT_ARGS = 0x0100;  // no field splitting either

struct ProgramMode {
    char* variableName = nullptr;  // MODE_ENVIRON: the variable carrying the arguments
    uint16_t mode = 0;
    char separator = ' ';          // MODE_ENVIRON: between two arguments
};

// The entry of the EXTENDED_LINE file for a command name; mode 0 when the
// file has none (or there is no file).
void LookupProgramMode(const char* name, ProgramMode* mode);
