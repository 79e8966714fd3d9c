// set, typeset, export, readonly, msdos, unset, unfunction, functions and
// let: the option names, the editor settings that "set -o" changes, the
// shared attribute state and the listing of variables with their
// attributes.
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

// ---- Editor settings ---------------------------------------------------------

// The six settings of the line editor, in the order of its table's setting
// rows (21-26).  "set -o name" stores 1 here and "set +o name" 0; the key-
// binding file stores any 8-bit value.  The line editor reads its settings
// from this array, so that it and "set -o" never disagree.
enum EditorSetting : int {
    SETTING_BELL,           // non-zero: the bell rings
    SETTING_HALF_HEIGHT,    // non-zero: a half-block insert cursor
    SETTING_INSERT_MODE,    // non-zero: lines start in insert mode
    SETTING_INSERT_CURSOR,  // non-zero: the cursor changes shape in insert mode
    SETTING_ROOT_DRIVE,     // drive of the system profile (1 = A); 0 = current
    SETTING_EOF_KEY,        // first key value that ends input
    EDITOR_SETTING_COUNT
};
extern const char* const EditorSettingNames[EDITOR_SETTING_COUNT];  // "Bell" ...
extern uint8_t EditorSettings[EDITOR_SETTING_COUNT];               // 1, 0, 0, 1, 0, 4 at start
// The setting of that name, compared ignoring case; -1 when none.
int FindEditorSetting(const char* name);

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
