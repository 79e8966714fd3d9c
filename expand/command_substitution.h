// Command substitution: `command` and $(command) inside a word.
#pragma once

// Where the substitution stands, which decides how its output is read back.
constexpr int CAPTURE_UNQUOTED = 0;  // characters plain, each newline a blank
constexpr int CAPTURE_QUOTED = 1;    // in double quotes or an assignment: marked
constexpr int CAPTURE_HEREDOC = 2;   // in a here-document body: plain, newlines kept

// Called after "`" (closing '`') or "$(" (closing ')') has been read from the
// current source.  Runs the command and pushes its output as a source of
// kind 2; false (and the expansion error flag set) on failure.
bool SubstituteCommand(int context, int closing);
