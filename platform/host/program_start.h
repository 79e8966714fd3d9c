// How the emulated loader hands a Morvane child program what the real
// system would give it.
//
// A host program gets its argument vector from the loader.  A Morvane
// program gets, as on the real systems, its command tail (MS-DOS) or its
// argument block (OS/2), and builds its arguments itself.  The loader puts
// them in the child's environment as one variable,
//
//     MORVANE_START=pid;machine;program;payload
//
// and the child's SysStartProgram takes it (reads and removes it) before
// anything else looks at the environment.  pid is the child's host process
// id, so that a copy that reaches any other process is ignored; machine is
// "dos" or "os2"; program is the program's full path as the system gives it
// (the name after the MS-DOS environment strings; the OS/2 program path);
// payload is the MS-DOS command tail without its length byte and carriage
// return, or the whole OS/2 argument block (each string ended by a NUL, and
// an empty string at the end).  In program and payload every '%' and ';',
// and every byte below 0x20 or above 0x7e, is written as '%' and two
// upper-case hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

constexpr const char* START_VARIABLE = "MORVANE_START";

struct StartRecord {
    std::string machine;  // "dos" or "os2"
    std::string program;
    std::string payload;
};

// The value of the variable for process pid.
std::string EncodeStartRecord(long pid, std::string_view machine, std::string_view program,
                              std::string_view payload);
// Reads a value; false when it is malformed or meant for another process.
bool DecodeStartRecord(std::string_view text, long pid, StartRecord* out);
// Takes the variable from this process's environment (it is removed in any
// case); true when it was there and meant for this process.
bool TakeStartRecord(StartRecord* out);
// The first step of both machines' start: the machine starts, and the start
// record is taken (true).  A program the host started (false) takes in the
// host's environment, and its raw command line is its arguments quoted by
// the DOS convention and joined with blanks.
bool StartProgram(int argc, char* const* argv, StartRecord* start, std::string* commandLine);
