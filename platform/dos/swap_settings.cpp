// The swap settings of the MS-DOS build.
#include "platform/dos/swap_settings.h"

#include "platform/build.h"

SwapSettings Swapping;

SwapSettings* PlatformSwapSettings() { return &Swapping; }
