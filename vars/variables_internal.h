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

// "~" followed by at least one more character: a trap command.
inline bool IsTrapName(const char* name) { return name[0] == '~' && name[1] != '\0'; }
