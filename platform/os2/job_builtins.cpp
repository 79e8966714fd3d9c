// The job builtins of the OS/2 build: jobs, kill and wait.
#include <cstdio>
#include <cstring>

#include "builtins/option_parser.h"
#include "builtins/table.h"
#include "core/chars.h"
#include "core/errors.h"
#include "input/files.h"
#include "platform/os2/job_table.h"
#include "platform/os2/process_listing.h"
#include "platform/os2/processes.h"
#include "platform/os2/system/os2_processes.h"
#include "platform/os2/system/os2_services.h"
#include "platform/system.h"

namespace {

// A number written in decimal, "0x" hexadecimal or leading-"0" octal, the
// whole text.
bool ProcessNumber(const char* text, long* value) {
    // The test of the first character turns away empty text, and negative numbers are refused too.
    // The base of 0 lets the prefix choose: "0x1F" gives 31, "010" gives 8 and "10" gives 10.
    return *text && IsWholeNumber(text, 0, value) && *value >= 0;
}

// A job specification ("%...") or a process id: the process id, or false.
// A job found becomes the current job.
bool ProcessOfArgument(const char* text, long* pid) {
    if (text[0] != '%') return ProcessNumber(text, pid);
    long number;
    // The text after "%" is tried as a job number first. When it is no number, or no job has that
    // number, it is matched against the jobs' commands, so "%12" can still find a command that
    // begins with "12".
    Job* job = ProcessNumber(text + 1, &number) ? FindJob(number) : nullptr;
    if (!job) job = FindJobBySpec(text + 1);
    if (!job) return false;
    // Each argument that names a job moves the marks. With job 3 current, "kill %1 %2" leaves job
    // 2 current and job 1 previous.
    MakeCurrentJob(job);
    *pid = job->process;
    return true;
}

struct SignalName {
    const char* name;
    // True ends the process tree through DosKillProcess, and flag is then not used; false sends
    // flag through DosFlagProcess.
    bool kill;
    uint16_t flag;
};
// The first row is what kill does when no signal is named, so "term" must stay first. The names
// must be in lower case, because FindSignal lowers only the text it is given.
const SignalName SignalNames[] = {{"term", true, 0}, {"usr1", false, PFLG_A}, {"usr2", false, PFLG_B},
                                  {"usr3", false, PFLG_C}};

const SignalName* FindSignal(const char* name) {
    for (const SignalName& s : SignalNames) {
        size_t n = std::strlen(s.name);
        // Equal lengths are required first, so "ter" does not pass for "term" and the loop below
        // stays inside both strings.
        if (std::strlen(name) != n) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) same = ToLowerAscii(static_cast<unsigned char>(name[i])) == s.name[i];
        if (same) return &s;
    }
    return nullptr;
}

}  // namespace

int JobsCommand(int count, char** vector) {
    bool longForm = false, listing = false;
    long from = 0;
    ResetOptions();
    for (int c; (c = NextOption(count, vector, "plP:", 0)) != -1;) {
        switch (c) {
        case 'l': longForm = true; break;
        case 'p': listing = true; break;
        case 'P':
            // OptArg holds the text given to -P. A plain number is needed here; a "%" job argument
            // is refused.
            if (!ProcessNumber(OptArg, &from)) return ReportFailure("jobs: bad process id (%s)\n", OptArg);
            listing = true;
            break;
        default: return PrintUsage("jobs [-lp] [ -P pid]");
        }
    }
    if (listing) {
        // Neither -p alone nor "-P 0" names a process, so the listing starts at the shell itself.
        if (!from) {
            PidInfo self;
            DosGetPID(&self);
            from = self.pid;
        }
        return ListProcesses(from);
    }
    ListJobs(longForm);
    return 0;
}

int KillCommand(int count, char** vector) {
    const char* usage = "kill [ [-l] | [ [-sig] [ process id | %job number ] ... ] ]";
    if (count < 2) return PrintUsage(usage);
    // "-l" has to be handled before the signal lookup, which would report it as a bad signal name.
    if (!std::strcmp(vector[1], "-l")) {
        for (const SignalName& s : SignalNames) std::printf("%s\n", s.name);
        return 0;
    }
    const SignalName* action = &SignalNames[0];
    int first = 1;
    if (vector[1][0] == '-') {
        action = FindSignal(vector[1] + 1);
        if (!action) return ReportFailure("kill: bad signal name (%s)\n", vector[1] + 1);
        // A signal without a target is a usage error: "kill -usr1" has a count of 2, and the first
        // target would be the third word.
        if (count < 3) return PrintUsage(usage);
        first = 2;
    }
    for (int i = first; i < count; ++i) {
        long pid;
        // The arguments are handled one by one, and the first bad or failing one ends the command.
        // Those before it have already been signalled.
        if (!ProcessOfArgument(vector[i], &pid)) return ReportFailure("kill: bad process/job id (%s)\n", vector[i]);
        uint32_t process = static_cast<uint32_t>(pid);
        // "term" takes in the process and its descendants, while the user flags go to the one
        // process. The job entry stays in the table here; it goes when the end of the process is
        // collected.
        uint16_t e = action->kill ? DosKillProcess(DKP_PROCESSTREE, process)
                                  : DosFlagProcess(process, FLGP_PID, action->flag, 0);
        if (e != NO_ERROR) return ReportFailure("kill: signal to process id (%s) failed\n", vector[i]);
    }
    return 0;
}

int WaitCommand(int count, char** vector) {
    if (count > 2) return PrintUsage("wait [ job ]");
    if (count == 2) {
        long pid;
        if (!ProcessOfArgument(vector[1], &pid)) return ReportFailure("wait: bad process/job id (%s)\n", vector[1]);
        // The id was copied out of the job record, so it remains usable after RemoveJobByProcess
        // frees that record.
        int status = WaitForProcessTree(pid, false);
        RemoveJobByProcess(pid);
        if (status == -1 && SysErrno == SYS_ECHILD)
            return ReportFailure("wait: Process id (%s) not active\n", vector[1]);
        return status;
    }
    // This stays the result when there was no child to wait for. Otherwise the loop returns the
    // result of the last child collected.
    int status = -1;
    for (;;) {
        long pid = 0;
        int result = WaitForAnyProcess(&pid);
        // SYS_ECHILD is the normal way out: no child is left. The test comes before the removal
        // because no process has been collected in that case.
        if (result == -1 && SysErrno == SYS_ECHILD) break;
        RemoveJobByProcess(pid);
        status = result;
    }
    return status;
}
