// The session builtins of the OS/2 build: start and detach.
#include <cstring>

#include "builtins/option_parser.h"
#include "builtins/table.h"
#include "core/memory.h"
#include "exec/executor.h"
#include "exec/search.h"
#include "platform/os2/sessions.h"
#include "vars/variables.h"

namespace {

// The request is the pending one for as long as the builtin runs.
struct PendingRequest {
    // The guard only lends the request. StartProgram takes it and clears PendingSession when it
    // starts the session; the destructor clears it when the launch ends before that, so a later
    // program does not pick up a dead request.
    explicit PendingRequest(SessionRequest* request) { PendingSession = request; }
    ~PendingRequest() { PendingSession = nullptr; }
    // A copy's destructor would clear PendingSession while the first guard still needs it.
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;
};

constexpr size_t TITLE_KEPT = 33;

}  // namespace

int DetachCommand(int count, char** vector) {
    if (count < 2) return PrintUsage("detach program [ parameters ... ]");
    // The words after "detach" become the command; EXEC_DETACH makes StartProgram start it without
    // waiting.
    return RunProgramByName(vector + 1, EXEC_DETACH);
}

int StartCommand(int count, char** vector) {
    SessionRequest request = DefaultSessionRequest();
    bool direct = false, processor = false;
    char title[TITLE_KEPT + 1] = "";
    ResetOptions();
    for (int c; (c = NextOption(count, vector, "t:dfWPFiC", 0)) != -1;) {
        switch (c) {
        case 't':
            std::strncpy(title, OptArg, TITLE_KEPT);
            // strncpy writes no ending zero when the title has 33 characters or more. The request
            // keeps a pointer to this buffer, which lives until the command returns.
            title[TITLE_KEPT] = '\0';
            request.pgmTitle = title;
            break;
        case 'd': direct = true; break;
        case 'f': request.fgBg = SSF_FGBG_BACK; break;
        case 'W': request.sessionType = SSF_TYPE_WINDOWABLEVIO; break;
        case 'P': request.sessionType = SSF_TYPE_PM; break;
        case 'F': request.sessionType = SSF_TYPE_FULLSCREEN; break;
        case 'i': request.environment = nullptr; break;
        case 'C': processor = true; break;
        default: return PrintUsage("start [ -dfWPFiC ] [ -t title ] [ program args..]");
        }
    }
    int operands = count - OptIndex;
    // The three extra places are for two processor words and the closing null: two operands after
    // COMSPEC and "/c" fill all five.
    char** words = static_cast<char**>(AllocOrReport(sizeof(char*) * static_cast<size_t>(operands + 3)));
    if (!words) return 1;
    int n = 0;
    // With -d the operands are the program itself. With no operands there is nothing to run
    // directly, so a shell is started even then.
    if (!direct || operands == 0) {
        if (processor) {
            words[n++] = CopyString(GetValue("COMSPEC", false));
            words[n++] = CopyString("/c");
        } else {
            words[n++] = CopyString(GetValue("SHELL", false));
        }
    }
    for (int i = OptIndex; i < count; ++i) words[n++] = vector[i];
    words[n] = nullptr;
    // Declared after request, title and words are ready, and destroyed before request, so
    // PendingSession never outlives what it points to.
    PendingRequest pending(&request);
    // Only -1 counts as failure; any other result gives 0.
    return RunProgramByName(words, 0) == -1 ? 1 : 0;
}
