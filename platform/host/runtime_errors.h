// The C run-time library's side of errors, shared by both machines: the
// error number (errno) a system error code turns into, and the text of each
// error number.  Both machines' libraries use one table, as the MS-DOS and
// OS/2 C libraries do; the codes of the two systems agree where they
// overlap.
#pragma once

// The error number for a DOS error code or an OS/2 return code.
int RuntimeErrnoFor(int systemError);
// The text of an error number ("No such file or directory").
const char* RuntimeErrorText(int error);
