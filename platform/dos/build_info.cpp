// The MS-DOS build's record: its system name and texts.  It stands apart from
// the shell's hooks (build.cpp), so that every MS-DOS program, keycodes too,
// links it with the machine.
#include "platform/build.h"

const BuildInfo Build = {"DOS", "Dec 10 1992", "MS-DOS %.2d:%.2d", false};
