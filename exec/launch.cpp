// Launching a program found by the command search: a binary directly, a
// batch file through the command processor, a script through its "#!" line
// or SHELL, and the environment mode of the EXTENDED_LINE file.
#include <cerrno>
#include <cstring>
#include <string>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "exec/executor.h"
#include "exec/launch.h"
#include "exec/search.h"
#include "expand/program_mode.h"
#include "input/files.h"
#include "input/script_files.h"
#include "platform/build.h"
#include "platform/dos/swap_settings.h"
#include "platform/system.h"
#include "vars/environment.h"
#include "vars/variables.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }
bool IsWordSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The full path of the program: drive, directories resolved against the
// drive's current directory, "\" between the parts, upper case (current
// area).  Null with SysErrno set when the drive has no current directory.
char* AbsoluteProgramPath(const char* found) {
    int drive;
    const char* rest = found;
    if (found[0] && found[1] == ':') {
        drive = ToUpperAscii(static_cast<unsigned char>(found[0])) - 'A' + 1;
        rest = found + 2;
    } else {
        drive = SysCurrentDrive();
    }
    std::string text;
    if (!IsSeparator(rest[0])) {
        std::string current = SysCurrentDirectory(drive);
        if (current.size() < 2) return nullptr;
        text.assign(current, 2, std::string::npos);
        text += '/';
    }
    text += rest;
    // The components, "." and ".." taken by their meaning.
    std::string path(1, static_cast<char>('A' + drive - 1));
    path += ':';
    size_t root = path.size();
    size_t i = 0;
    while (i <= text.size()) {
        size_t j = i;
        while (j < text.size() && !IsSeparator(text[j])) ++j;
        std::string_view part(text.data() + i, j - i);
        if (part == "..") {
            size_t cut = path.rfind('\\');
            path.resize(cut == std::string::npos || cut < root ? root : cut);
        } else if (!part.empty() && part != ".") {
            path += '\\';
            path += part;
        }
        i = j + 1;
    }
    if (path.size() == root) path += '\\';
    for (char& c : path) c = ToUpperAscii(static_cast<unsigned char>(c));
    return CopyString(path.c_str());
}

// Deletes the response file when the start is over, however it ends.
struct ResponseFileGuard {
    ~ResponseFileGuard() { DeleteResponseFile(); }
};

// Starting a binary: the full path, the command tail or a response file,
// then the system's loader.
int StartBinary(const char* found, char** words, char** environment, uint16_t flags) {
    // The search has just seen the file there: it is not looked for again.
    char* path = AbsoluteProgramPath(found);
    if (!path) return -1;
    const ProgramMode& mode = CommandProgramMode;
    char* line = nullptr;
    char** arguments = words + 1;
    ResponseFileGuard responseFile;
    if (!BuildCommandTail(words + 1, mode, &line)) {
        if (!(mode.mode & (MODE_UNIX | MODE_DOS))) return -1;
        for (char** w = words + 1; *w; ++w)
            if (**w == '@') return -1;
        char* argument = WriteResponseFile(words + 1, (mode.mode & MODE_DOS) != 0);
        if (!argument) return -1;
        size_t n = std::strlen(argument);
        if (!Build.isOs2) {
            // The tail: a blank, "@" and the name.
            if (n + 1 > static_cast<size_t>(COMMAND_TAIL_SIZE - 2)) {
                SysErrno = SYS_E2BIG;
                return -1;
            }
            CommandTail[0] = static_cast<uint8_t>(n + 1);
            CommandTail[1] = ' ';
            std::memcpy(CommandTail + 2, argument, n);
            CommandTail[n + 2] = '\r';
        }
        line = argument;
        // The program must read the file: no pre-split copy of the list.
        arguments = nullptr;
    }

    int status;
    if (const SwapSettings* swap = PlatformSwapSettings();
        swap && swap->methods && !(mode.mode & MODE_NOSWAP) && !(flags & EXEC_REPLACE)) {
        // MS-DOS: the swap manager writes the shell out around the program.
        TerminationHold held;
        status = PlatformSwapAndRun(path, CommandTail, environment);
    } else {
        // MS-DOS with swapping disabled or a "noswap" program: a child with
        // the shell staying in memory, or the program in the shell's place.
        // OS/2: the process back-end starts it as the flags say.
        status = PlatformStartProgram(path, words, line, arguments, environment, flags);
    }
    if (status == -1) LoaderRefused = true;
    DeleteResponseFile();
    return SetExitStatus(status);
}

// The words of text split at blanks (current area), at most room of them.
int SplitWords(char* text, char** out, int room) {
    int count = 0;
    char* p = text;
    while (*p && count < room) {
        while (IsWordSpace(*p)) ++p;
        if (!*p) break;
        out[count++] = p;
        while (*p && !IsWordSpace(*p)) ++p;
        if (*p) *p++ = '\0';
    }
    return count;
}

int CountWords(char** words) {
    int n = 0;
    while (words[n]) ++n;
    return n;
}

// Removes the variable of the environment mode however the launch ends,
// keeping the error number.
struct VariableRemoval {
    const char* name;
    ~VariableRemoval() {
        int error = SysErrno;
        UnsetVariable(name, true);
        SysErrno = error;
    }
};

}  // namespace

bool EnvironmentLaunch(char** words, uint16_t flags, int* status) {
    ProgramMode& mode = CommandProgramMode;
    if (mode.mode != MODE_ENVIRON || !mode.variableName) return false;
    size_t total = 1;
    for (char** w = words + 1; *w; ++w) total += std::strlen(*w) + 1;
    char* joined = static_cast<char*>(Allocate(total));
    char* name = joined ? CopyString(mode.variableName) : nullptr;
    if (!joined || !name) {
        mode.mode = 0;
        return false;
    }
    char* out = joined;
    for (char** w = words + 1; *w; ++w) {
        if (w != words + 1) *out++ = mode.separator;
        size_t n = std::strlen(*w);
        std::memcpy(out, *w, n);
        out += n;
    }
    *out = '\0';
    SetValue(name, joined);
    SetAttribute(name, VAR_EXPORT);
    VariableRemoval removal{name};
    char* arguments[3] = {words[0], name, nullptr};
    *status = LaunchProgram(arguments, BuildEnvironment(false), flags);
    return true;
}

int LaunchWithEnvironmentArguments(char** words, uint16_t flags) {
    int status = 0;
    EnvironmentLaunch(words, flags, &status);
    return status;
}

int LaunchCommand(char** words, uint16_t flags) {
    int status;
    if (EnvironmentLaunch(words, flags, &status)) return status;
    return LaunchProgram(words, BuildEnvironment((CommandProgramMode.mode & MODE_EXPORT) != 0), flags);
}

int LaunchProgram(char** words, char** environment, uint16_t flags) {
    LoaderRefused = false;
    int status = -1;
    if (!environment) {
        SysErrno = SYS_E2BIG;
    } else if (char* buffer = static_cast<char*>(Allocate(PROGRAM_PATH_SIZE)); !buffer) {
        SysErrno = SYS_ENOMEM;
    } else {
        switch (FindProgram(buffer, words[0])) {
        case PROGRAM_BINARY: status = StartBinary(buffer, words, environment, flags); break;
        case PROGRAM_BATCH: status = RunThroughInterpreter(buffer, words, environment, flags, false); break;
        case PROGRAM_SCRIPT: status = RunThroughInterpreter(buffer, words, environment, flags, true); break;
        default: break;
        }
    }
    if (status != -1) return status;
    // A name found nowhere is reported by the executor, after it has tried
    // the builtins that come last; a program that was to replace the shell
    // is reported here, as the shell ends.
    if (SysErrno != SYS_ENOENT || (flags & EXEC_REPLACE)) ReportLaunchError(words[0]);
    if (flags & EXEC_REPLACE) {
        ExitStatus = -1;
        ReplacementFailed = true;
        LeaveShellHook();
    }
    return -1;
}

bool ReplacementFailed = false;

int RunThroughInterpreter(const char* path, char** words, char** environment, uint16_t flags, bool isScript) {
    char* front[MODE_LINE_SIZE / 2 + 2];
    int frontCount = 0;
    char* target;
    if (!isScript) {
        target = CopyString(path);
        for (char* p = target; *p; ++p)
            if (*p == '/') *p = '\\';
        const char* comspec = GetValue("COMSPEC", false);
        char* interpreter = CopyString(comspec ? comspec : "");
        if (interpreter) frontCount = SplitWords(interpreter, front, MODE_LINE_SIZE / 2);
        if (!frontCount) {
            SysErrno = 0;
            return -1;
        }
        char* option = CopyString("/c");
        if (!option) {
            SysErrno = SYS_ENOMEM;
            return -1;
        }
        if (!Build.isOs2 && SysGetVersion().major < 4)
            if (int c = SysSwitchCharacter()) option[0] = static_cast<char>(c);
        front[frontCount++] = option;
    } else {
        char* line = nullptr;
        int count = 0;
        int fd = OpenScript(path, &line, &count);
        if (fd < 0) {
            SysErrno = SYS_ENOENT;
            return -1;
        }
        CloseFile(fd, true);
        if (count > 0 && line) frontCount = SplitWords(line, front, MODE_LINE_SIZE / 2);
        if (!frontCount) {
            const char* shell = GetValue("SHELL", false);
            if (!shell || !*shell) {
                SysErrno = 0;
                return -1;
            }
            char* copy = CopyString(shell);
            if (!copy) {
                SysErrno = 0;
                return -1;
            }
            front[frontCount++] = copy;
        }
        target = CopyString(path);
    }

    // A host interpreter cannot open the file by a name in another letter
    // case or by a drive-relative name: it gets the file's host path.  A
    // Morvane interpreter sees the name as the search found it (its $0).
    if (!SysIsCooperatingProgram(front[0]))
        if (std::string host = SysHostOpenName(path); !host.empty())
            if (char* copy = CopyString(host.c_str())) target = copy;

    int rest = CountWords(words) - 1;
    char** vector = static_cast<char**>(AllocOrReport(sizeof(char*) * static_cast<size_t>(frontCount + rest + 2)));
    if (!vector || !target) {
        SysErrno = 0;
        return -1;
    }
    int n = 0;
    for (int i = 0; i < frontCount; ++i) vector[n++] = front[i];
    vector[n++] = target;
    for (int i = 1; i <= rest; ++i) vector[n++] = words[i];
    vector[n] = nullptr;

    FindProgramMode(vector[0], &CommandProgramMode);
    if (!isScript) CommandProgramMode.mode &= static_cast<uint16_t>(~MODE_SWITCH);
    int status;
    if (!EnvironmentLaunch(vector, flags, &status)) status = LaunchProgram(vector, environment, flags);
    if (status == -1) SysErrno = 0;
    return status;
}
