// The option parser shared by the builtins, getopts and start-up.
#pragma once

#include <cstdint>

constexpr int OPT_ALLOW_PLUS = 1;
constexpr int OPT_REPORT = 2;
constexpr int OPT_NO_OPTIONS = 4;

extern int16_t OptIndex;
extern int16_t OptCharPos;
extern char* OptArg;
extern char OptSign;
extern char OptBadChar;
// The mark OptArg holds after an option whose argument was missing.
extern char* const OPT_ARG_MISSING;

void ResetOptions();
int NextOption(int count, char** vector, const char* letters, int mode);
