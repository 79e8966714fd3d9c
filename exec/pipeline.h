// Pipelines and background commands.
#pragma once

#include <cstdint>

struct TreeNode;

// a | b: the left side writes the whole of its output into a temporary
// file, which the right side then reads as its standard input.  Gives the
// status of the right side.
int ExecutePipe(TreeNode* node, int inputFd, int outputFd, uint16_t flags);
// list &: refused in the MS-DOS build; the OS/2 build runs the list with
// EXEC_BACKGROUND.
int ExecuteAsync(TreeNode* node, int inputFd, int outputFd);
