// Variable scopes: subshells and commands open a copy of the variables and
// close it again; and the current directory that goes with them.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/chars.h"
#include "core/options.h"
#include "core/startup.h"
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

namespace {

// Thrown inside the copy when memory runs out after the report came back.
struct CopyFailed {};

// A copy of an entry for a new scope (a SymbolCopyTree key maker).
void* CopyEntry(void* key) {
    auto* source = static_cast<VarEntry*>(key);
    VarEntry* copy = NewEntry(source->name);
    if (!copy) return nullptr;
    copy->flags = source->flags;
    copy->number = source->number;
    copy->base = source->base;
    copy->width = source->width;
    if (!(source->flags & VAR_INTEGER) && source->value != EmptyString) {
        copy->value = CopyPermanent(source->value, std::strlen(source->value));
        if (!copy->value) {
            copy->value = EmptyString;
            ReleaseEntry(copy);
            return nullptr;
        }
    }
    return copy;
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

// Moves what a command scope keeps into the current (restored) tree.  Both
// trees are stepped through in name order together.
void KeepCommandChanges(SymbolNode* closed) {
    SymbolNode* position = SymbolFirst(VariableTree);
    for (SymbolNode* node = SymbolFirst(closed); node; node = SymbolNext(node)) {
        auto* source = static_cast<VarEntry*>(node->key);
        if ((source->flags & VAR_LOCAL) || IsTrapName(source->name)) continue;
        int order = 1;
        while (position) {
            order = std::strcmp(static_cast<VarEntry*>(position->key)->name, source->name);
            if (order >= 0) break;
            position = SymbolNext(position);
        }
        if (!position) order = 1;
        VarEntry* target = order == 0 ? static_cast<VarEntry*>(position->key) : CreateVariable(source->name);
        if (!target) continue;
        FreeValue(target->value);
        target->value = source->value;
        source->value = EmptyString;
        target->flags = source->flags;
        target->number = source->number;
        target->base = source->base;
        target->width = source->width;
    }
}

bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (ToLowerAscii(static_cast<unsigned char>(*a)) != ToLowerAscii(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

}  // namespace

int PushVariableScope(uint8_t kind) {
    if (ScopeCount == ScopeCapacity) {
        int16_t capacity = static_cast<int16_t>(ScopeCapacity + 4);
        auto* grown = static_cast<VariableScope*>(AllocatePermanent(capacity * sizeof(VariableScope)));
        if (!grown) return -1;
        if (ScopeCount) std::memcpy(grown, ScopeStack, ScopeCount * sizeof(VariableScope));
        FreePermanent(ScopeStack);
        ScopeStack = grown;
        ScopeCapacity = capacity;
    }
    uint8_t previousKind = CurrentScopeKind;
    SymbolNode* saved = VariableTree;
    ScopeStack[ScopeCount++] = VariableScope{ExecutionDepth, static_cast<uint8_t>(kind | Options.named),
                                             Options.letters, saved};
    {
        InterruptGuard held;
        VariableTree = nullptr;
        CurrentScopeKind = kind;
        try {
            if (!SymbolCopyTree(saved, &VariableTree, CopyEntry, ReleaseEntry)) throw CopyFailed{};
            if (kind != SCOPE_SUBSHELL) RemoveTraps();
        } catch (...) {
            // Nothing is opened: the partial copy goes, the old tree stays.
            SymbolFreeTree(&VariableTree, ReleaseEntry);
            VariableTree = saved;
            CurrentScopeKind = previousKind;
            --ScopeCount;
            try {
                throw;
            } catch (const CopyFailed&) {
                return -1;
            }
        }
    }
    RestoreCurrentDirectory();
    return 0;
}

void PopVariableScopes() {
    while (ScopeCount > 0 && ScopeStack[ScopeCount - 1].depth >= ExecutionDepth) {
        VariableScope scope = ScopeStack[--ScopeCount];
        uint32_t lettersInside = Options.letters;
        {
            InterruptGuard held;
            SymbolNode* closed = VariableTree;
            VariableTree = scope.savedTree;
            CurrentDirectoryRecord = nullptr;  // until the restore below
            Options.named = static_cast<uint8_t>(scope.kindAndOptions & ~SCOPE_COMMAND);
            Options.letters = scope.letterOptions;
            CurrentScopeKind = ScopeCount ? (ScopeStack[ScopeCount - 1].kindAndOptions & SCOPE_COMMAND) : SCOPE_SUBSHELL;
            try {
                if (scope.kindAndOptions & SCOPE_COMMAND) KeepCommandChanges(closed);
            } catch (...) {
                SymbolFreeTree(&closed, ReleaseEntry);
                throw;
            }
            SymbolFreeTree(&closed, ReleaseEntry);
        }
        // The options came back; so does their image in $-.
        if (Options.letters != lettersInside) SetOptionsVariable();
        RestoreCurrentDirectory();
    }
}

namespace {

// Makes the recorded directory the machine's current one; when that fails,
// warns (unless -w) and goes to the root.  Checked names that the machine
// still holds are changed to all the same: a child program may have
// removed the directory.
void ChangeToRecordedDirectory(bool checked) {
    VarEntry* entry = LookupVariable("~", true);
    CurrentDirectoryRecord = entry == &NullEntry ? nullptr : entry;
    const char* directory = entry->value;
    if (!*directory) return;  // no directory recorded yet
    // Nothing to do when the machine already stands there: a change costs
    // system calls, and this runs after every scope.
    if (!checked) {
        std::string current = SysCurrentDirectory(0);
        if (SameIgnoringCase(current.c_str(), directory)) return;
    }
    bool changed;
    char letter = ToUpperAscii(static_cast<unsigned char>(directory[0]));
    if (letter >= 'A' && letter <= 'Z' && directory[1] == ':') {
        int drive = letter - 'A' + 1;
        const char* path = directory[2] ? directory + 2 : "/";
        changed = SysSelectDrive(drive) == drive && SysChangeDirectory(path) == 0;
    } else {
        changed = SysChangeDirectory(directory) == 0;
    }
    if (changed) return;
    if (!OptionSet('w')) std::fputs("Warning: current directory reset to /\n", stderr);
    SysChangeDirectory("/");
    SetDirectoryVariables();
}

}  // namespace

void RestoreCurrentDirectory() { ChangeToRecordedDirectory(false); }

void CheckCurrentDirectory() { ChangeToRecordedDirectory(true); }
