// Here-documents: registering them, reading their bodies into temporary
// files, and the names and deletion of the shell's temporary files.
#include "input/heredoc.h"

#include <fcntl.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "expand/expansion.h"
#include "input/files.h"
#include "input/sources.h"
#include "parse/tree.h"
#include "platform/system.h"
#include "vars/variables.h"

HereDocument* PendingHereDocuments = nullptr;
HereDocument* CollectedHereDocuments = nullptr;
uint16_t TempCounter = 0;

namespace {

// Every name of the scheme is tried before giving up: a name in use, or
// one that cannot be made for any other reason (a dangling link, a
// directory, a file of another user), is taken.
constexpr unsigned NAME_TRIES = 65536;

// A failure that no other name in the same directory would escape: the
// directory is missing, or the shell has no descriptor or memory left.
bool NoNameWouldDo(int error) {
    return error == SYS_ENOENT || error == SYS_ENOTDIR || error == SYS_EMFILE || error == SYS_ENOMEM;
}

const char* NonEmptyValue(const char* name) {
    const char* value = GetValue(name, false);
    return value ? value : "";
}

// The body file, written through a small buffer.  A body whose file could
// not be created, or not written whole, is still read (and dropped), so that
// its lines never run as commands; the first failed write is kept for the
// report at its end.
struct BodyFile {
    int fd;
    int error = 0;
    size_t used = 0;
    char buffer[512];

    explicit BodyFile(int descriptor) : fd(descriptor) {}
    ~BodyFile() {
        if (fd >= 0) SysClose(fd);
    }
    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;

    void Flush() {
        if (fd >= 0 && used && !error) error = WriteFully(fd, buffer, used);
        used = 0;
    }
    void Put(char c) {
        if (used == sizeof buffer) Flush();
        buffer[used++] = c;
    }
    void Write(const char* text, size_t count) {
        while (count--) Put(*text++);
    }
    void Close() {
        Flush();
        if (fd >= 0) SysClose(fd);
        fd = -1;
    }
};

// The source a body is read from: a second entry over the current source,
// with its descriptor and reader, so that it continues the same text and
// reading stops at its end.  The line count goes on from the current
// source's and comes back to it, as does the reading position of a
// descriptor that was copied for the second entry.
struct BodySource {
    InputSource* original = nullptr;
    InputSource* pushed = nullptr;

    // False when the environment has no source to read from.
    bool Push() {
        if (EnvironmentLevel() == 4) return false;
        original = ShellEnv.inputTop;
        PushSource(original->descriptor, original->reader, original->sourceName);
        if (ShellEnv.inputTop != original) {
            pushed = ShellEnv.inputTop;
            pushed->lineCount = original->lineCount;
            SetLineNumber(pushed->lineCount);
        }
        ShellEnv.inputBase = ShellEnv.inputTop;
        return true;
    }
    void CarryLines() {
        if (pushed) original->lineCount = pushed->lineCount;
    }
    // The copy of the name goes with the current area.
    void ReleaseName() {
        char* name = pushed->sourceName;
        if (name && name != EmptyString && name != original->sourceName) SetArea(name, CurrentArea);
        pushed->sourceName = EmptyString;
    }
    // A report made while the second entry is still the top names the
    // current source and its line, even after the end of the file has
    // emptied the entry's name.
    void ReportAsOriginal() {
        CarryLines();
        if (pushed && ShellEnv.inputTop == pushed) {
            ReleaseName();
            pushed->sourceName = original->sourceName;
        }
    }
    ~BodySource() {
        if (!pushed) return;
        CarryLines();
        SourceDescriptor* own = original->descriptor;
        if (own != pushed->descriptor) {
            ReadBuffer* buffer = own->buffer;
            int16_t serial = own->serial;
            *own = *pushed->descriptor;
            own->buffer = buffer;
            own->serial = serial;
        }
        ReleaseName();
        SetLineNumber(original->lineCount);
    }
};

// Reads one body, line by line, up to its delimiter line or the end of the
// input.
void ReadLines(HereDocument* r, BodyFile& out, BodySource& source) {
    IoAction* action = r->action;
    const int quote = r->expand ? READ_BODY : '\'';
    const bool stripTabs = (action->flags & IO_STRIPTABS) != 0;
    const char* delimiter = r->delimiter;
    if (stripTabs)
        while (*delimiter == '\t') ++delimiter;
    // A body that is expanded is kept as marked text (its expansion reads
    // it again), any other as plain text; the delimiter line is looked for
    // in the body's form.
    std::string wanted;
    if (quote == '\'') wanted = delimiter;
    else AppendMarked(wanted, delimiter, false);
    const size_t length = wanted.size();
    const size_t limit = length + 2;

    bool ended = !source.Push();
    char* line = nullptr;
    if (!ended) {
        line = static_cast<char*>(Allocate(length + 3));
        if (!line) {
            ReportError("%s", "Out of memory");
            UnwindToCommandLoop();
        }
    }
    while (!ended) {
        if (State.interactive && SourceLevel(1) == 1) PromptVariable = "PS2";
        size_t count = 0;
        int c;
        for (;;) {
            c = ReadChar(quote);
            if (c == 0) {
                ended = true;
                break;
            }
            if (c == '\n') break;
            if (quote == '\'') {
                // An eight-bit character's pair is its byte in plain text.
                if (!IsEightBitMark(c)) {
                    c = Unquoted(c);
                } else if ((c = ReadChar(quote)) == 0) {
                    ended = true;
                    break;
                }
            }
            if (stripTabs && count == 0 && c == '\t') continue;
            if (count < limit) {
                line[count] = static_cast<char>(c);
            } else {
                if (count == limit) out.Write(line, limit);
                out.Put(static_cast<char>(c));
            }
            ++count;
        }
        if (ended) break;
        if (count <= limit) {
            line[count] = 0;
            if (count == length && std::memcmp(line, wanted.data(), length) == 0) break;
            out.Write(line, count);
        }
        out.Put('\n');
    }
    Free(line);
    if (ended) {
        out.Close();
        source.ReportAsOriginal();
        ReportError("here document `%s' unclosed\n", delimiter);
    }
    out.Flush();
    if (out.error) {
        source.ReportAsOriginal();
        ReportError("%s: write error: %s\n", HERE_DOCUMENT_FILE, SysErrorText(out.error));
    }
}

// Reads the body of r into a new temporary file named in its redirection.
void ReadBody(HereDocument* r) {
    IoAction* action = r->action;
    const char* name = nullptr;
    int fd = CreateTempFile(O_WRONLY | O_CLOEXEC, &name);
    if (fd >= 0) action->name = CopyString(name);
    BodyFile out(fd);
    BodySource source;
    bool completed = RunInErrorFrame([&] { ReadLines(r, out, source); });
    out.Close();
    // An abandoned body leaves no file: opening it at run time fails.
    if (!completed && fd >= 0) SysUnlink(action->name);
}

}  // namespace

char* DelimiterText(const char* word) { return ExpandToString(word, EXPAND_PATTERN); }

namespace {

// Whether quotes in word hold an eight-bit character: its pair comes out of
// DelimiterText the same, quoted or not.
bool QuotesEightBit(const char* word) {
    char open = 0;
    for (const char* p = word; *p; ++p) {
        if (IsEightBitMark(*p) && p[1]) {
            if (open) return true;
            ++p;
        } else if (!open && (*p == '\'' || *p == '"')) {
            open = *p;
        } else if (*p == open) {
            open = 0;
        }
    }
    return false;
}

}  // namespace

void MarkHereDocument(char* word, IoAction* action) {
    action->name = nullptr;
    auto* r = static_cast<HereDocument*>(AllocOrReport(sizeof(HereDocument)));
    if (!r) return;
    char* delimiter = DelimiterText(word);
    if (!delimiter) return;
    r->next = nullptr;
    r->delimiter = delimiter;
    r->action = action;
    InterruptGuard held;
    HereDocument** link = &PendingHereDocuments;
    while (*link) link = &(*link)->next;
    *link = r;
    action->flags |= IO_HERE | IO_EXPAND;
    if (QuotesEightBit(word)) action->flags &= ~IO_EXPAND;
    // The delimiter as plain text: an eight-bit character's pair is its
    // byte, and no quoting.
    char* out = delimiter;
    for (char* p = delimiter; *p; ++p) {
        if (IsEightBitMark(*p) && p[1]) {
            *out++ = *++p;
        } else {
            if (IsQuoted(*p)) action->flags &= ~IO_EXPAND;
            *out++ = Unquoted(*p);
        }
    }
    *out = 0;
    r->expand = (action->flags & IO_EXPAND) ? 1 : 0;
}

void ReadPendingBodies() {
    HereDocument* first = PendingHereDocuments;
    if (!first) return;
    HereDocument* last = first;
    for (HereDocument* r = first; r; r = r->next) {
        ReadBody(r);
        last = r;
    }
    InterruptGuard held;
    last->next = CollectedHereDocuments;
    CollectedHereDocuments = first;
    PendingHereDocuments = nullptr;
}

const char* NextTempFileName() {
    static std::string name;
    const char* directory = NonEmptyValue("TMP");
    if (!*directory) directory = NonEmptyValue("HOME");
    if (!*directory) directory = NonEmptyValue("TMPDIR");
    if (!*directory) directory = ".";
    size_t n = std::strlen(directory);
    const char* separator = (directory[n - 1] == '/' || directory[n - 1] == '\\') ? "" : "/";
    char tail[24];
    std::snprintf(tail, sizeof tail, "sht%.5u.tmp", static_cast<unsigned>(TempCounter));
    ++TempCounter;
    name.assign(directory).append(separator).append(tail);
    return name.c_str();
}

const char* TempFileName() {
    for (unsigned tries = 1;; ++tries) {
        const char* name = NextTempFileName();
        SysFileInfo info;
        if (tries >= NAME_TRIES || SysStat(name, &info) != 0) return name;
    }
}

int CreateTempFile(int accessFlags, const char** name, const char* purpose) {
    // O_EXCL: never an existing file, and never through a link.
    const int flags = accessFlags | O_CREAT | O_EXCL;
    // The exclusive creation is the test of the name: a name that is taken
    // fails it, and the next number is tried.
    for (unsigned tries = 0; tries < NAME_TRIES; ++tries) {
        const char* candidate = NextTempFileName();
        int fd = purpose ? OpenFile(true, candidate, flags, 0600) : SysOpen(candidate, flags & ~OPEN_TEXT, 0600);
        if (fd >= 0) {
            if (purpose) SetFilePurpose(fd, purpose);
            *name = candidate;
            return fd;
        }
        if (NoNameWouldDo(SysErrno)) return -1;
    }
    return -1;
}

void DeleteCollectedFiles(int area) {
    InterruptGuard held;
    HereDocument** link = &CollectedHereDocuments;
    while (HereDocument* r = *link) {
        if (GetArea(r) >= area) {
            if (r->action && r->action->name) SysUnlink(r->action->name);
            *link = r->next;
        } else {
            link = &r->next;
        }
    }
}

void DeletePendingHereFiles() {
    InterruptGuard held;
    for (HereDocument* r = PendingHereDocuments; r; r = r->next)
        if (r->action && r->action->name) SysUnlink(r->action->name);
    PendingHereDocuments = nullptr;
}

namespace {
std::vector<std::string> KeptBodies;

void DeleteKeptBodies() {
    InterruptGuard held;
    for (const std::string& name : KeptBodies) SysUnlink(name.c_str());
    KeptBodies.clear();
}
}  // namespace

void RemoveTempFilesAtOnce() {
    for (HereDocument* list : {PendingHereDocuments, CollectedHereDocuments})
        for (HereDocument* r = list; r; r = r->next)
            if (r->action && r->action->name) SysUnlink(r->action->name);
    for (const std::string& name : KeptBodies) SysUnlink(name.c_str());
    UnlinkDeletableFiles();
}

char* KeepHereBody(const char* name) {
    int in = SysOpen(name, O_RDONLY, 0);
    if (in < 0) return nullptr;
    const char* copyName = nullptr;
    int out = CreateTempFile(O_WRONLY, &copyName);
    if (out < 0) {
        SysClose(in);
        return nullptr;
    }
    char* kept = CopyString(copyName);
    char buffer[512];
    long n;
    int error = 0;
    while (!error && (n = SysRead(in, buffer, sizeof buffer)) > 0)
        error = WriteFully(out, buffer, static_cast<unsigned long>(n));
    SysClose(in);
    SysClose(out);
    if (error) ReportFailure("%s: %s: write error: %s\n", "sh", HERE_DOCUMENT_FILE, SysErrorText(error));
    if (n < 0 || error || kept == EmptyString) {
        SysUnlink(copyName);
        return nullptr;
    }
    if (KeptBodies.empty()) {
        static bool registered = false;
        if (!registered) std::atexit(DeleteKeptBodies);
        registered = true;
    }
    InterruptGuard held;
    KeptBodies.emplace_back(kept);
    return kept;
}

void ReleaseHereBody(const char* name) {
    auto it = std::find(KeptBodies.begin(), KeptBodies.end(), name);
    if (it == KeptBodies.end()) return;
    SysUnlink(name);
    InterruptGuard held;
    KeptBodies.erase(it);
}
