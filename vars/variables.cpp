// The variable store: lookup, assignment, attributes and removal.
#include "vars/variables.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "expand/expansion_state.h"
#include "input/files.h"
#include "vars/arithmetic.h"
#include "vars/symbol_tree.h"
#include "vars/variables_internal.h"

uint8_t SpecialsOff = 0;
uint32_t VariableStoreChanges = 1;
VarEntry NullEntry = {EmptyString, EmptyString, 0, 0, 0, VAR_READONLY, 0, 0};
SymbolNode* VariableTree = nullptr;
int32_t SecondsBase = 0;
time_t SecondsTime = 0;
uint32_t RandomSeed = 1;
long VariableBlockCount = 0;
GetoptsState GetoptsSaved;

void ResetGetoptsState() { GetoptsSaved = GetoptsState{}; }

namespace {

AssignmentHook Hooks[HOOK_COUNT] = {};

void RunHook(AssignmentHookKind kind) {
    if (Hooks[kind]) Hooks[kind]();
}

// The comparisons of the tree: a bare name or an entry against an entry.
int CompareNameWithEntry(const void* name, const void* entry) {
    return std::strcmp(static_cast<const char*>(name), static_cast<const VarEntry*>(entry)->name);
}
int CompareEntries(const void* a, const void* b) {
    return std::strcmp(static_cast<const VarEntry*>(a)->name, static_cast<const VarEntry*>(b)->name);
}

bool NameIs(const char* name, const char* wanted) {
    return name[0] == wanted[0] && std::strcmp(name, wanted) == 0;
}

void RunOptindHook(const char* name, int32_t number) {
    if (number == 1 && !(SpecialsOff & SPECIAL_OPTIND) && NameIs(name, "OPTIND")) ResetGetoptsState();
}

// PATH with ":" separators becomes one with ";", unless it is a single
// directory or a single drive-qualified one ("c:/bin").  A drive colon (the
// second character of a directory, after a letter) stays.
void NormalisePath(char* path) {
    if (std::strpbrk(path, ";\\")) return;
    int fields = 1;
    for (const char* p = path; *p; ++p)
        if (*p == ':') ++fields;
    if (fields == 1 || (fields == 2 && path[0] && path[1] == ':')) return;
    char* start = path;
    for (char* p = path; *p; ++p) {
        if (*p != ':') continue;
        char drive = ToUpperAscii(static_cast<unsigned char>(*start));
        if (p == start + 1 && drive >= 'A' && drive <= 'Z') continue;
        *p = ';';
        start = p + 1;
    }
}

// The positional parameter numbered by the digits of text; digits are
// added only while the number is at most 999.
char* PositionalValue(const char* text) {
    int number = 0;
    while (IsDigit(static_cast<unsigned char>(*text)) && number <= 999) number = number * 10 + (*text++ - '0');
    if (number > PositionalCount || !PositionalParameters || !PositionalParameters[number]) return EmptyString;
    return PositionalParameters[number];
}

// ---- The name index ---------------------------------------------------------
//
// Beside the tree, which gives the order, an open-addressing table from
// name to entry finds a name with one hash and, mostly, one comparison.
// It holds exactly the entries of the tree.

struct IndexSlot {
    VarEntry* entry;  // null for an empty slot
    uint32_t hash;
};
IndexSlot* Index = nullptr;
uint32_t IndexCapacity = 0;  // a power of two
uint32_t IndexCount = 0;

inline uint32_t HashName(const char* name) {
    uint32_t h = 2166136261u;
    for (auto* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = (h ^ *p) * 16777619u;
    return h;
}

// Most lookups name their variable with a string constant ("?", "LINENO",
// "IFS"): a few slots remember the entry found for the text at that
// address.  The name is compared all the same (the text at an address may
// change), and an entry leaving the tree leaves the slots.
//
// A name that is not there ("EXTENDED_LINE" before every command, mostly)
// is remembered too, with a copy of its text, until an entry is added.
constexpr size_t ABSENT_TEXT = 24;
struct RecentSlot {
    const char* name;
    VarEntry* entry;           // null: the name was not there
    uint32_t additions;        // for an absent name: Additions when it was looked up
    char absent[ABSENT_TEXT];  // for an absent name: its text
};
constexpr int RECENT_SLOTS = 64;  // the slot is the top six bits of a mixed address
RecentSlot Recent[RECENT_SLOTS];
uint32_t Additions = 1;     // entries added to the index so far (0 is never current)

inline RecentSlot& RecentFor(const char* name) {
    // Names at addresses a chunk apart must not share a slot: the address
    // bits are mixed.
    uint64_t mixed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name)) * 0x9E3779B97F4A7C15ull;
    return Recent[mixed >> 58];
}

void ForgetRecent(const VarEntry* entry) {
    for (RecentSlot& slot : Recent)
        if (slot.entry == entry) slot.name = nullptr, slot.entry = nullptr, slot.additions = 0;
}

// The table itself, when the slot of the name's address does not tell.
__attribute__((noinline)) VarEntry* IndexFindInTable(const char* name, RecentSlot& recent) {
    uint32_t hash = HashName(name);
    uint32_t mask = IndexCapacity - 1;
    for (uint32_t i = hash & mask; IndexCount != 0; i = (i + 1) & mask) {
        const IndexSlot& slot = Index[i];
        if (!slot.entry) break;
        if (slot.hash == hash && SameText(slot.entry->name, name)) {
            recent.name = name;
            recent.entry = slot.entry;
            return slot.entry;
        }
    }
    size_t length = std::strlen(name);
    if (length < ABSENT_TEXT) {
        recent.name = name;
        recent.entry = nullptr;
        recent.additions = Additions;
        std::memcpy(recent.absent, name, length + 1);
    }
    return nullptr;
}

inline VarEntry* IndexFind(const char* name) {
    RecentSlot& recent = RecentFor(name);
    if (recent.name == name) {
        if (recent.entry) {
            if (SameText(recent.entry->name, name)) return recent.entry;
        } else if (recent.additions == Additions && SameText(recent.absent, name)) {
            return nullptr;
        }
    }
    return IndexFindInTable(name, recent);
}

// Room for one more entry: the table doubles at half full.  When it cannot
// grow it still takes entries until it is seven eighths full.
bool IndexRoom() {
    if ((IndexCount + 1) * 2 <= IndexCapacity) return true;
    uint32_t capacity = IndexCapacity ? IndexCapacity * 2 : 256;
    auto* grown = static_cast<IndexSlot*>(AllocatePermanent(capacity * sizeof(IndexSlot)));
    if (!grown) return IndexCapacity && (IndexCount + 1) * 8 <= IndexCapacity * 7;
    for (uint32_t i = 0; i < IndexCapacity; ++i) {
        if (!Index[i].entry) continue;
        uint32_t j = Index[i].hash & (capacity - 1);
        while (grown[j].entry) j = (j + 1) & (capacity - 1);
        grown[j] = Index[i];
    }
    FreePermanent(Index);
    Index = grown;
    IndexCapacity = capacity;
    return true;
}

// The caller has made room.
void IndexInsert(VarEntry* entry) {
    uint32_t hash = HashName(entry->name);
    uint32_t mask = IndexCapacity - 1;
    uint32_t i = hash & mask;
    while (Index[i].entry) i = (i + 1) & mask;
    Index[i] = IndexSlot{entry, hash};
    ++IndexCount;
    if (++Additions == 0) Additions = 1;
    if (++VariableStoreChanges == 0) VariableStoreChanges = 1;
}

// Takes entry out of the table; nothing when it is not there.
void IndexErase(VarEntry* entry) {
    ForgetRecent(entry);
    if (++VariableStoreChanges == 0) VariableStoreChanges = 1;
    if (IndexCount == 0) return;
    uint32_t mask = IndexCapacity - 1;
    uint32_t i = HashName(entry->name) & mask;
    for (;; i = (i + 1) & mask) {
        if (!Index[i].entry) return;
        if (Index[i].entry == entry) break;
    }
    // Backward-shift deletion keeps every probe chain unbroken.
    for (uint32_t j = i;;) {
        j = (j + 1) & mask;
        if (!Index[j].entry) break;
        uint32_t home = Index[j].hash & mask;
        bool movable = (j > i) ? (home <= i || home > j) : (home <= i && home > j);
        if (movable) {
            Index[i] = Index[j];
            i = j;
        }
    }
    Index[i] = IndexSlot{nullptr, 0};
    --IndexCount;
}

int32_t SecondsNow() {
    time_t now = std::time(nullptr);
    if (SecondsTime == 0) SecondsTime = State.startTime ? State.startTime : now;
    return static_cast<int32_t>(static_cast<uint32_t>(SecondsBase) + static_cast<uint32_t>(now - SecondsTime));
}

}  // namespace

// ---- Shared with the other files of the store ----------------------------

void* AllocatePermanent(size_t size) {
    void* block;
    {
        AreaGuard permanent(0);
        block = AllocOrReport(size);
    }
    if (block) ++VariableBlockCount;
    return block;
}

void FreePermanent(void* block) {
    if (!block) return;
    --VariableBlockCount;
    Free(block);
}

char* CopyPermanent(const char* text, size_t length) {
    char* copy = static_cast<char*>(AllocatePermanent(length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

VarEntry* FindVariable(SymbolNode* tree, const char* name) {
    if (tree == VariableTree) return IndexFind(name);
    // The tree's find with the name comparison inline: names are short and
    // mostly differ in their first bytes.
    for (SymbolNode* node = tree; node;) {
        auto* entry = static_cast<VarEntry*>(node->key);
        auto* a = reinterpret_cast<const unsigned char*>(name);
        auto* b = reinterpret_cast<const unsigned char*>(entry->name);
        while (*a && *a == *b) ++a, ++b;
        int order = *a - *b;
        if (order == 0) return entry;
        node = order < 0 ? node->left : node->right;
    }
    return nullptr;
}

VarEntry* NewEntry(const char* name) {
    // One block holds the entry and its name.
    size_t length = std::strlen(name);
    auto* entry = static_cast<VarEntry*>(AllocatePermanent(sizeof(VarEntry) + length + 1));
    if (!entry) return nullptr;
    entry->name = reinterpret_cast<char*>(entry + 1);
    std::memcpy(entry->name, name, length + 1);
    entry->value = EmptyString;
    return entry;
}

bool LinkEntry(VarEntry* entry) {
    if (!IndexRoom()) return false;
    SymbolNode* node = SymbolInsert(entry, &VariableTree, CompareEntries);
    if (!node) return false;
    if (node->key != entry) return false;  // the name is there already
    IndexInsert(entry);
    return true;
}

void UnlinkEntry(VarEntry* entry) {
    IndexErase(entry);
    SymbolDelete(entry->name, &VariableTree, CompareNameWithEntry);
}

VarEntry* CreateVariable(const char* name) {
    // A name unset inside an open scope comes back as the same entry, so
    // that the scope can still put back what it had.
    if (DetachedCount > 0)
        if (VarEntry* revived = ReviveDetached(name)) return revived;
    VarEntry* entry = NewEntry(name);
    if (!entry) return nullptr;
    if (!LinkEntry(entry)) {
        FreePermanent(entry);
        return nullptr;
    }
    if (ScopeCount > 0) LogCreatedEntry(entry);
    return entry;
}

void RemoveVariable(VarEntry* entry) {
    if (CurrentDirectoryRecord == entry) {
        CurrentDirectoryRecord = nullptr;
        ForgetKeptDirectory();
    }
    if (ScopeCount > 0) {
        // The scope may have to bring it back: it leaves the tree only.
        TouchEntry(entry);
        UnlinkEntry(entry);
        FreeValue(entry->value);
        entry->value = EmptyString;
        entry->detached = 1;
        ++DetachedCount;
        return;
    }
    UnlinkEntry(entry);
    ReleaseEntry(entry);
}

void ReleaseEntry(void* key) {
    auto* entry = static_cast<VarEntry*>(key);
    if (!entry->detached) IndexErase(entry);
    FreeValue(entry->value);
    FreePermanent(entry);
}

// ---- SECONDS, RANDOM and the hooks ---------------------------------------

int32_t NextRandom() {
    RandomSeed = RandomSeed * 214013u + 2531011u;
    return static_cast<int32_t>((RandomSeed >> 16) & 0x7fff);
}

void SeedRandom(int32_t number) { RandomSeed = static_cast<uint32_t>(number) & 0xffff; }

void RegisterAssignmentHook(AssignmentHookKind kind, AssignmentHook hook) { Hooks[kind] = hook; }

// ---- Names and numbers ---------------------------------------------------

const char* ScanName(const char* text) {
    if (!IsLetter(static_cast<unsigned char>(*text))) return text;
    while (IsLetterOrDigit(static_cast<unsigned char>(*text))) ++text;
    return text;
}

int32_t DecimalValue(const char* text) {
    while (IsBlank(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    uint32_t n = 0;
    while (IsDigit(static_cast<unsigned char>(*text))) n = n * 10u + static_cast<uint32_t>(*text++ - '0');
    return static_cast<int32_t>(negative ? 0u - n : n);
}

// ---- Lookup --------------------------------------------------------------

VarEntry* LookupVariable(const char* name, bool create) {
    if (name[0] >= '0' && name[0] <= '9') {
        NullEntry = VarEntry{const_cast<char*>(name), PositionalValue(name), 0, 0, 0, VAR_READONLY, 0, 0};
        return &NullEntry;
    }
    if (VarEntry* entry = IndexFind(name)) {
        // A lookup that may change the entry logs it in the open scope.
        if (create) TouchEntry(entry);
        if (!(SpecialsOff & SPECIAL_SECONDS) && NameIs(name, "SECONDS")) {
            TouchEntry(entry);
            StoreInteger(entry, SecondsNow(), 10);
        } else if (!(SpecialsOff & SPECIAL_RANDOM) && NameIs(name, "RANDOM")) {
            TouchEntry(entry);
            StoreInteger(entry, NextRandom(), 10);
        }
        return entry;
    }
    // NullEntry is made afresh for each name that is not found (nobody
    // holds it across another lookup).
    NullEntry = VarEntry{const_cast<char*>(name), EmptyString, 0, 0, 0, VAR_READONLY | VAR_UNLISTED, 0, 0};
    if (!create) return &NullEntry;
    InterruptGuard held;
    VarEntry* entry = CreateVariable(name);
    return entry ? entry : &NullEntry;
}

VarEntry* LookupVariable(VarName& name, bool create) {
    if (name.stamp == VariableStoreChanges) {
        if (VarEntry* entry = name.entry) {
            if (create) TouchEntry(entry);
            return entry;
        }
        if (!create) {
            NullEntry = VarEntry{const_cast<char*>(name.text), EmptyString, 0, 0, 0, VAR_READONLY | VAR_UNLISTED, 0, 0};
            return &NullEntry;
        }
    }
    VarEntry* entry = LookupVariable(name.text, create);
    name.entry = entry == &NullEntry ? nullptr : entry;
    name.stamp = VariableStoreChanges;
    return entry;
}

VarEntry* FindVariableAfresh(VarName& name) {
    LookupVariable(name, false);
    return name.entry;
}

int32_t GetIntegerValue(const char* name) {
    VarEntry* entry = LookupVariable(name, false);
    return (entry->flags & VAR_INTEGER) ? entry->number : DecimalValue(entry->value);
}

int32_t GetIntegerValue(VarName& name) {
    VarEntry* entry = LookupVariable(name, false);
    return (entry->flags & VAR_INTEGER) ? entry->number : DecimalValue(entry->value);
}

// ---- Assignment ----------------------------------------------------------

bool CheckAssignable(VarEntry* entry) {
    if (entry->flags & VAR_READONLY) {
        ReportError("%s is read-only", entry->name);
        return false;
    }
    // The restricted-shell check reports "name: restricted".
    if (State.restricted &&
        (NameIs(entry->name, "PATH") || NameIs(entry->name, "ENV") || NameIs(entry->name, "SHELL")) &&
        CheckRestricted(entry->name))
        return false;
    return true;
}

void StoreInteger(VarEntry* entry, int32_t number, int16_t base) {
    entry->number = number;
    entry->flags |= VAR_INTEGER;
    if (entry->base == 0) {
        if (base >= 2)
            entry->base = base;
        else
            entry->base = ArithmeticLastBase >= 2 ? ArithmeticLastBase : 10;
    }
    FreeValue(entry->value);
    entry->value = EmptyString;
}

namespace {

// The assignment of a string to an entry that may be assigned.
void AssignString(VarEntry* entry, const char* string) {
    // A new directory record (cd has moved the machine): the kept one is
    // no longer the machine's.  So is any assignment while the record's
    // entry is not known.
    if (entry == CurrentDirectoryRecord || !CurrentDirectoryRecord) ForgetKeptDirectory();
    bool isPath = NameIs(entry->name, "PATH");
    if (isPath && std::strcmp(string, entry->value) != 0) RunHook(HOOK_PATH_CHANGED);
    if (NameIs(entry->name, "OPTIND")) RunOptindHook(entry->name, DecimalValue(string));

    char* prepared = EmptyString;
    bool integer = (entry->flags & VAR_INTEGER) != 0;
    if (!integer && string != EmptyString && *string) {
        const char* start = string;
        if (entry->flags & VAR_LEFT) {
            bool zeros = (entry->flags & VAR_ZERO) != 0;
            while (IsBlank(static_cast<unsigned char>(*start)) || (zeros && *start == '0')) ++start;
        }
        if (*start) {
            char* old = entry->value;
            if (old != EmptyString && SameText(old, start)) {
                // The same text again ("_" after a run of the same command):
                // the value stands as it is.
                if (entry->width == 0) {
                    size_t length = std::strlen(old);
                    entry->width = static_cast<int16_t>(length > INT16_MAX ? INT16_MAX : length);
                }
                if (OptionSet('a')) entry->flags |= VAR_EXPORT;
                if (isPath) NormalisePath(entry->value);
                return;
            }
            size_t length = std::strlen(start);
            if (old != EmptyString && std::strlen(old) >= length) {
                // The value's own block is big enough: no new block (string
                // may lie inside it, hence the move).
                std::memmove(old, start, length + 1);
                if (entry->width == 0) entry->width = static_cast<int16_t>(length > INT16_MAX ? INT16_MAX : length);
                if (OptionSet('a')) entry->flags |= VAR_EXPORT;
                if (isPath) NormalisePath(entry->value);
                return;
            }
            prepared = CopyPermanent(start, length);
            if (!prepared) return;
        }
    }

    // The old value goes only after the new one is made: string may be it.
    char* old = entry->value;
    entry->value = EmptyString;
    if (integer) {
        int32_t number;
        if (!EvaluateNumber(string, &number)) StoreInteger(entry, number, -1);
    } else {
        entry->value = prepared;
        if (entry->width == 0) {
            size_t length = std::strlen(prepared);
            entry->width = static_cast<int16_t>(length > INT16_MAX ? INT16_MAX : length);
        }
    }
    FreeValue(old);

    if (OptionSet('a')) entry->flags |= VAR_EXPORT;
    if (isPath) NormalisePath(entry->value);
}

// number in decimal, as "%ld" writes it; gives text.
char* FormatDecimal(int32_t number, char (&text)[16]) {
    char* p = text + sizeof text;
    *--p = '\0';
    uint32_t n = number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
    do *--p = static_cast<char>('0' + n % 10);
    while (n /= 10);
    if (number < 0) *--p = '-';
    return p;
}

}  // namespace

namespace {

// SECONDS and RANDOM change when they are looked up: they take the whole
// way.
bool Refreshed(const char* name) { return NameIs(name, "SECONDS") || NameIs(name, "RANDOM"); }

// Whether AssignString would leave entry as it is: the same text again in
// a plain entry (no attribute that reshapes the text, not one whose
// assignment runs a hook).  Such an assignment need not be logged in the
// open scope.
bool AlreadyHolds(const VarEntry* entry, const char* string) {
    constexpr uint16_t SHAPED = VAR_READONLY | VAR_INTEGER | VAR_LEFT;
    if (entry == &NullEntry || (entry->flags & SHAPED) || State.restricted || OptionSet('a')) return false;
    if (entry == CurrentDirectoryRecord || !CurrentDirectoryRecord) return false;
    if (*string ? entry->width == 0 || !SameText(entry->value, string) : entry->value != EmptyString)
        return false;
    return !NameIs(entry->name, "PATH") && !NameIs(entry->name, "OPTIND");
}

}  // namespace

void SetValue(const char* name, const char* string) {
    if (!Refreshed(name) && AlreadyHolds(LookupVariable(name, false), string)) return;
    VarEntry* entry = LookupVariable(name, true);
    if (!CheckAssignable(entry)) return;
    AssignString(entry, string);
}

void SetValue(VarName& name, const char* string) {
    if (!name.special && AlreadyHolds(LookupVariable(name, false), string)) return;
    VarEntry* entry = LookupVariable(name, true);
    if (!CheckAssignable(entry)) return;
    AssignString(entry, string);
}

namespace {

// SetIntegerValue once the entry (made when missing) is at hand.
__attribute__((noinline)) void SetIntegerOf(VarEntry* entry, const char* name, int32_t number) {
    if (!CheckAssignable(entry)) return;
    RunOptindHook(entry->name, number);
    if (entry->flags & VAR_INTEGER) {
        StoreInteger(entry, number, -1);
        return;
    }
    char text[16];
    const char* digits = FormatDecimal(number, text);
    // SetValue would look the name up again, which for SECONDS and RANDOM
    // refreshes the entry first.
    if (NameIs(name, "SECONDS") || NameIs(name, "RANDOM")) {
        SetValue(name, digits);
        return;
    }
    // The same text again ("?" after most commands) changes nothing.
    if (entry->width != 0 && !OptionSet('a') && SameText(entry->value, digits) && !NameIs(entry->name, "PATH")) {
        if (NameIs(entry->name, "OPTIND")) RunOptindHook(entry->name, number);
        return;
    }
    AssignString(entry, digits);
}

// Whether SetIntegerOf would find entry holding number's text already and
// change nothing (beyond the OPTIND hook, which is run here as it would
// run there); the open scope need not log such an entry, because nothing
// about it is to be put back.
inline __attribute__((always_inline)) bool SameIntegerText(const VarEntry* entry, int32_t number) {
    if (entry == &NullEntry || (entry->flags & VAR_READONLY) || State.restricted) return false;
    if (entry->flags & VAR_INTEGER) {
        // StoreInteger would store what is there.
        if (entry->number != number || entry->base == 0 || entry->value != EmptyString) return false;
        RunOptindHook(entry->name, number);
        return true;
    }
    if (entry->width == 0 || OptionSet('a') || NameIs(entry->name, "PATH")) return false;
    // entry->value against FormatDecimal(number), without the copy.
    char digits[12];
    int n = 0;
    uint32_t magnitude = number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
    do digits[n++] = static_cast<char>('0' + magnitude % 10);
    while (magnitude /= 10);
    const char* v = entry->value;
    if (number < 0 && *v++ != '-') return false;
    while (n)
        if (*v++ != digits[--n]) return false;
    if (*v) return false;
    RunOptindHook(entry->name, number);
    if (NameIs(entry->name, "OPTIND")) RunOptindHook(entry->name, number);
    return true;
}

}  // namespace

void SetIntegerValue(const char* name, int32_t number) {
    if (!Refreshed(name) && SameIntegerText(LookupVariable(name, false), number)) return;
    SetIntegerOf(LookupVariable(name, true), name, number);
}

void SetIntegerValue(VarName& name, int32_t number) {
    // Nothing changes when the variable already holds the number ("?"
    // after most commands): the open scope need not log it.  An integer
    // variable (LINENO on every line) takes the short way of storing.
    if (!name.special && SameIntegerText(LookupVariable(name, false), number)) return;
    VarEntry* entry = LookupVariable(name, true);
    if (!name.special && !(entry->flags & VAR_READONLY) && (entry->flags & VAR_INTEGER)) {
        StoreInteger(entry, number, -1);
        return;
    }
    SetIntegerOf(entry, name.text, number);
}

bool AssignWord(const char* word) {
    const char* end = ScanName(word);
    if (end == word || *end != '=') return false;
    size_t length = static_cast<size_t>(end - word);

    // The name as a string of its own: on the stack when it is short.
    char small[64];
    char* name = small;
    struct HeapName {
        char* block = nullptr;
        ~HeapName() { Free(block); }
    } heap;
    if (length >= sizeof small) {
        heap.block = static_cast<char*>(AllocOrReport(length + 1));
        if (!heap.block) return false;
        name = heap.block;
    }
    std::memcpy(name, word, length);
    name[length] = '\0';

    const char* rest = end + 1;
    SetValue(name, rest);
    if (!(SpecialsOff & SPECIAL_SECONDS) && NameIs(name, "SECONDS")) {
        SecondsBase = DecimalValue(rest);
        SecondsTime = std::time(nullptr);
    } else if (!(SpecialsOff & SPECIAL_RANDOM) && NameIs(name, "RANDOM")) {
        SeedRandom(DecimalValue(rest));
    }
    return true;
}

bool EvaluateNumber(const char* text, int32_t* number) {
    // The first report ends the evaluation here and goes no further: the
    // caller carries on, and the input being read is left alone.
    struct Saved {
        UnwindPoint point = ShellEnv.errorPoint;
        uint8_t flag = ExpansionError;
        ~Saved() {
            ShellEnv.errorPoint = point;
            ExpansionError = flag;
        }
    } saved;
    UnwindPoint point = NewUnwindPoint();
    ShellEnv.errorPoint = point;
    ExpansionError = 0;
    int32_t value;
    try {
        value = EvaluateExpression(text);
    } catch (const FrameUnwind& unwind) {
        if (unwind.point != point) throw;
        return true;
    }
    if (ExpansionError) return true;
    *number = value;
    return false;
}

// ---- Attributes and removal ----------------------------------------------

void SetAttribute(const char* name, uint16_t bits) {
    VarEntry* entry = LookupVariable(name, true);
    if (IsLetter(static_cast<unsigned char>(entry->name[0]))) entry->flags |= bits;
}

void SetAttribute(VarName& name, uint16_t bits) {
    VarEntry* entry = LookupVariable(name, true);
    if ((entry->flags & bits) != bits && IsLetter(static_cast<unsigned char>(entry->name[0]))) entry->flags |= bits;
}

void ClearAttribute(const char* name, uint16_t bits) {
    VarEntry* entry = LookupVariable(name, true);
    if (IsLetter(static_cast<unsigned char>(entry->name[0]))) entry->flags &= static_cast<uint16_t>(~bits);
}

void SetOptionsVariable() {
    char letters[27];
    int n = 0;
    for (int bit = 0; bit < 26; ++bit)
        if (Options.letters & (1u << bit)) letters[n++] = static_cast<char>('a' + bit);
    letters[n] = '\0';
    SetValue("-", letters);
}

void UnsetVariable(const char* name, bool internal) {
    if (name[0] == '-') {
        for (const char* p = name + 1; *p; ++p)
            if (IsLowerLetter(static_cast<unsigned char>(*p))) ClearOption(*p);
        SetOptionsVariable();
        return;
    }
    if (!internal && !IsLetter(static_cast<unsigned char>(name[0]))) return;
    VarEntry* entry = IndexFind(name);
    if (!entry) return;
    if (entry->flags & (VAR_READONLY | VAR_PERMANENT)) {
        ReportFailure("unset: %s %s\n", entry->name,
                      (entry->flags & VAR_PERMANENT) ? "cannot be unset" : "is read-only");
        return;
    }
    InterruptGuard held;
    RemoveVariable(entry);
}
