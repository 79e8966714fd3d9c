// The prompt formatter.
#pragma once

void PrintPrompt(const char* variableName);
