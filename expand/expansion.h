// Word expansion: substitutions, field splitting, file names, quote removal.
#pragma once

#include <cstdint>

struct WordBlock;

constexpr uint16_t EXP_SPLIT = 0x02;
constexpr uint16_t EXP_GLOB = 0x04;
constexpr uint16_t EXP_ASSIGN = 0x08;
constexpr uint16_t EXP_UNQUOTE = 0x10;
constexpr uint16_t EXP_SWITCH = 0x20;

// What the lookup of the command name found, for the caller of ExpandCommand.
struct CommandInfo;

// Assignment words, a null pointer, the command words, a final null pointer;
// null when expansion failed.
char** ExpandCommand(char** words, uint16_t flags, CommandInfo* info);
bool ExpandWord(const char* word, WordBlock** block, uint16_t flags);
char* ExpandToString(const char* word, uint16_t flags);
void RemoveQuoteMarks(char* text, bool switchConversion);
