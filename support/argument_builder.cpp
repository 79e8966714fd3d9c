// The start-up argument builder: splitting, environment references,
// response files and wildcards.
#include "support/argument_builder.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/chars.h"
#include "platform/system.h"
#include "support/glob.h"

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// "$name" and "${name}" replaced by the environment's values; the values
// are not scanned again.
std::string Substitute(const std::string& text) {
    if (text.find('$') == std::string::npos) return text;
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$') {
            out += text[i++];
            continue;
        }
        size_t start, end, next;
        if (i + 1 < text.size() && text[i + 1] == '{') {
            start = i + 2;
            end = text.find('}', start);
            if (end == std::string::npos) {
                out += text[i++];
                continue;
            }
            next = end + 1;
        } else {
            start = end = i + 1;
            while (end < text.size() && IsNameChar(text[end])) ++end;
            next = end;
        }
        std::string name = text.substr(start, end - start);
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (!value) {
            out += text[i++];
            continue;
        }
        out += value;
        i = next;
    }
    return out;
}

bool EndsInTmp(const std::string& name) {
    if (name.size() < 4) return false;
    const char* e = name.c_str() + name.size() - 4;
    return e[0] == '.' && (e[1] | 0x20) == 't' && (e[2] | 0x20) == 'm' && (e[3] | 0x20) == 'p';
}

// The lines of a response file, each an argument; false when it cannot be
// opened.
bool ReadResponseFile(const std::string& name, std::vector<std::string>* arguments) {
    int fd = SysOpen(name.c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    std::string text;
    char buffer[160];
    for (;;) {
        long n = SysRead(fd, buffer, sizeof buffer);
        if (n < 0) {
            int error = SysErrno;
            SysClose(fd);
            FatalArgumentError(error, "%s: %s (%s)\n", name.c_str());
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    SysClose(fd);
    // Text mode: a Ctrl-Z ends the file, a carriage return before a newline
    // goes.
    size_t stop = text.find('\x1a');
    if (stop != std::string::npos) text.resize(stop);
    std::string line;
    bool pending = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        pending = true;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!line.empty() && line.back() == '\\') {
            line.back() = '\n';
            continue;
        }
        arguments->push_back(std::move(line));
        line.clear();
        pending = false;
    }
    if (pending) arguments->push_back(std::move(line));
    if (EndsInTmp(name)) SysUnlink(name.c_str());
    return true;
}

void Expand(const std::string& argument, std::vector<std::string>* arguments) {
    if (argument.find_first_of("?*[]\\") == std::string::npos) {
        arguments->push_back(argument);
        return;
    }
    GlobCollector saved = GlobCollect;
    GlobCollect = GlobDefaultCollector;
    GlobResult result{};
    std::string pattern;
    AppendMarked(pattern, argument, false);
    int status = Glob(pattern.c_str(), 0, nullptr, &result);
    GlobCollect = saved;
    if (status == GLOB_NO_MEMORY) FatalArgumentError(SYS_ENOMEM, "%s: %s\n", nullptr);
    if (status != 0 || !result.paths) {
        GlobFree(&result);
        arguments->push_back(argument);
        return;
    }
    for (int i = 0; i < result.count; ++i) arguments->emplace_back(result.paths[i]);
    GlobFree(&result);
}

// A run of backslashes at tail[*i]: when a double quote follows, 2n of them
// stand for n backslashes before a quote that keeps its meaning, 2n + 1 for
// n backslashes and a literal quote (the start-up rule of DOS programs,
// which the shell quotes arguments for); before anything else they are
// literal.  Gives whether a literal quote was taken.
bool TakeBackslashes(std::string_view tail, size_t* i, std::string* argument) {
    size_t start = *i;
    while (*i < tail.size() && tail[*i] == '\\') ++*i;
    size_t count = *i - start;
    if (*i >= tail.size() || tail[*i] != '"') {
        argument->append(count, '\\');
        return false;
    }
    argument->append(count / 2, '\\');
    if (count % 2 == 0) return false;
    *argument += '"';
    ++*i;
    return true;
}

void Split(std::string_view tail, std::vector<std::string>* arguments) {
    size_t i = 0, n = tail.size();
    for (;;) {
        while (i < n && IsWhite(tail[i])) ++i;
        if (i >= n) break;
        std::string argument;
        char quote = tail[i];
        bool quoted = quote == '"' || quote == '\'';
        if (quote == '\'') {
            ++i;
            while (i < n && !(tail[i] == quote && tail[i - 1] != '\\')) argument += tail[i++];
            if (i < n) ++i;
        } else if (quote == '"') {
            ++i;
            while (i < n && tail[i] != '"') {
                if (tail[i] == '\\')
                    TakeBackslashes(tail, &i, &argument);
                else
                    argument += tail[i++];
            }
            if (i < n) ++i;
        } else {
            while (i < n && !IsWhite(tail[i])) {
                if (tail[i] == '\\') {
                    if (!TakeBackslashes(tail, &i, &argument) && i < n && tail[i] == '"') argument += tail[i++];
                } else {
                    argument += tail[i++];
                }
            }
        }
        if (quote != '\'') argument = Substitute(argument);
        if (quoted) {
            arguments->push_back(std::move(argument));
        } else if (argument[0] == '@' && ReadResponseFile(argument.substr(1), arguments)) {
            // the file's lines are the arguments
        } else {
            Expand(argument, arguments);
        }
    }
}

}  // namespace

void AppendTailArguments(std::string_view tail, std::vector<std::string>* arguments) {
    try {
        Split(tail, arguments);
    } catch (const std::bad_alloc&) {
        FatalArgumentError(SYS_ENOMEM, "%s: %s\n", nullptr);
    }
}

void FatalArgumentError(int error, const char* format, const char* text) {
    std::fflush(stdout);
    std::fprintf(stderr, format, "stdargv", SysErrorText(error), text ? text : "");
    std::fflush(stderr);
    std::exit(1);
}
