// Variable scopes: subshells and commands open a scope and close it again;
// and the current directory that goes with them.
//
// Opening a scope copies nothing.  The first change of an entry inside the
// scope logs the state the entry had (its value copied), and closing the
// scope walks that log: a subshell scope puts every logged entry back; a
// command scope keeps the changes except to variables marked local and to
// traps, and an unset inside it is undone.  What a command scope keeps is
// still a change seen from the scope around it, so its record moves down
// to that scope unless the entry is logged there already.  The effect is
// that of working on a copy of every variable and copying back what the
// kind keeps.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/chars.h"
#include "core/options.h"
#include "exec/executor.h"
#include "platform/system.h"
#include "vars/environment.h"
#include "vars/symbol_tree.h"
#include "vars/variables.h"
#include "vars/variables_internal.h"

VariableScope* ScopeStack = nullptr;
int16_t ScopeCount = 0;
int16_t ScopeCapacity = 0;
uint8_t CurrentScopeKind = SCOPE_SUBSHELL;
VarEntry* CurrentDirectoryRecord = nullptr;
int DetachedCount = 0;

namespace {

// The state of an entry when the scope that logged it was opened.
struct LogRecord {
    VarEntry* entry;
    char* value;  // owned by the record, or EmptyString
    int32_t number;
    int16_t base;
    int16_t width;
    uint16_t flags;
    int16_t previousMark;  // the entry's scopeMark before this record
    uint8_t existed;       // false: the entry was not there (made or brought back inside)
    uint8_t inlined;       // the value is the text in small (value is EmptyString)
    char small[8];
};

LogRecord* Log = nullptr;
int32_t LogCount = 0;
int32_t LogCapacity = 0;
// Where each open scope's records begin; its records run to the next
// scope's start, or to LogCount for the innermost.
int32_t* LogStarts = nullptr;

bool LogRoom() {
    if (LogCount < LogCapacity) return true;
    int32_t capacity = LogCapacity ? LogCapacity * 2 : 64;
    auto* grown = static_cast<LogRecord*>(AllocatePermanent(capacity * sizeof(LogRecord)));
    if (!grown) return false;
    if (LogCount) std::memcpy(grown, Log, LogCount * sizeof(LogRecord));
    FreePermanent(Log);
    Log = grown;
    LogCapacity = capacity;
    return true;
}

LogRecord& AppendRecord(VarEntry* entry, char* value, bool existed) {
    LogRecord& r = Log[LogCount++];
    r = LogRecord{entry,        value, entry->number, entry->base, entry->width, entry->flags,
                  entry->scopeMark, static_cast<uint8_t>(existed), 0, {}};
    entry->scopeMark = ScopeCount;
    return r;
}

// Puts a record's value back into its entry.
void RestoreValue(VarEntry* e, const LogRecord& r) {
    if (!r.inlined) {
        FreeValue(e->value);
        e->value = r.value;
        return;
    }
    size_t length = std::strlen(r.small);
    if (e->value != EmptyString && std::strlen(e->value) >= length) {
        std::memcpy(e->value, r.small, length + 1);
        return;
    }
    char* copy = CopyPermanent(r.small, length);
    if (!copy) return;  // reported; the entry keeps the value it has
    FreeValue(e->value);
    e->value = copy;
}

inline unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c | 0x20) : c; }

bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (LowerAscii(static_cast<unsigned char>(*a)) != LowerAscii(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// Drops the trap commands from the current tree.  Their names begin with
// "~", so they come last in name order.
void RemoveTraps() {
    for (SymbolNode* node = SymbolLast(VariableTree); node;) {
        auto* entry = static_cast<VarEntry*>(node->key);
        if (static_cast<unsigned char>(entry->name[0]) < '~') break;
        SymbolNode* previous = SymbolPrevious(node);
        if (IsTrapName(entry->name)) RemoveVariable(entry);
        node = previous;
    }
}

// Closes the log of the innermost scope (ScopeCount still counts it).
void CloseLog(bool command) {
    int16_t outer = static_cast<int16_t>(ScopeCount - 1);
    int32_t kept = LogStarts[ScopeCount - 1];
    for (int32_t i = kept; i < LogCount; ++i) {
        LogRecord r = Log[i];
        VarEntry* e = r.entry;
        if (command && !e->detached && !(e->flags & VAR_LOCAL) && !IsTrapName(e->name)) {
            // Kept: the change now belongs to the scope around, which
            // needs the record unless it holds one of its own.
            if (outer > 0 && r.previousMark != outer) {
                e->scopeMark = outer;
                Log[kept++] = r;
            } else {
                e->scopeMark = r.previousMark;
                FreeValue(r.value);
            }
            continue;
        }
        e->scopeMark = r.previousMark;
        if (r.existed) {
            RestoreValue(e, r);
            e->number = r.number;
            e->base = r.base;
            e->width = r.width;
            e->flags = r.flags;
            if (e->detached) {
                e->detached = 0;
                --DetachedCount;
                LinkEntry(e);
            }
            continue;
        }
        // It was not there: out it goes, kept aside while an outer record
        // still needs it.
        if (e->detached)
            --DetachedCount;
        else
            UnlinkEntry(e);
        FreeValue(e->value);
        e->value = EmptyString;
        if (r.previousMark != 0) {
            e->detached = 1;
            ++DetachedCount;
        } else {
            e->detached = 0;
            ReleaseEntry(e);
        }
    }
    LogCount = kept;
}

}  // namespace

void LogEntryState(VarEntry* entry) {
    if (!LogRoom()) return;
    char* value = entry->value;
    if (value != EmptyString) {
        // A short value is copied into the record: the entry keeps its
        // block, and a change kept when the scope closes frees nothing.
        size_t length = std::strlen(value);
        if (length < sizeof LogRecord::small) {
            LogRecord& r = AppendRecord(entry, EmptyString, true);
            std::memcpy(r.small, value, length + 1);
            r.inlined = 1;
            return;
        }
        // The record takes the value; the entry goes on with a copy.
        char* copy = CopyPermanent(value, length);
        if (!copy) return;
        entry->value = copy;
    }
    AppendRecord(entry, value, true);
}

void LogCreatedEntry(VarEntry* entry) {
    if (LogRoom()) AppendRecord(entry, EmptyString, false);
}

VarEntry* ReviveDetached(const char* name) {
    for (int32_t i = LogCount - 1; i >= 0; --i) {
        VarEntry* e = Log[i].entry;
        if (!e->detached || std::strcmp(e->name, name) != 0) continue;
        if (!LinkEntry(e)) return nullptr;
        e->detached = 0;
        --DetachedCount;
        e->value = EmptyString;
        e->number = 0;
        e->base = 0;
        e->width = 0;
        e->flags = 0;
        if (e->scopeMark != ScopeCount && LogRoom()) AppendRecord(e, EmptyString, false);
        return e;
    }
    return nullptr;
}

int PushVariableScope(uint8_t kind) {
    if (ScopeCount == ScopeCapacity) {
        int16_t capacity = static_cast<int16_t>(ScopeCapacity + 4);
        auto* grown = static_cast<VariableScope*>(AllocatePermanent(capacity * sizeof(VariableScope)));
        if (!grown) return -1;
        auto* starts = static_cast<int32_t*>(AllocatePermanent(capacity * sizeof(int32_t)));
        if (!starts) {
            FreePermanent(grown);
            return -1;
        }
        if (ScopeCount) {
            std::memcpy(grown, ScopeStack, ScopeCount * sizeof(VariableScope));
            std::memcpy(starts, LogStarts, ScopeCount * sizeof(int32_t));
        }
        FreePermanent(ScopeStack);
        FreePermanent(LogStarts);
        ScopeStack = grown;
        LogStarts = starts;
        ScopeCapacity = capacity;
    }
    if (!LogRoom()) return -1;
    {
        InterruptGuard held;
        ScopeStack[ScopeCount] = VariableScope{ExecutionDepth, static_cast<uint8_t>(kind | Options.named),
                                               Options.letters, VariableTree};
        LogStarts[ScopeCount] = LogCount;
        ++ScopeCount;
        CurrentScopeKind = kind;
        // A command scope starts without the traps.
        if (kind != SCOPE_SUBSHELL) RemoveTraps();
    }
    RestoreCurrentDirectory();
    return 0;
}

void CloseScopesFromDepth() {
    while (ScopeCount > 0 && ScopeStack[ScopeCount - 1].depth >= ExecutionDepth) {
        VariableScope scope = ScopeStack[ScopeCount - 1];
        uint32_t lettersInside = Options.letters;
        {
            InterruptGuard held;
            CurrentDirectoryRecord = nullptr;  // until the restore below
            Options.named = static_cast<uint8_t>(scope.kindAndOptions & ~SCOPE_COMMAND);
            Options.letters = scope.letterOptions;
            CloseLog((scope.kindAndOptions & SCOPE_COMMAND) != 0);
            --ScopeCount;
            CurrentScopeKind = ScopeCount ? (ScopeStack[ScopeCount - 1].kindAndOptions & SCOPE_COMMAND) : SCOPE_SUBSHELL;
        }
        // The options came back; so does their image in $-.
        if (Options.letters != lettersInside) SetOptionsVariable();
        RestoreCurrentDirectory();
    }
}

namespace {

// The recorded directory the machine was last found or put in, while no
// change of directory or drive has come since: a scope that opens or closes
// with the same record needs no look at the machine.
std::string KeptDirectory;
bool DirectoryKept = false;

void KeepDirectory(const char* directory) {
    KeptDirectory = directory;
    DirectoryKept = true;
}

// Makes the recorded directory the machine's current one; when that fails,
// warns (unless -w) and goes to the root.  Checked names that the machine
// still holds are changed to all the same: a child program may have
// removed the directory.
void ChangeToRecordedDirectory(bool checked) {
    // Only read here: made when missing, but not logged by an open scope.
    static VarName recorded("~");
    VarEntry* entry = LookupVariable(recorded, false);
    if (entry == &NullEntry) entry = LookupVariable(recorded, true);
    CurrentDirectoryRecord = entry == &NullEntry ? nullptr : entry;
    const char* directory = entry->value;
    if (!*directory) return;  // no directory recorded yet
    // Nothing to do when the machine already stands there: a change costs
    // system calls, and this runs after every scope.
    if (!checked) {
        if (DirectoryKept && KeptDirectory == directory) return;
        std::string current = SysCurrentDirectory(0);
        if (SameIgnoringCase(current.c_str(), directory)) {
            KeepDirectory(directory);
            return;
        }
    }
    DirectoryKept = false;
    // After a program: the machine's table has not moved (a program is a
    // host process of its own), so the host directory is entered again as
    // the table spells it, and the full change is made only when that fails.
    if (checked && SysReturnToCurrentDirectory(directory)) {
        KeepDirectory(directory);
        return;
    }
    bool changed;
    char letter = ToUpperAscii(static_cast<unsigned char>(directory[0]));
    if (letter >= 'A' && letter <= 'Z' && directory[1] == ':') {
        int drive = letter - 'A' + 1;
        const char* path = directory[2] ? directory + 2 : "/";
        // The drive already current needs no selecting: the change of
        // directory that follows moves the machine all the same.
        changed = (SysCurrentDrive() == drive || SysSelectDrive(drive) == drive) && SysChangeDirectory(path) == 0;
    } else {
        changed = SysChangeDirectory(directory) == 0;
    }
    if (changed) {
        KeepDirectory(directory);
        return;
    }
    if (!OptionSet('w')) std::fputs("Warning: current directory reset to /\n", stderr);
    SysChangeDirectory("/");
    SetDirectoryVariables();
}

}  // namespace

void RestoreCurrentDirectory() { ChangeToRecordedDirectory(false); }

void CheckCurrentDirectory() { ChangeToRecordedDirectory(true); }

void ForgetKeptDirectory() { DirectoryKept = false; }
