// Running the commands of an input source inside the current shell: the
// `.` script, `eval` and trap texts.
#pragma once

#include "input/sources.h"

// Pushes the source (descriptor, reader, name) as the only source of a
// nested environment and runs its commands in the current shell, with a
// command-loop point and an error frame of its own.  With one set only the
// first command line is read and run (eval, traps); otherwise every command
// up to the end of the source, whose end then unwinds back here.  args, when
// given, is a null-terminated vector ($0 first) that stands in for the
// positional parameters while the source runs.  Gives the status of the last
// command run; 0 for a text that holds no command (empty, blanks, only
// comments); -1 for a run cut short (an error, an interrupt) before any
// command ended.
int RunCommandSource(SourceDescriptor* descriptor, SourceReader reader, bool one, const char* name,
                     char** args);
