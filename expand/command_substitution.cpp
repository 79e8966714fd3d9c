// Command substitution: `command` and $(command).
//
// The command runs inside the shell, in a subshell variable scope, with its
// standard output sent to a temporary file.  The file is then rewound and
// pushed as a source of captured output (kind 2), so that the expansion
// around it reads the output as if it stood in the word.
#include "expand/command_substitution.h"

#include <cstdio>
#include <string>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "exec/executor.h"
#include "exec/redirection.h"
#include "exec/search.h"
#include "expand/expansion_state.h"
#include "input/files.h"
#include "input/heredoc.h"
#include "input/lexer.h"
#include "input/script_files.h"
#include "input/sources.h"
#include "parse/parser.h"
#include "parse/tree.h"
#include "platform/system.h"
#include "vars/variables.h"

namespace {

// ---- Finding the command text ---------------------------------------------
//
// The text is read raw from the current source.  A quoted character of the
// word (one the lexer read after a backslash) goes back into the text of
// $(...) with its backslash, so that the command is lexed again as it was
// typed; in backquotes the marks are simply cleared, and "\`" stands for a
// backquote of the command (the lexer did not end the word there either).
// An eight-bit character's pair goes into the text as its byte.

struct TextReader {
    std::string& text;
    int held = -1;
    int depth = 0;         // constructs open inside one another
    bool tooDeep = false;  // stopped at NESTING_LIMIT of them

    int Next() {
        if (held >= 0) {
            int c = held;
            held = -1;
            return c;
        }
        return NextInputChar();
    }
    void Keep(int c) {
        if (IsEightBitMark(c)) {
            KeepByte();
            return;
        }
        if (IsQuoted(c)) text += '\\';
        text += Unquoted(c);
    }
    // The byte of a pair whose EIGHT_BIT has been read.
    void KeepByte() {
        if (int b = Next()) text += static_cast<char>(b);
    }

    // The rest of a quoted string whose opening quote q has been kept.  A
    // backslash takes the next character with it, and inside double quotes
    // a $(...) is a unit, as in the lexer ("${" and "$((" are plain text).
    bool QuotedRun(int q) {
        for (;;) {
            int c = Next();
            if (c == 0) return false;
            Keep(c);
            if (c == q) return true;
            if (c == '\\') {
                int d = Next();
                if (d == 0) return false;
                Keep(d);
            } else if (c == '$' && q == '"') {
                int d = Next();
                if (d != '(') {
                    held = d;
                    continue;
                }
                Keep(d);
                int e = Next();
                if (e == '(') {
                    Keep(e);
                    continue;
                }
                held = e;
                if (!Bracketed(BRACKET_COMMAND, true)) return false;
            }
        }
    }

    // Opens a nested construct after c when the next character makes one
    // ("$(", "$((", "${", "((", "[["); otherwise that character is read
    // again.
    bool MaybeNested(int c) {
        Keep(c);
        int d = Next();
        if (d == 0) return false;
        if (c == '$' && d == '(') {
            Keep(d);
            int e = Next();
            if (e == 0) return false;
            if (e == '(') {
                Keep(e);
                return Bracketed(BRACKET_ARITHMETIC, true);
            }
            held = e;
            return Bracketed(BRACKET_COMMAND, true);
        }
        int kind = -1;
        if (c == '$' && d == '{') kind = BRACKET_PARAMETER;
        if (c == '(' && d == '(') kind = BRACKET_LET;
        if (c == '[' && d == '[') kind = BRACKET_TEST;
        if (kind < 0) {
            held = d;
            return true;
        }
        Keep(d);
        return Bracketed(kind, true);
    }

    // The text of a bracketed construct up to its close, by the lexer's
    // rule: quotes and nested constructs are skipped as units.  False at
    // the end of the input.
    bool Bracketed(int kind, bool keepClose) {
        struct Level {
            int& depth;
            ~Level() { --depth; }
        } level{++depth};
        if (depth > NESTING_LIMIT) {
            tooDeep = true;
            return false;
        }
        const BracketRow& row = BracketTable[kind];
        for (;;) {
            int c = Next();
            if (c == 0) return false;
            if (c == row.close) {
                if (!row.doubled) {
                    if (keepClose) Keep(c);
                    return true;
                }
                int d = Next();
                if (d == row.close) {
                    if (keepClose) {
                        Keep(c);
                        Keep(d);
                    }
                    return true;
                }
                Keep(c);
                held = d;
                continue;
            }
            switch (c) {
            case '\'':
            case '"':
                Keep(c);
                if (!QuotedRun(c)) return false;
                break;
            case '$':
            case '(':
            case '[':
                if (!MaybeNested(c)) return false;
                break;
            case '\\': {
                Keep(c);
                int d = Next();
                if (d == 0) return false;
                Keep(d);
                break;
            }
            default:
                Keep(c);
                break;
            }
        }
    }

    bool Backquoted() {
        for (;;) {
            int c = Next();
            if (c == 0) return false;
            if (c == '`') return true;
            if (c == '\\') {
                int d = Next();
                if (d == 0) return false;
                if (d != '`') text += '\\';
                c = d;
            }
            if (IsEightBitMark(c)) KeepByte();
            else text += Unquoted(c);
        }
    }
};

// ---- The captured output as a source ---------------------------------------
//
// Each capture source has a descriptor and a read buffer of its own, so
// that it never competes for the buffer that nested file sources share.
// The reader closes the file (and so deletes it) at its end.  A capture
// whose source an error has dropped is closed when the next substitution
// looks for a free record, unless its descriptor has been closed meanwhile
// (an interrupt closes the shell's leftover descriptors) and now belongs to
// another file: the record remembers which file it read.

struct CaptureSource {
    SourceDescriptor descriptor;
    ReadBuffer buffer;
    std::string path;  // the file the descriptor was opened on
};
CaptureSource Captures[INPUT_SLOTS];
constexpr int16_t CAPTURE_SERIAL = 0x7fff;

bool OnInputStack(const SourceDescriptor* d, int fd) {
    InputSource* top = ShellEnv.inputTop;
    if (!top) return false;
    for (InputSource* s = &InputStack[1]; s <= top && s < InputStack + INPUT_SLOTS; ++s)
        if (s->descriptor && (s->descriptor == d || (fd >= 0 && s->descriptor->fd == fd))) return true;
    return false;
}

// A record whose source is gone, its file closed first when the descriptor
// is still the capture's own; null when every record is in use.  fd is the
// descriptor about to be pushed.
CaptureSource* FreeCapture(int fd) {
    CaptureSource* free = nullptr;
    for (CaptureSource& c : Captures) {
        if (OnInputStack(&c.descriptor, -1)) continue;
        int old = c.descriptor.fd;
        if (old >= 0 && old != fd && !OnInputStack(nullptr, old)) {
            OpenFileRecord* file = FindOpenFile(old);
            if (file && c.path == file->path) CloseFile(old, true);
        }
        c.descriptor.fd = -1;
        if (!free) free = &c;
    }
    return free;
}

// The substitution reader for the context.  A NUL byte ends the output as
// the end of the file does, so the file is closed then too.
template <SourceReader reader>
int ClosingAtEnd(InputSource* s) {
    int c = reader(s);
    if (c == 0 && s->descriptor->fd >= 0) CloseSource(s, false);
    return c;
}

SourceReader CaptureReader(int context) {
    switch (context) {
    case CAPTURE_QUOTED: return ClosingAtEnd<SubstitutionMarkedReader>;
    case CAPTURE_HEREDOC: return ClosingAtEnd<SubstitutionReader>;
    default: return ClosingAtEnd<SubstitutionBlankReader>;
    }
}

bool PushCapture(int fd, int context) {
    CaptureSource* c = FreeCapture(fd);
    if (!c) {
        CloseFile(fd, true);
        ExpansionError = 1;
        ReportError("too many files open");
        return false;
    }
    SysSeek(fd, 0, SEEK_SET);
    c->descriptor = SourceDescriptor{};
    c->descriptor.fd = static_cast<int16_t>(fd);
    c->descriptor.serial = CAPTURE_SERIAL;
    c->descriptor.buffer = &c->buffer;
    // The buffer is the capture's own and empty, and the file stands at
    // its start: the first refill reads on from there without seeking.
    c->buffer.serial = CAPTURE_SERIAL;
    c->buffer.next = c->buffer.end = c->buffer.data;
    OpenFileRecord* file = FindOpenFile(fd);
    c->path = file ? file->path : "";
    InputSource* below = ShellEnv.inputTop;
    PushSource(&c->descriptor, CaptureReader(context), "");
    if (ShellEnv.inputTop == below) {
        CloseFile(fd, true);
        c->descriptor.fd = -1;
        ExpansionError = 1;
        return false;
    }
    // Captured output: neither substituted again nor backslash-processed.
    ShellEnv.inputTop->kind = SOURCE_CAPTURED;
    return true;
}

// ---- Running the command ---------------------------------------------------

// What the inner command could disturb: the options, the current function,
// the parser's and the lexer's state, the executor's per-command record.
struct SavedState {
    ShellOptions options = Options;
    FunctionRecord* function = CurrentFunction;
    ProgramMode mode = CommandProgramMode;
    GetoptsState getopts = GetoptsSaved;
    int16_t peeked = PeekedToken;
    TokenValueRecord token = TokenValue;
    uint8_t atCommandStart = AtCommandStart;
    int16_t ioUnit = IoUnit;
    uint8_t aliasActive = AliasActive;
    uint8_t aliasAfterBlank = AliasAfterBlank;
    uint8_t tokenBeganInAlias = TokenBeganInAlias;
    WordBlock* wordList = WordList;
    WordBlock* ioList = IoList;
    int16_t continuation = ContinuationDepth;
    uint8_t definitionAllowed = DefinitionAllowed;
    uint8_t syntaxErrorSeen = SyntaxErrorSeen;
    const char* prompt = PromptVariable;
    HereDocument* pending = PendingHereDocuments;

    void Restore() const {
        Options = options;
        CurrentFunction = function;
        CommandProgramMode = mode;
        GetoptsSaved = getopts;
        PeekedToken = peeked;
        TokenValue = token;
        AtCommandStart = atCommandStart;
        IoUnit = ioUnit;
        AliasActive = aliasActive;
        AliasAfterBlank = aliasAfterBlank;
        TokenBeganInAlias = tokenBeganInAlias;
        WordList = wordList;
        IoList = ioList;
        ContinuationDepth = continuation;
        DefinitionAllowed = definitionAllowed;
        SyntaxErrorSeen = syntaxErrorSeen;
        PromptVariable = prompt;
        PendingHereDocuments = pending;
    }
};

// A command that is only an input redirection ($(< file)): it is not run,
// its file becomes the output.
bool IsInputRedirectionOnly(const TreeNode* tree) {
    if (tree->type != NODE_COMMAND || (tree->words && tree->words[0])) return false;
    IoAction** io = tree->ioact;
    if (!io || !io[0] || io[1]) return false;
    uint16_t kind = io[0]->flags & static_cast<uint16_t>(~(IO_EXPAND | IO_STRIPTABS));
    return (kind == IO_READ || kind == IO_HERE) && io[0]->unit <= 0;
}

// Parses the first command line of text and runs it with its standard
// output in fd.  False when an error came back to the substitution; fd is
// closed then.
bool RunCaptured(const char* text, int fd) {
    SavedState saved;
    Options.letters &= ~(OptionBit('e') | OptionBit('v') | OptionBit('n'));
    ExpansionError = 0;
    const int16_t depth = ExecutionDepth;
    const MemoryArea area = static_cast<MemoryArea>(CurrentArea + 1);
    CurrentArea = area;
    ExecutionDepth = static_cast<int16_t>(depth + 1);
    int status = -1;
    bool completed = false;
    const int16_t outerStatus = ExitStatus;

    // On every way out: the scope closes and standard output comes back (at
    // the substitution's own level, leaving the enclosing command's saves
    // alone), the inner area and its files go, the state comes back.  "?"
    // belongs to the closed scope: the caller sees its own status again.
    RestoreGuard restore([&] {
        RestoreAfterCommand(status, depth + 1);
        SetExitStatus(outerStatus);
        ExecutionDepth = depth;
        DeleteTempFiles(area);
        FreeArea(area);
        CurrentArea = static_cast<MemoryArea>(area - 1);
        saved.Restore();
        if (!completed) CloseFile(fd, true);
    });
    if (RedirectStandard(fd, 1) < 0 || PushVariableScope(SCOPE_SUBSHELL) < 0) return false;

    BreakPointListsGuard lists;
    BreakPoint point{SubshellPoints};
    InputSource* slot = nullptr;
    bool ran = RunInErrorFrame([&] {
        char* buffer = static_cast<char*>(AllocOrReport(WORD_BUFFER_SIZE));
        if (!buffer) return;
        ShellEnv.wordStart = ShellEnv.wordNext = buffer;
        ShellEnv.wordLimit = buffer + WORD_TEXT_LIMIT;
        InputSource* below = ShellEnv.inputTop;
        PushStringSource(text, StringReader, "");
        if (ShellEnv.inputTop == below) return;
        slot = ShellEnv.inputTop;
        ShellEnv.inputBase = slot;
        CurrentFunction = nullptr;
        ReturnPoints = nullptr;
        LoopPoints = nullptr;
        SubshellPoints = &point;
        PendingHereDocuments = nullptr;

        TreeNode* tree = ParseCommandLine();
        if (!tree) {
            status = 0;
        } else if (IsInputRedirectionOnly(tree)) {
            IoAction io = *tree->ioact[0];
            io.unit = static_cast<int16_t>(fd);
            status = ApplyRedirection(&io, -1, -1) ? -1 : 0;
        } else {
            try {
                status = ExecuteTree(tree, -1, -1, 0);
            } catch (const BreakPointJump& jump) {
                if (jump.target != &point) throw;
                status = jump.value;
            }
        }
        completed = true;
    });
    // A response file left from starting a program goes with the command.
    DeleteResponseFile();
    // An error inside the command (its own expansion failed last) leaves
    // the error flag set: the substitution yields nothing then.
    if (!ran || ExpansionError) completed = false;
    // So does output that did not all reach the file (its writer reported
    // that).
    if (completed && WriteFailed(fd)) completed = false;
    if (slot) CloseSourcesFrom(slot);
    if (!completed) status = ExitStatus;
    return completed;
}

}  // namespace

bool SubstituteCommand(int context, int closing) {
    std::string text;
    TextReader reader{text};
    bool closed = closing == '`' ? reader.Backquoted() : reader.Bracketed(BRACKET_COMMAND, false);
    if (!closed) {
        ExpansionError = 1;
        if (reader.tooDeep)
            ReportError("%s", TOO_COMPLICATED);
        else
            ReportError("no closing %c", closing);
        return false;
    }

    int fd = OpenTempFile(SUBSTITUTION_FILE);
    if (fd >= 0) fd = MoveAboveMark(fd);
    if (fd < 0 || !RunCaptured(text.c_str(), fd)) {
        ExpansionError = 1;
        return false;
    }
    return PushCapture(fd, context);
}
