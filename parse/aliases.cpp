// Placeholder alias store: no aliases yet.
#include "parse/aliases.h"

bool DefineAlias(const char*, const char*, bool) { return false; }
void RemoveAlias(const char*) {}
AliasRecord* LookupAlias(const char*, bool) { return nullptr; }
bool IsValidName(const char*) { return false; }
