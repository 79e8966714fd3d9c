// Placeholder input stack: strings and unbuffered files.  Replaced by the
// full input layer.
#include "input/sources.h"

#include <cstring>

#include "core/errors.h"
#include "core/memory.h"
#include "platform/system.h"

InputSource InputStack[INPUT_SLOTS];
SourceDescriptor SourceTemplate;
const char* PromptVariable = nullptr;

namespace {
SourceDescriptor SlotDescriptors[INPUT_SLOTS];
}

void PushSource(SourceDescriptor* descriptor, SourceReader reader, const char* name) {
    InputSource* top = ShellEnv.inputTop ? ShellEnv.inputTop : &InputStack[0];
    if (top + 1 >= &InputStack[INPUT_SLOTS]) {
        ReportError("Shell input nested too deeply");
        return;
    }
    ++top;
    ShellEnv.inputTop = top;
    if (!ShellEnv.inputBase) ShellEnv.inputBase = &InputStack[1];
    top->reader = reader;
    if (descriptor->serial == -1) {
        SourceDescriptor* own = &SlotDescriptors[top - InputStack];
        *own = *descriptor;
        own->serial = 0;
        descriptor = own;
    }
    top->descriptor = descriptor;
    top->lastChar = 245;
    top->putBack = 0;
    top->pendingChar = 0;
    top->pendingNewlines = 0;
    top->lineCount = 0;
    top->sourceName = (name && *name) ? CopyStringPermanent(name) : EmptyString;
    top->kind = (reader == FileReader || reader == OneLineReader) ? SOURCE_FILE : SOURCE_TEXT;
}

void PushStringSource(const char* text, SourceReader reader, const char* name) {
    SourceTemplate = SourceDescriptor{};
    SourceTemplate.text = text;
    PushSource(&SourceTemplate, reader, name);
}

bool PushFile(const char* name) {
    int fd = SysOpen(name, 0, 0);
    if (fd < 0) return false;
    SourceTemplate = SourceDescriptor{};
    SourceTemplate.fd = static_cast<int16_t>(fd);
    PushSource(&SourceTemplate, FileReader, name);
    return true;
}

int CloseSource(InputSource* s, bool keepStandard) {
    SourceDescriptor* d = s->descriptor;
    if (d && d->fd >= 0 && !(keepStandard && d->fd <= 2)) SysClose(d->fd);
    if (d) d->fd = -1;
    s->sourceName = EmptyString;
    return 0;
}

void PopSource() {
    InputSource* top = ShellEnv.inputTop;
    if (!top || top <= &InputStack[0]) return;
    if (top->kind == SOURCE_FILE && top->descriptor && top->descriptor->fd >= 0) CloseSource(top, true);
    ShellEnv.inputTop = top - 1;
}

int EnvironmentLevel() {
    InputSource* top = ShellEnv.inputTop;
    InputSource* base = ShellEnv.inputBase ? ShellEnv.inputBase : &InputStack[1];
    if (!top || top < base) return 4;
    return top == base ? 1 : 2;
}

int SourceLevel(int n) {
    InputSource* top = ShellEnv.inputTop;
    if (!top || top < &InputStack[n + 1]) return 4;
    return top == &InputStack[n + 1] ? 1 : 2;
}

int NextInputChar() {
    for (;;) {
        if (EnvironmentLevel() == 4) return 0;
        InputSource* top = ShellEnv.inputTop;
        if (top->putBack) {
            int c = top->putBack;
            top->putBack = 0;
            return c;
        }
        if (top->lastChar != 0) {
            int c = top->reader(top);
            if (c == -1) continue;
            if (c != 0) {
                top->lastChar = static_cast<uint8_t>(c);
                return c;
            }
            if (top->kind == SOURCE_FILE && top->lastChar != '\n') {
                top->lastChar = 0;
                return '\n';
            }
            top->lastChar = 0;
        }
        if (top == (ShellEnv.inputBase ? ShellEnv.inputBase : &InputStack[1])) return 0;
        PopSource();
    }
}

int ReadChar(int quoteContext) {
    int c = NextInputChar();
    if (quoteContext == '\'' || quoteContext == '`') return c;
    if (ShellEnv.inputTop && (ShellEnv.inputTop->kind & 0x0f) == SOURCE_CAPTURED) return c;
    if (c == '\\') {
        int d = NextInputChar();
        if (d == '\n' && quoteContext != '"') return ReadChar(quoteContext);
        return d | 0x80;
    }
    return c;
}

void UnreadChar(int c) {
    if (EnvironmentLevel() != 4) ShellEnv.inputTop->putBack = static_cast<int16_t>(c);
}

bool CurrentInputIsTerminal() { return false; }
bool LinePending() { return true; }
void SetLineNumber(int) {}
void CloseShellDescriptors() {
    for (int fd = 10; fd < 20; ++fd) SysClose(fd);
}

int StringReader(InputSource* s) {
    SourceDescriptor* d = s->descriptor;
    if (!d->text) return 0;
    if (!*d->text) {
        d->text = nullptr;
        return '\n';
    }
    return static_cast<unsigned char>(*d->text++);
}

int PlainStringReader(InputSource* s) {
    SourceDescriptor* d = s->descriptor;
    if (!d->text || !*d->text) return 0;
    return static_cast<unsigned char>(*d->text++);
}

int QuotingStringReader(InputSource* s) {
    int c = PlainStringReader(s);
    return c ? (c | 0x80) : 0;
}

int AliasReader(InputSource* s) { return PlainStringReader(s); }
int WordReader(InputSource*) { return 0; }
int WordListReader(InputSource*) { return 0; }
int ListWordReader(InputSource*) { return 0; }

int FileReader(InputSource* s) {
    unsigned char c;
    if (SysRead(s->descriptor->fd, &c, 1) != 1) {
        CloseSource(s, true);
        return 0;
    }
    if (c == '\n') ++s->lineCount;
    return c & 0x7f;
}

int OneLineReader(InputSource* s) { return FileReader(s); }
int SubstitutionReader(InputSource*) { return 0; }
int SubstitutionBlankReader(InputSource*) { return 0; }
int SubstitutionMarkedReader(InputSource*) { return 0; }
int RawReader(InputSource* s) { return FileReader(s); }
