// Start-up and the command loop.
#pragma once

#include <cstdio>

[[noreturn]] void ShellMain(int count, char** vector);
void ConvertDosSwitches(char** vector, int* count);
void SetOptionsVariable();
void ReadProfiles();
void RunCommandTurn();
void CheckMail();
void PrintRelease(FILE* file);
