// The variable store: entries with attributes, scopes and the positional
// parameters.
//
// Every variable is a VarEntry in the symbol tree of the current scope,
// ordered by name (byte-wise).  Entries and their names live in the
// permanent memory area; a missing string value is always the shared empty
// string (EmptyString), never a null pointer.
#pragma once

#include <cstdint>
#include <ctime>

struct SymbolNode;
struct WordBlock;

constexpr uint16_t VAR_READONLY = 0x0001;   // typeset -r
constexpr uint16_t VAR_EXPORT = 0x0002;     // typeset -x
constexpr uint16_t VAR_PERMANENT = 0x0008;  // unset is refused
constexpr uint16_t VAR_DOSFORMAT = 0x0010;  // typeset -H: "/" becomes "\" for children
constexpr uint16_t VAR_LEFT = 0x0020;       // typeset -L[n]
constexpr uint16_t VAR_RIGHT = 0x0040;      // typeset -R[n]
constexpr uint16_t VAR_ZERO = 0x0080;       // typeset -Z[n]
constexpr uint16_t VAR_LOWER = 0x0100;      // typeset -l
constexpr uint16_t VAR_UPPER = 0x0200;      // typeset -u
constexpr uint16_t VAR_INTEGER = 0x0400;    // typeset -i[n]
constexpr uint16_t VAR_TAGGED = 0x0800;     // typeset -t
constexpr uint16_t VAR_LOCAL = 0x1000;      // dropped when its command scope closes
constexpr uint16_t VAR_UNLISTED = 0x8000;   // NullEntry standing for a name not found

struct VarEntry {
    char* name;      // owned by the entry (the same permanent block)
    char* value;     // owned, or EmptyString
    int32_t number;  // the value while VAR_INTEGER is set
    int16_t base;    // output base of number; 0 = not yet chosen
    int16_t width;   // field width of VAR_LEFT, VAR_RIGHT, VAR_ZERO; 0 = not yet chosen
    uint16_t flags;
    // Kept by the scopes: the innermost open scope that holds the state the
    // entry had when that scope was opened (0 for none), and whether the
    // entry is out of the tree because it was unset inside a scope.
    int16_t scopeMark;
    uint8_t detached;
};

// Special variables whose special meaning has been removed by unset.  Once
// set, a bit stays set for the life of the shell.
constexpr uint8_t SPECIAL_MAILCHECK = 0x01;
constexpr uint8_t SPECIAL_OPTARG = 0x02;
constexpr uint8_t SPECIAL_OPTIND = 0x04;
constexpr uint8_t SPECIAL_SECONDS = 0x08;
constexpr uint8_t SPECIAL_RANDOM = 0x10;
constexpr uint8_t SPECIAL_UNDERSCORE = 0x20;
constexpr uint8_t SPECIAL_LINENO = 0x40;
extern uint8_t SpecialsOff;

// Returned for every name not found (when not creating) and for positional
// parameters; overwritten by every lookup, so never held across another.
extern VarEntry NullEntry;

// ---- Scopes ------------------------------------------------------------

constexpr uint8_t SCOPE_SUBSHELL = 0x00;  // everything is discarded on close
constexpr uint8_t SCOPE_COMMAND = 0x08;   // all but VAR_LOCAL and traps is kept

struct VariableScope {
    int16_t depth;            // ExecutionDepth when the scope was opened
    uint8_t kindAndOptions;   // the kind ORed with the named options then
    uint32_t letterOptions;   // the letter options then
    SymbolNode* savedTree;    // the tree that was current
};

extern SymbolNode* VariableTree;  // the current scope's tree: the only one searched
extern VariableScope* ScopeStack;
extern int16_t ScopeCount;
extern int16_t ScopeCapacity;
extern uint8_t CurrentScopeKind;
// The entry of "~", the shell's idea of the current directory.
extern VarEntry* CurrentDirectoryRecord;

// ---- SECONDS and RANDOM ------------------------------------------------

// SECONDS reads as SecondsBase plus the seconds since SecondsTime.  An
// assignment word sets both; until then SecondsTime is 0, which stands for
// the shell's start (State.startTime, or the first reading when the start
// was not recorded).
extern int32_t SecondsBase;
extern time_t SecondsTime;
extern uint32_t RandomSeed;
int32_t NextRandom();             // 0 to 32767
void SeedRandom(int32_t number);  // the low 16 bits become the seed

// ---- Assignment hooks --------------------------------------------------
//
// Behaviour of other modules that assignments trigger, registered by those
// modules at start-up (an empty slot does nothing):
//   HOOK_PATH_CHANGED   registered by the alias store with its
//                       ForgetTrackedAliases: PATH got a different value,
//                       so tracked aliases are looked up again.
// The reset of getopts when OPTIND is assigned 1 calls ResetGetoptsState
// (below) directly.
enum AssignmentHookKind { HOOK_PATH_CHANGED, HOOK_COUNT };
using AssignmentHook = void (*)();
void RegisterAssignmentHook(AssignmentHookKind kind, AssignmentHook hook);

// ---- Operations --------------------------------------------------------

// The first character after a name (a letter, then letters and digits), or
// text itself when it does not begin with a letter.
const char* ScanName(const char* text);
// Leading blanks and tabs, an optional sign, digits; 0 when there are none.
int32_t DecimalValue(const char* text);

// Never null: the entry, or NullEntry.
VarEntry* LookupVariable(const char* name, bool create);

// A variable name the program spells as a constant ("?", "_", "LINENO",
// "IFS"), with the entry it found last: while no variable has been added to
// the store or taken from it since, that entry (or its absence) still
// stands, and looking the name up again costs no search.  Not for SECONDS
// and RANDOM, whose lookups refresh them.
struct VarName {
    const char* text;
    VarEntry* entry = nullptr;  // null: the name was not there
    uint32_t stamp = 0;         // the store's changes when entry was found; 0: never looked up
    // A name that an assignment treats specially (PATH, OPTIND, SECONDS,
    // RANDOM, and ENV and SHELL in a restricted shell): its assignments
    // always take the general way.
    bool special;
    explicit constexpr VarName(const char* name) : text(name), special(IsSpecialName(name)) {}

    static constexpr bool Same(const char* a, const char* b) {
        while (*a && *a == *b) ++a, ++b;
        return *a == *b;
    }
    static constexpr bool IsSpecialName(const char* name) {
        return Same(name, "PATH") || Same(name, "OPTIND") || Same(name, "SECONDS") || Same(name, "RANDOM") ||
               Same(name, "ENV") || Same(name, "SHELL");
    }
};
VarEntry* LookupVariable(VarName& name, bool create);
// Entries added to the store or taken from it so far (0 is never current).
extern uint32_t VariableStoreChanges;
// The entry of name, or null when there is none (NullEntry is left alone).
VarEntry* FindVariableAfresh(VarName& name);
inline VarEntry* FindVariable(VarName& name) {
    return name.stamp == VariableStoreChanges ? name.entry : FindVariableAfresh(name);
}
char* GetValue(VarName& name, bool formatted);
void SetValue(VarName& name, const char* value);
void SetIntegerValue(VarName& name, int32_t number);
void SetAttribute(VarName& name, uint16_t bits);
int32_t GetIntegerValue(VarName& name);
// Raw: the entry's own value (do not free or keep past the next assignment).
// For an integer, and for a formatted read: a new string in the current
// area, or the shared empty string when it would be empty (and when memory
// ran out).
char* GetValue(const char* name, bool formatted);
// The value of an entry formatted by its attributes, as GetValue gives it,
// but without looking the name up (so without the special variables'
// reading step): the entry's own text when no attribute changes it.
const char* FormattedValue(const VarEntry* entry);
void SetValue(const char* name, const char* value);
void SetIntegerValue(const char* name, int32_t number);
int32_t GetIntegerValue(const char* name);
void StoreInteger(VarEntry* entry, int32_t number, int16_t base);
// True when word was name=value and has been assigned.
bool AssignWord(const char* word);
void SetAttribute(const char* name, uint16_t bits);
void ClearAttribute(const char* name, uint16_t bits);
void UnsetVariable(const char* name, bool internal);
// "-" is given the letters of the options that are set, in order.
void SetOptionsVariable();
bool CheckAssignable(VarEntry* entry);
// Evaluates text without unwinding past this call: the first report of a
// bad expression ends the evaluation here, and the caller goes on.  True on
// error, when *number is left alone; the caller's error frame and
// ExpansionError are as they were.
bool EvaluateNumber(const char* text, int32_t* number);
// kind SCOPE_SUBSHELL or SCOPE_COMMAND; 0, or -1 when memory is exhausted.
int PushVariableScope(uint8_t kind);
// Closes every scope opened at ExecutionDepth or deeper.
void CloseScopesFromDepth();
extern int16_t ExecutionDepth;
inline void PopVariableScopes() {
    // After most commands no scope is open at this depth or deeper.
    if (ScopeCount > 0 && ScopeStack[ScopeCount - 1].depth >= ExecutionDepth) CloseScopesFromDepth();
}
// Called once per word (the first is $0) and then with null to install
// them.  The words become the store's (moved to the permanent area) and
// must be fresh copies, except that the first may be the current $0, which
// is never freed here.  False when memory ran out ("sh: Out of memory" on
// standard error; the parameters stay as they were).
bool SetPositionalParameters(char* word, WordBlock** block);
void RestoreCurrentDirectory();
// The same after a child program ran, which may have removed the directory:
// the change is made even when the machine still names it.
void CheckCurrentDirectory();
// The machine's directory or drive has been changed (cd, a drive change):
// the next scope looks at the machine again.
void ForgetKeptDirectory();

// The saved position of getopts between its calls; assigning 1 to OPTIND
// resets it.
struct GetoptsState {
    int16_t index = 1;
    int16_t position = 1;
};
extern GetoptsState GetoptsSaved;
// Back to index 1, position 1.
void ResetGetoptsState();

// Positional parameters: $0 at index 0, PositionalCount after it.
extern char** PositionalParameters;
extern int16_t PositionalCount;

// The blocks the store holds now (entries with their names, values, the
// scope stack); for tests and diagnostics.
extern long VariableBlockCount;
