// The release banner, which ver prints and an interactive start shows.
#include "builtins/release.h"

#include "platform/build.h"
#include "platform/system.h"

void PrintRelease(FILE* file) {
    SysVersion v = SysGetVersion();
    std::fprintf(file, "Morvane Version 2.1 (%s) - %s (%s %d.%d)\n", "RELEASE", Build.releaseDate, Build.systemName,
                 v.major, v.minor);
    std::fprintf(file, "Running on an emulated %s machine over the host system\n",
                 Build.isOs2 ? "OS/2" : "MS-DOS");
}
