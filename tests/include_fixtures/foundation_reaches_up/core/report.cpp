// A report routine of the foundation that calls up into the input floor.
#include <cstdio>

#include "core/options.h"
#include "input/sources.h"
#include "platform/system.h"
