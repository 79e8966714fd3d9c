/*
 * Gives the shared expansion error flag its single definition.
 */
#include "expand/expansion_state.h"

// Starts clear; nonzero makes substitutions return false.
uint8_t ExpansionError = 0;
