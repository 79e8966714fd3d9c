// The parser: one complete command line into a command tree.
//
// Recursive descent, one routine per rule, one token of look-ahead
// (PeekedToken).  Nodes, word arrays and redirections are allocated in the
// current memory area.  Syntax errors unwind (SyntaxError, below).
#pragma once

#include <cstdint>

#include "parse/tree.h"

extern WordBlock* WordList;  // words being collected (command words, patterns, in-lists)
extern WordBlock* IoList;    // IoActions of the command being parsed
extern uint8_t DefinitionAllowed;  // a name() definition may start here
extern uint8_t SyntaxErrorSeen;

// How deeply commands, and the substitutions of a text expanded at run time
// (a here-document body has no line limit), may nest in one another: past
// it the line or the expansion is refused with TOO_COMPLICATED, rather than
// run out of stack.
constexpr int NESTING_LIMIT = 1000;
constexpr const char* TOO_COMPLICATED = "command line too complicated";

// The parser's error path, which the lexer takes too: drops the rest of an
// interactive terminal line, reports the message and unwinds to the loop.
[[noreturn]] void SyntaxError(const char* message);

// One command line up to its newline: the tree, or null for an empty line.
TreeNode* ParseCommandLine();
// Consumes token or reports "syntax error".
void Expect(int16_t token, bool continuation);
TreeNode* MakeNode(int16_t type, TreeNode* left = nullptr, TreeNode* right = nullptr, char** words = nullptr);
// A new redirection record, appended to IoList.
IoAction* MakeIoAction(int16_t unit, uint16_t flags, char* name);
TreeNode* JoinLists(TreeNode* a, TreeNode* b);
