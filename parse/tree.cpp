#include "parse/tree.h"

WordBlock* AddWord(void*, WordBlock* block) { return block; }
void** FinishWordBlock(WordBlock*) { return nullptr; }
