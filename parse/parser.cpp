// The parser: one complete command line into a command tree.
#include "parse/parser.h"

#include <new>

#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "input/heredoc.h"
#include "input/lexer.h"
#include "input/sources.h"

// Builds a command tree by recursive descent with one token of look-ahead. ParseCommandLine resets
// the shared state and calls ParseList, which goes down through ParseAndOr and ParsePipeline to
// ParseCommand; compound commands lead back to ParseList. A rule that meets a token it cannot use
// puts it back with Peek for its caller. Words and redirections gather in WordList and IoList
// until FinishWithNull turns them into arrays. While ContinuationDepth is above zero, a newline
// separates commands instead of ending the line. Errors do not return through the rules but unwind
// to the command loop.
WordBlock* WordList = nullptr;
WordBlock* IoList = nullptr;
// Nonzero while name() may define a function. ParseList sets it from its argument and it is
// cleared after the first command, so the b() in "a; b() { c; }" is not taken as a definition.
uint8_t DefinitionAllowed = 0;
uint8_t SyntaxErrorSeen = 0;

namespace {

TreeNode* ParseList(bool allow);
TreeNode* ParseCommand(bool continuation);

[[noreturn]] void TooComplicated() {
    ReportError("%s", TOO_COMPLICATED);
    UnwindToCommandLoop();
}

[[noreturn]] void BadSyntax() { SyntaxError("syntax error"); }

// There is one slot, and 0 empties it. TokenValue is not saved, so it must be used before another
// token is read.
inline void Peek(int16_t token) { PeekedToken = token; }

// Callers must assign the result back to their list, since growing may give a different block. A
// null block starts a new list.
WordBlock* Append(void* pointer, WordBlock* block) {
    WordBlock* grown = AddWord(pointer, block);
    if (!grown) TooComplicated();
    return grown;
}

// The collected pointers plus a final null pointer.
template <class T>
T** FinishWithNull(WordBlock*& block) {
    // An empty list still gives an array, holding just the null. A command made only of
    // redirections gets its words that way.
    block = Append(nullptr, block);
    T** array = reinterpret_cast<T**>(FinishWordBlock(block));
    block = nullptr;
    return array;
}

// Set while SyntaxError drops the rest of a terminal line; a second error
// found meanwhile only ends the dropping.
bool DroppingLine = false;
// Thrown by a nested SyntaxError and caught by the outer one, which then reports its own message.
struct LineDropped {};
struct DroppingGuard {
    DroppingGuard() { DroppingLine = true; }
    ~DroppingGuard() { DroppingLine = false; }
    DroppingGuard(const DroppingGuard&) = delete;
    DroppingGuard& operator=(const DroppingGuard&) = delete;
};

// Commands nested in one another (and elif chains): past the limit a line
// is refused as too complicated rather than run the parser out of stack.
int Nesting = 0;
struct NestingGuard {
    NestingGuard() {
        if (++Nesting > NESTING_LIMIT) {
            // The destructor does not run for an object whose constructor throws, so the count is
            // taken back here.
            --Nesting;
            TooComplicated();
        }
    }
    ~NestingGuard() { --Nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// The redirection operator and its target, if the next token is one.
bool ParseRedirection(bool continuation) {
    int16_t c = NextToken(continuation);
    if (c != '<' && c != '>') {
        Peek(c);
        return false;
    }
    // Taken before the target is read, because reading the word replaces TokenValue.
    uint16_t flags = TokenValue.ioFlags;
    Expect(TOKEN_WORD, false);
    char* word = TokenValue.word;
    IoAction* action = MakeIoAction(IoUnit, flags, word);
    // Back to "no number given"; otherwise in "2>a >b" the second redirection would inherit unit
    // 2.
    IoUnit = -1;
    if (flags & IO_HERE) MarkHereDocument(word, action);
    return true;
}

TreeNode* ParseNested(int16_t kind, int16_t close) {
    // Newlines inside the brackets now separate commands. An unwind skips the matching decrement,
    // which is why ParseCommandLine starts by setting the depth to 0.
    ++ContinuationDepth;
    TreeNode* list = ParseList(false);
    Expect(close, false);
    --ContinuationDepth;
    return MakeNode(kind, list);
}

TreeNode* ParseDoGroup(bool onlyDone) {
    int16_t c = NextToken(true);
    // For while and until the body may be missing altogether: "while a; done" gives a null list.
    if (c == TOKEN_DONE && onlyDone) return nullptr;
    if (c != TOKEN_DO) BadSyntax();
    TreeNode* list = ParseList(false);
    Expect(TOKEN_DONE, false);
    return list;
}

TreeNode* ParseThenPart();

// Leaves "fi" to ParseCommand, so a whole elif chain takes just one. "if a; then b; elif c; then
// d; else e; fi" becomes IF(a, THEN(b, ELIF(c, THEN(d, e)))).
TreeNode* ParseElsePart() {
    int16_t c = NextToken(false);
    if (c == TOKEN_ELSE) {
        TreeNode* list = ParseList(true);
        if (!list) BadSyntax();
        return list;
    }
    if (c == TOKEN_ELIF) {
        TreeNode* t = MakeNode(NODE_ELIF);
        t->left = ParseList(false);
        t->right = ParseThenPart();
        return t;
    }
    Peek(c);
    return nullptr;
}

TreeNode* ParseThenPart() {
    // An elif chain recurses through here without passing ParseCommand for each link, so it needs
    // a count of its own.
    NestingGuard nesting;
    int16_t c = NextToken(false);
    if (c != TOKEN_THEN) {
        Peek(c);
        return nullptr;
    }
    TreeNode* t = MakeNode(NODE_THEN);
    t->left = ParseList(true);
    if (!t->left) BadSyntax();
    t->right = ParseElsePart();
    return t;
}

char** ParsePatterns() {
    Expect(TOKEN_WORD, true);
    WordList = Append(TokenValue.word, WordList);
    int16_t c;
    while ((c = NextToken(false)) == '|') {
        Expect(TOKEN_WORD, false);
        WordList = Append(TokenValue.word, WordList);
    }
    Peek(c);
    // Finished before the item's commands are parsed, as those collect their words in the same
    // WordList.
    return FinishWithNull<char>(WordList);
}

TreeNode* ParseCaseItem() {
    TreeNode* t = MakeNode(NODE_PATTERN);
    t->words = ParsePatterns();
    Expect(')', false);
    t->left = ParseList(true);
    int16_t c = NextToken(true);
    Peek(c);
    // The last item may leave out its TOKEN_BREAK when "esac" follows directly.
    if (c != TOKEN_ESAC) Expect(TOKEN_BREAK, true);
    return t;
}

TreeNode* ParseCaseItems() {
    TreeNode* t = nullptr;
    for (;;) {
        int16_t c = NextToken(true);
        Peek(c);
        // "esac" stays peeked for ParseCommand to take. Without items the result is null, with one
        // it is the item itself, and three give LIST(LIST(1, 2), 3).
        if (c == TOKEN_ESAC) return t;
        t = JoinLists(t, ParseCaseItem());
    }
}

char** ParseInList() {
    int16_t c = NextToken(false);
    if (c != TOKEN_IN) {
        Peek(c);
        return nullptr;
    }
    // The caller set this so that "in" would be recognised; the words of the list are ordinary
    // ones.
    AtCommandStart = 0;
    while ((c = NextToken(false)) == TOKEN_WORD) WordList = Append(TokenValue.word, WordList);
    // An "in" without words is an error, so a null result from this method means that "in" was
    // absent.
    if (!WordList) BadSyntax();
    Peek(c);
    return FinishWithNull<char>(WordList);
}

// (( ... )) and [[ ... ]]: the command word and the text between the
// brackets as one word.
TreeNode* ParseBracketCommand(const char* commandWord, int kind, int first) {
    TreeNode* t = MakeNode(NODE_COMMAND);
    char* start = ShellEnv.wordStart;
    ShellEnv.wordNext = start;
    CollectBracketed(first, kind);
    char* end = ShellEnv.wordNext;  // the closing pair is the last two bytes
    char* word;
    // The opening '"' was passed in as the first character, and the closing one overwrites the
    // first bracket of the pair: "((a+1))" gives the words let and "a+1" with its quotes. For the
    // test form, start + 1 leaves out the blank passed in.
    if (kind == BRACKET_LET) {
        end[-2] = '"';
        end[-1] = 0;
        word = start;
    } else {
        end[-2] = 0;
        word = start + 1;
    }
    WordList = Append(CopyString(commandWord), WordList);
    WordList = Append(CopyString(word), WordList);
    return t;
}

// Words, redirections, aliases and the name() definition.
TreeNode* ParseSimple() {
    TreeNode* t = nullptr;
    for (;;) {
        int16_t c = NextToken(false);
        Peek(c);
        switch (c) {
        case '<':
        case '>':
            ParseRedirection(false);
            continue;
        case TOKEN_WORD: {
            // Empties the slot before alias substitution, so that the next token comes from the
            // input and not from this word again.
            Peek(0);
            char* word = TokenValue.word;
            // After a substitution the loop starts over on the new input. A null t marks the
            // command word, even when redirections came before it.
            if (SubstituteAlias(word, TokenBeganInAlias != 0, t == nullptr)) continue;
            if (!t) t = MakeNode(NODE_COMMAND);
            WordList = Append(word, WordList);
            continue;
        }
        case '(':
            // Just one word before the '(' can be a function name. In other cases the '(' stays
            // peeked and the caller has to deal with it.
            if (t && DefinitionAllowed && WordList && WordList->count == 1) {
                Peek(0);
                Expect(')', false);
                Expect('{', false);
                // The name is taken out before the block is freed, and WordList is emptied because
                // the body's commands collect in it.
                t->str = static_cast<char*>(WordList->items[0]);
                Free(WordList);
                WordList = nullptr;
                t->type = NODE_FUNCTION;
                t->left = ParseNested(NODE_BRACE, '}');
                DefinitionAllowed = 0;
                // A definition must end its line. The newline is put back because the callers
                // still need it as a separator or as the end of the line.
                Expect('\n', false);
                Peek('\n');
                return t;
            }
            return t;
        default:
            return t;
        }
    }
}

TreeNode* ParseCommand(bool continuation) {
    NestingGuard nesting;
    // Each command collects its own redirections. In ">f { a >g; }" the list holding >f is set
    // aside while "a" collects >g, and is restored afterwards.
    WordBlock* savedIo = IoList;
    IoList = nullptr;
    if (ContinuationDepth > 0) continuation = true;
    // After leading redirections a command may still begin with a keyword.
    while (ParseRedirection(continuation)) {
        continuation = false;
        AtCommandStart = 1;
    }

    TreeNode* t;
    int16_t c = NextToken(continuation);
    switch (c) {
    case '(':
        t = ParseNested(NODE_SUBSHELL, ')');
        break;
    case '{':
        t = ParseNested(NODE_BRACE, '}');
        break;
    case TOKEN_IF:
        ++ContinuationDepth;
        t = MakeNode(NODE_IF);
        t->left = ParseList(false);
        t->right = ParseThenPart();
        Expect(TOKEN_FI, false);
        --ContinuationDepth;
        break;
    case TOKEN_CASE:
        t = MakeNode(NODE_CASE);
        Expect(TOKEN_WORD, false);
        t->str = TokenValue.word;
        AtCommandStart = 1;
        ++ContinuationDepth;
        Expect(TOKEN_IN, true);
        AtCommandStart = 1;
        t->left = ParseCaseItems();
        Expect(TOKEN_ESAC, false);
        --ContinuationDepth;
        break;
    case TOKEN_FOR:
    case TOKEN_SELECT: {
        t = MakeNode(c == TOKEN_FOR ? NODE_FOR : NODE_SELECT);
        Expect(TOKEN_WORD, false);
        AtCommandStart = 1;
        t->str = TokenValue.word;
        ++ContinuationDepth;
        t->words = ParseInList();
        int16_t c2 = NextToken(false);
        // Without a word list a newline after the name is skipped and another token is left for
        // ParseDoGroup. With a list, a newline or ';' has to end it.
        if (!t->words) {
            if (c2 != '\n') Peek(c2);
        } else if (c2 != '\n' && c2 != ';') {
            BadSyntax();
        }
        t->left = ParseDoGroup(false);
        --ContinuationDepth;
        break;
    }
    case TOKEN_WHILE:
    case TOKEN_UNTIL:
        ++ContinuationDepth;
        t = MakeNode(c == TOKEN_WHILE ? NODE_WHILE : NODE_UNTIL);
        t->left = ParseList(true);
        t->right = ParseDoGroup(true);
        t->words = nullptr;
        --ContinuationDepth;
        break;
    case TOKEN_FUNCTION:
        t = MakeNode(NODE_FUNCTION);
        Expect(TOKEN_WORD, false);
        t->str = TokenValue.word;
        AtCommandStart = 1;
        ++ContinuationDepth;
        Expect('{', false);
        t->left = ParseNested(NODE_BRACE, '}');
        DefinitionAllowed = 0;
        --ContinuationDepth;
        Expect('\n', false);
        Peek('\n');
        break;
    case TOKEN_LET:
        ++ContinuationDepth;
        t = ParseBracketCommand("let", BRACKET_LET, '"');
        --ContinuationDepth;
        break;
    case TOKEN_TEST:
        ++ContinuationDepth;
        t = ParseBracketCommand("[[", BRACKET_TEST, ' ');
        // The closing brackets were cut off the collected text, so they are added as a word of
        // their own: "[[", the text, "]]".
        WordList = Append(CopyString("]]"), WordList);
        --ContinuationDepth;
        break;
    default:
        Peek(c);
        t = ParseSimple();
        if (!t) {
            // Neither a word nor a redirection was found. The token stays peeked, and null lets
            // the caller decide whether an empty command is allowed here.
            if (!IoList) {
                IoList = savedIo;
                return nullptr;
            }
            t = MakeNode(NODE_COMMAND);
        }
        break;
    }

    while (ParseRedirection(false)) {
    }
    t->ioact = IoList ? FinishWithNull<IoAction>(IoList) : nullptr;
    if (t->type == NODE_COMMAND) {
        t->words = FinishWithNull<char>(WordList);
    } else if (t->type != NODE_SUBSHELL && t->ioact) {
        // Redirections end up on COMMAND and SUBSHELL nodes only. "while a; do b; done <f" becomes
        // SUBSHELL(WHILE(a, b)) with <f on the outer node.
        TreeNode* wrapper = MakeNode(NODE_SUBSHELL, t);
        wrapper->ioact = t->ioact;
        t->ioact = nullptr;
        t = wrapper;
    }
    IoList = savedIo;
    return t;
}

// The command after "|", "&&" or "||": until it comes the line is
// unfinished, as inside a compound command (the end of the input is a
// syntax error, a terminal prompts for more).
template <TreeNode* (*Rule)(bool)>
TreeNode* ParseOperand() {
    ++ContinuationDepth;
    TreeNode* t = Rule(true);
    --ContinuationDepth;
    return t;
}

TreeNode* ParsePipeline(bool continuation) {
    TreeNode* t = ParseCommand(continuation);
    if (!t) return nullptr;
    DefinitionAllowed = 0;
    int16_t c;
    while ((c = NextToken(false)) == '|') {
        TreeNode* p = ParseOperand<ParseCommand>();
        if (!p) BadSyntax();
        // The left side has to be a COMMAND or SUBSHELL, and an earlier PIPE is neither. So "a | b
        // | c" becomes PIPE(SUBSHELL(PIPE(a, b)), c).
        if (t->type != NODE_COMMAND && t->type != NODE_SUBSHELL) t = MakeNode(NODE_SUBSHELL, t);
        t = MakeNode(NODE_PIPE, t, p);
    }
    Peek(c);
    return t;
}

TreeNode* ParseAndOr() {
    TreeNode* t = ParsePipeline(false);
    if (!t) return nullptr;
    DefinitionAllowed = 0;
    int16_t c;
    // Both operators have the same precedence and group from the left: "a && b || c" becomes
    // OR(AND(a, b), c).
    while ((c = NextToken(false)) == TOKEN_AND || c == TOKEN_OR) {
        TreeNode* p = ParseOperand<ParsePipeline>();
        if (!p) BadSyntax();
        t = MakeNode(c == TOKEN_AND ? NODE_AND : NODE_OR, t, p);
    }
    Peek(c);
    return t;
}

TreeNode* ParseList(bool allow) {
    DefinitionAllowed = allow;
    TreeNode* t = ParseAndOr();
    if (!t) return nullptr;
    DefinitionAllowed = 0;
    int16_t c = NextToken(false);
    Peek(c);
    // The '&' is only peeked, so the loop below still reads it as a separator. It applies to the
    // last and-or list alone: "a; b & c" becomes LIST(LIST(a, ASYNC(b)), c).
    if (c == '&') t = MakeNode(NODE_ASYNC, t);
    for (;;) {
        c = NextToken(false);
        if (c == ';' || c == '&' || (c == '\n' && ContinuationDepth > 0)) {
            TreeNode* p = ParseAndOr();
            // A separator may end the list, as in "a;". The token that stopped ParseAndOr is still
            // peeked.
            if (!p) return t;
            c = NextToken(false);
            Peek(c);
            if (c == '&') p = MakeNode(NODE_ASYNC, p);
            t = JoinLists(t, p);
            continue;
        }
        Peek(c);
        return t;
    }
}

}  // namespace

TreeNode* ParseCommandLine() {
    // An unwind can leave these variables at arbitrary values, so each line starts by resetting
    // them.
    AtCommandStart = 1;
    PeekedToken = 0;
    SyntaxErrorSeen = 0;
    AliasActive = 0;
    AliasAfterBlank = 0;
    IoUnit = -1;
    WordList = nullptr;
    IoList = nullptr;
    ContinuationDepth = 0;
    DefinitionAllowed = 0;
    Nesting = 0;
    PromptVariable = "PS1";
    // A command line left by an unwind takes its announced here-documents
    // with it: their records live in the area that goes with the line.
    TreeNode* t;
    try {
        t = ParseList(true);
        // An empty line passes too: ParseList gives null with the newline still peeked, and null
        // is returned.
        Expect('\n', false);
    } catch (...) {
        DeletePendingHereFiles();
        throw;
    }
    return SyntaxErrorSeen ? nullptr : t;
}

void Expect(int16_t token, bool continuation) {
    // On success the token's data is still in TokenValue, where callers pick up the word they
    // expected.
    if (NextToken(continuation) != token) BadSyntax();
}

TreeNode* MakeNode(int16_t type, TreeNode* left, TreeNode* right, char** words) {
    void* memory = Allocate(sizeof(TreeNode));
    if (!memory) TooComplicated();
    TreeNode* t = new (memory) TreeNode;
    t->type = type;
    t->words = words;
    t->left = left;
    t->right = right;
    return t;
}

IoAction* MakeIoAction(int16_t unit, uint16_t flags, char* name) {
    void* memory = Allocate(sizeof(IoAction));
    if (!memory) TooComplicated();
    IoAction* action = new (memory) IoAction{unit, flags, name};
    // The action joins IoList here, in the order written, so callers must not append it again.
    IoList = Append(action, IoList);
    return action;
}

TreeNode* JoinLists(TreeNode* a, TreeNode* b) {
    // A missing side gives back the other one, so no LIST node is made with an empty child.
    if (!b) return a;
    if (!a) return b;
    return MakeNode(NODE_LIST, a, b);
}

void SyntaxError(const char* message) {
    // Reading on through the broken line can hit further errors. They only stop the dropping, so
    // the user sees one message.
    if (DroppingLine) throw LineDropped{};
    SyntaxErrorSeen = 1;
    if (State.interactive && CurrentInputIsTerminal()) {
        // The rest of the typed line goes with the error.
        ContinuationDepth = 0;
        try {
            DroppingGuard dropping;
            // Tokens are dropped only while the source is stopped inside a line. If the error came
            // at its end, reading on would wait for a new line and swallow it.
            while (!LinePending()) {
                int16_t token = NextToken(false);
                if (token == '\n' || token == TOKEN_END) break;
            }
        } catch (const LineDropped&) {
        }
    }
    ReportError("%s", message);
    UnwindToCommandLoop();
}
