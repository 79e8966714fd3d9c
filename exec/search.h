// The command search and launch: finding a program along PATH, deciding how
// it is run (directly, through the command processor, through a shell
// interpreter), preparing its arguments and environment within the limits
// of the system, starting it, and turning the outcome into a status or a
// message.
#pragma once

#include <cstdint>

struct ProgramMode;

// What the search found.
constexpr int PROGRAM_NONE = 0;    // nothing (SysErrno is ENOENT)
constexpr int PROGRAM_BINARY = 1;  // ".exe" or ".com"
constexpr int PROGRAM_BATCH = 2;   // ".bat" (OS/2: ".cmd")
constexpr int PROGRAM_SCRIPT = 3;  // no extension, or ".sh", and the script test accepts it

// Room a path buffer for FindProgram must have: the longer of the two
// builds' buffers (MS-DOS 145, OS/2 195 characters, terminator included).
constexpr int PROGRAM_PATH_SIZE = 196;
// The build's own path buffer: a directory plus a name is cut to one less.
int ProgramPathLimit();

// Looks name up: only the name itself when it holds "/" or a drive ("a:x"),
// otherwise along PATH (";"-separated, an empty element is the current
// directory), each place with "", ".exe", ".com", ".sh" and ".bat" (OS/2
// ".cmd") appended in turn.  buffer (at least PROGRAM_PATH_SIZE bytes)
// receives the path found, with the extension that matched.  Gives the kind;
// PROGRAM_NONE with SysErrno ENOENT when nothing was found.  Used by type,
// whence and tracked aliases too.
int FindProgram(char* buffer, const char* name);

// The executor's launch step: the environment mode when the program's
// ProgramMode asks for it, otherwise LaunchProgram with the environment
// built for the program.  Gives its status, or -1 with SysErrno set; for a
// program found nowhere SysErrno is ENOENT and nothing is reported (the
// executor tries the non-preferred builtins first).  With EXEC_REPLACE a
// failed start ends the shell with status -1.
int LaunchCommand(char** words, uint16_t flags);
// "%s: not found\n" with the name, status -1 (errexit obeyed).
void ReportNotFound(const char* name);

// Finds and starts the program words[0] with the environment (null: too
// large, which fails with E2BIG).  Gives the program's exit code or -1 with
// SysErrno set; every failure but ENOENT has been reported.
int LaunchProgram(char** words, char** environment, uint16_t flags);
// Set when a program that was to replace the shell (exec) could not be
// started: the shell then ends with status -1 (an enclosing subshell ends
// instead), however the exec was reached.
extern bool ReplacementFailed;
// Runs a batch file through COMSPEC "/c", or a script through its "#!"
// line or SHELL.  -1 with SysErrno 0 ("No Shell") when that fails.
int RunThroughInterpreter(const char* path, char** words, char** environment, uint16_t flags, bool isScript);
// For a program whose ProgramMode is exactly MODE_ENVIRON: its arguments,
// joined with the separator, go in the named variable, exported, and the
// program gets that name as its only argument.  0 without doing anything
// for any other mode.
int LaunchWithEnvironmentArguments(char** words, uint16_t flags);
// "%s: %s\n" with the name and the text for SysErrno (OS/2: with the name
// of the module that made the start fail between them), status -1.
void ReportLaunchError(const char* name);
// The program's ProgramMode, then the launch step, reporting "not found"
// itself (fc starts the editor through it).
int RunProgramByName(char** words, uint16_t flags);

// The response file of the program being started, if one was written; it
// goes when the program has finished, when the command is abandoned and
// when the shell ends.
void DeleteResponseFile();
// Deletes it by its name alone, as a terminating signal does (the record
// stays: the shell is ending).
void RemoveResponseFileAtOnce();

// ---- Arguments (exec/command_tail.cpp) ----------------------------------

// The arguments words[0] .. words[count - 1] quoted by the convention the
// start-up code of a DOS program splits a command line with, and joined
// with single blanks (current area; null when memory ran out).  The start-up
// code of a Morvane program (support/argument_builder.h) splits the text
// back into the same words.
char* QuoteArguments(char* const* words, int count);
// The length of one argument once quoted.
int QuotedLength(const char* word);

// The MS-DOS command tail: length byte, text, carriage return.
constexpr int COMMAND_TAIL_SIZE = 128;
// The longest argument text the shell passes (it fails from 125 on).
constexpr int COMMAND_TAIL_LIMIT = 124;
// The OS/2 command line comes to fewer than this many characters.
constexpr int OS2_COMMAND_LINE_LIMIT = 31998;
extern uint8_t CommandTail[COMMAND_TAIL_SIZE];

// Quotes and joins words[0] onwards into *text (current area) and, on
// MS-DOS, stores it in CommandTail.  Fails (false) when a "unix" program has
// an argument with a quote character (no error number), or when the text
// is too long for the system (E2BIG).
bool BuildCommandTail(char* const* words, const ProgramMode& mode, char** text);
// Writes words[0] onwards to a new response file, one argument a line (a
// newline inside an argument as backslash, newline).  Gives the argument
// for the program ("@" and the file's name, "\" for "/" with dosNames) in
// the current area, or null with SysErrno set (ENOSPC for a failed write).
char* WriteResponseFile(char* const* words, bool dosNames);
