// A program's arguments as the system takes them: quoted and joined into the
// command tail (MS-DOS) or command line (OS/2), or written to a response
// file when they are too long for it.
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/memory.h"
#include "exec/launch.h"
#include "exec/search.h"
#include "expand/program_mode.h"
#include "input/files.h"
#include "input/heredoc.h"
#include "platform/build.h"
#include "platform/system.h"

uint8_t CommandTail[COMMAND_TAIL_SIZE] = {0, '\r'};

namespace {

// The response file now written, if any.
std::string ResponseFile;
bool RemovalAtExit = false;

void RemoveAtExit() { DeleteResponseFile(); }

// An argument is put in double quotes when it is empty or holds a blank or
// a tab; and when it begins with a single quote or with white space the
// start-up code of a Morvane program would take for quoting or skip
// (newline, vertical tab, form feed, carriage return): a DOS program splits
// it the same either way, and a Morvane program then gets it back whole.
bool Wraps(const char* word) {
    return !*word || std::strpbrk(word, " \t") || std::strchr("'\n\v\f\r", *word);
}

// Writes one argument, quoted, at out; gives the end.  A double quote gets
// a backslash, and the backslashes right before it (or before the closing
// quote of a wrapped argument) are doubled, so that the start-up code's
// split gives the argument back.
char* AppendQuoted(char* out, const char* word) {
    bool wrap = Wraps(word);
    if (!wrap && !std::strchr(word, '"')) {
        size_t n = std::strlen(word);
        std::memcpy(out, word, n);
        return out + n;
    }
    if (wrap) *out++ = '"';
    size_t backslashes = 0;
    for (const char* p = word; *p; ++p) {
        if (*p == '\\') {
            ++backslashes;
            continue;
        }
        size_t copies = *p == '"' ? 2 * backslashes + 1 : backslashes;
        std::memset(out, '\\', copies);
        out += copies;
        *out++ = *p;
        backslashes = 0;
    }
    size_t copies = wrap ? 2 * backslashes : backslashes;
    std::memset(out, '\\', copies);
    out += copies;
    if (wrap) *out++ = '"';
    return out;
}

}  // namespace

int QuotedLength(const char* word) {
    bool wrap = Wraps(word);
    if (!wrap && !std::strchr(word, '"')) return static_cast<int>(std::strlen(word));
    size_t n = 0, backslashes = 0;
    for (const char* p = word; *p; ++p) {
        if (*p == '\\') {
            ++backslashes;
            continue;
        }
        n += (*p == '"' ? 2 * backslashes + 1 : backslashes) + 1;
        backslashes = 0;
    }
    n += wrap ? 2 * backslashes + 2 : backslashes;
    return static_cast<int>(n);
}

char* QuoteArguments(char* const* words, int count) {
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += static_cast<size_t>(QuotedLength(words[i])) + 1;
    char* text = static_cast<char*>(Allocate(total + 1));
    if (!text) return nullptr;
    char* out = text;
    for (int i = 0; i < count; ++i) {
        if (i) *out++ = ' ';
        out = AppendQuoted(out, words[i]);
    }
    *out = '\0';
    return text;
}

bool BuildCommandTail(char* const* words, const ProgramMode& mode, char** text) {
    int count = 0;
    while (words[count]) ++count;
    if (mode.mode & MODE_UNIX)
        for (int i = 0; i < count; ++i)
            if (std::strpbrk(words[i], "\"'")) return false;
    // The length first: a list far too long is not built at all.
    size_t length = count ? static_cast<size_t>(count - 1) : 0;
    for (int i = 0; i < count; ++i) length += static_cast<size_t>(QuotedLength(words[i]));
    size_t limit = Build.isOs2 ? OS2_COMMAND_LINE_LIMIT : COMMAND_TAIL_LIMIT + 1;
    if (length >= limit) {
        SysErrno = SYS_E2BIG;
        return false;
    }
    *text = QuoteArguments(words, count);
    if (!*text) {
        SysErrno = SYS_ENOMEM;
        return false;
    }
    if (!Build.isOs2) {
        CommandTail[0] = static_cast<uint8_t>(length);
        std::memcpy(CommandTail + 1, *text, length);
        CommandTail[length + 1] = '\r';
    }
    return true;
}

char* WriteResponseFile(char* const* words, bool dosNames) {
    DeleteResponseFile();
    // Made exclusively, for its owner alone.
    const char* name = nullptr;
    int fd = CreateTempFile(O_WRONLY | O_CLOEXEC, &name);
    if (fd < 0) return nullptr;
    {
        InterruptGuard held;  // the name a terminating signal deletes
        ResponseFile = name;
    }
    if (!RemovalAtExit) {
        RemovalAtExit = true;
        std::atexit(RemoveAtExit);
    }
    // One argument a line; a newline inside one as backslash, newline.
    std::string text;
    for (char* const* w = words; *w; ++w) {
        for (const char* p = *w; *p; ++p) {
            if (*p == '\n') text += '\\';
            text += *p;
        }
        text += '\n';
    }
    int error = WriteFully(fd, text.data(), text.size());
    if (SysClose(fd) != 0 && !error) error = SysErrno;
    if (error) {
        DeleteResponseFile();
        ReportFailure("%s: %s: write error: %s\n", "sh", RESPONSE_FILE, SysErrorText(error));
        SysErrno = error;
        return nullptr;
    }
    char* argument = static_cast<char*>(Allocate(ResponseFile.size() + 2));
    if (!argument) {
        DeleteResponseFile();
        SysErrno = SYS_ENOMEM;
        return nullptr;
    }
    argument[0] = '@';
    std::memcpy(argument + 1, ResponseFile.c_str(), ResponseFile.size() + 1);
    if (dosNames)
        for (char* p = argument; *p; ++p)
            if (*p == '/') *p = '\\';
    return argument;
}

void RemoveResponseFileAtOnce() {
    if (!ResponseFile.empty()) SysUnlink(ResponseFile.c_str());
}

void DeleteResponseFile() {
    if (ResponseFile.empty()) return;
    int error = SysErrno;
    SysUnlink(ResponseFile.c_str());
    SysErrno = error;
    InterruptGuard held;
    ResponseFile.clear();
}

// The response file's name is forgotten (a program that runs on after the
// shell may still read it); gives it.
std::string ForgetResponseFile() {
    std::string name;
    InterruptGuard held;
    name.swap(ResponseFile);
    return name;
}
