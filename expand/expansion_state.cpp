// The state word expansion shares with the input layer and the evaluator.
#include "expand/expansion_state.h"

// Starts clear; nonzero makes substitutions return false.
uint8_t ExpansionError = 0;
