// The shell's file-name generation: the globber of the support library with
// the shell's collector, which puts the matches straight into the word list
// being expanded.  (The support library itself links into programs that
// have no shell, so this part lives with the expander.)
#include <csignal>
#include <cstdint>
#include <cstring>

#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "expand/expansion_state.h"
#include "input/files.h"
#include "parse/tree.h"
#include "support/glob.h"

namespace {

WordBlock* Target;     // the block the matches go to
int FirstIndex = -1;   // where this glob's first path went in Target

void NoteInterrupt(int) { GlobInterrupted = 1; }

int ShellCollector(const char* path, GlobResult* result) {
    if (FirstIndex < 0) FirstIndex = Target ? Target->count : 0;
    if (Target && Target->count >= INT16_MAX) return GLOB_NO_MEMORY;
    char* copy = nullptr;
    if (path) {
        size_t n = std::strlen(path);
        // The names of a glob are many and short: they are packed, and go
        // with the area of the words.
        copy = static_cast<char*>(AllocateText(n + 2));  // room for a "/"
        if (!copy) return GLOB_NO_MEMORY;
        std::memcpy(copy, path, n + 1);
        // A match already ending in "/" (from a pattern like */) is marked.
        if (NamedOptionSet(NAMED_MARKDIRS) && (n == 0 || copy[n - 1] != '/') && IsDirectory(copy)) copy[n] = '/';
        ++result->count;
    }
    WordBlock* grown = AddWord(copy, Target);
    if (!grown) {
        Free(copy);  // nothing for a packed name, which goes with its area
        if (path) --result->count;
        return GLOB_NO_MEMORY;
    }
    Target = grown;
    result->paths = reinterpret_cast<char**>(&Target->items[FirstIndex]);
    return 0;
}

// The interrupt handler for the time of one glob, and the collection target.
struct GlobGuard {
    void (*savedHandler)(int);
    WordBlock* savedTarget;
    int savedFirst;
    GlobGuard(WordBlock* block) : savedTarget(Target), savedFirst(FirstIndex) {
        GlobInterrupted = 0;
        savedHandler = std::signal(SIGINT, NoteInterrupt);
        Target = block;
        FirstIndex = -1;
        GlobCollect = ShellCollector;
    }
    ~GlobGuard() {
        std::signal(SIGINT, savedHandler == SIG_ERR ? SIG_DFL : savedHandler);
        Target = savedTarget;
        FirstIndex = savedFirst;
    }
    GlobGuard(const GlobGuard&) = delete;
    GlobGuard& operator=(const GlobGuard&) = delete;
};

}  // namespace

WordBlock* GlobInto(const char* field, WordBlock* block, uint16_t flags) {
    GlobResult result{};
    int status;
    {
        GlobGuard guard(block);
        status = Glob(field, flags, nullptr, &result);
        block = Target;
    }
    if (GlobInterrupted) {
        GlobInterrupted = 0;
        std::raise(SIGINT);
    } else if (status != 0) {
        // The expansion ends here, with one report: the command does not run
        // on part of its words, and no later word is tried.
        ExpansionError = 1;
        ReportFailure("%s: %s\n", "sh", "Out of memory");
    }
    // Drop the terminator this glob appended.
    if (status == 0 && result.count > 0 && block && block->count > 0 && !block->items[block->count - 1])
        --block->count;
    return block;
}
