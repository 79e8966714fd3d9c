// Special variables, the start-up variables and the environment.
#pragma once

#include <cstdint>

// Sets up the variables; gives 1 when the shell is restricted by its name.
uint8_t ImportEnvironment(const char* shellName);
void ClearPrompts();
void SetStartupParameters(int count, char** arguments, const char* name);
// HOME, a '/' unless HOME ends in one, then name (current area).
char* HomeFileName(const char* name);
void SetDirectoryVariables();
