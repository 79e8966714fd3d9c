// A small arithmetic evaluator, enough for integer variables: decimal and
// "[base]digits" constants, variables by name, unary and binary + and -,
// * / %, and parentheses.  It keeps the interface, the messages and the
// precedence scheme of the full evaluator, which replaces this file.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/chars.h"
#include "core/errors.h"
#include "vars/arithmetic.h"
#include "vars/variables.h"

// Evaluates an expression in one pass, by precedence climbing over a stack of values. Parse takes
// tokens, pushes numbers, and calls itself for the right side of each operator before Apply
// combines the top of the stack. A token that binds too loosely for the current call waits in a
// one-token slot for the caller. The working state sits in a local Evaluation, while
// ArithmeticLastBase and ExpansionError carry results out. Errors set the flag but do not stop the
// parse.
int16_t ArithmeticLastBase = -1;

namespace {

enum TokenKind { T_NUMBER, T_OPEN, T_CLOSE, T_PLUS, T_MINUS, T_TIMES, T_DIVIDE, T_REMAINDER, T_NEGATE, T_POSITIVE, T_END };

struct Token {
    TokenKind kind;
    int32_t value;
    const char* start;  // where the token began in the text
};

// Precedence level: a lower number binds tighter.
int Level(TokenKind kind) {
    switch (kind) {
    case T_OPEN: return 1;
    case T_NEGATE:
    case T_POSITIVE: return 2;
    case T_TIMES:
    case T_DIVIDE:
    case T_REMAINDER: return 7;
    case T_PLUS:
    case T_MINUS: return 8;
    case T_CLOSE: return 137;
    case T_END: return 200;
    default: return 0;
    }
}

bool RightAssociative(TokenKind kind) { return kind == T_NEGATE || kind == T_POSITIVE; }

constexpr int STACK_SIZE = 100;
// Lies above the binary operators' levels and below T_CLOSE and T_END, so those two end any Parse
// call.
constexpr int TOP_LEVEL = 15;

struct Evaluation {
    const char* input;
    // Tells a sign from a binary operator: true at the start and after an operator or "(", false
    // after a complete operand.
    bool expectOperand = true;
    int32_t stack[STACK_SIZE];
    int top = -1;
    // Set while pendingToken holds a token that was read but not used. There is room for one only,
    // so NextToken must empty it before another is put back.
    bool pending = false;
    Token pendingToken{};
    int16_t lastBase = -1;
};

void Fail(const char* message) {
    ExpansionError = 1;
    ReportError("%s", message);
}

// On a full stack the top value is overwritten, which keeps the write inside the array while the
// error flag marks the result as void.
void Push(Evaluation& e, int32_t value) {
    if (e.top == STACK_SIZE - 1) {
        Fail("stack overflow");
        e.stack[e.top] = value;
        return;
    }
    e.stack[++e.top] = value;
}

int32_t Saturate(long long value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The kind of '+' or '-' is fixed when the token is read, so expectOperand must be up to date
// before each call. An unknown character gives T_END without being consumed, which lets
// EvaluateExpression report it.
Token ReadToken(Evaluation& e) {
    const char* p = e.input;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    Token t{T_END, 0, p};
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '+' || c == '-') {
        bool sign = c == '-';
        t.kind = e.expectOperand ? (sign ? T_NEGATE : T_POSITIVE) : (sign ? T_MINUS : T_PLUS);
        ++p;
    } else if (c == '*' || c == '/' || c == '%') {
        t.kind = c == '*' ? T_TIMES : c == '/' ? T_DIVIDE : T_REMAINDER;
        ++p;
    } else if (c == '(' || c == ')') {
        t.kind = c == '(' ? T_OPEN : T_CLOSE;
        ++p;
    } else if (IsDigit(c)) {
        long long n = 0;
        while (IsDigit(static_cast<unsigned char>(*p))) {
            // Digits past the range are consumed but no longer added, so n cannot overflow;
            // 9999999999 ends up as 2147483647.
            if (n <= INT32_MAX) n = n * 10 + (*p - '0');
            ++p;
        }
        t.kind = T_NUMBER;
        t.value = Saturate(n);
    } else if (c == '[') {
        ++p;
        int base = 0;
        while (IsDigit(static_cast<unsigned char>(*p))) {
            if (base <= 1000) base = base * 10 + (*p - '0');
            ++p;
        }
        if (*p == ']') ++p;
        char* end = const_cast<char*>(p);
        long long value = 0;
        // Base 0, as in "[]0x1f", lets strtoll choose the base from the prefix. A base it cannot
        // use reads no digits and gives 0.
        if (base == 0 || (base >= 2 && base <= 36)) {
            errno = 0;
            value = std::strtoll(p, &end, base);
        }
        p = end;
        t.kind = T_NUMBER;
        t.value = Saturate(value);
        e.lastBase = static_cast<int16_t>(base);
    } else if (IsLetter(c) || c == '$') {
        const char* name = p;
        // Testing p[1] keeps a "$" at the very end from stepping over the terminator; the name is
        // then empty and its value 0.
        if (c == '$' && p[1]) ++p;  // after "$" the first character is taken whatever it is
        ++p;
        while (IsLetter(static_cast<unsigned char>(*p))) ++p;
        std::string copy(name[0] == '$' ? name + 1 : name, p);
        t.kind = T_NUMBER;
        t.value = copy.empty() ? 0 : GetIntegerValue(copy.c_str());
    }
    e.input = p;
    return t;
}

Token NextToken(Evaluation& e) {
    if (e.pending) {
        e.pending = false;
        return e.pendingToken;
    }
    return ReadToken(e);
}

void Apply(Evaluation& e, TokenKind op) {
    if (op == T_NEGATE || op == T_POSITIVE) {
        if (e.top < 0) return Fail("bad math expression - stack empty");
        // Negation, like the sums and products below, is done unsigned so that overflow wraps
        // instead of being undefined.
        if (op == T_NEGATE) e.stack[e.top] = static_cast<int32_t>(0u - static_cast<uint32_t>(e.stack[e.top]));
        return;
    }
    if (e.top < 1) return Fail("bad math expression - stack empty");
    // The right operand was pushed last, so it comes off first; the order matters for -, / and %.
    int32_t right = e.stack[e.top--];
    int32_t left = e.stack[e.top--];
    uint32_t l = static_cast<uint32_t>(left), r = static_cast<uint32_t>(right);
    int32_t result = 0;
    switch (op) {
    case T_PLUS: result = static_cast<int32_t>(l + r); break;
    case T_MINUS: result = static_cast<int32_t>(l - r); break;
    case T_TIMES: result = static_cast<int32_t>(l * r); break;
    case T_DIVIDE:
    case T_REMAINDER:
        if (right == 0) return Fail("division by zero");
        if (right == -1)  // no overflow trap for the smallest number
            result = op == T_DIVIDE ? static_cast<int32_t>(0u - l) : 0;
        else
            result = op == T_DIVIDE ? left / right : left % right;
        break;
    default: return Fail("out of integers");
    }
    Push(e, result);
}

void Parse(Evaluation& e, int limit) {
    for (;;) {
        Token t = NextToken(e);
        // The token is put back for the caller, whose higher limit may accept it.
        if (Level(t.kind) > limit) {
            e.pending = true;
            e.pendingToken = t;
            return;
        }
        if (t.kind == T_NUMBER) {
            Push(e, t.value);
            e.expectOperand = false;
            continue;
        }
        e.expectOperand = true;
        if (t.kind == T_OPEN) {
            Parse(e, TOP_LEVEL);
            Token close = NextToken(e);
            if (close.kind != T_CLOSE) {
                Fail("unmatched ()'s");
                e.pending = true;
                e.pendingToken = close;
            }
            e.expectOperand = false;
            continue;
        }
        int level = Level(t.kind);
        // Passing level - 1 makes equal operators group to the left. In 10-3-2 the inner call
        // stops at the second '-', so 7 is stored before 2 is taken away, giving 5. Signs keep
        // their own level, so "- -5" can nest.
        Parse(e, RightAssociative(t.kind) ? level : level - 1);
        Apply(e, t.kind);
        e.expectOperand = false;
    }
}

}  // namespace

int32_t EvaluateExpression(const char* text) {
    Evaluation e;
    e.input = text;
    Parse(e, TOP_LEVEL);
    // A token left over (")" at the top) stands where it began.
    if (e.pending && e.pendingToken.kind != T_END) e.input = e.pendingToken.start;
    ArithmeticLastBase = e.lastBase;
    // One value must remain. Empty text leaves none and "1 2" leaves two, and both are reported.
    if (e.top != 0) Fail("bad math expression - unbalanced stack");
    // Input left here is either an unknown character or a token moved back above: "1)" reports
    // ")".
    if (*e.input) {
        ExpansionError = 1;
        ReportError("bad math expression - illegal character: %c", *e.input);
    }
    return e.top >= 0 ? e.stack[0] : 0;
}
