// The program's entry: the machine starts the program, then the shell runs.
#include "shell/startup.h"
#include "platform/system.h"

int main(int argc, char** argv) {
    SysStartProgram(&argc, &argv);
    ShellMain(argc, argv);
}
