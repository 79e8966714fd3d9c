// The executor leaving the shell by calling the top floor directly.
#include "core/errors.h"
#include "shell/leaving.h"
