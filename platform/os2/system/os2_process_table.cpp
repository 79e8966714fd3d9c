// The host's process table as the OS/2 machine reads it: DosQProcStatus,
// the module names and priorities, and the process trees that
// DosKillProcess and DosFlagProcess reach.
//
// The table is read from /proc: each process's parent, group, thread count
// and nice value from its stat line, its program from the exe link.  A
// module handle is the index (from 1) of a program in the list the last
// DosQProcStatus made.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/drive_map.h"
#include "platform/os2/system/os2_processes.h"
#include "platform/os2/system/os2_services.h"

namespace {

std::vector<std::string> Modules;

bool ReadEntry(long pid, HostProcessEntry* out) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* f = std::fopen(path, "re");
    if (!f) return false;
    char line[1024];
    bool ok = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!ok) return false;
    // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt
    // majflt cmajflt utime stime cutime cstime priority nice threads ...
    const char* close = std::strrchr(line, ')');
    if (!close) return false;
    char state;
    long ppid, pgrp, skip, nice, threads;
    long priority;
    if (std::sscanf(close + 2, "%c %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld", &state,
                    &ppid, &pgrp, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &skip,
                    &priority, &nice, &threads, &skip) < 18)
        return false;
    out->pid = pid;
    out->parentPid = ppid;
    out->group = pgrp;
    out->threads = static_cast<int>(threads);
    out->priority = static_cast<int>(nice);
    std::snprintf(path, sizeof path, "/proc/%ld/exe", pid);
    char exe[4096];
    ssize_t n = readlink(path, exe, sizeof exe - 1);
    out->exe = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
    return true;
}

// A host path as the machine names it: the drive whose root holds it
// (the longest root), "\" between the parts, upper case, a binary with
// ".EXE" as the loader shows it.
std::string MachineName(const std::string& host) {
    int best = 0;
    size_t bestLength = 0;
    for (int d = 1; d <= 26; ++d) {
        if (!HostDriveExists(d)) continue;
        const std::string& root = HostDriveRoot(d);
        size_t n = root.size();
        while (n > 1 && root[n - 1] == '/') --n;
        bool inside = host.compare(0, n, root, 0, n) == 0 && (n == 1 || host.size() == n || host[n] == '/');
        if (inside && (!best || n > bestLength)) {
            best = d;
            bestLength = n;
        }
    }
    if (!best) return host;
    std::string rest = bestLength == 1 ? host.substr(1) : host.substr(std::min(bestLength + 1, host.size()));
    std::string name(1, static_cast<char>('A' + best - 1));
    name += ":\\";
    for (char c : rest) name += c == '/' ? '\\' : (c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    size_t dot = name.find_last_of(".\\");
    if (dot == std::string::npos || name[dot] != '.') name += ".EXE";
    return name;
}

uint16_t CopyOut(const std::string& text, uint16_t size, char* name) {
    if (text.size() + 1 > size) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(name, text.c_str(), text.size() + 1);
    return NO_ERROR;
}

}  // namespace

std::vector<HostProcessEntry> Os2ReadProcessTable() {
    std::vector<HostProcessEntry> table;
    DIR* dir = opendir("/proc");
    if (!dir) return table;
    while (dirent* e = readdir(dir)) {
        char* end;
        long pid = std::strtol(e->d_name, &end, 10);
        if (*end || pid <= 0) continue;
        HostProcessEntry entry;
        if (ReadEntry(pid, &entry)) table.push_back(std::move(entry));
    }
    closedir(dir);
    return table;
}

std::vector<long> Os2ProcessTree(long pid) {
    std::vector<HostProcessEntry> table = Os2ReadProcessTable();
    std::vector<long> tree{pid};
    for (size_t i = 0; i < tree.size(); ++i)
        for (const HostProcessEntry& e : table)
            if (e.parentPid == tree[i] && e.pid != tree[i]) tree.push_back(e.pid);
    return tree;
}

uint16_t DosQProcStatus(void* buffer, uint16_t size) {
    std::vector<HostProcessEntry> table = Os2ReadProcessTable();
    if (table.empty()) return ERROR_INVALID_FUNCTION;
    // The host may run more processes than the buffer holds: the caller's
    // own tree and its ancestors come first, then the rest in process
    // order, as many as fit.
    long self = static_cast<long>(getpid());
    std::vector<long> first = Os2ProcessTree(self);
    for (long p = self; p > 1;) {
        long parent = 0;
        for (const HostProcessEntry& e : table)
            if (e.pid == p) parent = e.parentPid;
        if (parent <= 0) break;
        first.push_back(parent);
        p = parent;
    }
    std::stable_partition(table.begin(), table.end(), [&](const HostProcessEntry& e) {
        return std::find(first.begin(), first.end(), e.pid) != first.end();
    });
    size_t room = size / sizeof(PROCESSRECORD);
    if (room < 2) return ERROR_BUFFER_OVERFLOW;
    if (table.size() > room - 1) table.resize(room - 1);
    std::sort(table.begin(), table.end(),
              [](const HostProcessEntry& a, const HostProcessEntry& b) { return a.pid < b.pid; });
    Modules.clear();
    auto* out = static_cast<PROCESSRECORD*>(buffer);
    for (const HostProcessEntry& e : table) {
        uint16_t module = 0;
        if (!e.exe.empty()) {
            Modules.push_back(e.exe);
            module = static_cast<uint16_t>(Modules.size());
        }
        *out++ = PROCESSRECORD{static_cast<uint32_t>(e.pid), static_cast<uint32_t>(e.parentPid),
                               static_cast<uint16_t>(e.threads), module};
    }
    *out = PROCESSRECORD{0, 0, 0, 0};
    return NO_ERROR;
}

uint16_t DosGetModName(uint16_t module, uint16_t size, char* name) {
    if (module == 0 || module > Modules.size()) return ERROR_INVALID_HANDLE;
    return CopyOut(MachineName(Modules[module - 1]), size, name);
}

uint16_t DosGetModNameShort(uint16_t module, uint16_t size, char* name) {
    if (module == 0 || module > Modules.size()) return ERROR_INVALID_HANDLE;
    const std::string& host = Modules[module - 1];
    std::string base = host.substr(host.find_last_of('/') + 1);
    base = base.substr(0, base.find('.'));
    if (base.size() > 8) base.resize(8);
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return CopyOut(base, size, name);
}

uint16_t DosGetPrty(uint16_t scope, uint16_t* priority, uint32_t id) {
    if (scope != PRTYS_PROCESS) return ERROR_INVALID_PARAMETER;
    HostProcessEntry e;
    if (!ReadEntry(id ? static_cast<long>(id) : static_cast<long>(getpid()), &e)) return ERROR_INVALID_PROCID;
    // The regular class (2), the level higher for a lower nice value.
    *priority = static_cast<uint16_t>(0x0200 | ((20 - e.priority) & 0xff));
    return NO_ERROR;
}

namespace {

// A signal to the process or its whole tree: every descendant found by
// parent, then the group the machine started it in or the group it leads
// (what the tree's ended members left behind there).
uint16_t SignalTree(uint32_t pid, bool tree, int signal) {
    if (pid == 0) return ERROR_INVALID_PROCID;
    if (kill(static_cast<pid_t>(pid), 0) != 0) return errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PROCID;
    if (!tree) return kill(static_cast<pid_t>(pid), signal) == 0 ? NO_ERROR : ERROR_INVALID_PROCID;
    std::vector<long> members = Os2ProcessTree(pid);
    for (long member : members) kill(static_cast<pid_t>(member), signal);
    pid_t group = static_cast<pid_t>(Os2ChildGroup(pid));
    if (!group && getpgid(static_cast<pid_t>(pid)) == static_cast<pid_t>(pid)) group = static_cast<pid_t>(pid);
    if (group && group != getpgrp()) kill(-group, signal);
    return NO_ERROR;
}

}  // namespace

uint16_t DosKillProcess(uint16_t action, uint32_t pid) {
    if (action > DKP_PROCESS) return ERROR_INVALID_PARAMETER;
    return SignalTree(pid, action == DKP_PROCESSTREE, SIGTERM);
}

uint16_t DosFlagProcess(uint32_t pid, uint16_t action, uint16_t flag, uint16_t) {
    static const int FlagSignals[] = {SIGUSR1, SIGUSR2, SIGURG};
    if (action > FLGP_PID) return ERROR_INVALID_PARAMETER;
    if (flag > PFLG_C) return ERROR_INVALID_FLAG_NUMBER;
    return SignalTree(pid, action == FLGP_SUBTREE, FlagSignals[flag]);
}
