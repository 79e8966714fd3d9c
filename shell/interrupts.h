// The service that acts on an interrupt the handler has recorded.
#pragma once

// Carries out what the interrupt handler asked for: in an interactive shell
// a newline (while reading a command) and an unwind to the command loop,
// otherwise the end of the shell with status 1.
void ServiceInterrupt();
