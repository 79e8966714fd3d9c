// A report routine of the foundation that keeps to its floor.
#include <cstdio>

#include "core/options.h"
#include "platform/system.h"
