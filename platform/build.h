// What differs between the two builds.  Each program links one platform
// library, which defines these.
#pragma once

#include <cstdint>

struct BuildInfo {
    const char* systemName;           // "DOS" or "OS/2", for the release banner
    const char* releaseDate;          // the release date string of the banner
    const char* promptVersionFormat;  // the prompt's "%v"
    bool isOs2;
};

extern const BuildInfo Build;

// The first start-up step of the OS/2 build: the switch-list title.
void PlatformStartup();
// MS-DOS build: saves the critical-error vector and installs the shell's
// critical-error handler.
void PlatformInstallCriticalHandler();
// A command-line option letter that only one build knows ('R', 'P').
void PlatformStartOption(int letter);
// Steps of the way out that belong to one build (MS-DOS: the swap file).
void PlatformBeforeExit();
// The interrupt signal has been taken (MS-DOS: the swap file is deleted).
void PlatformInterrupted();
// MS-DOS build: runs the program at path (the full path, at most 79
// characters) with the command tail (length byte, text, carriage return)
// and the environment strings through the swap manager: the shell's image
// goes out while the program runs.  The program's exit code, or -1 with
// SysErrno set (the failure already reported where the swap manager
// reports it).  Not called in a build that does not swap.
int PlatformSwapAndRun(const char* path, const uint8_t* tail, char* const* environment);

struct BuiltinEntry;
// The builtin rows only this build has, sorted by name, and how many
// (none in the MS-DOS build).  The builtin table merges them with the rows
// both builds share.
extern const BuiltinEntry* const BuildBuiltinRows;
extern const int BuildBuiltinRowCount;

struct SwapSettings;
// The swap settings the swap builtin changes and lists (MS-DOS build:
// platform/dos/swap_settings.h), or null in a build that does not swap
// (OS/2).
SwapSettings* PlatformSwapSettings();
