// Program files and host processes for the loaders of both machines.
#include "platform/host/process.h"

#include "platform/host/handles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/host/listings.h"
#include "platform/host/program_start.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/system.h"

// The mark every Morvane program carries: a section of this name (kept
// by the linker although nothing refers to it).
#define MORVANE_MARK_SECTION ".morvane.program"
__attribute__((used, retain, section(MORVANE_MARK_SECTION))) static const char ProgramMark[] = "Morvane";

namespace {

constexpr size_t SCRIPT_TEST_BYTES = 512;

bool IsExtensionExe(std::string_view name) {
    // A name that is nothing but ".exe" does not count, since no name would be left without the
    // extension.
    if (name.size() <= 4) return false;
    return HostSameName(name.substr(name.size() - 4), ".exe");
}

std::string_view LastComponent(std::string_view path) {
    size_t cut = path.find_last_of("/\\");
    if (cut != std::string_view::npos) return path.substr(cut + 1);
    // Without a slash, a drive prefix still has to go: "c:tool" gives "tool".
    if (path.size() >= 2 && path[1] == ':') return path.substr(2);
    return path;
}

long ReadAt(int fd, void* buffer, size_t count, off_t offset) {
    // pread leaves the descriptor's own position alone. It can give fewer bytes than asked, so
    // callers that need them all compare the count.
    for (;;) {
        ssize_t n = pread(fd, buffer, count, offset);
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

uint64_t Little(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    // Starts at the highest byte: 34 12 gives 0x12, then 0x1234.
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The environment strings as the child's array; a start record (when one
// is given) first, and no other string of that name.
std::vector<char*> EnvironmentArray(const std::vector<std::string>& env, char* record) {
    // The array points into env and record and copies nothing, so both must outlive the call that
    // uses it.
    std::vector<char*> out;
    out.reserve(env.size() + 2);
    if (record) out.push_back(record);
    size_t nameLength = std::strlen(START_VARIABLE);
    for (const std::string& e : env) {
        // The '=' is tested as well, so a variable whose name merely begins the same way is kept.
        if (record && e.compare(0, nameLength, START_VARIABLE) == 0 && e.size() > nameLength && e[nameLength] == '=')
            continue;
        out.push_back(const_cast<char*>(e.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

std::vector<char*> ArgumentArray(const HostStart& start) {
    std::vector<char*> out;
    out.reserve(start.argv.size() + 1);
    for (const std::string& a : start.argv) out.push_back(const_cast<char*>(a.c_str()));
    // A program expects at least its own name, so an empty argument list gets the file's path.
    if (out.empty()) out.push_back(const_cast<char*>(start.file.c_str()));
    out.push_back(nullptr);
    return out;
}

// The start record with room for the process id, which only the child
// knows: "MORVANE_START=" + digits + ";machine;program;payload".
struct RecordBuffer {
    // Everything is allocated in the constructor, because Fill runs in a forked child. The text
    // must not be resized afterwards: the environment array already holds its address.
    std::vector<char> text;
    size_t digitsAt = 0;
    std::string rest;

    explicit RecordBuffer(const HostStart& start) {
        std::string value = EncodeStartRecord(0, start.machine, start.program, start.payload);
        // Encoded with process id 0 and cut at the first ';', which leaves everything that follows
        // the digits.
        rest = value.substr(value.find(';'));
        std::string prefix = std::string(START_VARIABLE) + "=";
        digitsAt = prefix.size();
        // 24 bytes are room for the at most 23 digits that Fill produces; the extra 1 is for the
        // NUL.
        text.assign(prefix.size() + 24 + rest.size() + 1, '\0');
        std::memcpy(text.data(), prefix.data(), prefix.size());
    }
    // Only copies bytes: safe between fork and exec.
    char* Fill(long pid) {
        char digits[24];
        int n = 0;
        unsigned long v = static_cast<unsigned long>(pid);
        do {
            // Digits come out last first and are copied back in reverse: 407 is stored as 7, 0, 4
            // and written as 407.
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && n < 23);
        char* p = text.data() + digitsAt;
        while (n) *p++ = digits[--n];
        std::memcpy(p, rest.data(), rest.size());
        p[rest.size()] = '\0';
        return text.data();
    }
};

// What a program file's contents tell, kept per host file: the command
// search, the type test and the loader all ask about the same file for one
// start.  An answer stands while the file keeps its identity, size and
// times; it is kept only for a file that had not changed for two seconds
// when it was read, as a directory listing is (a change within the clock
// tick of the reading could leave the times as they were).
enum FactState : int8_t { FACT_UNKNOWN = -1, FACT_NO = 0, FACT_YES = 1 };

struct ProgramFacts {
    std::string host;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {0, 0};
    struct timespec changed = {0, 0};
    FactState binary = FACT_UNKNOWN;   // not text: empty, or a byte below 8 in its first bytes
    FactState morvane = FACT_UNKNOWN;  // one of the Morvane programs
};

constexpr int KEPT_FACTS = 16;
ProgramFacts KeptFacts[KEPT_FACTS];
int NextFacts = 0;

bool FactsMatch(const ProgramFacts& f, const std::string& host, const struct stat& st) {
    return f.device == st.st_dev && f.inode == st.st_ino && f.size == st.st_size && HostSameTime(f.modified, st.st_mtim) &&
           HostSameTime(f.changed, st.st_ctim) && f.host == host;
}

ProgramFacts* KnownFacts(const std::string& host, const struct stat& st) {
    for (ProgramFacts& f : KeptFacts)
        if (FactsMatch(f, host, st)) return &f;
    return nullptr;
}

// The record for the file to keep a new fact in, or null when the file is
// too fresh to be kept.
ProgramFacts* FactsToKeep(const std::string& host, const struct stat& st) {
    if (ProgramFacts* f = KnownFacts(host, st)) return f;
    if (!HostListingKeepable(st)) return nullptr;
    ProgramFacts& f = KeptFacts[NextFacts];
    NextFacts = (NextFacts + 1) % KEPT_FACTS;
    f = ProgramFacts{host, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, FACT_UNKNOWN, FACT_UNKNOWN};
    return &f;
}

bool ReadsAsBinary(const std::string& host) {
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char buffer[SCRIPT_TEST_BYTES];
    long n = ReadAt(fd, buffer, sizeof buffer, 0);
    close(fd);
    if (n < 0) return false;
    if (n == 0) return true;
    for (long i = 0; i < n; ++i)
        if (buffer[i] < 8) return true;
    return false;
}

bool CarriesMorvaneMark(const std::string& host);

}  // namespace

bool HostIsBinaryProgram(const std::string& host) {
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(host.c_str(), X_OK) != 0) return false;
    if (const ProgramFacts* f = KnownFacts(host, st); f && f->binary != FACT_UNKNOWN) return f->binary == FACT_YES;
    bool binary = ReadsAsBinary(host);
    if (ProgramFacts* f = FactsToKeep(host, st)) f->binary = binary ? FACT_YES : FACT_NO;
    return binary;
}

namespace {

// The alias lookup; *spelt tells whether the program was found as spelt.
bool ResolveAlias(const char* path, HostPath* out, bool* spelt) {
    if (out->status != HOST_PATH_NEW || out->device != HOST_NOT_DEVICE) return false;
    std::string_view text(path);
    std::string_view last = LastComponent(text);
    if (!IsExtensionExe(last)) return false;
    std::string stripped(text.substr(0, text.size() - 4));
    HostPath program;
    if (!HostResolvePath(stripped.c_str(), &program) || program.status != HOST_PATH_FOUND ||
        program.device != HOST_NOT_DEVICE || program.isDirectory || !HostIsBinaryProgram(program.host))
        return false;
    *spelt = program.spelt;
    out->status = HOST_PATH_FOUND;
    out->isDirectory = false;
    out->drive = program.drive;
    out->host = std::move(program.host);
    out->relative = std::move(program.relative);
    out->relative += last.substr(last.size() - 4);
    return true;
}

}  // namespace

bool HostResolveProgramAlias(const char* path, HostPath* out) {
    bool spelt;
    return ResolveAlias(path, out, &spelt);
}

namespace {

// Programs found through their ".exe" name, kept: the loaders are handed
// the full path of the program ("C:\BIN\LS.EXE"), which no file spells,
// again with every start.  What such a path finds depends on the
// directories on the way to the program and on the program file itself (a
// binary, executable); a kept answer stands while all of those keep their
// identity, type and times.  Only a path that names the same place
// whatever the current directory is kept (a full drive path, or a path from
// the current drive's root, kept with that drive).  When the program
// was found as spelt (no lookup without regard to case on the way), only
// its own directory and the file tell: the path names the same directory
// for as long as that directory is still there to be found.
struct KeptProgram {
    std::string path;
    HostPath file;
    std::vector<HostPlaceMark> places;
};
constexpr int KEPT_PROGRAMS = 8;
KeptProgram KeptPrograms[KEPT_PROGRAMS];
int NextProgram = 0;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The key of a path that names the same place whatever the current
// directory: a full drive path as it is, a path from the current drive's
// root with that drive before it; empty for any other.
std::string ProgramKey(const char* path) {
    char c = path[0];
    if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && path[1] == ':' && IsSeparator(path[2])) return path;
    if (!IsSeparator(c)) return {};
    std::string key(1, static_cast<char>('a' + HostCurrentDrive() - 1));
    key += ':';
    key += path;
    return key;
}

bool KeptProgramAnswers(const std::string& key, HostPath* out) {
    for (KeptProgram& k : KeptPrograms) {
        if (k.path.empty() || k.path != key) continue;
        if (!HostPlacesStand(k.places)) {
            k.path.clear();
            return false;
        }
        *out = k.file;
        return true;
    }
    return false;
}

void KeepProgram(const std::string& key, const HostPath& file, bool spelt) {
    std::vector<HostPlaceMark> places;
    if (!HostMarkPlaces(HostDriveRoot(file.drive), file.host, true, !spelt, &places)) return;
    KeptProgram& k = KeptPrograms[NextProgram];
    NextProgram = (NextProgram + 1) % KEPT_PROGRAMS;
    k.path = key;
    k.file = file;
    k.places = std::move(places);
}

}  // namespace

bool HostResolveProgram(const char* path, HostPath* out) {
    std::string key = ProgramKey(path);
    if (!key.empty() && KeptProgramAnswers(key, out)) return true;
    HostResolvePath(path, out);
    if (out->status == HOST_PATH_FOUND) return true;
    bool spelt;
    if (!ResolveAlias(path, out, &spelt)) return false;
    if (!key.empty()) KeepProgram(key, *out, spelt);
    return true;
}

bool HostIsMorvaneProgram(const std::string& host) {
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) return CarriesMorvaneMark(host);
    if (const ProgramFacts* f = KnownFacts(host, st); f && f->morvane != FACT_UNKNOWN) return f->morvane == FACT_YES;
    bool marked = CarriesMorvaneMark(host);
    if (ProgramFacts* f = FactsToKeep(host, st)) f->morvane = marked ? FACT_YES : FACT_NO;
    return marked;
}

namespace {

bool CarriesMorvaneMark(const std::string& host) {
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool marked = false;
    unsigned char header[64];
    if (ReadAt(fd, header, sizeof header, 0) == 64 && std::memcmp(header, "\177ELF", 4) == 0 && header[4] == 2 &&
        header[5] == 1) {
        uint64_t sectionTable = Little(header + 0x28, 8);
        uint64_t entrySize = Little(header + 0x3a, 2);
        uint64_t count = Little(header + 0x3c, 2);
        uint64_t namesIndex = Little(header + 0x3e, 2);
        unsigned char section[64];
        if (entrySize >= 64 && namesIndex < count &&
            ReadAt(fd, section, sizeof section, static_cast<off_t>(sectionTable + namesIndex * entrySize)) == 64) {
            uint64_t offset = Little(section + 0x18, 8);
            uint64_t size = Little(section + 0x20, 8);
            if (size > 0 && size <= (1u << 20)) {
                std::string names(size, '\0');
                if (ReadAt(fd, names.data(), size, static_cast<off_t>(offset)) == static_cast<long>(size)) {
                    std::string wanted = std::string(1, '\0') + MORVANE_MARK_SECTION;
                    wanted += '\0';
                    marked = names.find(wanted) != std::string::npos;
                }
            }
        }
    }
    close(fd);
    return marked;
}

}  // namespace

bool SysIsCooperatingProgram(const char* path) {
    HostPath file;
    return HostResolveProgram(path, &file) && !file.isDirectory && file.device == HOST_NOT_DEVICE &&
           HostIsMorvaneProgram(file.host);
}

std::string SysHostOpenName(const char* path) {
    HostPath file;
    if (!HostResolvePath(path, &file) || file.status != HOST_PATH_FOUND || file.device != HOST_NOT_DEVICE) return {};
    std::string text(path);
    if (text.size() < 2 || text[1] != ':') {
        for (char& c : text)
            if (c == '\\') c = '/';
        struct stat asWritten, found;
        if (stat(text.c_str(), &asWritten) == 0 && stat(file.host.c_str(), &found) == 0 &&
            asWritten.st_dev == found.st_dev && asWritten.st_ino == found.st_ino)
            return {};
    }
    return file.host;
}

std::string HostPathText(std::string_view path) {
    bool drive = path.size() >= 2 && path[1] == ':';
    bool rooted = !drive && !path.empty() && (path[0] == '/' || path[0] == '\\');
    // A relative path stays relative and only has its backslashes turned; no drive is consulted.
    if (!drive && !rooted) {
        std::string out(path);
        for (char& c : out)
            if (c == '\\') c = '/';
        return out;
    }
    std::string text(path);
    HostPath p;
    HostResolvePath(text.c_str(), &p);
    // With no such drive there is no host path, so the text goes back as it came.
    if (p.status == HOST_PATH_NO_DRIVE) return text;
    return p.host;
}

std::string HostArgument(const std::string& argument) {
    // A response file ("@" and its name) names a file too: the shell writes
    // its lists for a host program in the temporary directory, a drive path.
    if (argument.size() > 1 && argument[0] == '@') {
        std::string name = argument.substr(1);
        std::string host = HostArgument(name);
        return host == name ? argument : "@" + host;
    }
    if (argument.size() < 3 || argument[1] != ':' || (argument[2] != '/' && argument[2] != '\\')) return argument;
    char letter = HostLower(argument[0]);
    if (letter < 'a' || letter > 'z' || !HostDriveExists(letter - 'a' + 1)) return argument;
    HostPath p;
    HostResolvePath(argument.c_str(), &p);
    if (p.status == HOST_PATH_NO_DRIVE || p.host.empty()) return argument;
    if (p.device != HOST_NOT_DEVICE) return argument;
    return p.host;
}

void HostGiveTerminal(long group) {
    sigset_t stops, before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTTOU);
    sigprocmask(SIG_BLOCK, &stops, &before);
    tcsetpgrp(0, static_cast<pid_t>(group));
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

namespace {

// The handles from 10 up are the shell's own (its scripts, saved standard
// descriptors, captured output); a host child does not get them.
constexpr int PRIVATE_FIRST = 10;

// Closes the shell's own handles in a child (close_range where the host
// has it).
void ClosePrivateHandles(int keep) {
    // close_range takes both ends as included, hence 10 to 19. It cannot spare a descriptor in
    // between, so keeping one needs the loop, which also serves when the call fails.
    if (keep < 0 && close_range(PRIVATE_FIRST, HOST_HANDLES - 1, 0) == 0) return;
    for (int fd = PRIVATE_FIRST; fd < HOST_HANDLES; ++fd)
        if (fd != keep) close(fd);
}

// The child's process group, session and signals, as the start asks: only
// system calls, safe between fork and exec.
void PlaceChild(const HostStart& start) {
    if (start.newSession) {
        setsid();
        int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd)
            if (null >= 0 && isatty(fd)) dup2(null, fd);
        if (null > 2) close(null);
    } else if (start.group >= 0) {
        setpgid(0, static_cast<pid_t>(start.group));
        if (start.takeTerminal) HostGiveTerminal(getpgrp());
    }
    if (start.defaultInterrupt) signal(SIGINT, SIG_DFL);
    if (start.ignoreTerminalStops) {
        signal(SIGTTIN, SIG_IGN);
        signal(SIGTTOU, SIG_IGN);
    }
}

// The same placing from the starter's side, so that the group is settled
// before the starter goes on, whichever of the two runs first.
void PlaceChildFromParent(pid_t pid, const HostStart& start) {
    if (start.newSession || start.group < 0) return;
    setpgid(pid, start.group ? static_cast<pid_t>(start.group) : pid);
}

// Starts a host program with vfork: the child shares the shell's memory
// until it runs the program, so before anything else it sets every signal
// the shell has caught back to its default action (with all signals
// blocked, so that no handler of the shell runs in it), keeps what is
// ignored, puts the signal mask back and runs the program.  Only the
// signals the record holds are asked about: no other has had a handler.
// A failure to run it comes back through the shared memory.
long SpawnHostProgram(const HostStart& start, char** argv, char** envp) {
    const char* file = start.file.c_str();
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &old);
    volatile int failure = 0;
    const uint64_t caught = HostCaughtSignals();
    pid_t pid = vfork();
    if (pid == 0) {
        for (int sig = 1; sig <= 64 && sig < NSIG; ++sig) {
            if (!(caught & (uint64_t{1} << (sig - 1)))) continue;
            struct sigaction action;
            if (sigaction(sig, nullptr, &action) != 0) continue;
            if (action.sa_handler == SIG_IGN || action.sa_handler == SIG_DFL) continue;
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            sigemptyset(&action.sa_mask);
            sigaction(sig, &action, nullptr);
        }
        PlaceChild(start);
        ClosePrivateHandles(-1);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        execve(file, argv, envp);
        failure = errno;
        _exit(127);
    }
    int error = pid < 0 ? errno : failure;
    if (pid > 0) PlaceChildFromParent(pid, start);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) {
        errno = error;
        return -1;
    }
    if (error) {
        HostChildEnd end;
        HostWaitProcess(pid, &end);
        errno = error;
        return -1;
    }
    return pid;
}

}  // namespace

long HostStartProcess(const HostStart& start) {
    std::vector<char*> argv = ArgumentArray(start);
    std::fflush(nullptr);
    // A child gets the terminal in the mode the shell found it in.
    HostConsoleRestore();
    if (!start.morvane) {
        std::vector<char*> envp = EnvironmentArray(start.env, nullptr);
        return SpawnHostProgram(start, argv.data(), envp.data());
    }
    // A Morvane child finds its start record under its own process id.
    RecordBuffer record(start);
    std::vector<char*> envp = EnvironmentArray(start.env, record.text.data());
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) {
        int error = errno;
        close(report[0]);
        close(report[1]);
        errno = error;
        return -1;
    }
    if (pid == 0) {
        record.Fill(getpid());
        PlaceChild(start);
        ClosePrivateHandles(report[1]);
        execve(start.file.c_str(), argv.data(), envp.data());
        int error = errno;
        ssize_t written = write(report[1], &error, sizeof error);
        (void)written;
        _exit(127);
    }
    PlaceChildFromParent(pid, start);
    close(report[1]);
    int error = 0;
    ssize_t n;
    do {
        n = read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        HostChildEnd end;
        HostWaitProcess(pid, &end);
        errno = error;
        return -1;
    }
    return pid;
}

bool HostWaitProcess(long pid, HostChildEnd* end) {
    int status;
    for (;;) {
        SysWaiting = 1;
        pid_t r = waitpid(static_cast<pid_t>(pid), &status, 0);
        SysWaiting = 0;
        if (r == static_cast<pid_t>(pid)) break;
        if (r < 0 && errno != EINTR) return false;
    }
    if (WIFSIGNALED(status)) {
        *end = HostChildEnd{true, WTERMSIG(status)};
    } else {
        *end = HostChildEnd{false, WEXITSTATUS(status)};
    }
    return true;
}

int HostReplaceProcess(const HostStart& start) {
    std::vector<char*> argv = ArgumentArray(start);
    std::fflush(nullptr);
    HostConsoleRestore();
    std::string record;
    if (start.morvane) {
        record = std::string(START_VARIABLE) + "=" +
                 EncodeStartRecord(static_cast<long>(getpid()), start.machine, start.program, start.payload);
    }
    std::vector<char*> envp = EnvironmentArray(start.env, start.morvane ? record.data() : nullptr);
    // The shell's own handles close with the replacement, and stay open
    // when it fails.
    bool marked[HOST_HANDLES] = {};
    for (int fd = PRIVATE_FIRST; fd < HOST_HANDLES; ++fd) {
        int flags = fcntl(fd, F_GETFD);
        if (flags != -1 && !(flags & FD_CLOEXEC)) marked[fd] = fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
    }
    execve(start.file.c_str(), argv.data(), envp.data());
    int error = errno;
    for (int fd = PRIVATE_FIRST; fd < HOST_HANDLES; ++fd)
        if (marked[fd]) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) & ~FD_CLOEXEC);
    return error;
}
