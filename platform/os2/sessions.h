// Sessions of the OS/2 build: the session request the start builtin fills
// and a foreground Presentation Manager program uses, and its start.
#pragma once

#include "platform/os2/system/os2_sessions.h"

// The system's STARTDATA record, as the shell fills it.
using SessionRequest = STARTDATA;

// The environment field's marker: the session gets the shell's environment
// (built when the session starts); null: the system's default one.
extern const char ShellEnvironmentMarker[];

// The request with the shell's defaults: an independent windowed text
// session in the foreground, the shell's environment, program control 8,
// position 0, 0 and size 100, 100.
SessionRequest DefaultSessionRequest();

// The request the next program start uses (the start builtin's, for as
// long as it runs); the start that uses it clears it, and so does the
// executor before every other external command.
extern SessionRequest* PendingSession;

// Starts the program in a new session: "Session %d started" on standard
// error and "!" set to the session id; 0, or -1 with SysErrno ENOENT when
// its type cannot be had or the session cannot be started.
int StartSession(SessionRequest* request, const char* path, char** words, char** environment);
