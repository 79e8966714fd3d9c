// The shell's state as the tests of whole commands need it.
#pragma once

#include "core/chars.h"
#include "core/memory.h"
#include "core/options.h"
#include "vars/environment.h"

// The character classes, the initial variables and the directory record
// (made once for the test program), and an interactive shell, so that a
// reported error does not end the test program.
inline void PrepareShellState() {
    CountUnderscoreAsLetter();
    static bool initialised = false;
    if (!initialised) {
        CurrentArea = 1;
        InitialiseVariables();
        SetDirectoryVariables();
        initialised = true;
    }
    State.interactive = 1;
}
