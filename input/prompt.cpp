#include "input/prompt.h"

void PrintPrompt(const char*) {}
