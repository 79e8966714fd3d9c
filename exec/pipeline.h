// Pipelines and background commands.
#pragma once

#include <cstdint>

struct TreeNode;

// a | b.  Through a temporary file (the MS-DOS build, and the OS/2 build
// unless realpipes is set): the left side writes the whole of its output
// into the file, which the right side then reads as its standard input.
// Gives the status of the right side; -1 when no pipe file can be made.
int ExecutePipe(TreeNode* node, int inputFd, int outputFd, uint16_t flags);
// The join through the temporary file, the right side run with rightFlags
// (also the real pipe's way for a left side that runs inside the shell).
int PipeThroughFile(TreeNode* node, int inputFd, int outputFd, uint16_t rightFlags);
// list &: refused in the MS-DOS build; the OS/2 build runs the list with
// EXEC_BACKGROUND.
int ExecuteAsync(TreeNode* node, int inputFd, int outputFd);

// The OS/2 back-end's pipeline through an operating-system pipe, run in
// place of the temporary file when the realpipes option is set in the OS/2
// build.  The back-end installs it when it starts; while it is null,
// pipelines go through temporary files in both builds.
using RealPipeHandler = int (*)(TreeNode* node, int inputFd, int outputFd, uint16_t flags);
extern RealPipeHandler RealPipeRunner;
// The same test the pipeline makes: the OS/2 build with realpipes set.
bool UsesRealPipes();
