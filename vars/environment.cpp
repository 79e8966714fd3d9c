// Placeholder start-up variables; replaced by the full environment code.
#include "vars/environment.h"

#include <cstring>
#include <string>

#include "core/chars.h"
#include "core/memory.h"
#include "vars/variables.h"

extern char** environ;

uint8_t ImportEnvironment(const char*) {
    CountUnderscoreAsLetter();
    for (char** e = environ; *e; ++e) AssignWord(*e);
    return 0;
}

void ClearPrompts() {
    SetValue("PS1", "");
    SetValue("PS2", "");
    SetValue("PS3", "");
}

void SetStartupParameters(int, char**, const char*) {}

char* HomeFileName(const char* name) {
    std::string home = GetValue("HOME", false);
    if (home.empty() || home.back() != '/') home += '/';
    home += name;
    return CopyString(home.c_str());
}

void SetDirectoryVariables() {}
