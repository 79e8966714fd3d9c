// How the program named by a simple command takes its arguments: the record
// the expansion of every simple command fills in for the executor, from the
// builtin table and the EXTENDED_LINE file.
//
// The EXTENDED_LINE file holds one line per program: its name (an
// extension is ignored), "=", then "unix" or "dos" (the program reads a
// response file "@name"), or "environ" with a variable name and a separator
// code (the program finds its arguments in that variable), then options:
// "switch", "export", "noswap", "noexpand".  Text from "#" on is a comment.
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

// The whole lookup for a command name: a builtin that takes no file names
// (MODE_NOEXPAND, with MODE_ASSIGNMENT_ARGS when it takes assignments),
// otherwise the entry of the EXTENDED_LINE file.
void FindProgramMode(const char* name, ProgramMode* mode);
// The entry of the EXTENDED_LINE file for a command name; mode 0 when the
// file has none (or there is no file).  The variable name is in the
// current area.
void LookupProgramMode(const char* name, ProgramMode* mode);

// ---- The file's lines (exec/extended_line.cpp) -------------------------

// The longest line the file's reader takes; a longer one is read in pieces,
// each taken as a line of its own.
constexpr int MODE_LINE_SIZE = 200;
// The command's base name, as lines are compared with it: after the last
// "/" or "\", without a leading drive and colon, without its extension
// (from its last "."); in out, cut to size - 1 characters.
void ProgramBaseName(const char* name, char* out, int size);
// One line of the file (edited in place).  When the line names baseName
// (ignoring case) it decides: *mode is filled and the result is true.
bool ApplyProgramModeLine(char* line, const char* baseName, ProgramMode* mode);
