// The process listing: the system's process status read once, then the
// tree below a process printed depth first.
#include "platform/os2/process_listing.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/os2/system/os2_processes.h"
#include "platform/os2/system/os2_services.h"

namespace {

// Prints the line of p, then calls itself for each child one level deeper. A failed priority or
// name query puts a substitute in the line, so a process that has ended since the table was read
// does not stop the listing.
void PrintTree(const std::vector<PROCESSRECORD>& table, const PROCESSRECORD& p, int depth, bool version2) {
    char name[260];
    if (version2) {
        uint16_t priority = 0;
        if (DosGetPrty(PRTYS_PROCESS, &priority, p.pid) != NO_ERROR) priority = 0;
        if (DosGetModName(p.module, sizeof name, name) != NO_ERROR) std::snprintf(name, sizeof name, "<unknown>");
        // The empty string padded to depth * 2 makes the indent: depth 3 gives six blanks before
        // the name.
        std::printf("%5u %5u %3u %04x %*s%s\n", p.pid, p.parentPid, p.threads, priority, depth * 2, "", name);
    } else {
        char module[16];
        if (DosGetModNameShort(p.module, sizeof module, module) != NO_ERROR) std::snprintf(module, sizeof module, "unknown");
        if (DosGetModName(p.module, sizeof name, name) != NO_ERROR) name[0] = '\0';
        std::printf("%5u %5u %3u %-8s %*s%s\n", p.pid, p.parentPid, p.threads, module, depth * 2, "", name);
    }
    // The table is flat, so every level searches all of it for records naming p as parent. A
    // record that is its own parent is left out, as it would recurse without end.
    std::vector<PROCESSRECORD> children;
    for (const PROCESSRECORD& r : table)
        if (r.parentPid == p.pid && r.pid != p.pid) children.push_back(r);
    std::sort(children.begin(), children.end(),
              [](const PROCESSRECORD& a, const PROCESSRECORD& b) { return a.pid < b.pid; });
    for (const PROCESSRECORD& c : children) PrintTree(table, c, depth + 1, version2);
}

}  // namespace

int ListProcesses(long pid) {
    uint16_t version;
    DosGetVersion(&version);
    // The high byte holds the major version, which is 20 for OS/2 2.x: 0x1400 >> 8 gives 20.
    bool version2 = (version >> 8) >= 20;
    // The vector starts zeroed. The loop below stops at the first record whose process id is 0.
    std::vector<unsigned char> buffer(version2 ? 32768 : 8192);
    if (DosQProcStatus(buffer.data(), static_cast<uint16_t>(buffer.size() - 1)) != NO_ERROR) return 1;
    std::vector<PROCESSRECORD> table;
    for (auto* r = reinterpret_cast<const PROCESSRECORD*>(buffer.data()); r->pid; ++r) table.push_back(*r);
    std::puts(version2 ? "   PID  PPID TC PRI  Program" : "   PID  PPID TC Name     Program");
    // An id that is not in the table prints the heading alone and still gives 0.
    for (const PROCESSRECORD& r : table)
        if (static_cast<long>(r.pid) == pid) PrintTree(table, r, 0, version2);
    return 0;
}
