// The real pipe of the OS/2 build, which the back-end installs as the
// executor's RealPipeRunner.
#pragma once

#include <cstdint>

struct TreeNode;

// Whether the side runs as a program of its own: a simple command whose
// name, as written, is no builtin and no function.
bool StartsAProgram(const TreeNode* node);
int RunRealPipe(TreeNode* node, int inputFd, int outputFd, uint16_t flags);
