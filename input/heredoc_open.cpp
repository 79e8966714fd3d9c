// Here-documents at run time, and the temporary files of pipelines and
// command substitution.
//
// An expanded body is read back through the substituting reader from its
// body file, whose quoted characters still carry the quoting mark the
// lexer gave them, and written to a second temporary file: a character that
// arrives quoted keeps a backslash before it, except '$', '`' and '\', so a
// backslash keeps its meaning only before those (and before a newline, which
// the lexer has already joined).  An eight-bit character, which the body
// holds as its pair, is written as its byte.
#include <fcntl.h>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "expand/expansion.h"
#include "expand/expansion_state.h"
#include "input/files.h"
#include "input/heredoc.h"
#include "input/lexer.h"
#include "input/sources.h"
#include "platform/system.h"

namespace {

// The source of a body being expanded: its own descriptor and buffer, so
// that it disturbs no other file source.  Bytes keep bit 7 (the quoting
// mark); a NUL byte is skipped.
struct BodyInput {
    SourceDescriptor descriptor;
    ReadBuffer buffer;
};

int MarkedBodyReader(InputSource* s) {
    SourceDescriptor* d = s->descriptor;
    ReadBuffer* b = d->buffer;
    for (;;) {
        while (b->next < b->end) {
            unsigned char c = *b->next++;
            if (c) return c;
        }
        if (d->fd < 0) return 0;
        long n = ReadFile(d->fd, b->data, READ_BUFFER_SIZE);
        if (n <= 0) {
            CloseSource(s, false);
            return 0;
        }
        b->next = b->data;
        b->end = b->data + n;
    }
}

// The expanded copy, written through a small buffer; the first failed
// write is kept for the report.
struct CopyOutput {
    explicit CopyOutput(int descriptor) : fd(descriptor) {}
    int fd;
    int error = 0;
    size_t used = 0;
    char data[512];

    void Flush() {
        if (used && !error) error = WriteFully(fd, data, used);
        used = 0;
    }
    void Put(char c) {
        if (used == sizeof data) Flush();
        data[used++] = c;
    }
};

// Reads the body through the substituting reader into out.  False when the
// expansion failed.
bool ExpandBody(int bodyFd, CopyOutput& out) {
    BodyInput input;
    input.descriptor.fd = static_cast<int16_t>(bodyFd);
    input.descriptor.serial = 0;  // not a template: used as it is
    input.descriptor.buffer = &input.buffer;
    input.buffer.next = input.buffer.end = input.buffer.data;

    uint8_t savedError = ExpansionError;
    InputSource* slot = nullptr;
    bool completed = RunInErrorFrame([&] {
        ExpansionError = 0;
        // A report names the script and its line, as for the command itself.
        InputSource* script = InnermostFileSource();
        InputSource* below = ShellEnv.inputTop;
        PushSource(&input.descriptor, MarkedBodyReader, script ? script->sourceName : "");
        if (ShellEnv.inputTop == below) {
            ExpansionError = 1;
            return;
        }
        slot = ShellEnv.inputTop;
        if (script) slot->lineCount = script->lineCount;
        // The body is the environment's only source, read with a word
        // buffer of its own.
        ShellEnv.inputBase = slot;
        char* words = static_cast<char*>(AllocOrReport(WORD_BUFFER_SIZE));
        if (!words) {
            ExpansionError = 1;
            return;
        }
        ShellEnv.wordStart = ShellEnv.wordNext = words;
        ShellEnv.wordLimit = words + WORD_TEXT_LIMIT;
        for (int c; (c = ReadSubstituted(0, SUBSTITUTE_HEREDOC)) != 0;) {
            if (IsEightBitMark(c)) {
                // An eight-bit character: its byte.
                c = ReadSubstituted(0, SUBSTITUTE_HEREDOC);
                if (c == 0) break;
                out.Put(static_cast<char>(c));
                continue;
            }
            if (IsQuoted(c)) {
                char plain = Unquoted(c);
                if (plain != '$' && plain != '`' && plain != '\\') out.Put('\\');
            }
            out.Put(Unquoted(c));
        }
    });
    bool ok = completed && !ExpansionError;
    ExpansionError = savedError;
    // A body abandoned by an error: its file and its source's name go.
    if (input.descriptor.fd >= 0) CloseFile(input.descriptor.fd, true);
    input.descriptor.fd = -1;
    if (slot && slot->descriptor == &input.descriptor) {
        if (slot->sourceName && slot->sourceName != EmptyString) Free(slot->sourceName);
        slot->sourceName = EmptyString;
        slot->descriptor = nullptr;
        slot->reader = nullptr;
    }
    return ok;
}

}  // namespace

int OpenHereDocument(const char* name, bool expand) {
    if (!name) return -1;
    int body = OpenFile(false, name, O_RDONLY | OPEN_TEXT, 0);
    if (body < 0 || !expand) return body;

    // The copy is deleted with its last descriptor from the start, so that
    // no way out of the expansion (an error, an interrupt, the end of the
    // shell) leaves it behind; the command reads it through the same
    // descriptor.
    const char* created = nullptr;
    int copyFd = CreateTempFile(O_RDWR | OPEN_TEXT, &created, HERE_DOCUMENT_FILE);
    if (copyFd < 0) {
        CloseFile(body, true);
        return -1;
    }
    CopyOutput out(copyFd);
    bool ok = ExpandBody(body, out);
    out.Flush();
    if (ok && out.error) ok = ReportWriteFailure("sh", copyFd, out.error) == 0;
    if (!ok || SysSeek(copyFd, 0, SEEK_SET) != 0) {
        CloseFile(copyFd, true);
        return -1;
    }
    return copyFd;
}

int OpenTempFile(const char* purpose) {
    const char* name = nullptr;
    int fd = CreateTempFile(O_RDWR | O_TRUNC | OPEN_TEXT, &name, purpose);
    if (fd < 0) ReportAndRecover("can't create pipe - try again\n");
    return fd;
}
