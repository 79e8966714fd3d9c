// The arithmetic evaluator: signed 32-bit expressions given as strings.
//
// An operator-precedence parser driven by a table of token levels (a lower
// level binds tighter) and associativity classes.  Values live on a stack of
// 100 entries; each entry remembers the identifier it was read from, so that
// assignment operators find their target.  Identifiers are copied out of the
// text into a table of at most 32 names per evaluation.
//
// While the skip depth is not 0, assignments and increments are computed but
// not stored: the right side of a short-circuit operator whose outcome is
// already known, and the branch of "?:" that is not taken.
//
// Errors are reported through the shell's error report and set
// ExpansionError; they do not stop the evaluation (a report may unwind,
// which ends it).  All arithmetic wraps around at 32 bits.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/chars.h"
#include "core/errors.h"
#include "expand/expansion_state.h"
#include "vars/arithmetic.h"
#include "vars/variables.h"

int16_t ArithmeticLastBase = -1;

namespace {

// Tokens.  The order of the operands and operators matches LevelTable.
enum Op : uint8_t {
    OP_NUMBER,
    OP_VARIABLE,
    OP_OPEN,
    OP_CLOSE,
    OP_NOT,
    OP_COMPLEMENT,
    OP_POST_INCREMENT,
    OP_POST_DECREMENT,
    OP_UNARY_PLUS,
    OP_UNARY_MINUS,
    OP_PRE_INCREMENT,
    OP_PRE_DECREMENT,
    OP_SHIFT_LEFT,
    OP_SHIFT_RIGHT,
    OP_BIT_AND,
    OP_BIT_XOR,
    OP_BIT_OR,
    OP_TIMES,
    OP_DIVIDE,
    OP_REMAINDER,
    OP_PLUS,
    OP_MINUS,
    OP_LESS,
    OP_LESS_EQUAL,
    OP_GREATER,
    OP_GREATER_EQUAL,
    OP_EQUAL,
    OP_NOT_EQUAL,
    OP_AND,
    OP_OR,
    OP_XOR,
    OP_QUESTION,
    OP_COLON,
    OP_ASSIGN,
    OP_ASSIGN_TIMES,
    OP_ASSIGN_DIVIDE,
    OP_ASSIGN_REMAINDER,
    OP_ASSIGN_PLUS,
    OP_ASSIGN_MINUS,
    OP_ASSIGN_BIT_AND,
    OP_ASSIGN_BIT_XOR,
    OP_ASSIGN_BIT_OR,
    OP_ASSIGN_SHIFT_LEFT,
    OP_ASSIGN_SHIFT_RIGHT,
    OP_ASSIGN_XOR,
    OP_ASSIGN_AND,
    OP_ASSIGN_OR,
    OP_COMMA,
    OP_END,
    OP_COUNT
};

enum Associativity : uint8_t { ASSOC_NONE, ASSOC_LEFT, ASSOC_RIGHT, ASSOC_SHORT };

struct OpInfo {
    uint8_t level;
    Associativity assoc;
};

constexpr OpInfo LevelTable[OP_COUNT] = {
    {0, ASSOC_NONE},     // number
    {0, ASSOC_NONE},     // variable
    {1, ASSOC_NONE},     // (
    {137, ASSOC_NONE},   // )
    {2, ASSOC_RIGHT},    // !
    {2, ASSOC_RIGHT},    // ~
    {2, ASSOC_RIGHT},    // ++ after an operand
    {2, ASSOC_RIGHT},    // -- after an operand
    {2, ASSOC_RIGHT},    // unary +
    {2, ASSOC_RIGHT},    // unary -
    {2, ASSOC_RIGHT},    // ++ before an operand
    {2, ASSOC_RIGHT},    // -- before an operand
    {3, ASSOC_LEFT},     // <<
    {3, ASSOC_LEFT},     // >>
    {4, ASSOC_LEFT},     // &
    {5, ASSOC_LEFT},     // ^
    {6, ASSOC_LEFT},     // |
    {7, ASSOC_LEFT},     // *
    {7, ASSOC_LEFT},     // /
    {7, ASSOC_LEFT},     // %
    {8, ASSOC_LEFT},     // +
    {8, ASSOC_LEFT},     // -
    {9, ASSOC_LEFT},     // <
    {9, ASSOC_LEFT},     // <=
    {9, ASSOC_LEFT},     // >
    {9, ASSOC_LEFT},     // >=
    {10, ASSOC_LEFT},    // ==
    {10, ASSOC_LEFT},    // !=
    {11, ASSOC_SHORT},   // &&
    {12, ASSOC_SHORT},   // ||
    {12, ASSOC_LEFT},    // ^^
    {13, ASSOC_RIGHT},   // ?
    {13, ASSOC_RIGHT},   // :
    {14, ASSOC_RIGHT},   // =
    {14, ASSOC_RIGHT},   // *=
    {14, ASSOC_RIGHT},   // /=
    {14, ASSOC_RIGHT},   // %=
    {14, ASSOC_RIGHT},   // +=
    {14, ASSOC_RIGHT},   // -=
    {14, ASSOC_RIGHT},   // &=
    {14, ASSOC_RIGHT},   // ^=
    {14, ASSOC_RIGHT},   // |=
    {14, ASSOC_RIGHT},   // <<=
    {14, ASSOC_RIGHT},   // >>=
    {14, ASSOC_RIGHT},   // ^^=
    {14, ASSOC_SHORT},   // &&=
    {14, ASSOC_SHORT},   // ||=
    {15, ASSOC_RIGHT},   // ,
    {200, ASSOC_NONE},   // end of text
};

constexpr int TOP_LEVEL = 15;
constexpr int STACK_SIZE = 100;
constexpr int MAX_IDENTIFIERS = 32;
// Parse calls nested deeper than this (a long run of "(" or of unary
// operators, which push nothing) are refused as a stack overflow rather
// than left to exhaust the machine's own stack.
constexpr int MAX_NESTING = 1000;

struct Token {
    Op op;
    int16_t identifier;  // OP_VARIABLE: index into the identifier table
    int32_t value;       // OP_NUMBER
    const char* start;   // where the token began in the text
};

struct StackEntry {
    int32_t value;
    int16_t identifier;  // -1 for a value that is no variable
};

// The evaluator's state: global, and reset at the start of every
// evaluation.
struct Evaluator {
    const char* input;
    bool expectOperand;
    bool abandoned;      // an error ended the reading of the text
    bool silent;         // ... and no further report is made
    bool hasPending;
    Token pending;
    int top;             // index of the top entry; -1 when empty
    int skipDepth;
    int nesting;
    int colonStops;      // "?" middle parts open: a ":" ends them
    int identifierCount;
    uint32_t identifierOffset[MAX_IDENTIFIERS];
    StackEntry stack[STACK_SIZE];
};

Evaluator E;
// The identifier names, each ended by a NUL, at identifierOffset.  Kept
// between evaluations so that its capacity is reused.
std::string NamePool;

const char* IdentifierName(int index) { return NamePool.data() + E.identifierOffset[index]; }

void Fail(const char* message) {
    ExpansionError = 1;
    if (!E.silent) ReportError("%s", message);
}

// Nothing more of the text is read: the rest counts as its end.
void Abandon() {
    E.abandoned = true;
    while (*E.input) ++E.input;
}

void Push(int32_t value, int16_t identifier) {
    if (E.top == STACK_SIZE - 1) {
        Fail("stack overflow");
        E.stack[E.top] = {value, identifier};
        return;
    }
    E.stack[++E.top] = {value, identifier};
}

int32_t Wrap(uint32_t value) { return static_cast<int32_t>(value); }

int32_t Saturate(long value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool IsWhite(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The operator for c followed by what comes after it; p is left after the
// operator's last character.
Op ReadOperator(const char*& p) {
    unsigned char c = static_cast<unsigned char>(*p++);
    switch (c) {
        case '(': return OP_OPEN;
        case ')': return OP_CLOSE;
        case '~': return OP_COMPLEMENT;
        case '?': return OP_QUESTION;
        case ':': return OP_COLON;
        case ',': return OP_COMMA;
        case '+':
        case '-': {
            bool plus = c == '+';
            if (*p == c) {
                ++p;
                if (E.expectOperand) return plus ? OP_PRE_INCREMENT : OP_PRE_DECREMENT;
                return plus ? OP_POST_INCREMENT : OP_POST_DECREMENT;
            }
            if (*p == '=') {
                ++p;
                return plus ? OP_ASSIGN_PLUS : OP_ASSIGN_MINUS;
            }
            if (E.expectOperand) return plus ? OP_UNARY_PLUS : OP_UNARY_MINUS;
            return plus ? OP_PLUS : OP_MINUS;
        }
        case '*':
        case '/':
        case '%':
        case '=':
        case '!': {
            bool equals = *p == '=';
            if (equals) ++p;
            switch (c) {
                case '*': return equals ? OP_ASSIGN_TIMES : OP_TIMES;
                case '/': return equals ? OP_ASSIGN_DIVIDE : OP_DIVIDE;
                case '%': return equals ? OP_ASSIGN_REMAINDER : OP_REMAINDER;
                case '=': return equals ? OP_EQUAL : OP_ASSIGN;
                default: return equals ? OP_NOT_EQUAL : OP_NOT;
            }
        }
        case '&':
        case '|':
        case '^':
        case '<':
        case '>': {
            // single, doubled, doubled with "=", single with "="
            static constexpr struct {
                char c;
                Op single, doubled, doubledAssign, singleAssign;
            } forms[] = {
                {'&', OP_BIT_AND, OP_AND, OP_ASSIGN_AND, OP_ASSIGN_BIT_AND},
                {'|', OP_BIT_OR, OP_OR, OP_ASSIGN_OR, OP_ASSIGN_BIT_OR},
                {'^', OP_BIT_XOR, OP_XOR, OP_ASSIGN_XOR, OP_ASSIGN_BIT_XOR},
                {'<', OP_LESS, OP_SHIFT_LEFT, OP_ASSIGN_SHIFT_LEFT, OP_LESS_EQUAL},
                {'>', OP_GREATER, OP_SHIFT_RIGHT, OP_ASSIGN_SHIFT_RIGHT, OP_GREATER_EQUAL},
            };
            const auto* form = forms;
            while (form->c != static_cast<char>(c)) ++form;
            if (*p == static_cast<char>(c)) {
                ++p;
                if (*p == '=') {
                    ++p;
                    return form->doubledAssign;
                }
                return form->doubled;
            }
            if (*p == '=') {
                ++p;
                return form->singleAssign;
            }
            return form->single;
        }
        default:
            --p;
            return OP_END;
    }
}

// A decimal constant: digits only, saturating at the 32-bit limit.
int32_t ReadDecimal(const char*& p) {
    uint64_t n = 0;
    while (*p >= '0' && *p <= '9') {
        if (n <= INT32_MAX) n = n * 10 + static_cast<uint64_t>(*p - '0');
        ++p;
    }
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// "[base]digits": p stands after the "[".
int32_t ReadBasedConstant(const char*& p) {
    int base = 0;
    while (*p >= '0' && *p <= '9') {
        if (base < 10000) base = base * 10 + (*p - '0');
        ++p;
    }
    if (*p == ']') ++p;
    ArithmeticLastBase = static_cast<int16_t>(base);
    if (base == 1 || base > 36) return 0;  // no digits in such a base: nothing is read
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(p, &end, base);
    p = end;
    return Saturate(value);
}

// The name of a variable token: p stands on its first character (a letter
// or "$").  After "$" the first character is taken whatever it is; after
// that only letters continue the name.  Gives false when the table is full.
bool ReadIdentifier(const char*& p, int16_t* index) {
    const char* name = p;
    if (*p == '$') name = ++p;
    ++p;
    while (IsLetter(static_cast<unsigned char>(*p))) ++p;
    if (E.identifierCount == MAX_IDENTIFIERS) {
        Fail("too many identifiers");
        return false;
    }
    *index = static_cast<int16_t>(E.identifierCount);
    E.identifierOffset[E.identifierCount++] = static_cast<uint32_t>(NamePool.size());
    NamePool.append(name, static_cast<size_t>(p - name));
    NamePool.push_back('\0');
    return true;
}

Token ReadToken() {
    const char* p = E.input;
    while (IsWhite(static_cast<unsigned char>(*p))) ++p;
    Token t{OP_END, -1, 0, p};
    unsigned char c = static_cast<unsigned char>(*p);
    if (E.abandoned || c == '\0') {
        // nothing more is read
    } else if (c >= '0' && c <= '9') {
        t.op = OP_NUMBER;
        t.value = ReadDecimal(p);
    } else if (c == '[') {
        ++p;
        t.op = OP_NUMBER;
        t.value = ReadBasedConstant(p);
    } else if (IsLetter(c) || (c == '$' && p[1] != '\0')) {
        if (ReadIdentifier(p, &t.identifier)) {
            t.op = OP_VARIABLE;
        } else {
            // The token counts as the end of the text.
            E.input = p;
            Abandon();
            p = E.input;
            t.start = p;
        }
    } else {
        t.op = ReadOperator(p);
    }
    E.input = p;
    switch (t.op) {
        case OP_NUMBER:
        case OP_VARIABLE:
        case OP_CLOSE:
        case OP_POST_INCREMENT:
        case OP_POST_DECREMENT:
            E.expectOperand = false;
            break;
        case OP_END:
            break;
        default:
            E.expectOperand = true;
            break;
    }
    return t;
}

Token NextToken() {
    if (E.hasPending) {
        E.hasPending = false;
        return E.pending;
    }
    return ReadToken();
}

void SetPending(const Token& t) {
    E.pending = t;
    E.hasPending = true;
}

bool PendingIs(Op op) { return E.hasPending && E.pending.op == op; }

// Stores a value computed for an assignment or an increment, unless the
// skip depth says the branch is not taken.  A store that is refused (a
// read-only variable, reported by the store) is an error of the expression.
void Store(int16_t identifier, int32_t value) {
    if (E.skipDepth != 0) return;
    int16_t status = ExitStatus;
    ExitStatus = 0;
    SetIntegerValue(IdentifierName(identifier), value);
    if (ExitStatus == -1)
        ExpansionError = 1;
    else
        ExitStatus = status;
}

int32_t Shift(int32_t value, int32_t count, bool left) {
    unsigned n = static_cast<uint32_t>(count) & 0xffu;
    if (left) return n >= 32 ? 0 : Wrap(static_cast<uint32_t>(value) << n);
    if (n >= 32) return value < 0 ? -1 : 0;
    return value >> n;  // sign-propagating
}

// The plain operator that a compound assignment stands for.
Op PlainOperator(Op op) {
    switch (op) {
        case OP_ASSIGN_TIMES: return OP_TIMES;
        case OP_ASSIGN_DIVIDE: return OP_DIVIDE;
        case OP_ASSIGN_REMAINDER: return OP_REMAINDER;
        case OP_ASSIGN_PLUS: return OP_PLUS;
        case OP_ASSIGN_MINUS: return OP_MINUS;
        case OP_ASSIGN_BIT_AND: return OP_BIT_AND;
        case OP_ASSIGN_BIT_XOR: return OP_BIT_XOR;
        case OP_ASSIGN_BIT_OR: return OP_BIT_OR;
        case OP_ASSIGN_SHIFT_LEFT: return OP_SHIFT_LEFT;
        case OP_ASSIGN_SHIFT_RIGHT: return OP_SHIFT_RIGHT;
        case OP_ASSIGN_XOR: return OP_XOR;
        case OP_ASSIGN_AND: return OP_AND;
        case OP_ASSIGN_OR: return OP_OR;
        default: return OP_ASSIGN;
    }
}

// A binary operator on two values; false for a division by zero (reported).
bool Compute(Op op, int32_t l, int32_t r, int32_t* result) {
    uint32_t ul = static_cast<uint32_t>(l), ur = static_cast<uint32_t>(r);
    switch (op) {
        case OP_TIMES: *result = Wrap(ul * ur); break;
        case OP_PLUS: *result = Wrap(ul + ur); break;
        case OP_MINUS: *result = Wrap(ul - ur); break;
        case OP_DIVIDE:
        case OP_REMAINDER:
            if (r == 0) {
                Fail("division by zero");
                return false;
            }
            if (r == -1)  // the smallest number divided by -1 wraps around
                *result = op == OP_DIVIDE ? Wrap(0u - ul) : 0;
            else
                *result = op == OP_DIVIDE ? l / r : l % r;
            break;
        case OP_SHIFT_LEFT: *result = Shift(l, r, true); break;
        case OP_SHIFT_RIGHT: *result = Shift(l, r, false); break;
        case OP_BIT_AND: *result = Wrap(ul & ur); break;
        case OP_BIT_XOR: *result = Wrap(ul ^ ur); break;
        case OP_BIT_OR: *result = Wrap(ul | ur); break;
        case OP_LESS: *result = l < r; break;
        case OP_LESS_EQUAL: *result = l <= r; break;
        case OP_GREATER: *result = l > r; break;
        case OP_GREATER_EQUAL: *result = l >= r; break;
        case OP_EQUAL: *result = l == r; break;
        case OP_NOT_EQUAL: *result = l != r; break;
        case OP_AND: *result = l != 0 && r != 0; break;
        case OP_OR: *result = l != 0 || r != 0; break;
        case OP_XOR: *result = (l != 0) != (r != 0); break;
        case OP_COMMA: *result = r; break;
        default: *result = r; break;  // plain assignment
    }
    return true;
}

bool HasOperands(int n) {
    if (E.top + 1 >= n) return true;
    Fail("bad math expression - stack empty");
    return false;
}

void Apply(Op op) {
    switch (op) {
        case OP_COLON:
            return;  // the conditional does the work
        case OP_NOT:
        case OP_COMPLEMENT:
        case OP_UNARY_PLUS:
        case OP_UNARY_MINUS: {
            if (!HasOperands(1)) return;
            StackEntry& e = E.stack[E.top];
            uint32_t v = static_cast<uint32_t>(e.value);
            if (op == OP_NOT) e.value = e.value == 0;
            else if (op == OP_COMPLEMENT) e.value = Wrap(~v);
            else if (op == OP_UNARY_MINUS) e.value = Wrap(0u - v);
            e.identifier = -1;
            return;
        }
        case OP_POST_INCREMENT:
        case OP_POST_DECREMENT:
        case OP_PRE_INCREMENT:
        case OP_PRE_DECREMENT: {
            if (!HasOperands(1)) return;
            StackEntry& e = E.stack[E.top];
            if (e.identifier < 0) {
                Fail("lvalue required");
                e.value = 0;
                return;
            }
            bool up = op == OP_POST_INCREMENT || op == OP_PRE_INCREMENT;
            int32_t updated = Wrap(static_cast<uint32_t>(e.value) + (up ? 1u : 0xffffffffu));
            int16_t identifier = e.identifier;
            if (op == OP_POST_INCREMENT || op == OP_POST_DECREMENT) {
                e.identifier = -1;  // the old value, no longer the variable
            } else {
                e.value = updated;
            }
            Store(identifier, updated);
            return;
        }
        case OP_QUESTION: {
            if (!HasOperands(3)) return;
            StackEntry last = E.stack[E.top--];
            StackEntry middle = E.stack[E.top--];
            StackEntry& condition = E.stack[E.top];
            condition = {condition.value != 0 ? middle.value : last.value, -1};
            return;
        }
        default:
            break;
    }
    if (op >= OP_ASSIGN && op <= OP_ASSIGN_OR) {
        if (!HasOperands(2)) return;
        StackEntry right = E.stack[E.top--];
        StackEntry left = E.stack[E.top--];
        int32_t value;
        if (!Compute(PlainOperator(op), left.value, right.value, &value)) return;
        if (left.identifier < 0) {
            Fail("lvalue required");
            Push(0, -1);
            return;
        }
        Store(left.identifier, value);
        Push(value, left.identifier);
        return;
    }
    if ((op >= OP_SHIFT_LEFT && op <= OP_XOR) || op == OP_COMMA) {
        if (!HasOperands(2)) return;
        int32_t right = E.stack[E.top--].value;
        int32_t left = E.stack[E.top--].value;
        int32_t value;
        if (Compute(op, left, right, &value)) Push(value, -1);
        return;
    }
    Fail("out of integers");
}

void Parse(int limit);

// The condition is on the stack; the "?" has been read.  The middle part
// runs up to its ":" like a parenthesised expression (so it may hold
// assignments and further conditionals); the last part binds as a
// right-associative operator of the conditional's level.
void ParseConditional() {
    bool zero = E.top >= 0 && E.stack[E.top].value == 0;
    int savedSkip = E.skipDepth;
    int savedStops = E.colonStops;
    if (zero) ++E.skipDepth;
    E.colonStops = 1;
    Parse(TOP_LEVEL);
    E.colonStops = savedStops;
    E.skipDepth = savedSkip;
    if (!zero) ++E.skipDepth;
    if (PendingIs(OP_COLON)) E.hasPending = false;
    Parse(LevelTable[OP_QUESTION].level);
    E.skipDepth = savedSkip;
    Apply(OP_QUESTION);
}

void Parse(int limit) {
    if (++E.nesting > MAX_NESTING) {
        if (!E.silent) {
            Fail("stack overflow");
            E.silent = true;
            Abandon();
            E.hasPending = false;
        }
        --E.nesting;
        return;
    }
    for (;;) {
        Token t = NextToken();
        if (t.op == OP_NUMBER) {
            Push(t.value, -1);
            continue;
        }
        if (t.op == OP_VARIABLE) {
            Push(GetIntegerValue(IdentifierName(t.identifier)), t.identifier);
            continue;
        }
        const OpInfo& info = LevelTable[t.op];
        if (info.level > limit || (t.op == OP_COLON && E.colonStops > 0)) {
            SetPending(t);
            break;
        }
        switch (t.op) {
            case OP_OPEN: {
                int savedStops = E.colonStops;
                E.colonStops = 0;
                Parse(TOP_LEVEL);
                E.colonStops = savedStops;
                if (PendingIs(OP_CLOSE))
                    E.hasPending = false;
                else
                    Fail("unmatched ()'s");
                continue;
            }
            case OP_QUESTION:
                ParseConditional();
                continue;
            case OP_POST_INCREMENT:
            case OP_POST_DECREMENT:
                Apply(t.op);  // its operand is already on the stack
                continue;
            default:
                break;
        }
        int savedSkip = E.skipDepth;
        if (E.top >= 0) {
            int32_t left = E.stack[E.top].value;
            if ((t.op == OP_AND || t.op == OP_ASSIGN_AND) && left == 0) ++E.skipDepth;
            if ((t.op == OP_OR || t.op == OP_ASSIGN_OR) && left != 0) ++E.skipDepth;
        }
        Parse(info.assoc == ASSOC_RIGHT ? info.level : info.level - 1);
        E.skipDepth = savedSkip;
        Apply(t.op);
    }
    --E.nesting;
}

}  // namespace

int32_t EvaluateExpression(const char* text) {
    E.input = text;
    E.expectOperand = true;
    E.abandoned = false;
    E.silent = false;
    E.hasPending = false;
    E.top = -1;
    E.skipDepth = 0;
    E.nesting = 0;
    E.colonStops = 0;
    E.identifierCount = 0;
    ArithmeticLastBase = -1;
    if (NamePool.capacity() > 4096) std::string().swap(NamePool);
    NamePool.clear();

    Parse(TOP_LEVEL);
    // A token left over at the top (a ")", a character that is no token)
    // stands where it began.
    if (E.hasPending) E.input = E.pending.start;
    if (E.top != 0) Fail("bad math expression - unbalanced stack");
    if (*E.input && !E.silent) {
        ExpansionError = 1;
        ReportError("bad math expression - illegal character: %c", *E.input);
    }
    int32_t value = E.top >= 0 ? E.stack[0].value : 0;
    NamePool.clear();
    return value;
}
