// The alias store: ordinary aliases, and tracked aliases (names bound to the
// full path of a program, found along PATH the first time they are used).
#pragma once

#include <cstdint>

struct SymbolNode;

struct AliasRecord {
    char* name;
    // The replacement text; the shared empty string (EmptyString) for a
    // tracked alias whose program has not been found yet, and for an
    // ordinary alias defined with an empty text.
    char* value;
    uint8_t tracked;
};

// The store: a symbol tree of AliasRecords ordered by name (byte-wise,
// case-sensitive).  Records, names and values live in area 0.
extern SymbolNode* AliasStore;

// Defines (or redefines) an alias.  false when memory ran out; then no part
// of the new alias is stored (an old alias of the name may be gone).
bool DefineAlias(const char* name, const char* value, bool tracked);
// Removes the alias of that name, if any.
void RemoveAlias(const char* name);
// The alias for substitution.  An unresolved tracked alias gives null unless
// resolve is set; then its program is looked for along PATH and, once
// found, becomes its value (null when it is not found).
AliasRecord* LookupAlias(const char* name, bool resolve);
// The record of that name as it is, resolved or not; null when none.
AliasRecord* FindAlias(const char* name);
// "name=value\n" on standard output for an alias with a text.
void PrintAlias(const char* name);
// PrintAlias for every alias (only the tracked ones with trackedOnly) in
// name order.
void ListAliases(bool trackedOnly);
// Every tracked alias becomes unresolved again (PATH has changed).
void ForgetTrackedAliases();
// A letter ('_' counts as one) first, then letters and digits, and not a
// reserved word.  The test for alias and function names.
bool IsValidName(const char* name);
