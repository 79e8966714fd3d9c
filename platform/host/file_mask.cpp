// The file-creation mask: both machines create their files as host files,
// so the mask is the host process's own.
#include <sys/stat.h>

#include "platform/system.h"

int SysSetFileMask(int mask) { return static_cast<int>(umask(static_cast<mode_t>(mask) & 0777)); }
