// Placeholder variable store: plain strings in a map.  Replaced by the full
// store over the symbol tree.
#include "vars/variables.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "core/chars.h"
#include "core/memory.h"

uint8_t SpecialsOff = 0;
VarEntry NullEntry;
char** PositionalParameters = nullptr;
int16_t PositionalCount = 0;

namespace {
std::map<std::string, VarEntry*> Store;
}

const char* ScanName(const char* text) {
    if (!IsLetter(static_cast<unsigned char>(*text))) return text;
    while (IsLetterOrDigit(static_cast<unsigned char>(*text))) ++text;
    return text;
}

VarEntry* LookupVariable(const char* name, bool create) {
    auto it = Store.find(name);
    if (it != Store.end()) return it->second;
    if (!create) {
        NullEntry = VarEntry{const_cast<char*>(name), EmptyString, 0, 0, 0, VAR_READONLY | VAR_UNLISTED};
        return &NullEntry;
    }
    auto* e = new VarEntry{strdup(name), EmptyString, 0, 0, 0, 0};
    Store[name] = e;
    return e;
}

char* GetValue(const char* name, bool) { return LookupVariable(name, false)->value; }

void SetValue(const char* name, const char* value) {
    VarEntry* e = LookupVariable(name, true);
    e->value = strdup(value);
}

void SetIntegerValue(const char* name, int32_t number) { SetValue(name, std::to_string(number).c_str()); }
int32_t GetIntegerValue(const char* name) { return std::atoi(GetValue(name, false)); }
void StoreInteger(VarEntry* entry, int32_t number, int16_t) { entry->number = number; }

bool AssignWord(const char* word) {
    const char* end = ScanName(word);
    if (end == word || *end != '=') return false;
    SetValue(std::string(word, end).c_str(), end + 1);
    return true;
}

void SetAttribute(const char* name, uint16_t bits) { LookupVariable(name, true)->flags |= bits; }
void ClearAttribute(const char* name, uint16_t bits) { LookupVariable(name, true)->flags &= ~bits; }
void UnsetVariable(const char* name, bool) { Store.erase(name); }
bool CheckAssignable(VarEntry*) { return true; }
bool EvaluateNumber(const char* text, int32_t* number) {
    *number = std::atoi(text);
    return false;
}
int PushVariableScope(uint8_t) { return 0; }
void PopVariableScopes() {}
void SetPositionalParameters(const char*, WordBlock**) {}
void RestoreCurrentDirectory() {}
