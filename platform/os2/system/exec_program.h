// DosExecPgm of the emulated OS/2 machine.
//
// The children it starts without waiting are placed and recorded as
// os2_processes.h says (their process groups, DosCwait).
// A program file is a host file; a binary host program also answers to its
// name with ".exe" (platform/host/process.h).  A Morvane program gets the
// argument block and the environment as OS/2 would give them (through its
// start record); a host program gets its argument vector from the
// pre-split part of the block when there is one ("~" and the program name
// after the argument text, then every argument, "~" doubled in front of an
// argument that begins with one, an empty argument as "~" alone),
// otherwise split from the argument text by the DOS C start-up rules, and
// the environment with its places in host form (environment_block.h).
#pragma once

#include <cstdint>

constexpr uint16_t ERROR_BAD_ENVIRONMENT = 10;
constexpr uint16_t ERROR_BAD_FORMAT = 11;
constexpr uint16_t ERROR_BAD_EXE_FORMAT = 193;

// Execution flags.
constexpr uint16_t EXEC_SYNC = 0;         // run and wait: the result codes
constexpr uint16_t EXEC_ASYNC = 1;        // run without waiting, no result kept
constexpr uint16_t EXEC_ASYNCRESULT = 2;  // run without waiting, the result kept for DosCwait
constexpr uint16_t EXEC_BACKGROUND_MODE = 4;  // detached: a session of its own without the console

// Termination codes.
constexpr uint16_t TC_EXIT = 0;
constexpr uint16_t TC_HARDERROR = 1;
constexpr uint16_t TC_TRAP = 2;  // a host program killed by SIGSEGV, SIGBUS, SIGILL or SIGFPE
constexpr uint16_t TC_KILLPROCESS = 3;  // a host program killed by any other signal

// The largest argument block and environment block (one segment).
constexpr int OS2_BLOCK_MAX = 65535;

struct RESULTCODES {
    // EXEC_SYNC: how the program ended and its exit code (a host program
    // killed by a signal: 128 plus the signal number).  The asynchronous
    // modes: codeTerminate is the process id.
    uint16_t codeTerminate;
    uint16_t codeResult;
    // The machine's own addition: the whole host process id of the child.
    uint32_t processId;
};

// args: the program name, the argument text, then any further strings,
// each ended by a NUL, the block ended by an empty string after the first
// two.  env: strings ended by a NUL, then an empty string (null: this
// process's environment).  objectName receives the name of the module that
// made the start fail (here the program file, for a failure found when the
// host tried to run it), cut to objectLength - 1 characters.
uint16_t DosExecPgm(char* objectName, int16_t objectLength, uint16_t flags, const char* args, const char* env,
                    RESULTCODES* result, const char* program);
