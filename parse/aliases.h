// The alias store.
#pragma once

#include <cstdint>

struct AliasRecord {
    char* name;
    char* value;
    uint8_t tracked;
};

bool DefineAlias(const char* name, const char* value, bool tracked);
void RemoveAlias(const char* name);
AliasRecord* LookupAlias(const char* name, bool resolve);
bool IsValidName(const char* name);
