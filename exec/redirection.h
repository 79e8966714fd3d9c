// Redirections, and the saves that make a redirection of a standard
// descriptor last exactly as long as the command that asked for it.
#pragma once

#include <cstdint>

struct IoAction;

// The private copies of the standard descriptors taken at one level, or -1
// for a descriptor not redirected there.
struct DescriptorSave {
    int16_t level;     // the ExecutionDepth at which the saves were made
    int16_t saved[3];  // copies of descriptors 0, 1 and 2 (10 or above)
};

// In increasing level order; grows by 4 entries, in the permanent area.
extern DescriptorSave* DescriptorSaves;
extern int16_t DescriptorSaveCount;
extern int16_t DescriptorSaveCapacity;

// Applies one redirection of a command whose pipe descriptors are inputFd
// and outputFd (-1 when none).  True when the command must not run (an
// error has been reported).
bool ApplyRedirection(IoAction* io, int inputFd, int outputFd);
// Makes descriptor the target (0, 1, 2 or above), saving a standard target
// first so that UndoRedirections can restore it; descriptor -1 only saves
// (and so closes) the target.  Gives target, or -1 on failure.
int RedirectStandard(int descriptor, int target);
// Removes the saves of ExecutionDepth and deeper, restoring the standard
// descriptors; with restore false the saves of exactly ExecutionDepth are
// dropped instead, so that their redirections stay (exec).  Gives status.
int UndoSavedRedirections(int status, bool restore);
extern int16_t ExecutionDepth;
inline int UndoRedirections(int status, bool restore) {
    // After most commands no level at this depth or deeper has a save.
    if (DescriptorSaveCount == 0 || DescriptorSaves[DescriptorSaveCount - 1].level < ExecutionDepth) return status;
    return UndoSavedRedirections(status, restore);
}
// Empties the save stack for a new command turn.
void ReleaseDescriptorSaves();
inline void ResetDescriptorSaves() {
    if (DescriptorSaves || DescriptorSaveCount != 0 || DescriptorSaveCapacity != 0) ReleaseDescriptorSaves();
}
