// The builtins that change shell options and variables: set, typeset,
// export, readonly, msdos, unset and unfunction, functions and let; the
// table of option names and the listing of variables with their attributes.
#include "builtins/variable_builtins.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "builtins/option_parser.h"
#include "builtins/table.h"
#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "edit/editor_table.h"
#include "exec/executor.h"
#include "expand/expansion_state.h"
#include "parse/functions.h"
#include "parse/printer.h"
#include "parse/tree.h"
#include "platform/build.h"
#include "vars/arithmetic.h"
#include "vars/environment.h"
#include "vars/symbol_tree.h"
#include "vars/variables.h"

// Changes and lists shell options and variables, and evaluates arithmetic for let. The attribute
// commands first clear the shared masks, base and width, then fill them from their arguments and
// call ApplyAttributes, which works through the names or prints a listing when there are none.
// Since ApplyAttributes reads those globals and adds bits to the clear mask itself, each command
// has to clear them before it starts. Options go through one table, whose codes lead either to a
// letter option or to a bit of Options.named. Bad arguments are mostly reported through
// ReportFailure, whose result serves as the status.
const OptionName OptionNameTable[] = {
    {"allexport", 0x161}, {"errexit", 0x165},   {"keyword", 0x16B},  {"noexec", 0x16E},
    {"noglob", 0x166},    {"nounset", 0x175},   {"privileged", 0x170}, {"verbose", 0x176},
    {"trackall", 0x168},  {"xtrace", 0x178},    {"ignoreeof", 0x001}, {"markdirs", 0x002},
    {"noclobber", 0x004}, {"realpipes", 0x010}, {nullptr, 0},
};


uint16_t AttributeSetMask = 0;
uint16_t AttributeClearMask = 0;
uint16_t PendingBase = 0;
uint16_t PendingWidth = 0;

namespace {

constexpr const char* SET_USAGE = "set [ [-|+][switches] ] [ [-|+]o option ] [ parameter=value ] ...";
constexpr const char* TYPESET_USAGE = "typeset [ [ [+|-][Hflprtux] ] [+|-][LRZi[n]] [ name [=value] ...]";

bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (ToLowerAscii(static_cast<unsigned char>(*a)) != ToLowerAscii(static_cast<unsigned char>(*b))) return false;
    // Equal only when both strings have ended, so a mere prefix does not match.
    return *a == *b;
}

// The row of name, or null; the OS/2 row is absent from the MS-DOS build.
const OptionName* FindOptionName(const char* name) {
    for (const OptionName* row = OptionNameTable; row->name; ++row) {
        if (row->code == NAMED_REALPIPES && !Build.isOs2) continue;
        if (std::strcmp(row->name, name) == 0) return row;
    }
    return nullptr;
}

// 0x165 has the high byte 0x01, so it is a letter row, and its low byte 0x65 is 'e'; 0x004 has
// none and is a bit of Options.named.
bool IsLetterRow(const OptionName* row) { return (row->code & 0xff00) != 0; }
char RowLetter(const OptionName* row) { return static_cast<char>(row->code & 0xff); }

// Set while typeset applies its attributes: only typeset makes a variable
// local to the function that runs it (export, readonly and msdos inside a
// function change the caller's variable).
bool TypesetRunning = false;

// Run before the masks are filled: typeset ORs its bits in letter by letter, so bits left from an
// earlier command would be applied again.
void ClearAttributeState() {
    AttributeSetMask = 0;
    AttributeClearMask = 0;
    PendingBase = 0;
    PendingWidth = 0;
}

// The listing words in the order they are printed.
struct AttributeWord {
    uint16_t bit;
    // A printf format with one %d when width is true, otherwise printed as it stands; the trailing
    // space separates it from the next word or the name.
    const char* text;
    bool width;  // followed by the width
};
constexpr AttributeWord AttributeWords[] = {
    {VAR_INTEGER, "integer ", false},
    {VAR_LEFT, "left justified %d ", true},
    {VAR_RIGHT, "right justified %d ", true},
    {VAR_ZERO, "zero filled %d ", true},
    {VAR_DOSFORMAT, "MS-DOS Format ", false},
    {VAR_LOWER, "lowercase ", false},
    {VAR_UPPER, "uppercase ", false},
    {VAR_READONLY, "readonly ", false},
    {VAR_TAGGED, "tagged ", false},
    {VAR_EXPORT, "exported ", false},
};

// Puts ExpansionError back when a command that evaluates is done.
struct ExpansionErrorGuard {
    // Read as the guard is constructed, so the guard must be declared before the command zeroes
    // ExpansionError. The destructor then restores it on every way out, a thrown unwind included.
    uint8_t saved = ExpansionError;
    ~ExpansionErrorGuard() { ExpansionError = saved; }
};

// A decimal number that must make up the rest of text and be non-zero
// (16-bit; larger values stop at the largest); 0 when it is not one.
uint16_t OptionNumber(const char* text) {
    uint32_t n = 0;
    for (; *text; ++text) {
        if (!IsDigit(static_cast<unsigned char>(*text))) return 0;
        // Once n has reached 32767 no more digits are added, so it stays below 327680 and cannot
        // wrap, while later characters are still checked. "40000" grows to 40000 and is cut to
        // 32767 at the end; "12x" gives 0.
        if (n < INT16_MAX) n = n * 10 + static_cast<uint32_t>(*text - '0');
    }
    return static_cast<uint16_t>(n > INT16_MAX ? INT16_MAX : n);
}

// One name of ApplyAttributes; gives its status.
int ApplyToName(char* argument, uint16_t mask, bool withValues) {
    char* equals = std::strchr(argument, '=');
    std::string name(argument, equals ? static_cast<size_t>(equals - argument) : std::strlen(argument));
    const char* value = equals ? equals + 1 : nullptr;
    // ScanName has to reach the end of the part before '=', and "=5" is refused for its empty
    // name.
    if (name.empty() || *ScanName(name.c_str()) != '\0') return ReportFailure("%s: %s\n", argument, "bad identifier");

    // The mask is ALL_ATTRIBUTES when no attribute was given, so "typeset x" describes x and
    // changes nothing, while "typeset x=1" goes on to the assignment.
    if (mask == ALL_ATTRIBUTES && !value) {
        PrintVariable(LookupVariable(name.c_str(), false), withValues, ALL_ATTRIBUTES);
        return 0;
    }

    VarEntry* entry = LookupVariable(name.c_str(), true);
    if (entry == &NullEntry) return 1;  // memory ran out (reported)
    // Kept for the rollback below, and to tell a variable that already was an integer from one
    // becoming an integer now.
    uint16_t oldFlags = entry->flags;
    bool wasInteger = (oldFlags & VAR_INTEGER) != 0;
    // The current value, copied: evaluating it may assign to this variable.
    std::string current;
    if (!value) current = wasInteger ? GetValue(entry->name, false) : entry->value;

    // A read-only attribute being given comes after the value, so that
    // "readonly x=1" can assign x; one the variable had before refuses it.
    entry->flags = static_cast<uint16_t>((entry->flags & ~AttributeClearMask) | (AttributeSetMask & ~VAR_READONLY));
    if (CurrentFunction && TypesetRunning) entry->flags |= VAR_LOCAL;
    // A newly given read-only bit is still held back here, so this is true only for a variable
    // that was read-only before and is not losing that attribute in this command.
    bool refused = (entry->flags & VAR_READONLY) != 0;

    int status = 0;
    if (entry->flags & VAR_INTEGER) {
        // Text is evaluated when a value is given or when the variable is only now becoming an
        // integer: "typeset -i x" with x holding "12" stores the number 12. An existing integer
        // without a new value skips this and keeps its number.
        if (value || !wasInteger) {
            const char* text = value ? value : current.c_str();
            int32_t number;
            // Checked for an explicit value only, since turning the present text into a number is
            // no assignment by the user. A refusal does not return early: base, width and the
            // read-only bit are still dealt with below.
            if (value && !CheckAssignable(entry)) {
                status = 1;
            } else if (!value && current.empty()) {
                // A variable without a value becomes the number 0.
                ArithmeticLastBase = -1;
                StoreInteger(entry, 0, -1);
            } else if (EvaluateNumber(text, &number)) {
                ReportFailure("%s: %s (%s)\n", "bad numeric value", name.c_str(), text);
                // A variable that was no integer gets its old flags back before it is removed, and
                // a read-only or permanent one is not removed. One that already was an integer
                // keeps its changed flags. Either way the early return leaves base, width and a
                // new read-only bit unapplied.
                if (!wasInteger) {
                    entry->flags = oldFlags;
                    if (!(oldFlags & (VAR_READONLY | VAR_PERMANENT))) UnsetVariable(name.c_str(), false);
                }
                return 1;
            } else {
                StoreInteger(entry, number, -1);
            }
        } else if (entry->base == 0) {
            // An integer that never had a value keeps its number.
            entry->base = 10;
        }
        // Comes after the store and after the default of 10, so that a base given with -i has the
        // last word: "typeset -i8 x" leaves base 8.
        if (PendingBase) entry->base = static_cast<int16_t>(PendingBase);
    } else if (value) {
        SetValue(name.c_str(), value);
    } else if (!refused) {
        // The old text is stored once more now that the new flags are in place, so the store works
        // under them. A variable that was read-only before is left out, as this would be an
        // assignment to it.
        SetValue(name.c_str(), current.c_str());
    }
    // A width of 0 means none was given, so the variable keeps the width it had.
    if (PendingWidth) entry->width = static_cast<int16_t>(PendingWidth);
    entry->flags |= AttributeSetMask & VAR_READONLY;
    return status;
}

// export, readonly and msdos: one attribute for every name, or the list.
int SingleAttributeCommand(int count, char** vector, uint16_t attribute) {
    // With no names the listing is limited to this one attribute and leaves values out, so
    // "export" prints lines such as "exported PATH".
    if (count < 2) {
        ListVariables(attribute, false);
        return 0;
    }
    ClearAttributeState();
    AttributeSetMask = attribute;
    return ApplyAttributes(count - 1, vector + 1);
}

}  // namespace

// ---- Options -----------------------------------------------------------------

void SetOptionLetter(char letter, bool on) {
    if (on)
        SetOption(letter);
    else
        ClearOption(letter);
    SetOptionsVariable();
}

bool SetNamedOption(const char* name, bool on) {
    const OptionName* row = FindOptionName(name);
    if (!row) return false;
    if (IsLetterRow(row)) {
        SetOptionLetter(RowLetter(row), on);
    } else if (on) {
        // Several options share this byte, so only the row's own bit may change: noclobber (0x004)
        // is ORed in as 0x04 and removed by an AND with 0xFB.
        Options.named |= static_cast<uint8_t>(row->code);
    } else {
        Options.named &= static_cast<uint8_t>(~row->code);
    }
    return true;
}

int QueryOption(const char* name) {
    const OptionName* row = FindOptionName(name);
    if (!row) return -1;
    if (IsLetterRow(row)) return OptionSet(RowLetter(row)) ? 1 : 0;
    return NamedOptionSet(static_cast<uint8_t>(row->code)) ? 1 : 0;
}

// ---- Listing -------------------------------------------------------------------

void PrintVariable(const VarEntry* entry, bool withValues, uint16_t describe) {
    if (entry->flags & VAR_UNLISTED) return;
    uint16_t shown = entry->flags & describe;
    for (const AttributeWord& word : AttributeWords) {
        if (!(shown & word.bit)) continue;
        if (word.width)
            std::printf(word.text, entry->width);
        else
            std::fputs(word.text, stdout);
    }
    if (withValues)
        std::printf("%s=%s\n", entry->name, GetValue(entry->name, true));
    else
        std::printf("%s\n", entry->name);
}

void ListVariables(uint16_t mask, bool withValues) {
    // A listing of everything prints bare names with no attribute words. A listing by attribute
    // prints just the words asked for: a variable both exported and uppercase shows only "exported
    // " under export.
    uint16_t describe = mask == ALL_ATTRIBUTES ? 0 : mask;
    SymbolForEach(VariableTree, [&](void* key) {
        const auto* entry = static_cast<const VarEntry*>(key);
        // Also decides whether names starting with '_' are listed, since IsLetter accepts '_' only
        // after CountUnderscoreAsLetter.
        if (!IsLetter(static_cast<unsigned char>(entry->name[0]))) return;
        if (mask != ALL_ATTRIBUTES && !(entry->flags & mask)) return;
        PrintVariable(entry, withValues, describe);
    });
}

int ApplyAttributes(int count, char** names) {
    // Both this and the mask must be taken before the lines below widen the clear mask. For
    // "typeset -u" the clear mask is still 0 here, so names come without values and only uppercase
    // variables match; read later, VAR_LOWER would have turned values on and let lowercase
    // variables in.
    bool withValues = AttributeClearMask != 0;
    uint16_t mask = static_cast<uint16_t>(AttributeSetMask | AttributeClearMask);
    if (mask == 0) mask = ALL_ATTRIBUTES;
    // Lower and upper case exclude each other, and so do left and right.
    if (AttributeSetMask & VAR_LOWER) AttributeClearMask |= VAR_UPPER;
    if (AttributeSetMask & VAR_UPPER) AttributeClearMask |= VAR_LOWER;
    // VAR_ZERO has no opposite, so zero filling can be combined with either justification.
    if (AttributeSetMask & VAR_RIGHT) AttributeClearMask |= VAR_LEFT;
    if (AttributeSetMask & VAR_LEFT) AttributeClearMask |= VAR_RIGHT;
    if (count == 0) {
        ListVariables(mask, withValues);
        return 0;
    }
    int status = 0;
    // A name that fails does not stop the ones after it, and its 1 stays in the status. With
    // option e on, though, ReportFailure leaves the shell at the first failure.
    for (int i = 0; i < count; ++i) status |= ApplyToName(names[i], mask, withValues);
    return status;
}

// ---- The builtins ----------------------------------------------------------------

int SetCommand(int count, char** vector) {
    if (count < 2) {
        ListVariables(ALL_ATTRIBUTES, true);
        return 0;
    }
    ResetOptions();
    int c;
    while ((c = NextOption(count, vector, "abcdefghijklmno:pqrstuvwxyz", OPT_ALLOW_PLUS)) != -1) {
        bool on = OptSign == '-';
        if (c == '?') return PrintUsage(SET_USAGE);
        // Returns at once, but letters handled before the r have already taken effect.
        if (c == 'r') return ReportFailure("set: r switch cannot be changed\n");
        // Both -e and +e are passed over in an interactive shell; with e on, ReportFailure would
        // end the shell at the first failing builtin.
        if (c == 'e' && State.interactive) continue;
        if (c == 'o') {
            // Editor settings are looked up first, so a name known there never reaches the option
            // table.
            int setting = FindEditorSetting(OptArg);
            if (setting >= 0)
                SetEditorSetting(setting, on ? 1 : 0);
            else if (!SetNamedOption(OptArg, on))
                return ReportFailure("set: -o bad option (%s)\n", OptArg);
            continue;
        }
        SetOptionLetter(static_cast<char>(c), on);
    }
    int first = OptIndex;
    if (first < count) {
        const char* a = vector[first];
        if (std::strcmp(a, "--") == 0 || std::strcmp(a, "++") == 0 || std::strcmp(a, "-") == 0 ||
            std::strcmp(a, "+") == 0)
            ++first;
    }
    // Switches alone leave the positional parameters and the getopts state as they were.
    if (first >= count) return 0;

    // The parameters are about to be replaced, so a getopts scan of the old ones must not go on.
    // OPTIND returns to 1 unless its bit is set in SpecialsOff.
    ResetGetoptsState();
    if (!(SpecialsOff & SPECIAL_OPTIND)) SetIntegerValue("OPTIND", 1);
    WordBlock* block = nullptr;
    // The new list starts with the present parameter zero, so "set a b" changes $1 and $2 but not
    // $0.
    char* zero = PositionalParameters ? PositionalParameters[0] : CopyString("");
    bool ok = SetPositionalParameters(zero, &block);
    // The list grows one word per call in block, and the call with a null word has to come last.
    // After a failure the remaining words are skipped and the block is freed.
    for (int i = first; ok && i < count; ++i) ok = SetPositionalParameters(CopyString(vector[i]), &block);
    if (ok) ok = SetPositionalParameters(nullptr, &block);
    if (!ok) {
        Free(block);
        return ReportFailure("%s: %s\n", "set", "Out of memory");
    }
    return 0;
}

int TypesetCommand(int count, char** vector) {
    ClearAttributeState();
    bool functions = false;
    int i = 1;
    // Letters of several arguments add up, as in "-x -u". A lone "-" or "+" is stepped over
    // without any effect.
    for (; i < count && (vector[i][0] == '-' || vector[i][0] == '+'); ++i) {
        bool setting = vector[i][0] == '-';
        for (const char* p = vector[i] + 1; *p; ++p) {
            uint16_t bit;
            switch (*p) {
                case 'H': bit = VAR_DOSFORMAT; break;
                case 'L': bit = VAR_LEFT; break;
                case 'R': bit = VAR_RIGHT; break;
                case 'Z': bit = VAR_ZERO; break;
                case 'i': bit = VAR_INTEGER; break;
                case 'l': bit = VAR_LOWER; break;
                case 'r': bit = VAR_READONLY; break;
                case 't': bit = VAR_TAGGED; break;
                case 'u': bit = VAR_UPPER; break;
                case 'x': bit = VAR_EXPORT; break;
                // f has no attribute bit, so continue goes straight to the next letter, past the
                // mask code below.
                case 'f':
                    functions = true;
                    continue;
                case 'p':
                    std::fflush(stdout);
                    std::fprintf(stderr, "typeset: Option (%c) not supported\n", *p);
                    continue;
                default:
                    return PrintUsage(TYPESET_USAGE);
            }
            if (setting)
                AttributeSetMask |= bit;
            else
                AttributeClearMask |= bit;
            // Only a letter being switched on takes a number, so in "+Z 5" the 5 is left as a
            // name.
            if (!setting || !std::strchr("LRZi", *p)) continue;
            // A number directly after the letter, or as the next argument.
            const char* digits = nullptr;
            // The next argument is looked at only when the letter ends its own: "-Z5" and "-Z 5"
            // both give width 5, but in "-Zx 5" the 5 becomes a name.
            if (p[1]) {
                if (IsDigit(static_cast<unsigned char>(p[1]))) digits = p + 1;
            } else if (i + 1 < count && IsDigit(static_cast<unsigned char>(vector[i + 1][0]))) {
                digits = vector[++i];
            }
            if (!digits) continue;
            uint16_t n = OptionNumber(digits);
            // Zero stands for "no number given" in the pending fields, so "-L0" is refused here
            // together with malformed text such as "-i8x".
            if (n == 0) return PrintUsage(TYPESET_USAGE);
            // L, R and Z share one width, so in "-L5 -Z8" the 8 replaces the 5.
            if (*p == 'i')
                PendingBase = n;
            else
                PendingWidth = n;
            break;  // the number ends the argument
        }
    }

    if (!functions) {
        // A scope object rather than two assignments, because an error may unwind out of
        // ApplyAttributes by an exception; a flag left set would make a later export inside a
        // function create local variables.
        struct Running {
            Running() { TypesetRunning = true; }
            ~Running() { TypesetRunning = false; }
        } running;
        return ApplyAttributes(count - i, vector + i);
    }

    // Only -x and -t go with -f, and -f alone is refused too; the names are
    // dealt with all the same.
    uint16_t masks = static_cast<uint16_t>(AttributeSetMask | AttributeClearMask);
    int status = 0;
    if (masks == 0 || (masks & ~(VAR_EXPORT | VAR_TAGGED)))
        status = ReportFailure("typeset: Only -xt allowed with -f\n");
    for (; i < count; ++i) {
        if (std::strchr(vector[i], '=')) {
            status |= ReportFailure("typeset: cannot assign to functions\n");
        } else if (FunctionRecord* function = FindFunction(vector[i])) {
            // Written in either case: "-ft" turns tracing on and "+ft" turns it off.
            function->traced = (AttributeSetMask & VAR_TAGGED) ? 1 : 0;
        } else {
            status |= ReportFailure("typeset: function %s does not exist\n", vector[i]);
        }
    }
    return status;
}

int ExportCommand(int count, char** vector) { return SingleAttributeCommand(count, vector, VAR_EXPORT); }
int ReadonlyCommand(int count, char** vector) { return SingleAttributeCommand(count, vector, VAR_READONLY); }
int MsdosCommand(int count, char** vector) { return SingleAttributeCommand(count, vector, VAR_DOSFORMAT); }

int UnsetCommand(int count, char** vector) {
    int i = 1;
    // Both commands run this code and are told apart by the name they were called by. "-f" has the
    // same effect, but only as the first argument.
    bool functions = SameIgnoringCase(vector[0], "unfunction");
    if (!functions && count > 1 && std::strcmp(vector[1], "-f") == 0) {
        functions = true;
        i = 2;
    }
    for (; i < count; ++i) {
        if (functions) {
            RemoveFunction(vector[i]);
            continue;
        }
        // "-letters" turns those options off; a name is removed unless it
        // is protected (reported), unknown or no name at all (ignored).
        UnsetVariable(vector[i], false);
        // Done after the removal, so that a name the shell treats specially loses that meaning
        // too; option letters are no names and are kept out.
        if (vector[i][0] != '-') TurnSpecialOff(vector[i]);
    }
    return 0;
}

int FunctionsCommand(int count, char** vector) {
    if (count < 2) {
        ListFunctions();
        return 0;
    }
    for (int i = 1; i < count; ++i) {
        if (FunctionRecord* function = FindFunction(vector[i]))
            PrintFunction(function->tree);
        else
            ReportFailure("functions: %s is not a function\n", vector[i]);
    }
    return 0;
}

int LetCommand(int count, char** vector) {
    ExpansionErrorGuard guard;
    int32_t value = 0;
    for (int i = 1; i < count; ++i) {
        // Zeroed before each expression, so that an error left by something earlier is not taken
        // for a failure of this one.
        ExpansionError = 0;
        value = EvaluateExpression(vector[i]);
        // The first failing expression ends the command; assignments made by the ones before it
        // stay.
        if (ExpansionError) return 1;
    }
    // Truth is turned round for a status, and only the last expression counts: "let 0 5" gives 0,
    // "let 5 0" gives 1, and no arguments give 1.
    return value == 0 ? 1 : 0;
}
