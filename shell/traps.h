// Traps: the commands set for a signal, DEBUG, ERR and EXIT.
#pragma once

// Runs the trap of signal when one is set (-1 DEBUG, -2 ERR, 0 EXIT); the
// exit trap is taken away as it runs.  "?" keeps the status it had.
void RunTrap(int signal);
