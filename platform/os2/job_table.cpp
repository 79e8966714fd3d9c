// The job table: Job records in the ordered symbol tree, keyed by number.
#include "platform/os2/job_table.h"

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/memory.h"
#include "edit/history.h"
#include "vars/symbol_tree.h"

int16_t CurrentJob = 0;
int16_t PreviousJob = 0;

namespace {

// Job numbers run from 1 to this, which fits int16_t; 0 is kept to mean no job.
constexpr int16_t LAST_JOB_NUMBER = 32000;

SymbolNode* JobTable = nullptr;
int16_t NextJobNumber = 1;

// The value points at a bare job number. AddJob passes the Job itself to SymbolInsert, which works
// only because number is the first member of Job. Both numbers widen to int, so the subtraction
// cannot overflow.
int CompareNumbers(const void* value, const void* nodeKey) {
    return *static_cast<const int16_t*>(value) - static_cast<const Job*>(nodeKey)->number;
}

// Walks the tree in order, so when several jobs pass the test the one with the lowest number is
// found.
template <class Test>
Job* FirstJob(Test&& test) {
    for (SymbolNode* n = SymbolFirst(JobTable); n; n = SymbolNext(n))
        if (Job* job = static_cast<Job*>(n->key); test(job)) return job;
    return nullptr;
}

}  // namespace

int AddJob(long process, const char* path) {
    HistoryEntry* newest = CurrentHistoryNumber ? FindHistoryNumber(CurrentHistoryNumber) : nullptr;
    const char* text = newest && newest->text && *newest->text ? newest->text : path;
    Job* job;
    char* command;
    {
        // Record and command text are both allocated under this guard, because the table keeps
        // them beyond the present command, until RemoveJobByProcess frees them.
        AreaGuard permanent(0);
        job = static_cast<Job*>(Allocate(sizeof(Job)));
        command = job ? CopyString(text) : nullptr;
    }
    if (!job || !command) {
        Free(job);
        return 0;
    }
    int16_t number;
    // Numbers are handed out in a circle, passing over those still in use. After 32000 comes 1; if
    // jobs 1 and 2 are still listed, the new job gets 3.
    do {
        number = NextJobNumber;
        NextJobNumber = static_cast<int16_t>(NextJobNumber >= LAST_JOB_NUMBER ? 1 : NextJobNumber + 1);
    } while (FindJob(number));
    *job = Job{number, process, command, false};
    {
        // The guard holds off interrupts while the tree's links change. On failure the record was
        // never entered, so it is freed here and the current and previous jobs stay as they were.
        InterruptGuard hold;
        if (!SymbolInsert(job, &JobTable, CompareNumbers)) {
            Free(command);
            Free(job);
            return 0;
        }
    }
    for (char* p = job->command; *p; ++p)
        if (*p == '\\') *p = '/';
    // A newline that ended the history line is no part of the command.
    if (size_t n = std::strlen(job->command); n && job->command[n - 1] == '\n') job->command[n - 1] = '\0';
    PreviousJob = CurrentJob;
    CurrentJob = number;
    return number;
}

void RemoveJobByProcess(long process) {
    Job* job = FindJobByProcess(process);
    if (!job) return;
    {
        InterruptGuard hold;
        SymbolDelete(&job->number, &JobTable, CompareNumbers);
    }
    // The previous job is cleared before it can become the current one. With 3 current and 2
    // previous, removing 3 makes 2 current; removing 2 then sets both to 0. These tests read the
    // record, so they must come before it is freed.
    if (job->number == PreviousJob) PreviousJob = 0;
    if (job->number == CurrentJob) CurrentJob = PreviousJob;
    Free(job->command);
    Free(job);
}

Job* FindJob(long number) {
    // The range is tested before the number is narrowed, since 65537 would otherwise become 1 and
    // find the wrong job. It also makes a CurrentJob or PreviousJob of 0 find nothing.
    if (number < 1 || number > LAST_JOB_NUMBER) return nullptr;
    int16_t key = static_cast<int16_t>(number);
    SymbolNode* n = SymbolFind(&key, &JobTable, CompareNumbers);
    return n ? static_cast<Job*>(n->key) : nullptr;
}

Job* FindJobByProcess(long process) {
    return FirstJob([&](Job* job) { return job->process == process; });
}

Job* FindJobBySpec(const char* text) {
    if (!std::strcmp(text, "%") || !std::strcmp(text, "+")) return FindJob(CurrentJob);
    if (!std::strcmp(text, "-")) return FindJob(PreviousJob);
    // Commands are stored with "/" in place of "\", so the text must use "/" to match a path.
    if (text[0] == '?') return FirstJob([&](Job* job) { return std::strstr(job->command, text + 1) != nullptr; });
    size_t n = std::strlen(text);
    return FirstJob([&](Job* job) { return std::strncmp(job->command, text, n) == 0; });
}

void MakeCurrentJob(Job* job) {
    PreviousJob = CurrentJob;
    CurrentJob = job->number;
}

void ListJobs(bool longForm) {
    for (SymbolNode* n = SymbolFirst(JobTable); n; n = SymbolNext(n)) {
        Job* job = static_cast<Job*>(n->key);
        // The current job is tested first, so it shows "+" even when it is the previous job as
        // well.
        char mark = job->number == CurrentJob ? '+' : job->number == PreviousJob ? '-' : ' ';
        std::printf("[%d] %c", job->number, mark);
        if (longForm) std::printf(" %ld", job->process);
        std::printf("\t%s\n", job->command);
    }
}

int CountJobs() {
    int count = 0;
    for (SymbolNode* n = SymbolFirst(JobTable); n; n = SymbolNext(n)) ++count;
    return count;
}

void ForEachJob(void (*action)(Job* job)) {
    for (SymbolNode* n = SymbolFirst(JobTable); n;) {
        // The next node is fetched before the action runs, because an action that removes its job
        // would leave n pointing at a deleted node.
        SymbolNode* next = SymbolNext(n);
        action(static_cast<Job*>(n->key));
        n = next;
    }
}
