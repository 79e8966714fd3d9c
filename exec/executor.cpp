// Placeholder executor: command trees are parsed but not yet run.
#include "exec/executor.h"

#include "core/errors.h"

int16_t ExecutionDepth = 0;

int ExecuteTree(TreeNode*, int, int, uint16_t) { return 0; }
void SetExitStatus(int status) { ExitStatus = static_cast<int16_t>(status); }
void ResetExecutorState() { ExecutionDepth = 0; }
