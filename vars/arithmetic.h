// The arithmetic evaluator's interface: 32-bit signed integer expressions
// given as strings ($((...)), let, ((...)) and assignments to integer
// variables).
#pragma once

#include <cstdint>

#include "expand/expansion_state.h"

// Evaluates the whole text and gives the value left on the stack.  Errors
// are reported through the shell's error report and set ExpansionError;
// the caller tests the flag and discards the value when it is set.
int32_t EvaluateExpression(const char* text);

// The base of the last based constant ("[16]ff") read by the latest
// evaluation; -1 when it read none.  StoreInteger gives it to an integer
// variable that has no base yet.
extern int16_t ArithmeticLastBase;
