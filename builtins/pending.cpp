// The builtins whose own code comes later.  Each says so and fails; the code
// that carries out a builtin replaces its function here.
#include "builtins/table.h"
#include "core/errors.h"

namespace {
int NotYetAvailable(char** vector) { return ReportFailure("%s: not yet available\n", vector[0]); }
}  // namespace

int DetachCommand(int, char** vector) { return NotYetAvailable(vector); }
int JobsCommand(int, char** vector) { return NotYetAvailable(vector); }
int KillCommand(int, char** vector) { return NotYetAvailable(vector); }
int StartCommand(int, char** vector) { return NotYetAvailable(vector); }
int WaitCommand(int, char** vector) { return NotYetAvailable(vector); }
