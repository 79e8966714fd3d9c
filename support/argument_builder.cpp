// The start-up argument builder: argument 0, splitting, environment
// references, response files, wildcards, the OS/2 pre-split block and
// switch-list title.
#include "support/argument_builder.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/chars.h"
#include "platform/build.h"
#include "platform/system.h"
#include "support/glob.h"

namespace {

// The vector the program's main routine receives, kept for its life.
std::vector<std::string> BuiltArguments;
std::vector<char*> BuiltVector;

// Separates arguments; an unquoted argument itself ends only at a blank or a
// tab, so that one holding a newline (which the shell does not quote) comes
// back whole.
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// The builder runs before start-up makes "_" a letter: a name is letters
// and digits.
bool IsNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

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
                // Without a closing brace only the "$" is copied and the scan goes on at the
                // brace, so the text stays as written.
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
        // An empty name, as in a lone "$" or "${}", is treated like a variable that is not set.
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (!value) {
            out += text[i++];
            continue;
        }
        out += value;
        // The scan resumes behind the reference, never inside the value, so a "$" that came from
        // the environment stays literal.
        i = next;
    }
    return out;
}

bool EndsInTmp(const std::string& name) {
    if (name.size() < 4) return false;
    const char* e = name.c_str() + name.size() - 4;
    // Setting bit 0x20 folds upper case onto lower, so "LIST.TMP" passes as "list.tmp" does.
    return e[0] == '.' && (e[1] | 0x20) == 't' && (e[2] | 0x20) == 'm' && (e[3] | 0x20) == 'p';
}

bool SameFile(const SysFileInfo& a, const SysFileInfo& b) { return a.device == b.device && a.serial == b.serial; }

// The lines of a response file, each an argument; false when it cannot be
// opened.
bool ReadResponseFile(const std::string& name, std::vector<std::string>* arguments) {
    SysFileInfo opened;
    bool known = SysStat(name.c_str(), &opened) == 0;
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
    // A one-time list goes once read: the file that was read, a plain file,
    // and nothing that has taken its name meanwhile.
    SysFileInfo now;
    if (EndsInTmp(name) && known && !opened.isDevice && SysStat(name.c_str(), &now) == 0 && SameFile(now, opened))
        SysUnlink(name.c_str());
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
    // With an even run *i stays on the quote, and the caller decides what it means. Two
    // backslashes and a quote give one backslash and leave the quote; three give one backslash and
    // a literal quote, with *i past it.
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
            while (i < n && !IsBlank(tail[i])) {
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

std::string Lowered(std::string name, bool keepCase) {
    for (char& c : name)
        if (c == '\\')
            c = '/';
        else if (!keepCase && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return name;
}

// OS/2 keeps the case of a name on an HPFS drive (the drive the name gives,
// or the current one).
bool KeepsCase(const std::string& name) {
    int drive = 0;
    if (name.size() >= 2 && name[1] == ':') drive = (name[0] | 0x20) - 'a' + 1;
    const char* fs = SysFileSystemName(drive);
    return fs && std::strcmp(fs, "HPFS") == 0;
}
std::string ConvertedName(const std::string& name) { return Lowered(name, KeepsCase(name)); }

void FromCommandTail(const SysProgramStart& start) {
    if (SysGetVersion().major < 3 || start.programPath.empty())
        BuiltArguments.emplace_back("unknown");
    else
        BuiltArguments.push_back(Lowered(start.programPath, false));
    Split(start.commandTail, &BuiltArguments);
}

void FromArgumentBlock(const SysProgramStart& start) {
    const std::vector<std::string>& block = start.argumentBlock;
    std::string name = block.empty() ? "" : block[0];
    std::string text = block.size() > 1 ? block[1] : "";
    text.resize(std::min(text.size(), text.find('\r')));
    BuiltArguments.push_back(ConvertedName(name));
    if (block.size() > 2 && !block[2].empty() && block[2][0] == '~' &&
        ConvertedName(block[2].substr(1)) == BuiltArguments[0]) {
        for (size_t k = 3; k < block.size() && !block[k].empty(); ++k)
            BuiltArguments.push_back(block[k][0] == '~' ? block[k].substr(1) : block[k]);
    } else {
        Split(text, &BuiltArguments);
    }
    SysSetSwitchTitle(SwitchListTitle(BuiltArguments[0]).c_str());
}

}  // namespace

void BuildArguments(int* argc, char*** argv) {
    const SysProgramStart* start = SysLoaderStart();
    if (!start) return;
    try {
        BuiltArguments.clear();
        if (Build.isOs2)
            FromArgumentBlock(*start);
        else
            FromCommandTail(*start);
        BuiltVector.clear();
        BuiltVector.reserve(BuiltArguments.size() + 1);
        for (std::string& a : BuiltArguments) BuiltVector.push_back(a.data());
        BuiltVector.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        FatalArgumentError(SYS_ENOMEM, "%s: %s\n", nullptr);
    }
    *argc = static_cast<int>(BuiltArguments.size());
    *argv = BuiltVector.data();
}

std::string SwitchListTitle(std::string_view name) {
    size_t from = name.find_last_of("/:");
    std::string_view base = name.substr(from == std::string_view::npos ? 0 : from + 1);
    base = base.substr(0, base.rfind('.'));
    return std::string(base.substr(0, 60));
}

void AppendTailArguments(std::string_view tail, std::vector<std::string>* arguments) {
    try {
        Split(tail, arguments);
    } catch (const std::bad_alloc&) {
        FatalArgumentError(SYS_ENOMEM, "%s: %s\n", nullptr);
    }
}

void FatalArgumentError(int error, const char* format, const char* text) {
    // Flushed first so that output already buffered comes out ahead of the message.
    std::fflush(stdout);
    // The shorter format uses only two of the three strings, and fprintf ignores the surplus one;
    // null is replaced because "%s" must not be given a null pointer.
    std::fprintf(stderr, format, "stdargv", SysErrorText(error), text ? text : "");
    std::fflush(stderr);
    std::exit(1);
}
