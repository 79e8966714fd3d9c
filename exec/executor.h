// The tree executor.
#pragma once

#include <cstdint>

struct TreeNode;

constexpr uint16_t EXEC_REPLACE = 0x0001;
constexpr uint16_t EXEC_FUNCTION_BODY = 0x0002;

extern int16_t ExecutionDepth;

int ExecuteTree(TreeNode* tree, int inputFd, int outputFd, uint16_t flags);
void SetExitStatus(int status);
// Clears the executor's per-command state at the start of a command's run.
void ResetExecutorState();
