// The variable store: entries with attributes, scopes and the positional
// parameters.
#pragma once

#include <cstdint>

constexpr uint16_t VAR_READONLY = 0x0001;
constexpr uint16_t VAR_EXPORT = 0x0002;
constexpr uint16_t VAR_PERMANENT = 0x0008;
constexpr uint16_t VAR_DOSFORMAT = 0x0010;
constexpr uint16_t VAR_LEFT = 0x0020;
constexpr uint16_t VAR_RIGHT = 0x0040;
constexpr uint16_t VAR_ZERO = 0x0080;
constexpr uint16_t VAR_LOWER = 0x0100;
constexpr uint16_t VAR_UPPER = 0x0200;
constexpr uint16_t VAR_INTEGER = 0x0400;
constexpr uint16_t VAR_TAGGED = 0x0800;
constexpr uint16_t VAR_LOCAL = 0x1000;
constexpr uint16_t VAR_UNLISTED = 0x8000;

struct VarEntry {
    char* name;
    char* value;
    int32_t number;
    int16_t base;
    int16_t width;
    uint16_t flags;
};

// Special variables whose special meaning has been removed by unset.
constexpr uint8_t SPECIAL_MAILCHECK = 0x01;
constexpr uint8_t SPECIAL_OPTARG = 0x02;
constexpr uint8_t SPECIAL_OPTIND = 0x04;
constexpr uint8_t SPECIAL_SECONDS = 0x08;
constexpr uint8_t SPECIAL_RANDOM = 0x10;
constexpr uint8_t SPECIAL_UNDERSCORE = 0x20;
constexpr uint8_t SPECIAL_LINENO = 0x40;
extern uint8_t SpecialsOff;

extern VarEntry NullEntry;

const char* ScanName(const char* text);
VarEntry* LookupVariable(const char* name, bool create);
char* GetValue(const char* name, bool formatted);
void SetValue(const char* name, const char* value);
void SetIntegerValue(const char* name, int32_t number);
int32_t GetIntegerValue(const char* name);
void StoreInteger(VarEntry* entry, int32_t number, int16_t base);
bool AssignWord(const char* word);
void SetAttribute(const char* name, uint16_t bits);
void ClearAttribute(const char* name, uint16_t bits);
void UnsetVariable(const char* name, bool internal);
bool CheckAssignable(VarEntry* entry);
bool EvaluateNumber(const char* text, int32_t* number);
int PushVariableScope(uint8_t kind);
void PopVariableScopes();
void SetPositionalParameters(const char* word, struct WordBlock** block);
void RestoreCurrentDirectory();

// Positional parameters: $0 at index 0, PositionalCount after it.
extern char** PositionalParameters;
extern int16_t PositionalCount;
