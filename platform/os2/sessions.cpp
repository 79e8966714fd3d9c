// Starting programs in sessions of their own.
#include "platform/os2/sessions.h"

#include <cstdio>
#include <string>

#include "exec/search.h"
#include "platform/os2/system/os2_services.h"
#include "platform/os2/system/os2_session_list.h"
#include "platform/system.h"
#include "vars/variables.h"

// Prepares a session request with default settings and starts a program from it. StartSession
// looks up the program's type, then puts the path, the environment block and the quoted arguments
// into the caller's request before DosStartSession gets it. Failures come back as -1 with SysErrno
// set.
const char ShellEnvironmentMarker[] = "";
SessionRequest* PendingSession = nullptr;

SessionRequest DefaultSessionRequest() {
    SessionRequest r = {};
    r.length = 50;
    r.related = SSF_RELATED_INDEPENDENT;
    r.fgBg = SSF_FGBG_FORE;
    r.traceOpt = SSF_TRACEOPT_NONE;
    r.environment = ShellEnvironmentMarker;
    r.inheritOpt = SSF_INHERTOPT_PARENT;
    r.sessionType = SSF_TYPE_WINDOWABLEVIO;
    r.pgmControl = SSF_CONTROL_MAXIMIZE;
    r.initXSize = 100;
    r.initYSize = 100;
    return r;
}

int StartSession(SessionRequest* request, const char* path, char** words, char** environment) {
    uint16_t type;
    if (DosQAppType(path, &type) != 0) {
        SysErrno = SYS_ENOENT;
        return -1;
    }
    // The compare needs every bit of FAPPTYP_WINDOWAPI, as its single bits mark other program
    // types. A match overrides the session type the caller chose.
    if ((type & FAPPTYP_WINDOWAPI) == FAPPTYP_WINDOWAPI) request->sessionType = SSF_TYPE_PM;
    request->pgmName = path;
    std::string block;
    if (request->environment) {
        for (char** e = environment; e && *e; ++e) {
            block += *e;
            block += '\0';
        }
        block += '\0';
        request->environment = block.data();
    }
    int count = 0;
    while (words[count]) ++count;
    char* inputs = QuoteArguments(words + 1, count - 1);
    if (!inputs) return -1;
    request->pgmInputs = inputs;
    uint16_t session;
    uint32_t process;
    uint16_t e = DosStartSession(request, &session, &process);
    // The block ends with this call, so the request must not keep a pointer into it. Success and
    // failure both put the marker back, and null stays null.
    request->environment = request->environment ? ShellEnvironmentMarker : nullptr;
    if (e != 0) {
        SysSystemError = e;
        SysErrno = SYS_ENOENT;
        return -1;
    }
    std::fprintf(stderr, "Session %d started\n", session);
    SetIntegerValue("!", session);
    return 0;
}
