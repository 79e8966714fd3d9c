// Redirections and the saves of the standard descriptors.
#pragma once

#include <cstdint>

struct IoAction;

// True when the command must not run (an error has been reported).
bool ApplyRedirection(IoAction* io, int inputFd, int outputFd);
int RedirectStandard(int descriptor, int target);
int UndoRedirections(int status, bool restore);
// Clears the save stack's entry count and capacity for a new command turn.
void ResetDescriptorSaves();
