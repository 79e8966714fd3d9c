// Placeholder parser; replaced by the full parser.
#include "parse/parser.h"

#include "core/errors.h"
#include "input/lexer.h"

WordBlock* WordList = nullptr;
WordBlock* IoList = nullptr;
int16_t ContinuationDepth = 0;
uint8_t DefinitionAllowed = 0;
uint8_t SyntaxErrorSeen = 0;

TreeNode* ParseCommandLine() {
    NextToken(false);
    return nullptr;
}

void Expect(int16_t token, bool continuation) {
    if (NextToken(continuation) != token) SyntaxError("syntax error");
}

TreeNode* MakeNode(int16_t, TreeNode*, TreeNode*, char**) { return nullptr; }
IoAction* MakeIoAction(int16_t, uint16_t, char*) { return nullptr; }
TreeNode* JoinLists(TreeNode* a, TreeNode* b) { return a ? a : b; }

void SyntaxError(const char* message) {
    SyntaxErrorSeen = 1;
    ReportError("%s", message);
    UnwindToCommandLoop();
}
