// The start-up argument builder of every Morvane program: a program started
// through the system's loader builds its argument vector itself, so that all
// programs of the system take the same command-line conventions and a caller
// can pass lists longer than the command tail through a response file.  A
// program the host started keeps the host's vector.
//
// Argument 0: on MS-DOS the program's full path with "/" for "\" and in
// lower case ("unknown" before DOS 3.0 or without one); on OS/2 the name as
// the caller wrote it, "/" for "\", lower-cased unless its drive is HPFS.
// OS/2 also gives the process's switch-list entry the program's base name.
//
// The tail (the OS/2 argument text) is split at white space.  An argument
// that begins with a single quote runs to the next single quote that has no
// "\" before it (the "\" stays); one that begins with a double quote runs to
// the next double quote, where backslashes before a double quote follow the
// DOS start-up rule (2n of them give n and the quote ends the argument,
// 2n + 1 give n and a literal quote), so that every argument the shell
// quotes comes back as it was.  The quotes are dropped; without a closing
// quote the argument runs to the end.  Other arguments run to the next blank
// or tab, with the same rule for backslashes before a double quote.  Unless
// an argument began with a single quote, "$name" (letters and digits: "_" is
// no letter yet when the builder runs) and "${name}" are replaced by the
// environment variable's value when there is one; the value is not scanned
// again.  A quoted argument is then taken as it is; "@name" names a response
// file (one argument a line, a line ending in "\" going on with a newline on
// the next, a Ctrl-Z ending the text; a file named *.tmp is deleted once
// read), and when the file cannot be opened the argument is taken as a
// pattern like any other; an argument holding any of ? * [ ] \ is expanded
// to the sorted names it matches (or stays, "\" before a pattern character
// dropped, when nothing matches).
//
// OS/2: when the string after the argument text is "~" and the name again,
// the strings after it are the arguments, each as it is but for one leading
// "~" (the form the OS/2 shell writes): no quotes, references, response
// files or patterns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Run by every program before anything reads its arguments: replaces
// *argc and *argv with the vector built from what the loader handed the
// program (kept for the life of the program), or leaves them as they are
// for a program the host started.  Running out of memory or a read error on
// a response file ends the program (FatalArgumentError).
void BuildArguments(int* argc, char*** argv);

// The switch-list title for argument 0: its base name without directory and
// extension, at most 60 characters.
std::string SwitchListTitle(std::string_view name);

// Appends the arguments of a command tail (or OS/2 argument text).
void AppendTailArguments(std::string_view tail, std::vector<std::string>* arguments);

// Prints format on standard error with "stdargv", the system's text for
// error and text, and ends the program with status 1.  The formats are
// "%s: %s\n" and "%s: %s (%s)\n".
[[noreturn]] void FatalArgumentError(int error, const char* format, const char* text);
