// Inside the expander: the substitutions the substituting reader calls.
#pragma once

#include <cstdint>

// Reads the reference after "$" (first is the character after it, already
// read raw; '(' when "$((" has been seen and the second "(" is still to be
// read), computes its value and pushes it as a source of kind 1.  False,
// with the expansion error flag set, when an error was reported.
bool SubstituteParameter(int context, int first);

// The value with the shortest (longest) prefix that matches pattern
// removed, op '#', or the suffix, op '%'; value itself when nothing
// matches.  A removed suffix gives a copy, a removed prefix a pointer into
// value.
const char* RemovePattern(const char* value, const char* pattern, char op, bool longest);

// Whether c, read after "$", begins a parameter reference.
bool StartsReference(int c);

// Pushes value as a substituted value (kind 1), every character quoted in
// the double-quoted and assignment contexts; nothing for the empty string.
// A value is plain text; with marked, it is marked text (the word of an
// operator such as ${x-word}).
void PushValue(const char* value, int context, bool marked = false);
