// The stack of input sources and its readers.
#include "input/sources.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "edit/history.h"
#include "edit/line_editor.h"
#include "expand/expansion_state.h"
#include "input/files.h"
#include "input/lexer.h"
#include "input/prompt.h"
#include "input/script_files.h"
#include "platform/system.h"
#include "vars/variables.h"

InputSource InputStack[INPUT_SLOTS];
SourceDescriptor SourceTemplate;
const char* PromptVariable = nullptr;
uint8_t SourceRunEnded = 0;
ReadBuffer BaseBuffer;
ReadBuffer NestedBuffer;

namespace {

constexpr int FRESH_SOURCE = 245;  // lastChar of a source that has delivered nothing
constexpr char CTRL_Z = 26;

// Every stack slot has a descriptor of its own that a pushed template is
// copied into.
SourceDescriptor SlotDescriptors[INPUT_SLOTS];
int16_t NextSerial = 0;

InputSource* const MarkerSlot = &InputStack[0];
InputSource* const BaseSlot = &InputStack[1];
InputSource* const LastSlot = &InputStack[INPUT_SLOTS - 1];

inline InputSource* Top() { return ShellEnv.inputTop ? ShellEnv.inputTop : MarkerSlot; }
inline InputSource* EnvironmentBase() { return ShellEnv.inputBase ? ShellEnv.inputBase : BaseSlot; }
inline uint8_t KindOf(const InputSource* s) { return s->kind & SOURCE_KIND_MASK; }

int16_t TakeSerial() {
    if (NextSerial == -1) NextSerial = 0;
    return NextSerial++;
}

// An eight-bit byte of a source's input comes out as its pair: EIGHT_BIT
// now, and the byte itself, kept as a character put back, on the next read.
inline int EightBitPair(InputSource* s, unsigned char byte) {
    s->putBack = byte;
    return EIGHT_BIT;
}
inline int Deliver(InputSource* s, unsigned char byte) { return byte < 0x80 ? byte : EightBitPair(s, byte); }

// What -v echoes for a character delivered: the byte an EIGHT_BIT stands for.
inline void Echo(const InputSource* s, int c) {
    std::fputc(IsEightBitMark(c) ? s->putBack : (c & 0x7f), stderr);
}

inline void CountLine(InputSource* s) {
    ++s->lineCount;
    SetLineNumber(s->lineCount);
}

// The deferred xtrace and restricted marks of the base slot.
void CarryOutMarks(InputSource* s) {
    if (s->kind & SOURCE_MARK_XTRACE) {
        s->kind &= static_cast<uint8_t>(~SOURCE_MARK_XTRACE);
        SetOption('x');
        SetOptionsVariable();
    }
    if (s->kind & SOURCE_MARK_RESTRICTED) {
        s->kind &= static_cast<uint8_t>(~SOURCE_MARK_RESTRICTED);
        State.restricted = 1;
    }
}

// Hands a source's name to the enclosing area, which releases it.
void ReleaseName(InputSource* s) {
    if (s->sourceName && s->sourceName != EmptyString) SetArea(s->sourceName, CurrentArea + 1);
    s->sourceName = EmptyString;
}

// The end of a file source's input: its descriptor is closed (not 0-2 with
// keepStandard).  The name stays until the source is popped, so that an
// error found at the end of a script (an unfinished command) still names
// the script and its line.
void CloseDescriptor(InputSource* s, bool keepStandard) {
    if (SourceDescriptor* d = s->descriptor) {
        if (d->fd >= 0 && !(keepStandard && d->fd <= 2)) CloseFile(d->fd, true);
        if (d->buffer && d->serial != -1 && d->buffer->serial == d->serial) d->buffer->serial = -1;
        d->fd = -1;
    }
}

// A read that an interrupt broke off is tried again once the interrupt has
// been seen to.
long ReadRetrying(int fd, void* buffer, unsigned long count) {
    for (;;) {
        long n = ReadFile(fd, buffer, count);
        if (n < 0 && InterruptPending) {
            CheckInterrupt();
            if (!InterruptPending) continue;
        }
        return n;
    }
}

// ---- The console ----------------------------------------------------------
//
// A console source is read a line at a time: through the line editor when
// the shell was interactive on a terminal at start, otherwise from the
// terminal as it is (cooked), with the prompt of the prompt variable in use
// shown first.  The line is delivered character by character and then a
// '\n'; the end-of-input key (a Ctrl-Z in a cooked line) ends the input
// there instead.  A line that fc left runs next without being read.

struct ConsoleLine {
    std::string text;
    size_t next = 0;
    bool active = false;     // a line is being delivered
    bool endsInput = false;  // the line ended with Ctrl-Z: end of input after it
};
ConsoleLine Console;

// Reads the next line; false at end of input.
//
// An interrupt while the terminal is read does not break the read off: the
// terminal has dropped what was typed before it, and the read comes back
// with the line typed after it.  That line is kept for the next command and
// the interrupt is acted on (the command being read is abandoned).
// The line editor's line, or the one fc left.
void TakeEditedLine() {
    if (RunLineNext) {
        RunLineNext = false;
        AddHistory(LineBuffer, false);
        LineEndedByEofKey = false;
        LineHoldsEofKey = false;
    } else {
        EditLine(nullptr);
    }
    Console.text = LineBuffer;
    Console.endsInput = LineEndedByEofKey;
    if (LineHoldsEofKey && !Console.text.empty()) Console.text.pop_back();
}

bool ReadConsoleLine(int fd) {
    if (EditorAvailable()) {
        Console.next = 0;
        TakeEditedLine();
        if (Console.endsInput && Console.text.empty()) return false;
        Console.active = true;
        CheckInterrupt();
        return true;
    }
    PrintPrompt(PromptVariable);
    if (PromptVariable && std::strcmp(PromptVariable, "PS1") == 0) PromptVariable = "PS2";
    Console.text.clear();
    Console.next = 0;
    Console.endsInput = false;
    char chunk[512];
    for (;;) {
        long n = SysRead(fd, chunk, sizeof chunk);
        if (InterruptPending) {
            Console.text.clear();
            if (n <= 0) {
                CheckInterrupt();
                continue;
            }
        }
        if (n < 0) return false;
        if (n == 0) {
            if (Console.text.empty()) return false;
            break;
        }
        Console.text.append(chunk, static_cast<size_t>(n));
        if (Console.text.back() == '\n') {
            Console.text.pop_back();
            if (!Console.text.empty() && Console.text.back() == '\r') Console.text.pop_back();
            break;
        }
    }
    size_t eof = Console.text.find(CTRL_Z);
    if (eof != std::string::npos) {
        Console.text.resize(eof);
        if (Console.text.empty()) return false;
        Console.endsInput = true;
    }
    Console.active = true;
    CheckInterrupt();
    return true;
}

int ConsoleChar(InputSource* s) {
    if (!Console.active && !ReadConsoleLine(s->descriptor->fd)) return 0;
    if (Console.next < Console.text.size()) return static_cast<unsigned char>(Console.text[Console.next++]);
    Console.active = false;
    if (Console.endsInput) return 0;
    s->lineCount = 0;
    return '\n';
}

// ---- The file reader's slow paths -----------------------------------------

// A NUL byte of a script or of standard input is skipped; one in captured
// output is its end (the substitution's readers stop there).
inline bool SkipsNul(const InputSource* s) { return KindOf(s) == SOURCE_FILE; }

// The next byte of a file source as it is (bit 7 kept), 0 at its end.
int FileByteSlow(InputSource* s) {
    const bool skipNul = SkipsNul(s);
    for (;;) {
        SourceDescriptor* d = s->descriptor;
        int fd = d->fd;
        if (fd < 0) return 0;
        ReadBuffer* b = d->buffer;
        int c;
        if (d->serial == -1 || !b) {
            if (d->console) {
                c = ConsoleChar(s);
                if (c == 0) return 0;
            } else {
                unsigned char byte;
                if (ReadRetrying(fd, &byte, 1) != 1) {
                    CloseDescriptor(s, true);
                    return 0;
                }
                c = byte;
            }
        } else {
            // Refill, unless the buffer still holds this source's data (the
            // byte after a skipped NUL).  A buffer that holds this source's
            // data carries on where its last read ended; one that another
            // source took is read again from this source's chunk.
            while (b->serial != d->serial || b->next >= b->end) {
                if (b->serial == d->serial)
                    d->bufferIndex = 0;
                else
                    SysSeek(fd, d->offset, SEEK_SET);
                long position = SysSeek(fd, 0, SEEK_CUR);
                if (position >= 0) d->offset = static_cast<int32_t>(position);
                long n = ReadRetrying(fd, b->data, READ_BUFFER_SIZE);
                if (n <= 0) {
                    CloseDescriptor(s, true);
                    return 0;
                }
                b->serial = d->serial;
                b->next = b->data + d->bufferIndex;
                b->end = b->data + n;
                // (Read again when the file shrank under the source.)
            }
            c = *b->next++;
            ++d->bufferIndex;
        }
        if (c == 0 && skipNul) continue;
        if (c == '\n') CountLine(s);
        return c;
    }
}

// The same, from the buffer when it holds the byte (and it is no NUL to
// skip).
inline int FileByte(InputSource* s) {
    SourceDescriptor* d = s->descriptor;
    ReadBuffer* b = d->buffer;
    if (b && d->serial != -1 && b->serial == d->serial && b->next < b->end && (*b->next || !SkipsNul(s))) {
        int c = *b->next++;
        ++d->bufferIndex;
        if (c == '\n') CountLine(s);
        return c;
    }
    return FileByteSlow(s);
}

// The step the three substitution readers share: runs of newlines are held
// back and vanish when the output ends after them.
int SubstitutionStep(InputSource* s) {
    if (s->pendingNewlines) {
        --s->pendingNewlines;
        return '\n';
    }
    if (s->pendingChar) {
        int c = s->pendingChar;
        s->pendingChar = 0;
        return c;
    }
    int c = FileByte(s);
    if (c != '\n') return c;
    uint32_t run = 1;
    while ((c = FileByte(s)) == '\n') ++run;
    if (c == 0) return 0;
    s->pendingNewlines = run - 1;
    s->pendingChar = static_cast<uint8_t>(c);
    return '\n';
}

bool IsSubstitutionReader(SourceReader reader) {
    return reader == SubstitutionReader || reader == SubstitutionBlankReader || reader == SubstitutionMarkedReader;
}

// "input line too long": the rest of the line goes.
int DiscardLongLine() {
    int c;
    do c = NextInputChar();
    while (c != '\n' && c != 0);
    ReportError("input line too long");
    ExpansionError = 1;
    // Collecting goes on from the start of the buffer, never past its end.
    ShellEnv.wordNext = ShellEnv.wordStart;
    return c;
}

}  // namespace

// ---- Pushing and popping ----------------------------------------------------

// The line count of the innermost file source on the stack (0 when there
// is none): what LINENO reads.
static int FileLineCount() {
    InputSource* s = InnermostFileSource();
    return s ? s->lineCount : 0;
}

void PushSource(SourceDescriptor* descriptor, SourceReader reader, const char* name) {
    InputSource* top = Top();
    if (top >= LastSlot) {
        ReportError("Shell input nested too deeply");
        ExpansionError = 1;
        return;
    }
    InputSource* s = top + 1;
    int slot = static_cast<int>(s - InputStack);
    if (descriptor->serial == -1) {
        SourceDescriptor* own = &SlotDescriptors[slot];
        *own = *descriptor;
        own->buffer = slot == 1 ? &BaseBuffer : &NestedBuffer;
        own->console = 0;
        if (own->fd >= 0) {
            if (!SysIsTerminal(own->fd) && (slot == 1 || SysSeek(own->fd, 0, SEEK_CUR) >= 0)) {
                own->serial = TakeSerial();
                long position = SysSeek(own->fd, 0, SEEK_CUR);
                own->offset = position >= 0 ? static_cast<int32_t>(position) : 0;
                own->bufferIndex = 0;
            } else {
                own->console = IsConsoleDevice(own->fd);
            }
            // Descriptors the shell was given (standard input) read in text
            // mode, like the files it opens itself.
            uint8_t attributes = DescriptorAttributes(own->fd);
            if (!(attributes & FD_OPEN)) SetDescriptorAttributes(own->fd, attributes | FD_TEXT);
        }
        descriptor = own;
    }
    s->reader = reader;
    s->descriptor = descriptor;
    s->lastChar = FRESH_SOURCE;
    s->putBack = 0;
    s->pendingChar = 0;
    s->pendingNewlines = 0;
    s->lineCount = 0;
    s->readerFlags = 0;
    s->sourceName = (!name || !*name) ? EmptyString : CopyStringPermanent(name);
    if (reader == FileReader || reader == OneLineReader)
        s->kind = SOURCE_FILE;
    else if (IsSubstitutionReader(reader))
        s->kind = SOURCE_CAPTURED;
    else
        s->kind = SOURCE_TEXT;
    ShellEnv.inputTop = s;
    // Only file sources count lines: a string, a word or an alias text
    // leaves LINENO as it stands.
    if (s->kind == SOURCE_FILE) SetLineNumber(0);
}

void PushStringSource(const char* text, SourceReader reader, const char* name) {
    SourceTemplate = SourceDescriptor{};
    SourceTemplate.text = text;
    PushSource(&SourceTemplate, reader, name);
}

void PushWordSource(char** words, SourceReader reader, const char* name) {
    SourceTemplate = SourceDescriptor{};
    SourceTemplate.words = words;
    PushSource(&SourceTemplate, reader, name);
}

bool PushFile(const char* name) {
    int fd = OpenScript(name);
    if (fd < 0) return false;
    fd = MoveAboveMark(fd);
    if (fd < 0) return false;
    InputSource* before = Top();
    SourceTemplate = SourceDescriptor{};
    SourceTemplate.fd = static_cast<int16_t>(fd);
    PushSource(&SourceTemplate, FileReader, name);
    InputSource* top = Top();
    if (top != before + 1 || top->descriptor->fd != fd) {
        CloseFile(fd, true);
        return false;
    }
    return true;
}

int CloseSource(InputSource* s, bool keepStandard) {
    CloseDescriptor(s, keepStandard);
    ReleaseName(s);
    return 0;
}

void PopSource() {
    InputSource* top = Top();
    if (top <= MarkerSlot) return;
    if (KindOf(top) == SOURCE_FILE)
        CloseSource(top, true);
    else
        ReleaseName(top);
    ShellEnv.inputTop = top - 1;
    SetLineNumber(FileLineCount());
}

// ---- Reading ----------------------------------------------------------------

namespace {

constexpr int NO_RESULT = -2;

// The whole of NextInputChar.  first, when not NO_RESULT, is what the top
// source's reader has just given.
int ReadFromStack(int first) {
    uint8_t flags = Top()->readerFlags;
    for (;;) {
        if (EnvironmentLevel() == 4) break;
        InputSource* top = ShellEnv.inputTop;
        top->readerFlags = flags;
        if (top->putBack) {
            int c = top->putBack & 0xff;
            top->putBack = static_cast<uint16_t>(top->putBack >> 8);
            return c;
        }
        if (top->lastChar != 0) {
            if (top->kind & (SOURCE_MARK_XTRACE | SOURCE_MARK_RESTRICTED)) CarryOutMarks(top);
            int c = first;
            first = NO_RESULT;
            if (c == NO_RESULT) c = top->reader ? top->reader(top) : 0;
            if (c == -1) {
                // The reader pushed a source of its own: read that one.
                flags = Top()->readerFlags;
                continue;
            }
            bool echo = top == BaseSlot && OptionSet('v');
            if (c != 0) {
                if (echo) Echo(top, c);
                top->lastChar = static_cast<uint8_t>(c);
                return c;
            }
            if (KindOf(top) == SOURCE_FILE && top->lastChar != '\n') {
                // A file that does not end with a newline gets one.
                top->lastChar = 0;
                if (echo) std::fputc('\n', stderr);
                return '\n';
            }
            flags = top->readerFlags;
        }
        // The source is exhausted.  Inside a compound command the parser
        // sees the end of a file, or of the environment's last source, so
        // that it reports the unfinished command.
        if (ContinuationDepth > 0 && (KindOf(top) == SOURCE_FILE || top == EnvironmentBase())) {
            top->lastChar = 0;
            return 0;
        }
        if (KindOf(top) == SOURCE_FILE) {
            if (State.interactive && top == &InputStack[2] && !ShellEnv.leaveAtEnd) {
                if (State.envPending) {
                    State.envPending = 0;
                    const char* env = GetValue("ENV", false);
                    if (env && *env && PushFile(env)) continue;
                }
                PromptVariable = "PS1";
            }
        }
        ReleaseName(top);
        ShellEnv.inputTop = top - 1;
        SetLineNumber(FileLineCount());
        if (SourceLevel(0) != 4) CarryOutMarks(ShellEnv.inputTop);
    }

    // No source is left in this environment.
    if (SourceLevel(0) != 4 && !ShellEnv.leaveAtEnd) return 0;
    if (ShellEnv.leaveAtEnd) {
        ShellEnv.inputTop = Top() + 1;
        SetLineNumber(FileLineCount());
        SourceRunEnded = 1;
        LeaveShellHook();
    }
    // The base source itself has ended.
    ShellEnv.inputTop = BaseSlot;
    SetLineNumber(FileLineCount());
    if (State.interactive && NamedOptionSet(NAMED_IGNOREEOF) && BaseInputReadable()) {
        BaseSlot->lastChar = '\n';
        return '\n';
    }
    // The lowest-level shell refuses to leave while its input can be read
    // again (a terminal after the end-of-input key): the next command is
    // read from it afresh, not taken as another end.
    if (State.lowestLevel && BaseInputReadable()) BaseSlot->lastChar = '\n';
    LeaveShellHook();
}

// NextInputChar, inline for ReadChar.
inline int NextChar() {
    CheckInterrupt();
    // The common case first: the top source of the environment has a
    // character for its reader to give (a buffered file straight from its
    // buffer).
    InputSource* top = Top();
    if (top < EnvironmentBase() || top > LastSlot) return ReadFromStack(NO_RESULT);
    // A character put back (the lexer's look-ahead, mostly) comes first.
    if (uint16_t back = top->putBack) {
        top->putBack = static_cast<uint16_t>(back >> 8);
        return back & 0xff;
    }
    if (top->lastChar != 0 && top->reader && !(top->kind & (SOURCE_MARK_XTRACE | SOURCE_MARK_RESTRICTED))) {
        int c;
        SourceDescriptor* d = top->descriptor;
        ReadBuffer* b = d->buffer;
        if (top->reader == FileReader && b && d->serial != -1 && b->serial == d->serial && b->next < b->end &&
            *b->next) {
            c = *b->next++;
            ++d->bufferIndex;
            if (c >= 0x80) c = EightBitPair(top, static_cast<unsigned char>(c));
            else if (c == '\n') CountLine(top);
        } else {
            c = top->reader(top);
            if (c <= 0) return ReadFromStack(c);
        }
        if (top == BaseSlot && OptionSet('v')) Echo(top, c);
        top->lastChar = static_cast<uint8_t>(c);
        return c;
    }
    return ReadFromStack(NO_RESULT);
}

}  // namespace

int NextInputChar() { return NextChar(); }

int ReadChar(int quoteContext) {
    for (;;) {
        if (ShellEnv.wordStart && ShellEnv.wordNext > ShellEnv.wordLimit) return DiscardLongLine();
        int c = NextChar();
        if (c != '\\' || quoteContext == '\'' || quoteContext == '`') return c;
        if (KindOf(Top()) == SOURCE_CAPTURED) return c;
        int d = NextInputChar();
        if (d == '\n' && quoteContext != '"') continue;  // a line continuation
        // A backslash at the very end of the input stands for itself.
        if (d == 0) return '\\' | QUOTE_MARK;
        if (quoteContext == READ_BODY && IsEightBitMark(d)) {
            UnreadChar(d);  // the byte of the pair still waits behind it
            return '\\' | QUOTE_MARK;
        }
        return (d & 0x7f) | QUOTE_MARK;
    }
}

int SkipToEndOfLine() {
    for (;;) {
        // The common case: a buffered file whose buffer holds the rest of
        // the line (or part of it) is passed over without reading each
        // character.  Everything the character reader does for them (echo
        // under -v, an interrupt, a line too long, the buffer's end) leaves
        // them to it.
        InputSource* top = ShellEnv.inputTop;
        if (top && top >= EnvironmentBase() && top <= LastSlot && !top->putBack && top->lastChar != 0 &&
            top->reader == FileReader && !(top->kind & (SOURCE_MARK_XTRACE | SOURCE_MARK_RESTRICTED)) &&
            !(top == BaseSlot && OptionSet('v')) && !InterruptPending &&
            !(ShellEnv.wordStart && ShellEnv.wordNext > ShellEnv.wordLimit)) {
            SourceDescriptor* d = top->descriptor;
            ReadBuffer* b = d->buffer;
            if (b && d->serial != -1 && b->serial == d->serial) {
                unsigned char* p = b->next;
                unsigned char* end = b->end;
                // A newline or a NUL (the end) stops it; an eight-bit byte
                // is skipped as any other.
                while (p < end && *p != '\n' && *p != 0) ++p;
                if (p > b->next) {
                    d->bufferIndex = static_cast<int16_t>(d->bufferIndex + (p - b->next));
                    top->lastChar = p[-1];
                    b->next = p;
                }
            }
        }
        int c = ReadChar('\'');
        if (c == 0 || c == '\n') return c;
    }
}

void UnreadChar(int c) {
    if (EnvironmentLevel() == 4) return;
    InputSource* top = ShellEnv.inputTop;
    // The character put back is always the last one read, so an EIGHT_BIT
    // put back finds its byte still waiting: both are read again, in order.
    if (IsEightBitMark(c) && top->putBack)
        top->putBack = static_cast<uint16_t>(top->putBack << 8 | EIGHT_BIT);
    else
        top->putBack = static_cast<uint16_t>(c);
}

int SourceLevel(int n) {
    if (n < 0 || n + 1 >= INPUT_SLOTS) return 4;
    InputSource* top = Top();
    InputSource* slot = &InputStack[n + 1];
    if (top == slot) return 1;
    if (top > slot && top <= LastSlot) return 2;
    return 4;
}

int EnvironmentLevel() {
    InputSource* top = Top();
    InputSource* base = EnvironmentBase();
    if (top == base) return 1;
    if (top > base && top <= LastSlot) return 2;
    return 4;
}

bool CurrentInputIsTerminal() {
    InputSource* top = Top();
    return State.interactive && top > MarkerSlot && KindOf(top) == SOURCE_FILE && top->descriptor &&
           top->descriptor->fd >= 0 && SysIsTerminal(top->descriptor->fd);
}

bool LinePending() {
    InputSource* top = Top();
    if (top <= MarkerSlot) return true;
    if (top->putBack) return false;
    // An exhausted source has nothing left of its line either.
    return top->lastChar == '\n' || top->lastChar == 0;
}

namespace {
VarName LinenoName("LINENO");
}  // namespace

bool ExpansionSourcesPlain() {
    InputSource* top = ShellEnv.inputTop;
    if (!top || top < BaseSlot || top + 2 > LastSlot) return false;
    if (top->kind & (SOURCE_MARK_XTRACE | SOURCE_MARK_RESTRICTED)) return false;
    if (ContinuationDepth > 0 || InterruptPending) return false;
    if (SpecialsOff & SPECIAL_LINENO) return true;
    return !(LookupVariable(LinenoName, false)->flags & VAR_READONLY);
}

InputSource* InnermostFileSource() {
    for (InputSource* s = ShellEnv.inputTop; s && s > &InputStack[0]; --s)
        if ((s->kind & 0x0f) == SOURCE_FILE) return s;
    return nullptr;
}

void LineNumberAfterExpansion() { SetLineNumber(FileLineCount()); }

void SetLineNumber(int n) {
    if (!(SpecialsOff & SPECIAL_LINENO)) SetIntegerValue(LinenoName, n);
}

void CloseShellDescriptors() {
    // The files of the sources still on the stack are not the leftovers this
    // is for: an interactive shell reading a script (sh -i script) reads it
    // through one of these descriptors.
    bool inUse[20] = {};
    for (InputSource* s = BaseSlot; s <= Top() && s <= LastSlot; ++s)
        if (s->descriptor && s->descriptor->fd >= 10 && s->descriptor->fd < 20) inUse[s->descriptor->fd] = true;
    for (int fd = 10; fd < 20; ++fd)
        if (!inUse[fd]) CloseFile(fd, true);
}

void CloseSourcesFrom(InputSource* slot) {
    InputSource* first = slot > Top() ? slot : Top() + 1;
    for (InputSource* s = first; s <= LastSlot; ++s) {
        SourceDescriptor* own = &SlotDescriptors[s - InputStack];
        if (s->descriptor == own && own->fd >= 0) CloseSource(s, true);
    }
}

bool BaseInputReadable() {
    const InputSource* base = BaseSlot;
    return base->reader && KindOf(base) == SOURCE_FILE && base->descriptor && base->descriptor->fd >= 0;
}

void WriteReportPrefix() {
    InputSource* top = ShellEnv.inputTop;
    if (top && top > &InputStack[0] && top < &InputStack[INPUT_SLOTS] && top->sourceName && top->sourceName[0])
        std::fprintf(stderr, "%s: at line %d, ", top->sourceName, top->lineCount);
    else
        std::fputs("sh: ", stderr);
}

// ---- Readers ----------------------------------------------------------------

int StringReader(InputSource* s) {
    SourceDescriptor* d = s->descriptor;
    if (!d->text) return 0;
    if (!*d->text) {
        d->text = nullptr;
        return '\n';
    }
    return Deliver(s, static_cast<unsigned char>(*d->text++));
}

int PlainStringReader(InputSource* s) {
    SourceDescriptor* d = s->descriptor;
    if (!d->text || !*d->text) return 0;
    return static_cast<unsigned char>(*d->text++);
}

int QuotingStringReader(InputSource* s) {
    int c = PlainStringReader(s);
    return c ? (c | QUOTE_MARK) : 0;
}

int ValueReader(InputSource* s) {
    SourceDescriptor* d = s->descriptor;
    if (!d->text || !*d->text) return 0;
    return Deliver(s, static_cast<unsigned char>(*d->text++));
}

int QuotingValueReader(InputSource* s) {
    SourceDescriptor* d = s->descriptor;
    if (!d->text || !*d->text) return 0;
    unsigned char c = static_cast<unsigned char>(*d->text++);
    return c < 0x80 ? (c | QUOTE_MARK) : EightBitPair(s, c);
}

int AliasReader(InputSource* s) {
    SourceDescriptor* d = s->descriptor;
    if (!d->text || !*d->text) {
        AliasActive = 0;
        return 0;
    }
    int c = Deliver(s, static_cast<unsigned char>(*d->text++));
    if (c == ' ' && !*d->text) AliasAfterBlank = 1;
    return c;
}

int WordReader(InputSource* s) {
    SourceDescriptor* d = s->descriptor;
    if (!d->words) return 0;
    if (!d->text) {
        if (!*d->words) {
            d->words = nullptr;
            return '\n';
        }
        d->text = *d->words;
    }
    if (*d->text) return Deliver(s, static_cast<unsigned char>(*d->text++));
    d->text = nullptr;
    ++d->words;
    return ' ';
}

int WordListReader(InputSource* s) {
    SourceDescriptor* d = s->descriptor;
    if (!d->words || !*d->words) {
        s->readerFlags &= static_cast<uint8_t>(~READER_LAST_WORD);
        return 0;
    }
    const char* word = *d->words++;
    uint8_t flags = s->readerFlags;
    if (!*d->words) flags |= READER_LAST_WORD;
    InputSource* before = Top();
    PushStringSource(word, ListWordReader, "");
    if (Top() == before + 1) Top()->readerFlags = flags;
    return -1;
}

int ListWordReader(InputSource* s) {
    SourceDescriptor* d = s->descriptor;
    uint8_t& f = s->readerFlags;
    if (!d->text) return 0;
    bool quoted = f & READER_DOUBLE_QUOTED;
    if (quoted && (f & READER_QUOTE_REOPEN)) {
        f = static_cast<uint8_t>((f & ~READER_QUOTE_REOPEN) | READER_QUOTE_OPENED);
        return '"';
    }
    if (*d->text) {
        unsigned char c = static_cast<unsigned char>(*d->text++);
        return c < 0x80 ? (c | QUOTE_MARK) : EightBitPair(s, c);
    }
    if (f & READER_LAST_WORD) {
        d->text = nullptr;
        return 0;
    }
    if (quoted && !(f & READER_QUOTE_CLOSED)) {
        f = static_cast<uint8_t>((f | READER_QUOTE_CLOSED) & ~READER_QUOTE_OPENED);
        return '"';
    }
    d->text = nullptr;
    f &= static_cast<uint8_t>(~READER_QUOTE_CLOSED);
    if (quoted) f |= READER_QUOTE_REOPEN;
    return ' ';
}

int FileReader(InputSource* s) { return Deliver(s, static_cast<unsigned char>(FileByte(s))); }

int OneLineReader(InputSource* s) {
    // Asked for more after a newline while no compound command is open: the
    // command line is complete.  (The lexer reads a newline before the
    // parser has closed the compound command it ends, so the test waits
    // for the next request.)
    if (s->lastChar == '\n' && ContinuationDepth == 0) {
        CloseDescriptor(s, true);
        return 0;
    }
    return FileReader(s);
}

int SubstitutionReader(InputSource* s) { return Deliver(s, static_cast<unsigned char>(SubstitutionStep(s))); }

int SubstitutionBlankReader(InputSource* s) {
    int c = SubstitutionStep(s);
    return c == '\n' ? ' ' : Deliver(s, static_cast<unsigned char>(c));
}

int SubstitutionMarkedReader(InputSource* s) {
    int c = SubstitutionStep(s);
    if (c >= 0x80) return EightBitPair(s, static_cast<unsigned char>(c));
    return c ? (c | QUOTE_MARK) : 0;
}

int RawReader(InputSource* s) {
    SourceDescriptor* d = s->descriptor;
    if (d->fd < 0) return 0;
    unsigned char byte;
    if (ReadRetrying(d->fd, &byte, 1) != 1) {
        CloseDescriptor(s, false);
        return 0;
    }
    return Deliver(s, byte);
}
