// DosStartSession of the emulated OS/2 machine: the STARTDATA record and
// the start of a program in a session of its own.
//
// Inside a terminal multiplexer (TMUX set in the environment the machine
// was started with) a session is a new window of the multiplexer, named by
// the title and left in the background for a background session; without
// one it is a process in a host session of its own, without a terminal
// (its standard handles that were the console become the null device).
// The program gets its arguments split from the program inputs by the DOS
// C start-up rules and the environment in host form, as a program the host
// starts.  Session ids count from 1.
#pragma once

#include <cstdint>

constexpr uint16_t SSF_RELATED_INDEPENDENT = 0;
constexpr uint16_t SSF_FGBG_FORE = 0;
constexpr uint16_t SSF_FGBG_BACK = 1;
constexpr uint16_t SSF_TRACEOPT_NONE = 0;
constexpr uint16_t SSF_INHERTOPT_PARENT = 0;
constexpr uint16_t SSF_TYPE_DEFAULT = 0;
constexpr uint16_t SSF_TYPE_FULLSCREEN = 1;
constexpr uint16_t SSF_TYPE_WINDOWABLEVIO = 2;
constexpr uint16_t SSF_TYPE_PM = 3;
constexpr uint16_t SSF_CONTROL_MAXIMIZE = 8;

constexpr uint16_t ERROR_SMG_START_IN_BACKGROUND = 457;
constexpr uint16_t ERROR_SMG_INVALID_PROGRAM_TYPE = 462;

// The published record (its 50-byte form: length 50).
struct STARTDATA {
    uint16_t length;
    uint16_t related;
    uint16_t fgBg;
    uint16_t traceOpt;
    const char* pgmTitle;  // null: the program name
    const char* pgmName;
    const char* pgmInputs;
    const char* termQ;
    const char* environment;  // strings ended by a NUL, then an empty one; null: the system's default
    uint16_t inheritOpt;
    uint16_t sessionType;
    const char* iconFile;
    uint32_t pgmHandle;
    uint16_t pgmControl;
    uint16_t initXPos;
    uint16_t initYPos;
    uint16_t initXSize;
    uint16_t initYSize;
};

uint16_t DosStartSession(const STARTDATA* data, uint16_t* sessionId, uint32_t* processId);
