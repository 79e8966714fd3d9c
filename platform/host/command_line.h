// The DOS command-line convention: how a list of arguments becomes one
// line of text and how the C start-up code of a program splits it again.
//
// Quoting (one argument): an argument that is empty or holds a blank or a
// tab is put between double quotes; inside it, and in any other argument,
// a double quote is preceded by a backslash, and the backslashes directly
// before a double quote (or before the closing quote) are doubled.  Other
// backslashes stay as they are.  An argument without blanks, tabs or
// double quotes is unchanged.
//
// Splitting (the inverse): arguments are separated by blanks and tabs
// outside double quotes; a double quote starts or ends a quoted part and is
// dropped; 2n backslashes before a double quote give n backslashes and the
// quote keeps its meaning, 2n+1 backslashes give n backslashes and a
// literal double quote; inside a quoted part two double quotes give one
// literal double quote; other backslashes are literal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Appends one argument, quoted, to *line.
void AppendDosArgument(std::string* line, std::string_view argument);
// The arguments quoted and joined with single blanks.
std::string JoinDosCommandLine(const char* const* arguments, int count);
std::string JoinDosCommandLine(const std::vector<std::string>& arguments);
// The arguments of a command line, as a DOS program's C start-up finds them.
std::vector<std::string> SplitDosCommandLine(std::string_view line);
