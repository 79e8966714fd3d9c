// The tree printer: a stored command tree back as shell text on standard
// output, one command per line, nested bodies indented.  It is how function
// definitions are listed.
#pragma once

#include <cstdint>

struct TreeNode;

// The current indentation in steps of four columns: level n is written as
// n / 2 tabs and, for an odd n, four blanks.
extern int16_t IndentLevel;

// Prints node and everything below it.
void PrintTree(const TreeNode* node);
// A negative delta is added to IndentLevel first; then the indentation and
// text are written; a positive delta is added afterwards.
void PrintIndented(const char* text, int delta);
// "name ()" and the body of a NODE_FUNCTION tree from the left margin, then
// flushes standard output.
void PrintFunction(const TreeNode* tree);
