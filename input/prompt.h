// The prompt formatter.
#pragma once

#include <ctime>

// Formats and writes the prompt held by the variable named variableName (no
// prompt for null), with its "%" escapes and the escape sequences of print,
// to standard output, and flushes it.
void PrintPrompt(const char* variableName);

// The clock of "%d" and "%t": fills now with the local time.  Tests may put
// a fixed clock here.
using PromptClockFunction = void (*)(std::tm* now);
extern PromptClockFunction PromptClock;
