// The parser: one complete command line into a command tree.
#pragma once

#include <cstdint>

#include "parse/tree.h"

extern WordBlock* WordList;
extern WordBlock* IoList;
extern int16_t ContinuationDepth;
extern uint8_t DefinitionAllowed;
extern uint8_t SyntaxErrorSeen;

TreeNode* ParseCommandLine();
void Expect(int16_t token, bool continuation);
TreeNode* MakeNode(int16_t type, TreeNode* left = nullptr, TreeNode* right = nullptr, char** words = nullptr);
IoAction* MakeIoAction(int16_t unit, uint16_t flags, char* name);
TreeNode* JoinLists(TreeNode* a, TreeNode* b);



