// The table of background jobs of the OS/2 build: one entry per program an
// interactive shell started in the background or detached, with the
// current and the previous job.
#pragma once

#include <cstdint>

struct Job {
    int16_t number;  // 1 to 32000
    long process;    // the process id
    char* command;   // the command line it came from, "\" turned into "/"
    bool detached;   // a detached program: never collected, listed until the shell ends
};

extern int16_t CurrentJob;   // 0 when none
extern int16_t PreviousJob;  // 0 when none

// Enters the process (started from the program path) as a new job, which
// becomes the current one, named by the newest history entry (the command
// line running), or by the path while the history is empty; gives its
// number, 0 when no record could be had.
int AddJob(long process, const char* path);
// Removes the job of the process, if there is one.
void RemoveJobByProcess(long process);
Job* FindJob(long number);
Job* FindJobByProcess(long process);
// The text after "%" of a job argument: "%" or "+" the current job, "-" the
// previous one, "?text" the first job whose command holds text, any other
// text the first job whose command begins with it.
Job* FindJobBySpec(const char* text);
// Makes the job found for an argument the current one, the former current
// one the previous.
void MakeCurrentJob(Job* job);
// "[n] +" lines in job-number order; long adds the process ids.
void ListJobs(bool longForm);
int CountJobs();
// Calls action on every job in job-number order.
void ForEachJob(void (*action)(Job* job));
