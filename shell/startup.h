// Start-up and the command loop.
#pragma once

[[noreturn]] void ShellMain(int count, char** vector);
void ConvertDosSwitches(char** vector, int* count);
void ReadProfiles();
void RunCommandTurn();
void CheckMail();
