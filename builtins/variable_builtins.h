// set, typeset, export, readonly, msdos, unset, unfunction, functions and
// let: the option names, the shared attribute state and the listing of
// variables with their attributes.
#pragma once

#include <cstdint>

struct VarEntry;

// ---- Option names ----------------------------------------------------------

// A code with a non-zero high byte stands for the letter in its low byte; a
// code with a zero high byte is a bit of ShellOptions.named.
struct OptionName {
    const char* name;
    uint16_t code;
};
// The names of "set -o", "set +o" and "[[ -o name ]]"; the table ends with
// a null name.  Its "realpipes" row exists only in the OS/2 build: the
// lookups below pass it over in the MS-DOS build.
extern const OptionName OptionNameTable[];

// Sets or clears a letter option and rebuilds "$-".
void SetOptionLetter(char letter, bool on);
// Exact, case-sensitive lookup in OptionNameTable; false for an unknown name.
bool SetNamedOption(const char* name, bool on);
// 1 when the named option is on, 0 when it is off, -1 when no option has
// that name (the caller reports it).
int QueryOption(const char* name);

// ---- Attributes --------------------------------------------------------------

// The state shared by typeset, export, readonly and msdos, cleared at the
// start of each of them.
extern uint16_t AttributeSetMask;    // bits to set
extern uint16_t AttributeClearMask;  // bits to clear
extern uint16_t PendingBase;         // base given with -i; 0 = none
extern uint16_t PendingWidth;        // width given with -L, -R, -Z; 0 = none

constexpr uint16_t ALL_ATTRIBUTES = 0xffff;

// Lists the current scope's variables whose names begin with a letter and
// whose attributes share a bit with mask (every one for ALL_ATTRIBUTES).
void ListVariables(uint16_t mask, bool withValues);
// The attribute words of describe that the entry has, then "name=value" or
// the name alone; nothing for an entry marked VAR_UNLISTED.
void PrintVariable(const VarEntry* entry, bool withValues, uint16_t describe);
// Applies the shared state to the count names ("name" or "name=value");
// with no names, lists the variables.  Gives the status: 1 if a name failed.
int ApplyAttributes(int count, char** names);
