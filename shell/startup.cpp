// The program's entry and its command loop.
#include "shell/startup.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "builtins/option_parser.h"
#include "builtins/release.h"
#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "core/streams.h"
#include "edit/bindings.h"
#include "edit/editor_table.h"
#include "edit/history.h"
#include "edit/line_editor.h"
#include "exec/executor.h"
#include "exec/redirection.h"
#include "input/heredoc.h"
#include "input/lexer.h"
#include "input/sources.h"
#include "parse/parser.h"
#include "parse/tree.h"
#include "platform/build.h"
#include "platform/system.h"
#include "shell/leaving.h"
#include "shell/traps.h"
#include "vars/environment.h"
#include "vars/variables.h"

namespace {

// Pushes a descriptor as a file source through the template.
void PushDescriptor(int fd, SourceReader reader, const char* name) {
    SourceTemplate = SourceDescriptor{};
    SourceTemplate.fd = static_cast<int16_t>(fd);
    PushSource(&SourceTemplate, reader, name);
}

bool IsBaseSource() { return SourceLevel(0) == 1; }

// One entry of a mail check: the file exists, changed since the last check
// and is not empty.
bool HasNewMail(const char* file) {
    SysFileInfo info;
    if (SysStat(file, &info) != 0) return false;
    return info.modified > static_cast<int64_t>(State.lastMailCheck) && info.size != 0;
}

// Runs body with the command loop's unwind point standing; gives true when
// it was unwound.
template <class Body>
bool UnwoundToLoop(Body&& body) {
    try {
        body();
        return false;
    } catch (const CommandLoopUnwind&) {
        return true;
    } catch (const FrameUnwind&) {
        // An error frame's owner always catches its own unwind; one that
        // reaches the loop is treated as an unwind to the loop.
        return true;
    }
}

}  // namespace

void ShellMain(int count, char** vector) {
    PlatformStartup();
    // Each shell starts its RANDOM sequence afresh; an imported RANDOM reseeds.
    SeedRandom(static_cast<int32_t>(std::random_device{}()));
    uint8_t restrictedByName = ImportEnvironment(vector[0]);
    CloseShellDescriptors();
    SetExitStatus(0);  // $? reads 0 before the first command has run
    State.startTime = std::time(nullptr);

    if (count > 1) ConvertDosSwitches(vector, &count);

    std::string cwd = SysCurrentDirectory(0);
    std::strncpy(State.initialDirectory, cwd.c_str(), sizeof State.initialDirectory - 1);
    State.startDrive = SysCurrentDrive();

    bool readProfiles = false, commandGiven = false, oneLine = false;
    bool restrictRequested = false, traceRequested = false;
    ResetOptions();
    for (int c; (c = NextOption(count, vector, "PRabc:defghijklmnopqrtsuvwxyz0", 0)) != -1;) {
        switch (c) {
        case '0': readProfiles = true; break;
        case 'R':
        case 'P': PlatformStartOption(c); break;
        case 'c':
            ClearPrompts();
            commandGiven = true;
            PushStringSource(OptArg, StringReader, "");
            break;
        case 'i':
            State.interactive = 1;
            SetOption('i');
            break;
        case 'q': break;
        case 'r': restrictRequested = true; break;
        case 't':
            SetValue("PS1", "");
            ClearAttribute("PS1", VAR_EXPORT);
            oneLine = true;
            break;
        case 'x': traceRequested = true; break;
        default:
            if (c >= 'a' && c <= 'z') SetOption(static_cast<char>(c));
            break;
        }
    }

    int first = OptIndex;
    int operands = count - first;
    const char* name = vector[0];
    if (!commandGiven && !oneLine && operands > 0) {
        // The operand "-" is no script: it only becomes the shell's name,
        // so $0 reads "-" and the profiles are read.
        name = vector[first];
        if (std::strcmp(name, "-") != 0) {
            ClearPrompts();
            if (!PushFile(name)) {
                ReportAndRecover("%s: %s (%s)\n", "cannot open script", name, SysErrorText(SysErrno));
                ExitStatus = 1;
                LeaveShell();
            }
        }
    }

    if (SourceLevel(0) == 4) {
        PushDescriptor(0, oneLine ? OneLineReader : FileReader, "");
        if (SysIsTerminal(0) && SysIsTerminal(1)) {
            SetOption('s');
            PrintRelease(stderr);
            State.interactive = 1;
            State.editorActive = 1;
            HistoryEnabled = 1;
            LoadHistory();
            ReadKeyBindings();
        }
    }
    LinkLineEditor();

    SetOptionsVariable();
    if (name[0] == '-' || readProfiles) ReadProfiles();
    if (State.interactive) std::signal(SIGTERM, RecordSignal);
    InstallTerminationHandlers(State.interactive);

    bool early = UnwoundToLoop([&] {
        std::signal(SIGINT, OnInterrupt);
        SetStartupParameters(operands, vector + first, name);
        InputSource* base = &InputStack[1];
        if (traceRequested) base->kind |= SOURCE_MARK_XTRACE;
        if (restrictRequested || restrictedByName) base->kind |= SOURCE_MARK_RESTRICTED;
    });
    if (early) LeaveShell();

    for (;;) {
        UnwoundToLoop([] {
            if (State.envPending && IsBaseSource()) {
                State.envPending = 0;
                const char* env = GetValue("ENV", false);
                if (env && *env) PushFile(env);
            }
            if (State.interactive && IsBaseSource()) {
                StartOfPrompt();
                CheckMail();
                PlatformBeforePrompt();
                PromptVariable = "PS1";
                CloseShellDescriptors();
            }
            RunCommandTurn();
        });
        CurrentArea = 0;
    }
}

void ConvertDosSwitches(char** vector, int* count) {
    int converted = 0;
    for (int i = 1; i < *count; ++i) {
        char* a = vector[i];
        if (a[0] != '/' || a[1] == '\0' || a[2] != '\0') return;
        a[0] = '-';
        a[1] = ToLowerAscii(a[1]);
        ++converted;
        if (a[1] != 'c') continue;
        const char* tail = SysCommandTail();
        const char* p = tail;
        while (*p && !(p[0] == '/' && (p[1] == 'c' || p[1] == 'C'))) ++p;
        if (!*p) return;
        p += 2;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p && *p != '\r' && i + 1 < *count) {
            size_t n = std::strcspn(p, "\r");
            char* rest = static_cast<char*>(std::malloc(n + 1));
            std::memcpy(rest, p, n);
            rest[n] = '\0';
            vector[i + 1] = rest;
            vector[i + 2] = nullptr;
            *count = 1 + converted + 1;
        }
        return;
    }
}

void ReadProfiles() {
    char* profile = HomeFileName("profile");
    State.interactive = 1;
    PushFile(profile);
    // The editor's RootDrive names the system profile's drive; 0 stands for
    // the start-up drive, which is then kept there.
    int drive = EditorSettingValue(SETTING_ROOT_DRIVE);
    if (drive < 1 || drive > 26) {
        drive = State.startDrive;
        SetEditorSetting(SETTING_ROOT_DRIVE, static_cast<uint8_t>(drive));
    }
    char system[] = "x:/etc/profile";
    system[0] = static_cast<char>('a' + drive - 1);
    PushFile(system);
}

void RunCommandTurn() {
    while (ShellEnv.previous) PopErrorFrame();
    CurrentArea = 1;
    DeleteTempFiles(1);
    FreeArea(1);
    WordList = nullptr;
    IoList = nullptr;
    ShellEnv.errorPoint = NO_UNWIND_POINT;

    // The command loop's word buffer serves every turn: each word written
    // into it ends with a terminator of its own, so nothing needs clearing.
    static char buffer[WORD_BUFFER_SIZE];
    ShellEnv.wordStart = ShellEnv.wordNext = buffer;
    ShellEnv.wordLimit = buffer + WORD_TEXT_LIMIT;

    ContinuationDepth = 0;
    ReadingCommand = 1;
    InterruptSeen = 0;
    InSubshell = 0;
    // Every output stream of the shell: the program opens no others.
    FlushStandardOutput();

    TreeNode* tree = nullptr;
    bool unwound = UnwoundToLoop([&] { tree = ParseCommandLine(); });
    if (unwound || !tree || InterruptSeen) {
        if (InterruptSeen && SourceLevel(0) == 2) PopSource();
        while (ShellEnv.previous) PopErrorFrame();
        DeletePendingHereFiles();
        if (!State.interactive && InterruptSeen) LeaveShell();
        ReadingCommand = 0;
        InterruptSeen = 0;
        return;
    }

    ReadingCommand = 0;
    // The command is in the history before it runs.
    EnterPendingLine();
    ResetExecutorState();
    ResetDescriptorSaves();
    InterruptSeen = 0;
    InSubshell = 0;
    InDebugTrap = 0;
    InErrTrap = 0;

    UnwoundToLoop([&] {
        if (!OptionSet('n')) ExecuteTree(tree, -1, -1, 0);
    });

    ExecutionDepth = 0;
    PopVariableScopes();
    UndoRedirections(0, true);

    if (!State.interactive && InterruptSeen) {
        InSubshell = 0;
        LeaveShell();
    }
    if (PendingSignal) {
        int signal = PendingSignal;
        PendingSignal = 0;
        RunTrap(signal);
    }
}

void CheckMail() {
    int32_t limit = GetIntegerValue("MAILCHECK");
    uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    if (now - State.lastMailCheck < static_cast<uint32_t>(limit) || (SpecialsOff & SPECIAL_MAILCHECK)) return;
    const char* mailPath = GetValue("MAILPATH", false);
    if (!*mailPath) {
        const char* mail = GetValue("MAIL", false);
        if (*mail && HasNewMail(mail)) std::fputs("You have mail\n", stderr);
    } else {
        std::string entries = mailPath;
        size_t start = 0;
        while (start <= entries.size()) {
            size_t end = entries.find(';', start);
            if (end == std::string::npos) end = entries.size();
            std::string entry = entries.substr(start, end - start);
            size_t percent = entry.find('%');
            std::string file = entry.substr(0, percent);
            if (!file.empty() && HasNewMail(file.c_str())) {
                if (percent == std::string::npos)
                    std::fputs("You have mail\n", stderr);
                else
                    std::fprintf(stderr, "%s\n", entry.c_str() + percent + 1);
            }
            start = end + 1;
        }
    }
    State.lastMailCheck = now;
}
