// Word expansion: the entry points, the substituting reader, the building of
// fields and quote removal.
//
// A word that needs more than a copy is pushed as a string source and read
// back one character at a time.  A substitution pushes its value as a further
// source, so the value is read next, in place, by the same loop; values
// (kind 1) and captured output (kind 2) are never substituted again, and the
// quote characters in them are ordinary characters.  Fields are built in the
// shell's word buffer and copied out when they are complete.
#include "expand/expansion.h"

#include <cstdio>
#include <cstring>

#include "builtins/table.h"
#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "expand/command_substitution.h"
#include "expand/expansion_state.h"
#include "expand/substitution.h"
#include "input/lexer.h"
#include "input/sources.h"
#include "parse/parser.h"
#include "parse/tree.h"
#include "support/glob.h"
#include "vars/arithmetic.h"
#include "vars/variables.h"

namespace {

// ---- Character table of the fast path ---------------------------------

constexpr uint8_t CH_END = 0x01;      // the terminating NUL
constexpr uint8_t CH_SPECIAL = 0x02;  // $ ` ' "
constexpr uint8_t CH_IFS = 0x04;      // a character of IFS
constexpr uint8_t CH_PATTERN = 0x08;  // [ ? *

struct CharTable {
    uint8_t bits[256];
    char ifs[32];      // the IFS the IFS bits were made for
    bool built = false;
    bool cached = false;  // ifs holds the IFS (false when it was too long)
};
CharTable Table;

const uint8_t* FastPathTable(const char* ifs) {
    if (Table.built && (!ifs || (Table.cached && SameText(ifs, Table.ifs)))) return Table.bits;
    if (!Table.built || ifs) {
        std::memset(Table.bits, 0, sizeof Table.bits);
        Table.bits[0] = CH_END;
        for (const char* p = "$`'\""; *p; ++p) Table.bits[static_cast<unsigned char>(*p)] |= CH_SPECIAL;
        for (const char* p = "[?*"; *p; ++p) Table.bits[static_cast<unsigned char>(*p)] |= CH_PATTERN;
        Table.built = true;
        Table.cached = false;
    }
    if (ifs) {
        size_t n = std::strlen(ifs);
        // An eight-bit byte of IFS splits nothing: it is a literal character.
        for (size_t i = 0; i < n; ++i)
            if (!IsEightBit(ifs[i])) Table.bits[static_cast<unsigned char>(ifs[i])] |= CH_IFS;
        Table.bits[0] = CH_END;
        if (n < sizeof Table.ifs) {
            std::memcpy(Table.ifs, ifs, n + 1);
            Table.cached = true;
        }
    }
    return Table.bits;
}

// True when word comes back unchanged from expansion apart from quote
// removal: no substitution, no quotes, nothing to split on, no pattern.
// table is the fast-path table made for the IFS in use.
bool NeedsNoExpansion(const char* word, uint16_t flags, const uint8_t* table) {
    uint8_t stop = CH_END | CH_SPECIAL;
    if (flags & EXP_SPLIT) stop |= CH_IFS;
    if ((flags & EXP_GLOB) && !OptionSet('f')) stop |= CH_PATTERN;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(word);
    for (;;) {
        while (!(table[*p] & stop)) ++p;
        // A "[" without a "]" after it is no pattern (the test command).
        if (*p != '[' || (table['['] & stop) != CH_PATTERN || std::strchr(reinterpret_cast<const char*>(p + 1), ']'))
            return *p == 0;
        ++p;
    }
}

char* FinishedCopy(const char* word, uint16_t flags) {
    char* copy = CopyString(word);
    if ((flags & EXP_UNQUOTE) && copy != EmptyString) RemoveQuoteMarks(copy, (flags & EXP_SWITCH) != 0);
    return copy;
}

// Appends pointer to block; when memory runs out the block stays as it was
// and "Out of memory" is reported.
WordBlock* Append(void* pointer, WordBlock* block) {
    WordBlock* grown = AddWord(pointer, block);
    if (grown) return grown;
    ExpansionError = 1;
    ReportAndRecover("%s: %s\n", "sh", "Out of memory");
    return block;
}

// ---- Building fields -----------------------------------------------------

struct WordState {
    uint16_t flags;
    bool assignment;  // the rest of the word is in assignment context
    bool watching;    // the field so far could still be a name before "="
    uint32_t ifs[4];  // the IFS characters, one bit each
};

inline bool IsIfs(const WordState& w, int c) { return (w.ifs[(c >> 5) & 3] >> (c & 31)) & 1; }

// The unquoted blank that "$@" puts between two parameters: it separates
// them whatever IFS holds (the blank between the parameters of unquoted $*
// and $@ separates only when IFS has a blank).
bool AtQuotedListBreak(int c) {
    const InputSource* top = ShellEnv.inputTop;
    return c == ' ' && top->reader == ListWordReader && (top->readerFlags & READER_DOUBLE_QUOTED);
}

// Stores c at the end of the field being built; false when the word buffer
// is full (the character reader reports that on the next read).
inline bool Store(int c) {
    if (ShellEnv.wordNext > ShellEnv.wordLimit) {
        if (!ExpansionError) {
            ReportError("input line too long");
            ExpansionError = 1;
        }
        return false;
    }
    *ShellEnv.wordNext++ = static_cast<char>(c);
    return true;
}

// A quoted run, after its opening quote q: every character is stored with
// the quote mark, except "$", "`" and the double quote.  False at the end of
// the input.
bool ReadQuotedRun(int q) {
    int context = q == '"' ? SUBSTITUTE_QUOTED : SUBSTITUTE_PLAIN;
    for (;;) {
        int c = ReadSubstituted(q, context);
        if (c == 0) return false;
        if (c == q && ReadFromOrdinarySource()) return true;
        if (c != '$' && c != '`' && c != '"') c |= QUOTE_MARK;
        if (!Store(c)) return false;
    }
}

// Builds the next field of the word in the word buffer; null at the end.
char* ReadField(WordState& w) {
    char* start = ShellEnv.wordStart;
    ShellEnv.wordNext = start;
    bool split = (w.flags & EXP_SPLIT) != 0;
    bool have = false;
    for (;;) {
        int c = ReadSubstituted(0, w.assignment ? SUBSTITUTE_ASSIGN : SUBSTITUTE_PLAIN);
        if (c == 0) break;
        if (!(c & QUOTE_MARK)) {
            if ((c == '"' || c == '\'') && ReadFromOrdinarySource()) {
                have = true;
                w.watching = false;
                if (!ReadQuotedRun(c)) break;
                continue;
            }
            if (split && (IsIfs(w, c) || AtQuotedListBreak(c))) {
                w.watching = false;
                if (have) break;
                continue;
            }
        }
        if (w.watching) {
            if (!ReadFromOrdinarySource() || (c & QUOTE_MARK)) {
                w.watching = false;
            } else if (c == '=' && have) {
                w.watching = false;
                w.assignment = true;
            } else if (!(IsLetter(c) || (have && IsDigit(c)))) {
                w.watching = false;
            }
        }
        if (!Store(c)) break;
        have = true;
    }
    if (!have || ExpansionError) return nullptr;
    *ShellEnv.wordNext = '\0';
    return start;
}

// Whether the finished field holds an unquoted pattern character.  A "["
// with no "]" after it opens a class that matches nothing, so it counts
// only when a "]" follows.
bool HasPatternCharacter(const char* field) {
    for (const char* p = field; *p; ++p) {
        if (*p == '*' || *p == '?' || *p == '\\') return true;
        if (*p == '[' && std::strchr(p + 1, ']')) return true;
    }
    return false;
}

void AppendField(const char* field, WordBlock** block, uint16_t flags) {
    if ((flags & EXP_GLOB) && !OptionSet('f')) {
        // A field without pattern characters comes back from the globber as
        // itself (only marked directories get something added).
        if (HasPatternCharacter(field) || NamedOptionSet(NAMED_MARKDIRS)) {
            *block = GlobInto(field, *block, 0);
        } else {
            char* copy = CopyString(field);
            if (copy != EmptyString) RemoveQuoteMarks(copy, false);
            *block = Append(copy, *block);
        }
    } else {
        *block = Append(FinishedCopy(field, flags), *block);
    }
    ShellEnv.expansionWords = *block;
}

// ---- Words that are one parameter --------------------------------------
//
// Pushes a word as the environment's only source, so that reading stops at
// its end; false, with the error flag set, when it could not be pushed.
bool PushExpandedWord(const char* word) {
    InputSource* below = ShellEnv.inputTop;
    PushStringSource(word, PlainStringReader, "");
    if (ShellEnv.inputTop == below) {
        ExpansionError = 1;
        return false;
    }
    ShellEnv.inputBase = ShellEnv.inputTop;
    return true;
}

// "$name", "${name}", "\"$name\"", "name=$other" and the same with
// "${name%pattern}" and its kin make up most of the words that need
// expansion.  Reading one through the sources gives a field
// that can be told in advance from the value alone whenever the value has
// nothing that reading would act on (a backslash, an IFS character, a
// pattern character, a character with bit 7), so such a word is expanded
// here without the sources, with the same field, and with LINENO left as
// the pushed and popped sources would leave it.

constexpr int SIMPLE_PLAIN = 0;    // $name: the value may be split and globbed
constexpr int SIMPLE_QUOTED = 1;   // "$name"
constexpr int SIMPLE_ASSIGN = 2;   // name=$other, in assignment context

// The parameter a reference names: a name of letters and digits beginning
// with a letter, one digit, "?" or "#" ($name), or a name or a number
// (${name}).  Gives the end of the reference (the first character after
// it) and copies the name into name; null when the text is not such a
// reference.
const char* SimpleReference(const char* p, char (&name)[32]) {
    if (*p != '$') return nullptr;
    ++p;
    size_t n = 0;
    if (*p == '{') {
        ++p;
        bool digits = IsDigit(static_cast<unsigned char>(*p));
        if (!digits && !IsLetter(static_cast<unsigned char>(*p))) return nullptr;
        while (*p != '}') {
            unsigned char c = static_cast<unsigned char>(*p);
            if (digits ? !IsDigit(c) : !IsLetterOrDigit(c)) return nullptr;
            if (n + 1 >= sizeof name) return nullptr;
            name[n++] = static_cast<char>(c);
            ++p;
        }
        name[n] = '\0';
        return p + 1;
    }
    unsigned char c = static_cast<unsigned char>(*p);
    if (IsLetter(c)) {
        while (IsLetterOrDigit(static_cast<unsigned char>(*p))) {
            if (n + 1 >= sizeof name) return nullptr;
            name[n++] = *p++;
        }
    } else if (IsDigit(c) || c == '?' || c == '#') {
        name[n++] = *p++;
    } else {
        return nullptr;
    }
    name[n] = '\0';
    return p;
}

// ${name}, ${#name} and ${name OP word} with OP one of # ## % %% - :- + :+,
// when word holds only characters that the reader collects as they are
// (no backslash, quote, "$", "`", newline or eight-bit byte).
struct BracedReference {
    char op = 0;           // 0 or one of # % - +
    bool longest = false;  // ## or %%
    bool length = false;   // ${#name}
    char word[128];
};

// The end of such a reference, with its parts; null when it is none.
const char* SimpleBraced(const char* p, char (&name)[32], BracedReference* ref) {
    if (p[0] != '$' || p[1] != '{') return nullptr;
    p += 2;
    if (p[0] == '#' && p[1] != '}') {
        ref->length = true;
        ++p;
    }
    bool digits = IsDigit(static_cast<unsigned char>(*p));
    if (!digits && !IsLetter(static_cast<unsigned char>(*p))) return nullptr;
    size_t n = 0;
    for (;; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (digits ? !IsDigit(c) : !IsLetterOrDigit(c)) break;
        if (n + 1 >= sizeof name) return nullptr;
        name[n++] = static_cast<char>(c);
    }
    name[n] = '\0';
    ref->word[0] = '\0';
    if (*p == '}') return p + 1;
    if (ref->length) return nullptr;
    // ":-" and ":+" act as "-" and "+": an empty value counts as unset.
    if (p[0] == ':' && (p[1] == '-' || p[1] == '+')) ++p;
    if (p[0] != '#' && p[0] != '%' && p[0] != '-' && p[0] != '+') return nullptr;
    ref->op = *p++;
    if ((ref->op == '#' || ref->op == '%') && *p == ref->op) {
        ref->longest = true;
        ++p;
    }
    size_t w = 0;
    for (; *p != '}'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == 0 || c >= 0x80 || c == '\\' || c == '"' || c == '\'' || c == '$' || c == '`' || c == '\n')
            return nullptr;
        if (w + 1 >= sizeof ref->word) return nullptr;
        ref->word[w++] = static_cast<char>(c);
    }
    ref->word[w] = '\0';
    return p + 1;
}

// The value a plain reference reads, or null when reading it takes more
// than its text (an integer, a formatted variable, the specials that
// change when they are read or while a word is read).
const char* SimpleValue(const char* name) {
    if ((name[0] == 'R' && std::strcmp(name, "RANDOM") == 0) || (name[0] == 'S' && std::strcmp(name, "SECONDS") == 0) ||
        (name[0] == 'L' && std::strcmp(name, "LINENO") == 0))
        return nullptr;
    const VarEntry* entry = LookupVariable(name, false);
    constexpr uint16_t FORMATTED = VAR_INTEGER | VAR_LEFT | VAR_RIGHT | VAR_ZERO | VAR_LOWER | VAR_UPPER;
    if (entry->flags & FORMATTED) return nullptr;
    return entry->value;
}

// Whether value reads back as itself in kind: no character that reading
// acts on.  Sets *length.  splitIfs is the IFS the fast-path table was
// last made for, or null.
bool PlainValue(const char* value, int kind, bool globbing, const char* splitIfs, size_t* length) {
    size_t n = 0;
    for (const unsigned char* v = reinterpret_cast<const unsigned char*>(value); *v; ++v, ++n) {
        unsigned char c = *v;
        if (c & QUOTE_MARK) return false;
        if (kind != SIMPLE_PLAIN) continue;
        if (c == '\\') return false;
        if (globbing && (c == '*' || c == '?' || c == '[')) return false;
        if (splitIfs && (Table.bits[c] & CH_IFS)) return false;
    }
    *length = n;
    return true;
}

// Appends the field of a one-reference word whose reference gave value;
// LINENO is left as the sources would leave it.
bool AppendSimpleField(const char* word, size_t prefix, const char* value, size_t length, int kind, uint16_t flags,
                       bool globbing, WordBlock** block) {
    // The field as the reader builds it: a quoted or assigned value is
    // marked, and the marks go unless the caller keeps them.
    auto* field = static_cast<char*>(AllocOrReport(prefix + length + 1));
    if (!field) {
        ExpansionError = 1;
        LineNumberAfterExpansion();
        return false;
    }
    std::memcpy(field, word, prefix);
    std::memcpy(field + prefix, value, length + 1);
    if (globbing) {
        // AppendField: a field without unquoted pattern characters comes
        // back from the globber as itself, marks removed.
    } else if (flags & EXP_UNQUOTE) {
        RemoveQuoteMarks(field, (flags & EXP_SWITCH) != 0);
    } else if (kind != SIMPLE_PLAIN) {
        for (char* c = field + prefix; *c; ++c) *c = Quoted(static_cast<unsigned char>(*c));
    }
    *block = Append(field, *block);
    LineNumberAfterExpansion();
    return !ExpansionError;
}

// The characters of $((...)) taken as they are, and those of a value
// substituted into it.
bool ArithmeticCharacter(unsigned char c) {
    return IsLetterOrDigit(c) || std::strchr(" \t+-*/%<>=!&|^~?:,", c) != nullptr;
}
bool ArithmeticValueCharacter(unsigned char c) { return IsLetterOrDigit(c) || c == ' ' || c == '\t' || c == '+' || c == '-'; }

// $((text)) with the references in text being plain parameters: the text
// the reader would collect, in buffer; false when reading it takes more.
bool CollectSimpleArithmetic(const char* p, const char* close, char (&buffer)[256]) {
    size_t n = 0;
    while (p < close) {
        const char* piece;
        size_t length;
        const char* next;
        if (*p == '$') {
            char name[32];
            next = SimpleReference(p, name);
            if (!next || next > close) return false;
            piece = SimpleValue(name);
            if (!piece || (!*piece && OptionSet('u'))) return false;
            length = std::strlen(piece);
            for (size_t i = 0; i < length; ++i)
                if (!ArithmeticValueCharacter(static_cast<unsigned char>(piece[i]))) return false;
        } else {
            if (!ArithmeticCharacter(static_cast<unsigned char>(*p))) return false;
            piece = p;
            length = 1;
            next = p + 1;
        }
        if (n + length >= sizeof buffer) return false;
        std::memcpy(buffer + n, piece, length);
        n += length;
        p = next;
    }
    buffer[n] = '\0';
    return true;
}

// Whether word is one reference as above ($name, or $((...)) over plain
// parameters); the field is appended then.  False, with nothing done,
// when the word must be read.  *result is what ExpandWord gives.
bool ExpandSimply(const char* word, WordBlock** block, uint16_t flags, const char* ifs, bool* result) {
    int kind = SIMPLE_PLAIN;
    const char* reference = word;
    size_t prefix = 0;
    if (word[0] == '"') {
        kind = SIMPLE_QUOTED;
        reference = word + 1;
    } else if (word[0] != '$') {
        if (!(flags & EXP_ASSIGN)) return false;
        const char* end = ScanName(word);
        if (end == word || *end != '=') return false;
        kind = SIMPLE_ASSIGN;
        prefix = static_cast<size_t>(end - word) + 1;
        reference = word + prefix;
    }
    bool arithmetic = reference[0] == '$' && reference[1] == '(' && reference[2] == '(';
    const char* after;
    const char* close = nullptr;
    char name[32];
    BracedReference braced;
    if (arithmetic) {
        close = reference + 3;
        while (*close && *close != ')') ++close;
        if (close[0] != ')' || close[1] != ')') return false;
        after = close + 2;
    } else {
        after = SimpleReference(reference, name);
        if (!after) after = SimpleBraced(reference, name, &braced);
        if (!after) return false;
    }
    if (kind == SIMPLE_QUOTED ? (after[0] != '"' || after[1] != '\0') : after[0] != '\0') return false;

    bool globbing = (flags & EXP_GLOB) && !OptionSet('f');
    if (globbing && NamedOptionSet(NAMED_MARKDIRS)) return false;
    const char* splitIfs = (flags & EXP_SPLIT) ? ifs : nullptr;
    // The name before "=" is read unquoted: IFS may split it.
    if (splitIfs && kind == SIMPLE_ASSIGN)
        for (size_t i = 0; i < prefix; ++i)
            if (Table.bits[static_cast<unsigned char>(word[i])] & CH_IFS) return false;

    if (!arithmetic) {
        const char* value = SimpleValue(name);
        if (!value) return false;
        if (braced.op || braced.length) {
            // As the substitution computes it: the operator acts on the
            // value, and an empty value that nothing replaced is unset.
            bool unset = !*value;
            bool replaced = false;
            if (!unset && (braced.op == '#' || braced.op == '%')) {
                value = RemovePattern(value, braced.word, braced.op, braced.longest);
            } else if (unset ? braced.op == '-' : braced.op == '+') {
                value = braced.word;
                replaced = true;
            } else if (unset) {
                value = EmptyString;
            }
            if (unset && !replaced && OptionSet('u')) return false;
            if (braced.length) {
                char digits[24];
                std::snprintf(digits, sizeof digits, "%zu", std::strlen(value));
                value = CopyString(digits);
            }
            if (!*value && kind == SIMPLE_PLAIN) return false;
        } else if (!*value && (kind == SIMPLE_PLAIN || OptionSet('u'))) {
            return false;
        }
        size_t length;
        if (!PlainValue(value, kind, globbing, splitIfs, &length)) return false;
        if (prefix + length > WORD_TEXT_LIMIT - 8) return false;
        if (!ExpansionSourcesPlain()) return false;
        *result = AppendSimpleField(word, prefix, value, length, kind, flags, globbing, block);
        return true;
    }

    char text[256];
    if (!CollectSimpleArithmetic(reference + 3, close, text)) return false;
    // A number never holds what reading acts on, unless IFS has digits.
    if (splitIfs)
        for (const char* f = splitIfs; *f; ++f)
            if (IsDigit(static_cast<unsigned char>(*f))) return false;
    if (!ExpansionSourcesPlain()) return false;
    // Evaluated as the reader evaluates it: in an error frame of its own,
    // with the word's source pushed (so errors say "sh: ").
    int32_t number = 0;
    bool completed = RunInErrorFrame([&] {
        if (PushExpandedWord(EmptyString)) number = EvaluateExpression(text);
    });
    if (!completed || ExpansionError) {
        // The reader stops where the error came: the sources are left for
        // the error frame to drop, and LINENO with them.
        ExpansionError = 1;
        *result = false;
        return true;
    }
    // "%lu" of the 32-bit pattern, as the reader writes it.
    char digits[16];
    char* d = digits + sizeof digits;
    *--d = '\0';
    uint32_t magnitude = static_cast<uint32_t>(number);
    do *--d = static_cast<char>('0' + magnitude % 10);
    while (magnitude /= 10);
    *result = AppendSimpleField(word, prefix, d, static_cast<size_t>(digits + sizeof digits - 1 - d), kind, flags,
                                globbing, block);
    return true;
}

// ifs is the raw value of IFS when splitting, otherwise null.
bool ExpandSlowly(const char* word, WordBlock** block, uint16_t flags, const char* ifs) {
    WordState w{};
    w.flags = flags;
    w.watching = (flags & EXP_ASSIGN) != 0;
    if (ifs) {
        for (const char* p = ifs; *p; ++p) {
            int c = static_cast<unsigned char>(*p);
            if (!IsEightBit(c)) w.ifs[c >> 5] |= 1u << (c & 31);
        }
    }
    bool completed = RunInErrorFrame([&] {
        if (!ShellEnv.wordStart) {
            // Outside a command turn: a word buffer for this word alone.
            char* buffer = static_cast<char*>(AllocOrReport(WORD_BUFFER_SIZE));
            if (!buffer) {
                ExpansionError = 1;
                return;
            }
            ShellEnv.wordStart = ShellEnv.wordNext = buffer;
            ShellEnv.wordLimit = buffer + WORD_TEXT_LIMIT;
        }
        ShellEnv.expansionWords = *block;
        if (!PushExpandedWord(word)) return;
        while (char* field = ReadField(w)) {
            AppendField(field, block, flags);
            if (ExpansionError) break;
        }
    });
    if (!completed) ExpansionError = 1;
    return !ExpansionError;
}

int CaptureContext(int context) {
    switch (context) {
        case SUBSTITUTE_QUOTED:
        case SUBSTITUTE_ASSIGN: return CAPTURE_QUOTED;
        case SUBSTITUTE_HEREDOC: return CAPTURE_HEREDOC;
        default: return CAPTURE_UNQUOTED;
    }
}

bool IsAssignmentWord(const char* word) {
    const char* end = ScanName(word);
    return end != word && *end == '=';
}

// The flags for the arguments of the command named name, and its mode.
uint16_t CommandFlags(const char* name, ProgramMode* mode) {
    BuiltinMatch builtin = FindBuiltin(name);
    if ((builtin.flags & (BUILTIN_PREFERRED | BUILTIN_NOGLOB)) == (BUILTIN_PREFERRED | BUILTIN_NOGLOB)) {
        *mode = ProgramMode{};
        mode->mode = MODE_NOEXPAND;
        if (builtin.flags & BUILTIN_NOSPLIT) mode->mode |= MODE_ASSIGNMENT_ARGS;
    } else {
        LookupProgramMode(name, mode);
    }
    uint16_t flags = EXP_SPLIT | EXP_UNQUOTE;
    if (!(mode->mode & MODE_NOEXPAND)) flags |= EXP_GLOB;
    if (mode->mode & MODE_ASSIGNMENT_ARGS) flags &= ~EXP_SPLIT;
    if (mode->mode & MODE_SWITCH) flags |= EXP_SWITCH;
    return flags;
}

}  // namespace

// ---- The substituting reader -------------------------------------------

bool ReadFromOrdinarySource() {
    uint8_t kind = ShellEnv.inputTop->kind & 0x0f;
    return kind != SOURCE_PARAMETER && kind != SOURCE_CAPTURED;
}

namespace {
// Substitutions open inside one another ($(( in $(( ... is read by
// recursion).
int SubstitutionDepth = 0;
struct SubstitutionLevel {
    bool tooDeep = ++SubstitutionDepth > NESTING_LIMIT;
    SubstitutionLevel() {
        if (tooDeep) ReportError("%s", TOO_COMPLICATED);
    }
    ~SubstitutionLevel() { --SubstitutionDepth; }
    SubstitutionLevel(const SubstitutionLevel&) = delete;
    SubstitutionLevel& operator=(const SubstitutionLevel&) = delete;
};
}  // namespace

int ReadSubstituted(int quote, int context) {
    for (;;) {
        int c = ReadChar(quote);
        if (c == 0) return 0;
        // A quoted character, or an eight-bit byte's pair (EIGHT_BIT and the
        // byte both carry bit 7), is a literal.
        if (c & QUOTE_MARK) return c;
        if ((c != '$' && c != '`') || quote == '\'' || !ReadFromOrdinarySource()) return c;
        SubstitutionLevel level;
        bool done;
        if (level.tooDeep) {
            done = false;
        } else if (c == '`') {
            done = SubstituteCommand(CaptureContext(context), '`');
        } else {
            int d = NextInputChar();
            if (d == '(') {
                int e = NextInputChar();
                UnreadChar(e);
                done = e == '(' ? SubstituteParameter(context, '(')
                                : SubstituteCommand(CaptureContext(context), ')');
            } else if (StartsReference(d)) {
                done = SubstituteParameter(context, d);
            } else {
                // Not a substitution: the "$" stands for itself.
                UnreadChar(d);
                return '$';
            }
        }
        if (!done || ExpansionError) {
            ExpansionError = 1;
            return 0;
        }
    }
}

// ---- Entry points --------------------------------------------------------

namespace {
VarName IfsName("IFS");
}  // namespace

namespace {

// ExpandWord with the raw value of IFS at hand and the fast-path table
// made for it (the table is made here when table is null).  *literal
// tells whether the word needed no expansion: then nothing was run that
// could have changed IFS.
bool ExpandWordWith(const char* word, WordBlock** block, uint16_t flags, const char* rawIfs, const uint8_t* table,
                    bool* literal) {
    ExpansionError = 0;
    const char* ifs = (flags & EXP_SPLIT) ? rawIfs : nullptr;
    if (!table) table = FastPathTable(ifs);
    *literal = NeedsNoExpansion(word, flags, table);
    if (*literal) {
        *block = Append(FinishedCopy(word, flags), *block);
        if (ExpansionError) return false;
        ShellEnv.expansionWords = *block;
        return true;
    }
    // ExpandSimply reads the IFS bits of the table made above.
    bool result;
    if (ExpandSimply(word, block, flags, ifs, &result)) return result;
    return ExpandSlowly(word, block, flags, ifs);
}

}  // namespace

bool ExpandWord(const char* word, WordBlock** block, uint16_t flags) {
    const char* ifs = (flags & EXP_SPLIT) ? GetValue(IfsName, false) : nullptr;
    bool literal;
    return ExpandWordWith(word, block, flags, ifs, nullptr, &literal);
}

char** ExpandCommand(char** words, uint16_t flags, ProgramMode* mode) {
    ExpansionError = 0;
    if (mode) *mode = ProgramMode{};
    WordBlock* block = nullptr;
    char** result = nullptr;
    bool failed = false;
    // IFS and its table are taken once and kept while the words need no
    // expansion (nothing runs then that could assign IFS).
    const char* ifs = nullptr;
    const uint8_t* table = nullptr;
    auto expand = [&](const char* word, uint16_t wordFlags) {
        if (!table) {
            ifs = GetValue(IfsName, false);
            table = FastPathTable(ifs);
        }
        bool literal;
        bool done = ExpandWordWith(word, &block, wordFlags, ifs, table, &literal);
        if (!literal) table = nullptr;
        return done;
    };
    bool completed = RunInErrorFrame([&] {
        size_t i = 0;
        bool keyword = false;
        if (flags & EXP_ASSIGN) {
            for (; !failed && words[i] && IsAssignmentWord(words[i]); ++i)
                failed = !expand(words[i], flags & ~EXP_GLOB);
            keyword = OptionSet('k');
            for (size_t j = i; keyword && !failed && words[j]; ++j)
                if (IsAssignmentWord(words[j])) failed = !expand(words[j], flags & ~EXP_GLOB);
        }
        if (!failed) {
            block = Append(nullptr, block);
            failed = ExpansionError != 0;
        }
        int commandStart = failed ? 0 : block->count;
        uint16_t wordFlags = flags & ~EXP_ASSIGN;
        bool looked = mode == nullptr;
        for (; words[i] && !failed; ++i) {
            if (keyword && IsAssignmentWord(words[i])) continue;
            failed = !expand(words[i], wordFlags);
            if (!failed && !looked && block->count > commandStart) {
                looked = true;
                wordFlags = CommandFlags(static_cast<char*>(block->items[commandStart]), mode);
            }
        }
        if (!failed) {
            block = Append(nullptr, block);
            failed = ExpansionError != 0;
        }
        if (!failed) {
            result = reinterpret_cast<char**>(FinishWordBlock(block));
            block = nullptr;
        }
    });
    if (!completed || failed) {
        ExpansionError = 1;
        Free(block);
        return nullptr;
    }
    return result;
}

char* ExpandToString(const char* word, uint16_t flags) {
    ExpansionError = 0;
    const char* ifs = (flags & EXP_SPLIT) ? GetValue(IfsName, false) : nullptr;
    if (NeedsNoExpansion(word, flags, FastPathTable(ifs))) return FinishedCopy(word, flags);
    WordBlock* block = nullptr;
    if (!ExpandSlowly(word, &block, flags, ifs)) {
        Free(block);
        return nullptr;
    }
    char* first = (block && block->count > 0) ? static_cast<char*>(block->items[0]) : EmptyString;
    Free(block);
    return first;
}

void RemoveQuoteMarks(char* text, bool switchConversion) {
    PlainText(text);
    if (!switchConversion) return;
    if (text[0] == '-') {
        text[0] = '/';
        return;
    }
    for (char* p = text; *p; ++p)
        if (*p == '/') *p = '\\';
}
