// Parameter substitution: $name, the special parameters, ${...} with its
// operators and the length form, $* and $@, and arithmetic $((...)).
//
// The reference is collected into the word buffer at the current output
// position and taken out of it again before the value is pushed, so a value
// never points into the buffer.
#include <cstring>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "expand/expansion.h"
#include "expand/expansion_state.h"
#include "expand/substitution.h"
#include "input/sources.h"
#include "support/match.h"
#include "vars/arithmetic.h"
#include "vars/variables.h"

namespace {

// A ${...} text taken apart.  name and word point into the word buffer.
struct Reference {
    char* name = nullptr;
    char* word = nullptr;  // after the operator; may hold quoted characters
    char op = 0;           // 0 or one of = - + ? # %
    bool longest = false;  // ## or %%
    bool length = false;   // ${#name}
};

// Gives the word buffer back from the start of a reference on the way out.
struct BufferMark {
    char* start = ShellEnv.wordNext;
    ~BufferMark() { ShellEnv.wordNext = start; }
    BufferMark() = default;
    BufferMark(const BufferMark&) = delete;
    BufferMark& operator=(const BufferMark&) = delete;
};

bool Failed() {
    ExpansionError = 1;
    return false;
}

// Adds c to the reference being collected; false (reported) when the text
// reaches the limit of the word buffer.
bool Collect(int c) {
    if (ShellEnv.wordNext >= ShellEnv.wordLimit) {
        ReportError("string in ${} too long");
        return false;
    }
    *ShellEnv.wordNext++ = static_cast<char>(c);
    return true;
}

bool Unclosed(int open, int close) {
    if (!ExpansionError) ReportError("unclosed $%c%c's", open, close);
    return Failed();
}

char* CopyRange(const char* from, const char* to) {
    size_t n = static_cast<size_t>(to - from);
    char* copy = static_cast<char*>(AllocOrReport(n + 1));
    if (!copy) return EmptyString;
    std::memcpy(copy, from, n);
    copy[n] = '\0';
    return copy;
}

char* Unmarked(const char* text) {
    char* copy = CopyString(text);
    if (copy != EmptyString) PlainText(copy);
    return copy;
}

// n in decimal ("%lu").
char* Decimal(unsigned long n) {
    char text[24];
    char* p = text + sizeof text;
    *--p = '\0';
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    return CopyString(p);
}

// ${...}: the text up to the first "}", read in double-quote context with
// the references in it replaced; quote characters are ordinary text.
bool CollectBraced() {
    for (;;) {
        int c = ReadSubstituted('"', SUBSTITUTE_PLAIN);
        if (c == 0 || c == '\n') return Unclosed('{', '}');
        if (c == '}' && ReadFromOrdinarySource()) return true;
        if (!Collect(c)) return Failed();
    }
}

// $((...)): the text up to "))"; a single ")" is kept with the character
// after it.
bool CollectArithmetic() {
    for (;;) {
        int c = ReadSubstituted('"', SUBSTITUTE_PLAIN);
        if (c == 0 || c == '\n') return Unclosed('(', ')');
        if (c == ')' && ReadFromOrdinarySource()) {
            int d = ReadSubstituted('"', SUBSTITUTE_PLAIN);
            if (d == ')' && ReadFromOrdinarySource()) return true;
            if (d == 0 || d == '\n') return Unclosed('(', ')');
            if (!Collect(c) || !Collect(d)) return Failed();
            continue;
        }
        if (!Collect(c)) return Failed();
    }
}

bool SubstituteArithmetic(int context) {
    if (NextInputChar() != '(') {
        ReportError("missing ( in $((...))");
        return Failed();
    }
    BufferMark mark;
    if (!CollectArithmetic()) return false;
    *ShellEnv.wordNext = '\0';
    PlainText(mark.start);
    int32_t value = EvaluateExpression(mark.start);
    if (ExpansionError) return false;
    PushValue(Decimal(static_cast<uint32_t>(value)), context);
    return true;
}

// Splits the text of ${...} into name, operator and word.
bool ParseReference(char* text, Reference* ref) {
    if (text[0] == '#' && text[1] != '\0') {
        ref->length = true;
        ++text;
    }
    ref->name = text;
    char* op = text[0] ? std::strpbrk(text + 1, "=-+?%#") : nullptr;
    if (op) {
        ref->op = *op;
        ref->word = op + 1;
        bool colon = false;
        if (std::strchr("=-+?", *op) && op > text && op[-1] == ':') {
            colon = true;
            op[-1] = '\0';
        }
        *op = '\0';
        if ((ref->op == '#' || ref->op == '%') && ref->word[0] == ref->op) {
            ref->longest = true;
            ++ref->word;
        }
        if (ref->length && colon) {
            ReportError("bad substitution\n");
            return false;
        }
    }
    if (ref->name[0] == '\0') {
        ReportError("bad substitution\n");
        return false;
    }
    return true;
}

const char* RemovePattern(const char* value, const Reference& ref) {
    return ::RemovePattern(value, ref.word, ref.op, ref.longest);
}

void PushWordList(char** words, int context, bool at) {
    if (context == SUBSTITUTE_ASSIGN || context == SUBSTITUTE_HEREDOC) {
        // One value: the parameters joined by blanks, never split.
        size_t n = 0;
        for (char** w = words; *w; ++w) n += std::strlen(*w) + 1;
        char* joined = static_cast<char*>(AllocOrReport(n + 1));
        if (!joined) return;
        char* p = joined;
        for (char** w = words; *w; ++w) {
            if (w != words) *p++ = ' ';
            size_t len = std::strlen(*w);
            std::memcpy(p, *w, len);
            p += len;
        }
        *p = '\0';
        PushValue(joined, context);
        return;
    }
    InputSource* below = ShellEnv.inputTop;
    PushWordSource(words, WordListReader, "");
    if (ShellEnv.inputTop == below) return;
    ShellEnv.inputTop->kind = (ShellEnv.inputTop->kind & 0xf0) | SOURCE_PARAMETER;
    ShellEnv.inputTop->readerFlags = (at && context == SUBSTITUTE_QUOTED) ? READER_DOUBLE_QUOTED : 0;
}

// $* and $@ with two or more positional parameters.
bool SubstituteList(const Reference& ref, int context) {
    char** words = PositionalParameters + 1;
    if (ref.length) {
        PushValue(Decimal(static_cast<unsigned long>(PositionalCount)), context);
        return true;
    }
    if (ref.op == '+') {
        PushValue(CopyString(ref.word), context, true);
        return true;
    }
    if (ref.op == '#' || ref.op == '%') {
        auto** trimmed = static_cast<char**>(AllocOrReport((PositionalCount + 1) * sizeof(char*)));
        if (!trimmed) return Failed();
        for (int i = 0; i < PositionalCount; ++i) {
            const char* v = words[i];
            trimmed[i] = const_cast<char*>(*v ? RemovePattern(v, ref) : v);
        }
        trimmed[PositionalCount] = nullptr;
        words = trimmed;
    }
    PushWordList(words, context, ref.name[0] == '@');
    return !ExpansionError;
}

bool IsVariableStart(int c) {
    return IsLetter(c) || IsDigit(c) || c == '#' || c == '-' || c == '?' || c == '$' || c == '!';
}

// Computes the value of the reference and pushes it.
bool SubstituteValue(const Reference& given, int context) {
    Reference ref = given;
    int first = static_cast<unsigned char>(ref.name[0]);
    bool list = first == '*' || first == '@';
    if (list) {
        if (PositionalCount >= 2) return SubstituteList(ref, context);
        static char one[] = "1";
        ref.name = one;
        first = '1';
    }
    const char* value;
    bool unset = false;     // the variable's own value is empty
    bool replaced = false;  // the operator gave the value
    bool marked = false;    // the value is the operator's word, in marked text
    if (first == '~') {
        value = EmptyString;
    } else if (IsVariableStart(first)) {
        value = GetValue(ref.name, true);
        unset = *value == '\0';
        if (!unset) {
            if (ref.op == '#' || ref.op == '%') {
                value = RemovePattern(value, ref);
            } else if (ref.op == '+') {
                value = CopyString(ref.word);
                replaced = marked = true;
            }
        } else if (ref.op == '-') {
            value = CopyString(ref.word);
            replaced = marked = true;
        } else if (ref.op == '=') {
            if (IsDigit(first)) {
                ReportError("cannot use ${...=...} with $n");
                return Failed();
            }
            SetValue(ref.name, Unmarked(ref.word));
            value = GetValue(ref.name, true);
            replaced = true;
        } else if (ref.op == '?') {
            ReportError("%s: %s\n", ref.name, *ref.word ? Unmarked(ref.word) : "parameter null or not set");
            return Failed();
        }
    } else {
        char* literal = static_cast<char*>(AllocOrReport(3));
        if (!literal) return Failed();
        literal[0] = '$';
        literal[1] = static_cast<char>(first);
        literal[2] = '\0';
        value = literal;
    }
    if (unset && !replaced && !list && OptionSet('u')) {
        ReportError("unset variable %s\n", ref.name);
        return Failed();
    }
    if (ref.length) {
        value = Decimal(std::strlen(value));
        marked = false;
    }
    PushValue(value, context, marked);
    return !ExpansionError;
}

}  // namespace

const char* RemovePattern(const char* value, const char* pattern, char op, bool longest) {
    int mode = longest ? MATCH_LONGEST : MATCH_SHORTEST;
    if (op == '#') {
        const char* end = nullptr;
        if (MatchPattern(value, pattern, false, &end, mode) && end) return end;
        return value;
    }
    const char* start = nullptr;
    if (MatchSuffix(value, pattern, &start, mode) && start) return CopyRange(value, start);
    return value;
}

bool StartsReference(int c) {
    return c == '{' || IsVariableStart(c) || c == '*' || c == '@' || c == '~';
}

void PushValue(const char* value, int context, bool marked) {
    if (!*value) return;
    bool quoted = context == SUBSTITUTE_QUOTED || context == SUBSTITUTE_ASSIGN;
    SourceReader reader = marked ? (quoted ? QuotingStringReader : PlainStringReader)
                                 : (quoted ? QuotingValueReader : ValueReader);
    InputSource* below = ShellEnv.inputTop;
    PushStringSource(value, reader, "");
    if (ShellEnv.inputTop == below) return;
    ShellEnv.inputTop->kind = (ShellEnv.inputTop->kind & 0xf0) | SOURCE_PARAMETER;
}

bool SubstituteParameter(int context, int first) {
    if (first == '(') return SubstituteArithmetic(context);
    BufferMark mark;
    Reference ref;
    if (first == '{') {
        if (!CollectBraced()) return false;
        *ShellEnv.wordNext = '\0';
        if (!ParseReference(mark.start, &ref)) return Failed();
    } else {
        if (!Collect(first)) return Failed();
        if (IsLetter(first)) {
            for (;;) {
                int c = NextInputChar();
                if (!IsLetterOrDigit(c)) {
                    UnreadChar(c);
                    break;
                }
                if (!Collect(c)) return Failed();
            }
        }
        *ShellEnv.wordNext = '\0';
        ref.name = mark.start;
    }
    return SubstituteValue(ref, context);
}
