// The builtins whose own code comes later.  Each says so and fails; the code
// that carries out a builtin replaces its function here.
#include "builtins/table.h"
#include "core/errors.h"

namespace {
int NotYetAvailable(char** vector) { return ReportFailure("%s: not yet available\n", vector[0]); }
}  // namespace

int FcCommand(int, char** vector) { return NotYetAvailable(vector); }
int HistoryCommand(int, char** vector) { return NotYetAvailable(vector); }
