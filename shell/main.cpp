// The program's entry: the machine starts, the arguments are built, then
// the shell runs.
#include "shell/startup.h"
#include "platform/system.h"
#include "support/argument_builder.h"

int main(int argc, char** argv) {
    SysStartProgram(argc, argv);
    BuildArguments(&argc, &argv);
    ShellMain(argc, argv);
}
