// test, [ and [[: conditional expressions given as separate words.
//
// One recursive-descent evaluator over the argument vector.  Connectives
// group to the right and both of their sides are always evaluated; "!"
// negates everything up to the end or the enclosing ")".  Only "-a" and
// "-o" change meaning between test/[ (connectives) and [[ (file exists,
// option is on).
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "builtins/table.h"
#include "builtins/variable_builtins.h"
#include "core/errors.h"
#include "core/options.h"
#include "input/files.h"
#include "platform/build.h"
#include "platform/system.h"

namespace {

// Evaluates a conditional expression directly while parsing it, without building a tree.
// TestCommand sets up the operator table and a TestState, then calls TestOr, which descends
// through TestAnd to TestPrimary; "!" and "(" lead from there back to TestOr. Lookup classifies
// the word at the cursor into one of these kinds, which steer the parsing, and leaves the
// operator's row in the state for ApplyUnary and ApplyBinary. Each parsing function gets the kind
// of its first word from the caller and returns with the cursor on the last word it used, not
// after it. Errors are reported where they are found and thrown back to TestCommand.
enum TestKind : int16_t {
    TEST_OPERAND = 0,
    TEST_UNARY = 1,
    TEST_BINARY = 2,
    TEST_NOT = 3,
    TEST_CONNECTIVE = 4,
    TEST_PAREN = 5,
    TEST_END = 6,
};

// The code selects the work to be done, while the kind decides where an operator may stand.
// Several spellings can share a code: "-a" and "&&" are both OP_AND, and operators with a fixed
// answer share OP_FALSE or OP_TRUE.
enum TestCode : int16_t {
    OP_EXISTS,  // [[ -a
    OP_OPTION,  // [[ -o
    OP_AND,
    OP_OR,
    OP_READ,
    OP_WRITE,
    OP_EXECUTE,
    OP_FILE,
    OP_DIRECTORY,
    OP_SIZE,
    OP_TERMINAL,
    OP_EMPTY,
    OP_NOT_EMPTY,
    OP_EQUAL,
    OP_NOT_EQUAL,
    OP_BEFORE,
    OP_AFTER,
    OP_EQ,
    OP_NE,
    OP_GE,
    OP_GT,
    OP_LE,
    OP_LT,
    OP_NOT,
    OP_OPEN,
    OP_CLOSE,
    OP_FALSE,
    OP_TRUE,
    OP_NEWER,
    OP_OLDER,
    OP_SAME_FILE,
};

struct TestOperator {
    const char* text;
    int16_t code;
    int16_t kind;
};

// The first two rows are set for the command at hand.
TestOperator TestOperatorTable[] = {
    {"-a", OP_AND, TEST_CONNECTIVE},
    {"-o", OP_OR, TEST_CONNECTIVE},
    {"-r", OP_READ, TEST_UNARY},
    {"-w", OP_WRITE, TEST_UNARY},
    {"-x", OP_EXECUTE, TEST_UNARY},
    {"-f", OP_FILE, TEST_UNARY},
    {"-d", OP_DIRECTORY, TEST_UNARY},
    {"-s", OP_SIZE, TEST_UNARY},
    {"-t", OP_TERMINAL, TEST_UNARY},
    {"-z", OP_EMPTY, TEST_UNARY},
    {"-n", OP_NOT_EMPTY, TEST_UNARY},
    {"=", OP_EQUAL, TEST_BINARY},
    {"!=", OP_NOT_EQUAL, TEST_BINARY},
    {"<", OP_BEFORE, TEST_BINARY},
    {">", OP_AFTER, TEST_BINARY},
    {"-eq", OP_EQ, TEST_BINARY},
    {"-ne", OP_NE, TEST_BINARY},
    {"-ge", OP_GE, TEST_BINARY},
    {"-gt", OP_GT, TEST_BINARY},
    {"-le", OP_LE, TEST_BINARY},
    {"-lt", OP_LT, TEST_BINARY},
    {"!", OP_NOT, TEST_NOT},
    {"(", OP_OPEN, TEST_PAREN},
    {")", OP_CLOSE, TEST_PAREN},
    {"&&", OP_AND, TEST_CONNECTIVE},
    {"||", OP_OR, TEST_CONNECTIVE},
    {"-c", OP_FALSE, TEST_UNARY},
    {"-b", OP_FALSE, TEST_UNARY},
    {"-u", OP_FALSE, TEST_UNARY},
    {"-g", OP_FALSE, TEST_UNARY},
    {"-k", OP_FALSE, TEST_UNARY},
    {"-p", OP_FALSE, TEST_UNARY},
    {"-h", OP_FALSE, TEST_UNARY},
    {"-L", OP_FALSE, TEST_UNARY},
    {"-O", OP_TRUE, TEST_UNARY},
    {"-G", OP_TRUE, TEST_UNARY},
    {"-S", OP_FALSE, TEST_UNARY},
    {"-nt", OP_NEWER, TEST_BINARY},
    {"-ot", OP_OLDER, TEST_BINARY},
    {"-ef", OP_SAME_FILE, TEST_BINARY},
    {nullptr, 0, 0},
};

// Thrown by TestSyntaxError (and an unknown option name) back to
// TestCommand, which then gives 1.
struct TestUnwind {};

// The evaluation state of one call.
struct TestState {
    // While parsing looks ahead this may step to end, so it must go through Lookup or a comparison
    // with end before the word is read.
    char** cursor;
    char** end;  // the first word after the expression
    // Each Lookup that finds a word overwrites this, with null for an operand; at the end of the
    // words it keeps its old value. Copy it before looking at another word if the operator is
    // still needed.
    const TestOperator* row;
    const char* name;
};

// The throw leaves any depth of recursion at once, so callers need not test for an error after
// each step.
[[noreturn]] void TestSyntaxError(TestState& s) {
    ReportFailure("%s: %s\n", s.name, "syntax error");
    throw TestUnwind{};
}

// The kind of the word at the cursor; remembers the operator's row.
int16_t Lookup(TestState& s) {
    if (s.cursor >= s.end) return TEST_END;
    const char* word = *s.cursor;
    // Every operator has at most three characters and begins with one of
    // these: anything else is an operand without a look at the table.
    unsigned char first = static_cast<unsigned char>(word[0]);
    bool candidate = first == '-' || first == '=' || first == '!' || first == '<' || first == '>' || first == '(' ||
                     first == ')' || first == '&' || first == '|';
    // A word of four or more characters cannot be an operator. The tests run from left to right
    // and stop at the terminator, so short words are not read past their end.
    if (!candidate || (word[1] && word[2] && word[3])) {
        s.row = nullptr;
        return TEST_OPERAND;
    }
    // The word has at most three characters here, so the first three (and
    // the terminating NUL they reach) decide.
    for (const TestOperator* op = TestOperatorTable; op->text; ++op) {
        const char* t = op->text;
        // When the operator has one character, the equal second bytes are both terminators and the
        // third is not read. Otherwise the third byte decides, terminator included, which keeps
        // "-n" from matching "-ne".
        if (t[0] == word[0] && t[1] == word[1] && (t[1] == 0 || t[2] == word[2])) {
            s.row = op;
            return op->kind;
        }
    }
    s.row = nullptr;
    return TEST_OPERAND;
}

// The kind is tested first because row can be null or stale for other kinds.
bool IsConnective(TestState& s, int16_t kind, int16_t code) {
    return kind == TEST_CONNECTIVE && s.row->code == code;
}

// Declared ahead because TestPrimary calls it for what follows "!" or "(".
bool TestOr(TestState& s, int16_t kind);

// A decimal signed 32-bit number: leading blanks and a sign are taken, the
// whole text must be used up, and the empty text is 0.  A number too large
// for 32 bits keeps the nearest limit.
bool ToNumber(const char* text, int32_t* value) {
    if (*text == 0) {
        *value = 0;
        return true;
    }
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // At least one digit must follow the blanks and the sign, so "-" alone or a text of blanks is
    // no number, unlike the empty text.
    if (*p < '0' || *p > '9') return false;
    int64_t n = 0;
    while (*p >= '0' && *p <= '9') {
        // Past 2147483648 further digits are checked but not added, so the 64-bit value cannot
        // overflow. The limits below then apply: "-99999999999" gives -2147483648.
        if (n <= INT32_MAX + int64_t{1}) n = n * 10 + (*p - '0');
        ++p;
    }
    // Blanks are skipped only in front, so "5 " is refused.
    if (*p != 0) return false;
    if (negative) n = -n;
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    *value = static_cast<int32_t>(n);
    return true;
}

// A file operand after the file-name check.
std::string FileName(const char* operand) {
    // The check works on the characters in place, so it gets a copy and the argument vector stays
    // unchanged. The name must not grow there, as the buffer is only as long as the operand.
    std::string name(operand);
    FixDosFileName(name.data());
    // The string does not notice a terminator written into its buffer, so its length is set again
    // from the text.
    name.resize(std::strlen(name.c_str()));
    return name;
}

// Callers read info only after this gives true.
bool Status(const std::string& name, SysFileInfo* info) { return SysStat(name.c_str(), info) == 0; }

bool ApplyUnary(TestState& s, const TestOperator* op, const char* operand) {
    SysFileInfo info;
    switch (op->code) {
        case OP_EXISTS:
        case OP_READ:
        case OP_EXECUTE:
            // For these three, being able to get the file's status is the whole test; no
            // permission is looked at.
            return Status(FileName(operand), &info);
        case OP_WRITE:
            return Status(FileName(operand), &info) && !info.readOnly;
        case OP_FILE:
            return Status(FileName(operand), &info) && !info.isDirectory && !info.isDevice;
        case OP_DIRECTORY:
            return Status(FileName(operand), &info) && info.isDirectory;
        case OP_SIZE:
            return Status(FileName(operand), &info) && static_cast<int32_t>(info.size) > 0;
        case OP_TERMINAL: {
            int32_t fd;
            // ToNumber would also take a sign, leading blanks and the empty text, so a descriptor
            // is first checked to be digits only. Anything else is a syntax error, not a false
            // result.
            bool digits = *operand != 0;
            for (const char* p = operand; *p; ++p) digits = digits && *p >= '0' && *p <= '9';
            if (!digits || !ToNumber(operand, &fd)) TestSyntaxError(s);
            return SysIsTerminal(fd);
        }
        case OP_EMPTY:
            return *operand == 0;
        case OP_NOT_EMPTY:
            return *operand != 0;
        case OP_OPTION: {
            int state = QueryOption(operand);
            // A negative state means that the name is no option. That ends the whole expression
            // with its own message instead of counting as "off".
            if (state < 0) {
                ReportFailure("%s: unknown option - %s\n", s.name, operand);
                throw TestUnwind{};
            }
            return state == 1;
        }
        // Operators with a fixed answer ignore their operand, but TestPrimary still requires one.
        case OP_TRUE:
            return true;
        default:
            return false;
    }
}

bool ApplyBinary(TestState& s, const TestOperator* op, const char* left, const char* right) {
    switch (op->code) {
        case OP_EQUAL:
            return std::strcmp(left, right) == 0;
        case OP_NOT_EQUAL:
            return std::strcmp(left, right) != 0;
        case OP_BEFORE:
            // The order is that of the bytes, so case counts and "10" comes before "9"; -lt
            // compares the values.
            return std::strcmp(left, right) < 0;
        case OP_AFTER:
            return std::strcmp(left, right) > 0;
        case OP_EQ:
        case OP_NE:
        case OP_GE:
        case OP_GT:
        case OP_LE:
        case OP_LT: {
            int32_t a, b;
            // An operand that is no number ends the whole expression, while an empty one counts as
            // 0.
            if (!ToNumber(left, &a) || !ToNumber(right, &b)) TestSyntaxError(s);
            switch (op->code) {
                case OP_EQ: return a == b;
                case OP_NE: return a != b;
                case OP_GE: return a >= b;
                case OP_GT: return a > b;
                case OP_LE: return a <= b;
                default: return a < b;
            }
        }
        case OP_NEWER:
        case OP_OLDER: {
            SysFileInfo l, r;
            // Without the left file both -nt and -ot are false.
            if (!Status(FileName(left), &l)) return false;
            // A missing right file counts as modified right now. An existing left file with an
            // earlier time is therefore "older" than a missing one and not "newer".
            int64_t rightTime = Status(FileName(right), &r) ? r.modified : static_cast<int64_t>(std::time(nullptr));
            return op->code == OP_NEWER ? l.modified > rightTime : l.modified < rightTime;
        }
        case OP_SAME_FILE: {
            SysFileInfo l, r;
            // Both files must exist, and the serial number is compared together with the device.
            return Status(FileName(left), &l) && Status(FileName(right), &r) && l.device == r.device &&
                   l.serial == r.serial;
        }
        default:
            return false;
    }
}

bool TestPrimary(TestState& s, int16_t kind) {
    switch (kind) {
        case TEST_END:
            TestSyntaxError(s);
        case TEST_NOT:
            ++s.cursor;
            // TestOr takes all connectives that follow, so the negation covers them too: ! "" -a
            // "" is !(false && false), which is true.
            return !TestOr(s, Lookup(s));
        case TEST_PAREN: {
            // A ")" where an expression should begin ends here.
            if (s.row->code != OP_OPEN) TestSyntaxError(s);
            ++s.cursor;
            bool r = TestOr(s, Lookup(s));
            // The inner expression left the cursor on its last word, so one step must reach the
            // ")". The cursor then stays on it, as callers expect.
            ++s.cursor;
            if (Lookup(s) != TEST_PAREN || s.row->code != OP_CLOSE) TestSyntaxError(s);
            return r;
        }
        case TEST_OPERAND: {
            const char* w = *s.cursor;
            ++s.cursor;
            // A word is an operand of a comparison only if a binary operator follows, which takes
            // a look at the next word to find out.
            if (Lookup(s) == TEST_BINARY) {
                const TestOperator* op = s.row;
                ++s.cursor;
                if (s.cursor >= s.end) TestSyntaxError(s);
                // The right side is used without Lookup, so it may look like an operator: a = -f
                // compares two texts. The left side has no such freedom, as a leading -f is taken
                // as the unary operator.
                return ApplyBinary(s, op, w, *s.cursor);
            }
            // The word looked at belongs to the caller, so the cursor goes back to the operand,
            // which is true when it is not empty.
            --s.cursor;
            return *w != 0;
        }
        default: {
            // A binary operator or a connective cannot begin an expression.
            if (kind != TEST_UNARY) TestSyntaxError(s);
            const TestOperator* op = s.row;
            ++s.cursor;
            if (s.cursor >= s.end) TestSyntaxError(s);
            return ApplyUnary(s, op, *s.cursor);
        }
    }
}

bool TestAnd(TestState& s, int16_t kind) {
    bool left = TestPrimary(s, kind);
    ++s.cursor;
    int16_t next = Lookup(s);
    if (IsConnective(s, next, OP_AND)) {
        ++s.cursor;
        // The right side is evaluated before the results are combined. Writing left &&
        // TestAnd(...) would leave its words unread whenever left is false, and the parse would
        // stop in the wrong place.
        bool right = TestAnd(s, Lookup(s));
        return left && right;
    }
    // Undoes the look ahead, so that TestOr finds the same word when it steps forward.
    --s.cursor;
    return left;
}

bool TestOr(TestState& s, int16_t kind) {
    if (kind == TEST_END) TestSyntaxError(s);
    bool left = TestAnd(s, kind);
    ++s.cursor;
    int16_t next = Lookup(s);
    // "Or" binds more loosely than "and", since each side is first read by TestAnd: x -o "" -a ""
    // is true || (false && false), which is true.
    if (IsConnective(s, next, OP_OR)) {
        ++s.cursor;
        bool right = TestOr(s, Lookup(s));
        return left || right;
    }
    --s.cursor;
    return left;
}

}  // namespace

int TestCommand(int count, char** vector) {
    TestState s{};
    s.name = vector[0];
    bool brackets = std::strcmp(s.name, "[[") == 0;
    const char* closing = brackets ? "]]" : "]";
    // The table outlives the call, so both branches must set both rows; otherwise a [[ would
    // change what "-a" and "-o" mean in the next test. "&&" and "||" are connectives in either
    // form.
    if (brackets) {
        TestOperatorTable[0] = {"-a", OP_EXISTS, TEST_UNARY};
        TestOperatorTable[1] = {"-o", OP_OPTION, TEST_UNARY};
    } else {
        TestOperatorTable[0] = {"-a", OP_AND, TEST_CONNECTIVE};
        TestOperatorTable[1] = {"-o", OP_OR, TEST_CONNECTIVE};
    }
    if (brackets || std::strcmp(s.name, "[") == 0) {
        if (count < 2 || std::strcmp(vector[count - 1], closing) != 0)
            return ReportFailure("%s: missing '%s'\n", s.name, closing);
        // The closing bracket is dropped from the count, so the parser does not meet it as an
        // operand.
        --count;
    }
    // No expression at all is simply false, without a message.
    if (count <= 1) return 1;
    s.end = vector + count;
    try {
        s.cursor = vector + 1;
        bool result = TestOr(s, Lookup(s));
        // The cursor stands on the last word used, so a further word before end was not part of
        // the expression: "test a b" stops on a and is a syntax error.
        if (s.cursor + 1 < s.end) TestSyntaxError(s);
        return result ? 0 : 1;
    } catch (const TestUnwind&) {
        return 1;
    }
}
