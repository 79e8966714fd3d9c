// Placeholder lookup in the EXTENDED_LINE file: no program has an entry.
// Replaced with the command search and launch.
#include "expand/program_mode.h"

void LookupProgramMode(const char*, ProgramMode* mode) { *mode = ProgramMode{}; }
