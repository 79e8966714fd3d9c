// The alias store.
#include "parse/aliases.h"

#include <cstdio>
#include <cstring>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "exec/search.h"
#include "input/lexer.h"
#include "vars/symbol_tree.h"
#include "vars/variables.h"

// Keeps alias records in one tree keyed by name, with each record owning its name and value text.
// Defining copies both texts, removes any record of that name and inserts the new one; a tracked
// alias gains its path only when a caller asks for resolution. A change of PATH empties the
// tracked values through a hook, so the next resolving lookup searches anew. An empty value is
// recognised by comparing the pointer with EmptyString, not by reading the text, so code that
// empties a value must store that very pointer.
SymbolNode* AliasStore = nullptr;


namespace {

int CompareRecords(const void* value, const void* nodeKey) {
    return std::strcmp(static_cast<const AliasRecord*>(value)->name, static_cast<const AliasRecord*>(nodeKey)->name);
}

int CompareNameToRecord(const void* value, const void* nodeKey) {
    return std::strcmp(static_cast<const char*>(value), static_cast<const AliasRecord*>(nodeKey)->name);
}

// Many records can share EmptyString, so it must not reach Free; other values are blocks owned by
// one record.
void FreeValue(char* value) {
    if (value != EmptyString) Free(value);
}

// Assigning PATH makes every tracked alias look its program up again.
[[maybe_unused]] const bool PathHookRegistered = (RegisterAssignmentHook(HOOK_PATH_CHANGED, ForgetTrackedAliases), true);

}  // namespace

bool DefineAlias(const char* name, const char* value, bool tracked) {
    size_t nameLength = std::strlen(name);
    size_t valueLength = std::strlen(value);
    auto* record = static_cast<AliasRecord*>(AllocOrReport(sizeof(AliasRecord)));
    char* nameCopy = record ? static_cast<char*>(AllocOrReport(nameLength + 1)) : nullptr;
    char* valueCopy = EmptyString;
    if (nameCopy && valueLength) valueCopy = static_cast<char*>(AllocOrReport(valueLength + 1));
    if (!record || !nameCopy || !valueCopy) {
        Free(record);
        Free(nameCopy);
        return false;
    }
    // Both texts are copied before the old alias goes: either may be its own.
    std::memcpy(nameCopy, name, nameLength + 1);
    if (valueLength) std::memcpy(valueCopy, value, valueLength + 1);
    RemoveAlias(nameCopy);

    InterruptGuard hold;
    record->name = nameCopy;
    record->value = valueCopy;
    record->tracked = tracked ? 1 : 0;
    // The insertion counts only when the returned node holds this very record. Otherwise the three
    // blocks still belong to this function, which frees them.
    SymbolNode* node = SymbolInsert(record, &AliasStore, CompareRecords);
    if (!node || node->key != record) {
        FreeValue(valueCopy);
        Free(nameCopy);
        Free(record);
        return false;
    }
    SetArea(record, 0);
    SetArea(nameCopy, 0);
    if (valueCopy != EmptyString) SetArea(valueCopy, 0);
    return true;
}

void RemoveAlias(const char* name) {
    AliasRecord* record = FindAlias(name);
    if (!record) return;
    InterruptGuard hold;
    // The comparison reads the name inside the stored record, so the node has to leave the tree
    // before that name is freed.
    SymbolDelete(record->name, &AliasStore, CompareNameToRecord);
    FreeValue(record->value);
    Free(record->name);
    Free(record);
}

AliasRecord* FindAlias(const char* name) {
    SymbolNode* node = SymbolFind(name, &AliasStore, CompareNameToRecord);
    return node ? static_cast<AliasRecord*>(node->key) : nullptr;
}

AliasRecord* LookupAlias(const char* name, bool resolve) {
    AliasRecord* record = FindAlias(name);
    if (!record) return nullptr;
    // An ordinary alias with an empty text substitutes nothing; only a
    // tracked one goes to the command search.
    if (record->value != EmptyString || !record->tracked) return record;
    if (!resolve) return nullptr;
    // The value keeps only the path's own length.
    char* buffer = static_cast<char*>(Allocate(PROGRAM_PATH_SIZE));
    if (!buffer) return nullptr;
    char* found = nullptr;
    if (FindProgram(buffer, record->name) != PROGRAM_NONE && buffer[0]) {
        // The guard makes the copy come from area 0, where the rest of the record lives. For
        // "/bin/cat", n is 8 and the value takes 9 bytes, whatever the size of the search buffer.
        AreaGuard permanent(0);
        size_t n = std::strlen(buffer);
        found = static_cast<char*>(Allocate(n + 1));
        if (found) std::memcpy(found, buffer, n + 1);
    }
    Free(buffer);
    if (!found) return nullptr;
    record->value = found;
    return record;
}

void PrintAlias(const char* name) {
    // Without resolve, an unresolved tracked alias comes back null, so a listing skips it and
    // starts no search along PATH.
    AliasRecord* record = LookupAlias(name, false);
    if (record && record->value[0]) std::printf("%s=%s\n", record->name, record->value);
}

void ListAliases(bool trackedOnly) {
    SymbolForEach(AliasStore, [&](void* key) {
        auto* record = static_cast<AliasRecord*>(key);
        if (!trackedOnly || record->tracked) PrintAlias(record->name);
    });
    std::fflush(stdout);
}

void ForgetTrackedAliases() {
    InterruptGuard hold;
    SymbolForEach(AliasStore, [](void* key) {
        auto* record = static_cast<AliasRecord*>(key);
        if (record->tracked && record->value != EmptyString) {
            Free(record->value);
            record->value = EmptyString;
        }
    });
}

bool IsValidName(const char* name) {
    if (!name || !IsLetter(static_cast<unsigned char>(name[0]))) return false;
    for (const char* p = name; *p; ++p)
        if (!IsLetterOrDigit(static_cast<unsigned char>(*p))) return false;
    // Spelling alone is not enough: "while" passes the letter tests and is refused here as a
    // keyword, whereas "2x" already fails on its first byte.
    return LookupKeyword(name) == 0;
}
