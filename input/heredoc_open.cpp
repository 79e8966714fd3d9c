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

#include <string>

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

constexpr unsigned TEMP_NUMBERS = 65536;  // the names the counter gives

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

// The expanded copy, written through a small buffer.
struct CopyOutput {
    explicit CopyOutput(int descriptor) : fd(descriptor) {}
    int fd;
    bool failed = false;
    size_t used = 0;
    char data[512];

    void Flush() {
        if (used && !failed && SysWrite(fd, data, used) != static_cast<long>(used)) failed = true;
        used = 0;
    }
    void Put(char c) {
        if (used == sizeof data) Flush();
        data[used++] = c;
    }
};

// Reads the body through the substituting reader into out.  False when the
// expansion failed.
bool ExpandBody(int bodyFd, const char* copyName, CopyOutput& out) {
    BodyInput input;
    input.descriptor.fd = static_cast<int16_t>(bodyFd);
    input.descriptor.serial = 0;  // not a template: used as it is
    input.descriptor.buffer = &input.buffer;
    input.buffer.next = input.buffer.end = input.buffer.data;

    uint8_t savedError = ExpansionError;
    InputSource* slot = nullptr;
    bool completed = RunInErrorFrame([&] {
        ExpansionError = 0;
        InputSource* below = ShellEnv.inputTop;
        PushSource(&input.descriptor, MarkedBodyReader, copyName);
        if (ShellEnv.inputTop == below) {
            ExpansionError = 1;
            return;
        }
        slot = ShellEnv.inputTop;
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

    const char* created = nullptr;
    int copyFd = CreateTempFile(O_WRONLY, &created);
    if (copyFd < 0) {
        CloseFile(body, true);
        return -1;
    }
    std::string copyName = created;
    CopyOutput out(copyFd);
    bool ok = ExpandBody(body, copyName.c_str(), out);
    out.Flush();
    if (out.failed) ok = false;
    SysClose(copyFd);
    if (!ok) {
        SysUnlink(copyName.c_str());
        return -1;
    }
    int fd = OpenFile(true, copyName.c_str(), O_RDONLY | OPEN_TEXT, 0);
    if (fd < 0) SysUnlink(copyName.c_str());
    return fd;
}

int OpenTempFile() {
    // The exclusive creation is the test of the name: a name that is taken
    // fails it and the next number is tried, as far as the numbers go.
    for (unsigned tries = 0; tries < TEMP_NUMBERS; ++tries) {
        const char* name = NextTempFileName();
        int fd = OpenFile(true, name, O_RDWR | O_CREAT | O_TRUNC | O_EXCL | OPEN_TEXT, 0600);
        if (fd >= 0) return fd;
        // Taken since the name was chosen: the next number.  Anything else
        // is a failure of the directory itself.
        SysFileInfo info;
        if (SysStat(name, &info) != 0) break;
    }
    ReportAndRecover("can't create pipe - try again\n");
    return -1;
}
