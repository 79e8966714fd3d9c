// Fuzz target: each input is a script, parsed line by line inside this
// process (the coverage that guides the mutations) and then run whole by
// one of the two sanitizer-built programs in a scratch directory.
//
// The child runs as an unprivileged user, with drive C: mapped to its own
// scratch directory, so a mutated script cannot reach the host's files or
// programs.  A child that a sanitizer stopped (its report goes to a file
// outside the child's reach, so no text a script prints can pass for one),
// or that died of a fault signal, is a crash: the target aborts and the
// fuzzer keeps the input.  A
// child still running after a few seconds is killed and counted as a hang,
// and its input is kept in hangs/ for a look (a mutated `while :` loop is
// one too).  A temporary file left in the child's TMP after it ended by
// itself is counted the same way, in leftovers/.  The counts are written to
// stats.txt in the work directory after every run.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "input/heredoc.h"
#include "tests/unit/parse_session.h"
#include "tests/unit/shell_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int CHILD_SECONDS = 4;

struct Counts {
    unsigned long runs = 0, hangs = 0, leftovers = 0;
};

Counts Figures;
std::string WorkDir;  // MORVANE_FUZZ_WORK: scratch, hangs/, leftovers/, stats.txt
std::string Programs[2];
uid_t Nobody = 65534;
gid_t NobodyGroup = 65534;

void Setup() {
    const char* work = getenv("MORVANE_FUZZ_WORK");
    const char* dos = getenv("MORVANE_FUZZ_DOS");
    const char* os2 = getenv("MORVANE_FUZZ_OS2");
    if (!work || !dos || !os2) {
        fprintf(stderr, "script_fuzz: set MORVANE_FUZZ_WORK, MORVANE_FUZZ_DOS and MORVANE_FUZZ_OS2\n");
        exit(2);
    }
    WorkDir = work;
    Programs[0] = dos;
    Programs[1] = os2;
    fs::create_directories(WorkDir + "/hangs");
    fs::create_directories(WorkDir + "/leftovers");
    fs::create_directories(WorkDir + "/tmp");
    fs::create_directories(WorkDir + "/sanitizer");
    if (passwd* p = getpwnam("nobody")) {
        Nobody = p->pw_uid;
        NobodyGroup = p->pw_gid;
    }
    PrepareShellState();
    // The in-process parse keeps its here-document bodies in a private TMP.
    static std::string tmp = WorkDir + "/tmp";
    SetValue("TMP", tmp.c_str());
}

void Keep(const std::string& folder, const uint8_t* data, size_t size) {
    std::ostringstream name;
    name << WorkDir << '/' << folder << "/input-" << getpid() << '-' << Figures.runs;
    std::ofstream(name.str(), std::ios::binary).write(reinterpret_cast<const char*>(data), size);
}

void WriteFigures() {
    std::ostringstream name;
    name << WorkDir << "/stats-" << getpid() << ".txt";
    std::ofstream out(name.str());
    out << "runs " << Figures.runs << "\nhangs " << Figures.hangs << "\nleftovers " << Figures.leftovers << '\n';
}

// The lexer and the parser over the text up to its first NUL, line after
// line, with reports unwinding to a frame point or to the command loop.
void ParseInProcess(const std::string& text) {
    int savedStderr = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
    {
        lexparse::Session session(text.c_str());
        if (text.size() % 2) SetOption('n');
        UnwindPoint point = NewUnwindPoint();
        ShellEnv.errorPoint = OptionSet('n') ? NO_UNWIND_POINT : point;
        for (int line = 0; line < 200 && !lexparse::InputUsedUp(); ++line) {
            try {
                ParseCommandLine();
            } catch (const CommandLoopUnwind&) {
            } catch (const FrameUnwind&) {
            }
            if (ShellEnv.previous) abort();  // an error frame left behind
            DeletePendingHereFiles();
            DeleteTempFiles(1);
        }
    }
    fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
}

// The sanitizers' reports of the child (log_path): one file per process.
std::string SanitizerReport(const std::string& prefix) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(WorkDir + "/sanitizer", ec); it != fs::directory_iterator(); ++it) {
        if (it->path().string().rfind(prefix, 0) != 0) continue;
        std::ifstream in(it->path());
        std::stringstream all;
        all << in.rdbuf();
        fs::remove(it->path(), ec);
        return all.str();
    }
    return "";
}

// The whole shell over the script, in a fresh scratch directory of its own
// (so that nothing a stray process of an earlier run writes can pass for
// this run's).
void RunInChild(const uint8_t* data, size_t size) {
    std::string scratch = WorkDir + "/run-" + std::to_string(getpid()) + "-" + std::to_string(Figures.runs);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch + "/c/tmp");
    std::ofstream(scratch + "/c/s.sh", std::ios::binary).write(reinterpret_cast<const char*>(data), size);
    chown((scratch + "/c").c_str(), Nobody, NobodyGroup);
    chown((scratch + "/c/tmp").c_str(), Nobody, NobodyGroup);
    chown((scratch + "/c/s.sh").c_str(), Nobody, NobodyGroup);
    std::string errors = scratch + "/stderr";
    const std::string& program = Programs[size % 2];
    std::string report = WorkDir + "/sanitizer/" + std::to_string(getpid());
    chown((WorkDir + "/sanitizer").c_str(), Nobody, NobodyGroup);
    std::string asan = "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:log_path=" + report;
    std::string ubsan = "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=" + report;

    pid_t child = fork();
    if (child == 0) {
        setsid();
        int in = open("/dev/null", O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        if (chdir((scratch + "/c").c_str()) != 0) _exit(126);
        if (setgid(NobodyGroup) != 0 || setuid(Nobody) != 0) _exit(126);
        std::string machine = "MORVANE_MACHINE=c=" + scratch + "/c";
        char* env[] = {const_cast<char*>(machine.c_str()),
                       const_cast<char*>("TMP=c:/tmp"),
                       const_cast<char*>("HOME=c:/"),
                       const_cast<char*>("PATH=c:/bin"),
                       const_cast<char*>(asan.c_str()),
                       const_cast<char*>(ubsan.c_str()),
                       nullptr};
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("s.sh"), nullptr};
        alarm(CHILD_SECONDS);
        execve(program.c_str(), argv, env);
        _exit(127);
    }
    // (The fuzzer's own timer interrupts the wait.)
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    kill(-child, SIGKILL);  // whatever the script left running

    std::string sanitizer = SanitizerReport(report);
    bool fault = WIFSIGNALED(status) && (WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGBUS ||
                                         WTERMSIG(status) == SIGILL || WTERMSIG(status) == SIGFPE);
    if (!sanitizer.empty() || fault) {
        std::ifstream in(errors);
        std::cerr << in.rdbuf() << sanitizer;
        fprintf(stderr, "script_fuzz: %s died (status %#x)\n", program.c_str(), status);
        abort();
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        ++Figures.hangs;
        Keep("hangs", data, size);
    } else if (WIFEXITED(status)) {
        for (auto it = fs::directory_iterator(scratch + "/c/tmp", ec); it != fs::directory_iterator(); ++it) {
            if (it->path().filename().string().rfind("sht", 0) == 0) {
                ++Figures.leftovers;
                Keep("leftovers", data, size);
                std::ofstream(WorkDir + "/leftovers/names", std::ios::app)
                    << Figures.runs << ' ' << program << ' ' << it->path().filename().string() << '\n';
                break;
            }
        }
    }
    fs::remove_all(scratch, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (Setup(), true);
    (void)ready;
    std::string text(reinterpret_cast<const char*>(data), size);
    ParseInProcess(text);
    RunInChild(data, size);
    ++Figures.runs;
    WriteFigures();
    return 0;
}
