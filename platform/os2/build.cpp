// The OS/2 build's differences.
#include "platform/build.h"

#include "core/options.h"

const BuildInfo Build = {"OS/2", "Dec 12 1992", "OS/2 %.2d:%.2d", true};

void PlatformStartup() {}

void PlatformInstallCriticalHandler() {}

void PlatformStartOption(int letter) {
    if (letter == 'P') Options.named |= NAMED_REALPIPES;
}

void PlatformBeforeExit() {}
