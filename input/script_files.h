// Script files and the shell's own descriptors: the script test, moving a
// descriptor to the shell's range, and the console test.
#pragma once

// Opens name as a script (see OpenScriptFile); when that fails, name with
// ".sh" appended.  The descriptor is positioned at the start of the file.
// On failure SysErrno tells why name itself failed, unless no file of that
// name exists (then why name.sh failed).
int OpenScript(const char* name, char** interpreter = nullptr, int* wordCount = nullptr);
// Opens name read-only, in text mode, not inherited by child programs.  The
// file must hold something in its first 512 bytes and no byte below 8 there
// (else it is closed and -1 given, with SysErrno SYS_ENOEXEC).  When the outputs are wanted: for a first
// line "#!words", interpreter gets a copy (current area) of the line from its
// first word on and wordCount the number of words; otherwise "" and 0.
int OpenScriptFile(const char* name, char** interpreter = nullptr, int* wordCount = nullptr);
// Gives fd when it is at the shell's mark (10) or above; otherwise a
// duplicate at 10 or above, recorded with fd's file, and fd is closed.
// "too many files open" is reported when none can be had (negative result).
int MoveAboveMark(int fd);
// The same for a descriptor that may not be open: NOT_OPEN then, nothing
// reported (one duplicate tells both).
constexpr int NOT_OPEN = -2;
int MoveAboveMarkIfOpen(int fd);
// Whether fd is the console: a descriptor read through the line editor.
bool IsConsoleDevice(int fd);
