// The shell's option flags and its shell-wide state flags.
#pragma once

#include <cstdint>
#include <ctime>

struct ShellOptions {
    uint32_t letters = 0;  // bit n stands for the lower-case letter 'a'+n
    uint8_t named = 0;     // options without a letter (NAMED_*)
};

constexpr uint8_t NAMED_IGNOREEOF = 0x01;
constexpr uint8_t NAMED_MARKDIRS = 0x02;
constexpr uint8_t NAMED_NOCLOBBER = 0x04;
constexpr uint8_t NAMED_REALPIPES = 0x10;  // OS/2 build only

extern ShellOptions Options;

inline uint32_t OptionBit(char letter) { return 1u << (letter - 'a'); }
inline bool OptionSet(char letter) { return (Options.letters & OptionBit(letter)) != 0; }
inline void SetOption(char letter) { Options.letters |= OptionBit(letter); }
inline void ClearOption(char letter) { Options.letters &= ~OptionBit(letter); }
inline bool NamedOptionSet(uint8_t bit) { return (Options.named & bit) != 0; }

struct ShellState {
    uint8_t interactive = 0;     // never cleared once set
    uint8_t restricted = 0;      // set only through the deferred base-source mark
    uint8_t lowestLevel = 0;     // MS-DOS build: -R, the shell refuses to end
    uint8_t reloadBindings = 0;  // MS-DOS build: -R, the editor re-reads the bindings
    uint8_t editorActive = 0;    // interactive on a terminal at start
    uint8_t envPending = 1;      // cleared once the ENV file has been considered
    char initialDirectory[133] = {0};  // drive and path at start, up to 132 characters
    int startDrive = 0;          // the drive found current when first asked (1 = A)
    time_t startTime = 0;
    uint32_t lastMailCheck = 0;
};

extern ShellState State;
