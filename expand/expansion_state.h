// The state word expansion shares with the input layer and the evaluator.
#pragma once

#include <cstdint>

// The expansion error flag: set by every error report inside expansion
// (and by the input layer's "Shell input nested too deeply" and "input line
// too long"); the expander clears it before a word and tests it after.
extern uint8_t ExpansionError;
