// The top floor may include itself and every floor below.
#include "exec/executor.h"
#include "shell/leaving.h"
