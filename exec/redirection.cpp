// Placeholder redirections: nothing is applied yet.
#include "exec/redirection.h"

bool ApplyRedirection(IoAction*, int, int) { return false; }
int RedirectStandard(int, int) { return 0; }
int UndoRedirections(int status, bool) { return status; }
void ResetDescriptorSaves() {}
