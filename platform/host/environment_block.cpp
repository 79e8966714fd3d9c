// The environment a program was started with, on both machines.
#include "platform/system.h"

extern char** environ;

char** SysEnvironment() { return environ; }
