// The tree printer.
//
// Words are printed as stored, with their quote characters; a character
// that the lexer marked as quoted (bit 7) is written back with the
// backslash that quoted it, and an eight-bit character as its byte.
#include "parse/printer.h"

#include <cstdio>

#include "core/chars.h"

#include "parse/tree.h"

// Walks a command tree recursively and writes it straight to standard output. PrintFunction starts
// at the left margin and hands the body to PrintTree, which calls itself for child nodes and
// passes case items and then-parts to their own helpers. They all share IndentLevel: a compound
// construct raises it after its opening keyword and lowers it again for its closing one. A new
// node type must keep that balance, or everything printed after it shifts.
int16_t IndentLevel = 0;

namespace {

void PutWord(const char* word) {
    if (!word) return;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(word); *p; ++p) {
        // The mark and the byte after it form one character, so the byte is written raw and skips
        // the bit 7 test. Without the p[1] check, a mark ending the word would step onto the
        // terminator and the loop would run past it.
        if (IsEightBitMark(*p) && p[1]) {
            std::putchar(*++p);
        } else if (*p & 0x80) {
            std::putchar('\\');
            std::putchar(*p & 0x7f);
        } else {
            std::putchar(*p);
        }
    }
}

void PutIndentation() {
    for (int n = IndentLevel / 2; n > 0; --n) std::putchar('\t');
    // Level 3 gives one tab and four blanks. The level can be negative here: a nested definition
    // resets it to 0 and the enclosing body's closers then lower it further. -1 & 1 is 1, so the
    // sign test is needed.
    if (IndentLevel > 0 && (IndentLevel & 1)) std::fputs("    ", stdout);
}

// The redirections of a command or subshell, written without separators.
void PrintRedirections(IoAction* const* actions) {
    if (!actions) return;
    for (; *actions; ++actions) {
        const IoAction* io = *actions;
        uint16_t flags = io->flags;
        int unit = io->unit;
        // With no digit stored, input forms, "<>" included, get 0 and the others 1, so "<f" is
        // listed as "0<f".
        if (unit == -1) unit = (flags & (IO_READ | IO_HERE)) ? 0 : 1;
        const char* name = io->name ? io->name : "";
        // An exact comparison: a duplicate that also carries a direction or IO_CLOSE goes to the
        // chain below. Unit 2 with name "1" prints "2>&1".
        if (flags == IO_DUP) {
            // The descriptor the duplicate is taken from.
            std::printf("%d>&%c", unit, name[0]);
            continue;
        }
        const char* op;
        // The order matters, since flags combine: IO_DUP can come with a direction bit, and read
        // plus write (0x0005) must be caught before read alone, or "<>" would print as "<".
        if (flags & IO_DUP) {
            op = (flags & IO_READ) && !(flags & IO_WRITE) ? "<&" : ">&";
            if (flags & IO_CLOSE) name = "-";
        } else if (flags & IO_HERE) {
            op = (flags & IO_STRIPTABS) ? "<<-" : "<<";
        } else if ((flags & IO_READ) && (flags & IO_WRITE)) {
            op = "<>";
        } else if (flags & IO_READ) {
            op = "<";
        } else if (flags & IO_APPEND) {
            op = ">>";
        } else if (flags & IO_CLOBBER) {
            op = ">|";
        } else {
            op = ">";
        }
        std::printf("%d%s", unit, op);
        PutWord(name);
    }
}

// Items are joined by NODE_LIST nodes, so this recurses left then right to keep their order.
void PrintCaseItems(const TreeNode* node) {
    if (!node) return;
    if (node->type == NODE_LIST) {
        PrintCaseItems(node->left);
        PrintCaseItems(node->right);
        return;
    }
    if (node->type != NODE_PATTERN) return;
    PrintIndented("", 0);
    if (node->words) {
        for (char** w = node->words; *w; ++w) {
            PutWord(*w);
            if (w[1]) std::fputs(" | ", stdout);
        }
    }
    std::fputs(" )\n", stdout);
    // For a case at level 0, patterns stand at level 1, their commands at 2 and ";;" at 1 again.
    ++IndentLevel;
    PrintTree(node->left);
    PrintIndented(";;\n", -1);
}

// The then-part of an if or elif, and what follows it.
void PrintThenPart(const TreeNode* then) {
    if (!then) return;
    // The condition was printed one level deeper, so this steps back to line "then" up with its
    // "if" or "elif".
    --IndentLevel;
    PrintIndented("then\n", 1);
    PrintTree(then->left);
    if (then->right) {
        --IndentLevel;
        // An elif prints its own keyword and raises the level itself. Either way the level ends
        // one deeper, which the single "fi" takes back.
        if (then->right->type != NODE_ELIF) PrintIndented("else\n", 1);
        PrintTree(then->right);
    }
}

}  // namespace

void PrintIndented(const char* text, int delta) {
    if (delta < 0) IndentLevel = static_cast<int16_t>(IndentLevel + delta);
    PutIndentation();
    std::fputs(text, stdout);
    if (delta > 0) IndentLevel = static_cast<int16_t>(IndentLevel + delta);
}

void PrintTree(const TreeNode* node) {
    if (!node) return;
    switch (node->type) {
        case NODE_FUNCTION:
            // A definition inside a body is listed like any function, from
            // the left margin; what follows it in the body stays there.
            PrintFunction(node);
            break;
        case NODE_COMMAND:
            PrintIndented("", 0);
            if (node->words) {
                for (char** w = node->words; *w; ++w) {
                    PutWord(*w);
                    if (w[1]) std::putchar(' ');
                }
            }
            PrintRedirections(node->ioact);
            std::putchar('\n');
            break;
        case NODE_SUBSHELL:
            PrintIndented("(\n", 1);
            PrintTree(node->left);
            // No newline yet: the redirections belong on the same line as the parenthesis.
            PrintIndented(")", -1);
            PrintRedirections(node->ioact);
            std::putchar('\n');
            break;
        case NODE_PIPE:
            PrintTree(node->left);
            PrintIndented("|\n", 0);
            PrintTree(node->right);
            break;
        case NODE_LIST:
            PrintTree(node->left);
            PrintTree(node->right);
            break;
        case NODE_AND:
        case NODE_OR:
            PrintTree(node->left);
            if (node->right) {
                PrintIndented(node->type == NODE_AND ? "&&\n" : "||\n", 0);
                PrintTree(node->right);
            }
            break;
        case NODE_ASYNC:
            // The command, then "&" on a line of its own like the other
            // connecting operators.
            PrintTree(node->left);
            PrintIndented("&\n", 0);
            break;
        case NODE_FOR:
        case NODE_SELECT:
            PrintIndented(node->type == NODE_FOR ? "for " : "select ", 0);
            PutWord(node->str);
            // Null words mean the loop had no in-list, so "in" is left out as well.
            if (node->words) {
                std::fputs(" in", stdout);
                for (char** w = node->words; *w; ++w) {
                    std::putchar(' ');
                    PutWord(*w);
                }
            }
            std::putchar('\n');
            PrintIndented("do\n", 1);
            PrintTree(node->left);
            PrintIndented("done\n", -1);
            break;
        case NODE_CASE:
            PrintIndented("case ", 1);
            PutWord(node->str);
            std::fputs(" in\n", stdout);
            PrintCaseItems(node->left);
            PrintIndented(" esac\n", -1);
            break;
        case NODE_IF:
        case NODE_ELIF:
            PrintIndented(node->type == NODE_IF ? "if\n" : "elif\n", 1);
            PrintTree(node->left);
            PrintThenPart(node->right);
            if (node->type == NODE_IF) PrintIndented("fi\n", -1);
            break;
        case NODE_WHILE:
        case NODE_UNTIL:
            // The condition, printed by PrintTree, writes its own indentation after the keyword.
            // "do" stays at the raised level, and only "done" returns to the keyword's.
            PrintIndented(node->type == NODE_WHILE ? "while " : "until ", 1);
            PrintTree(node->left);
            PrintIndented("do\n", 0);
            PrintTree(node->right);
            PrintIndented("done\n", -1);
            break;
        case NODE_BRACE:
            PrintIndented("{\n", 1);
            PrintTree(node->left);
            PrintIndented("}\n", -1);
            break;
        // NODE_THEN and NODE_PATTERN print nothing here; PrintThenPart and PrintCaseItems handle
        // them.
        default:
            break;
    }
}

void PrintFunction(const TreeNode* tree) {
    // The old level is not restored on return, and one left negative by an earlier listing is
    // discarded here.
    IndentLevel = 0;
    if (tree) {
        PutWord(tree->str);
        std::fputs(" ()\n", stdout);
        PrintTree(tree->left);
    }
    std::fflush(stdout);
}
