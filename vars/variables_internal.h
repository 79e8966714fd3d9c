// What the files of the variable store share among themselves.
#pragma once

#include <cstddef>

#include "core/errors.h"
#include "core/memory.h"
#include "vars/variables.h"

// A permanent block of size bytes, counted in VariableBlockCount; null when
// memory ran out and the report came back.
void* AllocatePermanent(size_t size);
// Frees a block from AllocatePermanent (null is ignored).
void FreePermanent(void* block);
// A permanent copy of text; null when memory ran out.
char* CopyPermanent(const char* text, size_t length);
// Frees a value unless it is the shared empty string.
inline void FreeValue(char* value) {
    if (value != EmptyString) FreePermanent(value);
}

// The entry of name in tree, without the refresh of SECONDS and RANDOM.
VarEntry* FindVariable(SymbolNode* tree, const char* name);
// A new entry outside any tree: the name, the empty value, nothing else.
// Null when memory ran out.
VarEntry* NewEntry(const char* name);
// Makes a new entry in the current tree; the caller holds the interrupt
// off.  Null when memory ran out.
VarEntry* CreateVariable(const char* name);
// Frees an entry with its name and value (a SymbolFreeTree release).
void ReleaseEntry(void* entry);
// Takes an entry out of the current tree and frees it; the caller holds
// the interrupt off.
void RemoveVariable(VarEntry* entry);

// ---- What the scopes and the store share -----------------------------------
//
// A scope does not copy the variables: the first change of an entry inside
// a scope (LookupVariable with create, an unset, a refresh of SECONDS or
// RANDOM) logs the state the entry had, and closing the scope puts back
// what the scope kind does not keep.  An entry unset inside a scope stays
// allocated, out of the tree (detached), as long as a log record needs it.

// Logs entry's state in the innermost scope unless it is logged there.
void LogEntryState(VarEntry* entry);
inline void TouchEntry(VarEntry* entry) {
    if (ScopeCount > 0 && entry->scopeMark != ScopeCount) LogEntryState(entry);
}
// Logs an entry made inside the innermost scope.
void LogCreatedEntry(VarEntry* entry);
// Entries out of the tree that a log record still holds.
extern int DetachedCount;
// The detached entry of name, put back in the tree empty and logged in the
// innermost scope; null when there is none.
VarEntry* ReviveDetached(const char* name);
// Puts an entry into the tree (and the name index), or takes it out; false
// when memory ran out.
bool LinkEntry(VarEntry* entry);
void UnlinkEntry(VarEntry* entry);

// "~" followed by at least one more character: a trap command.
inline bool IsTrapName(const char* name) { return name[0] == '~' && name[1] != '\0'; }
