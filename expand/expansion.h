// Word expansion: substitutions, field splitting, file names, quote removal.
//
// A word is expanded by reading it again: it is pushed as a string source
// and read back through the substituting reader, and every substitution
// pushes its value as a further source, so the value is read next, in place.
// Inside expansion a character with bit 7 set is quoted: it is never split
// on, never a pattern character and never starts a substitution; so is an
// eight-bit byte, which comes as its pair (core/chars.h).
#pragma once

#include <cstdint>

#include "expand/program_mode.h"

struct WordBlock;

constexpr uint16_t EXP_SPLIT = 0x02;    // split into fields on unquoted IFS characters
constexpr uint16_t EXP_GLOB = 0x04;     // file names from each field (unless noglob)
constexpr uint16_t EXP_ASSIGN = 0x08;   // after "name=", substitute as if double-quoted
constexpr uint16_t EXP_UNQUOTE = 0x10;  // clear the quote marks of each field
constexpr uint16_t EXP_SWITCH = 0x20;   // with EXP_UNQUOTE: "-x" as "/x", "a/b" as "a\b"

// The flag sets of the callers.
constexpr uint16_t EXPAND_COMMAND = EXP_SPLIT | EXP_GLOB | EXP_ASSIGN | EXP_UNQUOTE;
constexpr uint16_t EXPAND_LIST = EXP_SPLIT | EXP_GLOB | EXP_UNQUOTE;
constexpr uint16_t EXPAND_SINGLE = EXP_UNQUOTE;  // case word, redirection targets
constexpr uint16_t EXPAND_PATTERN = 0;           // case patterns, here-document markers

// Kept for callers that name the record by its old name.
using CommandInfo = ProgramMode;

// Expands the words of a command: one null-terminated array holding the
// expanded assignment words, a null pointer, then the command words and a
// final null pointer.  With EXP_ASSIGN in flags the leading assignment words
// (and, under the keyword option, every later one) go into the assignment
// part; without it that part is empty.  When mode is given it is filled for
// the command name and the arguments are expanded as that entry asks.
// Null when expansion failed (the expansion error flag is set).
char** ExpandCommand(char** words, uint16_t flags, ProgramMode* mode);
// Appends the fields of word to *block (created when null); false when an
// error occurred.
bool ExpandWord(const char* word, WordBlock** block, uint16_t flags);
// The first field of word, the shared empty string when there is none, null
// when expansion failed.
char* ExpandToString(const char* word, uint16_t flags);
// Quote removal: marked text to plain text (PlainText); with switch
// conversion a leading "-" then becomes "/" and, in a text that does not
// begin with "-", every "/" a "\".
void RemoveQuoteMarks(char* text, bool switchConversion);

// Where a substitution stands: decides how its value is delivered.
constexpr int SUBSTITUTE_PLAIN = 0;    // unquoted: values split and form patterns
constexpr int SUBSTITUTE_QUOTED = 1;   // inside double quotes: values quoted
constexpr int SUBSTITUTE_ASSIGN = 2;   // after "name=" in an assignment word
constexpr int SUBSTITUTE_HEREDOC = 3;  // in a here-document body: values plain

// The substituting reader: the next character of the current input with the
// backslash rule applied and "$", "${", "$((", "$(" and "`" replaced by
// what they stand for (except from substituted values and captured output,
// and inside single quotes).  quote is the quote context of ReadChar ('"',
// '\'' or 0).  Gives 0 at the end of the input or after a failed
// substitution.  The here-document expander reads bodies through it with
// quote 0 and SUBSTITUTE_HEREDOC.
int ReadSubstituted(int quote, int context);
// Whether the character just read came from ordinary text (a word, a string,
// a file) rather than from a substituted value or captured output.
bool ReadFromOrdinarySource();
