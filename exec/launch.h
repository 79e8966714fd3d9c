// Pieces of the command launch shared by its files (exec/launch.cpp,
// exec/search.cpp, exec/command_tail.cpp).
#pragma once

#include <cstdint>
#include <string>

// The environment mode: when the program's ProgramMode is exactly
// MODE_ENVIRON (and its arguments could be joined), the program has been
// started with its arguments in the variable and *status holds the
// outcome; false when the program is to be launched the ordinary way.
bool EnvironmentLaunch(char** words, uint16_t flags, int* status);
// Set when the system's loader refused the last program (its module name,
// on OS/2, then belongs in the report); cleared by each report.
extern bool LoaderRefused;
// The response file's name is forgotten, not deleted (a program that runs
// on after the shell may still read it); gives the name.
std::string ForgetResponseFile();
