// The path globber.
//
// A pattern path is taken one pattern component at a time: the directory
// before it is read (names in lower case), the names that match go on with
// the rest of the path, and the full paths found are handed to the
// collector.  Drive patterns ("*:", "?:", "[cd]:") range over the drives.
// Patterns and the paths built from them are marked text: bytes with bit 7
// set are quoted, never pattern characters, and an eight-bit character is
// its pair (core/chars.h); the system and the collector get plain text.
#include "support/glob.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/chars.h"
#include "platform/system.h"
#include "support/dirread.h"
#include "support/match.h"

GlobCollector GlobCollect = GlobDefaultCollector;
volatile int GlobInterrupted = 0;

namespace {

// Room the default collector adds each time it is full.
constexpr int COLLECT_STEP = 50;

inline bool IsPatternChar(char c) { return c == '?' || c == '*' || c == '[' || c == '\\'; }

bool HasPatternChar(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (IsPatternChar(text[i])) return true;
    return false;
}

// The path as the system gets it: plain text.
std::string SystemPath(const std::string& path) { return PlainOf(path); }

// The MS-DOS name fix (extra dots of the last component become '~',
// doubled '/' fold), then the existence test.
bool Exists(const std::string& path) {
    std::string name = SystemPath(path);
    size_t slash = name.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string component = name.substr(start);
    int dots = 0;
    if (component != "." && component != "..") {
        if (!component.empty() && component[0] == '.') dots = 2;
        else dots = static_cast<int>(std::count(component.begin(), component.end(), '.'));
    }
    if (dots > 1) {
        size_t i = start;
        if (name[i] == '.') name[i++] = '~';
        bool kept = false;
        for (; i < name.size(); ++i) {
            if (name[i] != '.') continue;
            if (kept) name[i] = '~';
            kept = true;
        }
    }
    std::string fixed;
    fixed.reserve(name.size());
    for (char c : name)
        if (!(c == '/' && !fixed.empty() && fixed.back() == '/')) fixed += c;
    SysFileInfo info;
    return SysStat(fixed.c_str(), &info) == 0;
}

bool IsDirectoryPath(const std::string& path) {
    SysFileInfo info;
    return SysStat(SystemPath(path).c_str(), &info) == 0 && info.isDirectory;
}

int Collect(const char* path, GlobResult* result) { return GlobCollect(path, result); }

// Text without a byte that carries bit 7 is the same marked and plain.
bool SevenBit(std::string_view text) {
    for (char c : text)
        if (c & 0x80) return false;
    return true;
}

int CollectMarked(const std::string& path, GlobResult* result) {
    return Collect(SevenBit(path) ? path.c_str() : SystemPath(path).c_str(), result);
}

int MatchComponents(std::string front, const std::string& rest, bool hasRest, GlobResult* result);

// The end (the ':') of a drive pattern at the start of front, or 0.
size_t DrivePatternEnd(const std::string& front) {
    if (front.size() >= 2 && (front[0] == '*' || front[0] == '?') && front[1] == ':') return 1;
    if (front.empty() || front[0] != '[') return 0;
    size_t i = 1;
    if (i < front.size() && front[i] == '^') ++i;
    if (i < front.size()) ++i;  // the first member, even "]"
    while (i < front.size() && front[i] != ']') {
        if (front[i] == '\\') ++i;
        ++i;
    }
    if (i + 1 < front.size() && front[i] == ']' && front[i + 1] == ':') return i + 1;
    return 0;
}

int MatchDrives(const std::string& front, size_t colon, const std::string& rest, bool hasRest,
                GlobResult* result) {
    std::string pattern = front.substr(0, colon);
    int count = SysDriveCount();
    bool skipB = SysFloppyDrives() < 2;
    for (int drive = 1; drive <= count; ++drive) {
        if (GlobInterrupted) return GLOB_INTERRUPTED;
        if (drive == 2 && skipB) continue;
        int previous = SysCurrentDrive();
        int selected = SysSelectDrive(drive);
        SysSelectDrive(previous);
        if (selected != drive) continue;
        char letter[2] = {static_cast<char>('a' + drive - 1), 0};
        if (!MatchPattern(letter, pattern.c_str(), true)) continue;
        std::string lettered(1, letter[0]);
        lettered.append(front, colon, std::string::npos);
        int status = MatchComponents(std::move(lettered), rest, hasRest, result);
        if (status != 0) return status;
    }
    return 0;
}

// Goes on from a path without pattern characters: collects it when nothing
// follows, else goes into it as a directory with the rest.  A rest without
// pattern characters is appended whole.
int Descend(std::string path, const std::string& rest, bool hasRest, GlobResult* result) {
    if (!hasRest) return Exists(path) ? CollectMarked(path, result) : 0;
    path += '/';
    // A bare drive ("c:", left by a drive pattern) goes on at its root.
    bool drive = path.size() == 3 && path[1] == ':';
    if (!IsDirectoryPath(drive ? path : path.substr(0, path.size() - 1))) return 0;
    if (!HasPatternChar(rest.data(), rest.size())) {
        path += rest;
        return Exists(path) ? CollectMarked(path, result) : 0;
    }
    size_t next = rest.find('/');
    if (next == std::string::npos) return MatchComponents(path + rest, std::string(), false, result);
    return MatchComponents(path + rest.substr(0, next), rest.substr(next + 1), true, result);
}

// A component pattern of plain characters and one run of stars (such as
// "*.c" or "f1*7.dat") is matched by its two ends, without the general
// matcher; it gives the general matcher's answer.  Characters compare as
// there: the pattern's as plain text, upper case as lower.
struct EndsPattern {
    bool simple = false;
    bool star = false;
    std::string front, back;  // the plain parts before and after the stars, lowered

    static unsigned char Fold(unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c | 0x20) : c;
    }

    explicit EndsPattern(const std::string& pattern) {
        size_t stars = pattern.find('*');
        std::string_view head(pattern), tail;
        if (stars != std::string::npos) {
            size_t after = pattern.find_first_not_of('*', stars);
            head = std::string_view(pattern).substr(0, stars);
            tail = after == std::string::npos ? std::string_view() : std::string_view(pattern).substr(after);
            star = true;
        }
        for (std::string_view part : {head, tail})
            for (char c : part)
                if (c == '*' || c == '?' || c == '[' || c == '\\') return;
        for (char c : PlainOf(head)) front += static_cast<char>(Fold(static_cast<unsigned char>(c)));
        for (char c : PlainOf(tail)) back += static_cast<char>(Fold(static_cast<unsigned char>(c)));
        simple = true;
    }

    static bool Same(const char* text, const std::string& part) {
        for (size_t i = 0; i < part.size(); ++i)
            if (Fold(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(part[i])) return false;
        return true;
    }

    bool Matches(const char* name, size_t length) const {
        if (star ? length < front.size() + back.size() : length != front.size()) return false;
        return Same(name, front) && Same(name + length - back.size(), back);
    }
};

// Ends the directory's search on every way out.
struct StreamCloser {
    DirStream* stream;
    ~StreamCloser() { CloseDirStream(stream); }
};

// front ends in the component to match (after the last '/'); rest is what
// followed the '/' after it, when there was one (hasRest).
int MatchComponents(std::string front, const std::string& rest, bool hasRest, GlobResult* result) {
    if (GlobInterrupted) return GLOB_INTERRUPTED;
    for (char& c : front)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);

    if (size_t colon = DrivePatternEnd(front)) return MatchDrives(front, colon, rest, hasRest, result);
    // A drive pattern replaced by its letter can leave no pattern here.
    if (!HasPatternChar(front.data(), front.size())) return Descend(front, rest, hasRest, result);

    // The directory to read, what the names are appended to, the pattern.
    std::string directory, prefix, pattern;
    size_t slash = front.rfind('/');
    if (slash != std::string::npos) {
        prefix = front.substr(0, slash + 1);
        directory = prefix;
        pattern = front.substr(slash + 1);
    } else if (front.size() >= 2 && front[1] == ':') {
        prefix = front.substr(0, 2);
        directory = prefix + ".";
        pattern = front.substr(2);
    } else {
        directory = ".";
        pattern = front;
    }

    // Only names that begin as the pattern does are worth listing: its plain
    // characters before the first pattern character, with any quote mark.
    // The search compares seven bits, so it stops before an eight-bit
    // character too.
    std::string leading;
    for (char c : pattern) {
        if (IsPatternChar(c) || IsEightBitMark(c)) break;
        leading += c;
    }
    // The names are looked at one by one as the search gives them, the
    // search being what the directory held when it began: no list of them
    // all is made.
    DirStream dir;
    if (!OpenDirStream(&dir, SystemPath(directory).c_str(), leading.c_str())) return 0;
    StreamCloser closer{&dir};
    bool dotted = !pattern.empty() && (pattern[0] & 0x7f) == '.';
    EndsPattern ends(pattern);
    std::string path;
    const bool plainPrefix = SevenBit(prefix);
    uint16_t length;
    while (const char* listed = NextDirName(&dir, &length)) {
        if (GlobInterrupted) return GLOB_INTERRUPTED;
        if (listed[0] == '.' && !dotted) continue;
        if (ends.simple ? !ends.Matches(listed, length) : !MatchPattern(listed, pattern.c_str(), true)) continue;
        std::string_view name(listed, length);
        path.assign(prefix);
        bool plain = plainPrefix && SevenBit(name);
        if (plain) path.append(name);
        else AppendMarked(path, name, false);
        // A name just listed exists.
        int status = hasRest ? Descend(path, rest, true, result)
                             : plain ? Collect(path.c_str(), result) : CollectMarked(path, result);
        if (status != 0) return status;
    }
    return 0;
}

int GlobPath(const std::string& path, GlobResult* result) {
    size_t first = 0;
    while (first < path.size() && !IsPatternChar(path[first])) ++first;
    if (first == path.size()) {
        // Without pattern characters the path stands for itself whether or
        // not it exists: when it does not, the no-match rule gives the same
        // text back (it has no "\" to remove).
        return CollectMarked(path, result);
    }
    size_t cut = path.find('/', first);
    if (cut == std::string::npos) return MatchComponents(path, std::string(), false, result);
    return MatchComponents(path.substr(0, cut), path.substr(cut + 1), true, result);
}

// A path to sort by: the four bytes after the part all paths share, as a
// number (the first byte highest, NULs after the end), and where the path
// stands.  Eight bytes, for every match of a glob at once.
struct Keyed {
    uint32_t key;
    uint32_t index;
};

constexpr uint32_t PLACED = UINT32_MAX;  // an index whose path is in its place

// The paths in byte order (as strcmp orders them).  Most comparisons are
// settled by the numbers; only paths that agree in all four bytes are
// compared further.
void SortPaths(char** paths, int count) {
    auto before = [](const char* a, const char* b) { return std::strcmp(a, b) < 0; };
    if (std::is_sorted(paths, paths + count, before)) return;  // a directory may list in order
    size_t common = std::strlen(paths[0]);
    for (int i = 1; i < count && common > 0; ++i) {
        size_t j = 0;
        while (j < common && paths[i][j] == paths[0][j]) ++j;
        common = j;
    }
    std::vector<Keyed> keyed;
    try {
        keyed.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        std::sort(paths, paths + count, before);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const char* p = paths[i] + common;
        size_t n = strnlen(p, 4);
        uint32_t key = 0;
        for (size_t j = 0; j < n; ++j) key |= static_cast<uint32_t>(static_cast<unsigned char>(p[j])) << (24 - 8 * j);
        keyed[static_cast<size_t>(i)] = Keyed{key, static_cast<uint32_t>(i)};
    }
    size_t skip = common + 4;
    // Equal numbers whose last byte is not NUL: both paths go on past them.
    std::sort(keyed.begin(), keyed.end(), [paths, skip](const Keyed& a, const Keyed& b) {
        if (a.key != b.key) return a.key < b.key;
        if ((a.key & 0xFF) == 0) return false;  // the same path
        return std::strcmp(paths[a.index] + skip, paths[b.index] + skip) < 0;
    });
    // The path of keyed[i].index goes to i: one cycle of the order at a
    // time, in place.
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (keyed[i].index == PLACED) continue;
        char* first = paths[i];
        size_t j = i;
        for (;;) {
            size_t from = keyed[j].index;
            keyed[j].index = PLACED;
            if (from == i) {
                paths[j] = first;
                break;
            }
            paths[j] = paths[from];
            j = from;
        }
    }
}

}  // namespace

int GlobDefaultCollector(const char* path, GlobResult* result) {
    int count = result->count;
    if (path && count == UINT16_MAX) return GLOB_NO_MEMORY;  // the count is 16 bits
    if (count % COLLECT_STEP == 0) {
        auto* grown = static_cast<char**>(std::realloc(result->paths, (count + COLLECT_STEP) * sizeof(char*)));
        if (!grown) return GLOB_NO_MEMORY;
        result->paths = grown;
    }
    if (!path) {
        result->paths[count] = nullptr;
        return 0;
    }
    size_t n = std::strlen(path) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (!copy) return GLOB_NO_MEMORY;
    std::memcpy(copy, path, n);
    result->paths[count] = copy;
    result->count = static_cast<uint16_t>(count + 1);
    return 0;
}

void GlobFree(GlobResult* result) {
    if (!result->paths) return;
    for (int i = 0; i < result->count; ++i) std::free(result->paths[i]);
    std::free(result->paths);
    result->paths = nullptr;
    result->count = 0;
}

int Glob(const char* pattern, int flags, GlobErrorCallback callback, GlobResult* result) {
    result->flags = static_cast<uint16_t>(flags);
    result->count = 0;
    result->callback = callback;
    result->paths = nullptr;
    int status;
    try {
        std::string copy(pattern);
        // A quoted "/" ("$dir/"*.c) separates directories all the same: no
        // name holds one, so quoting it can mean nothing else; nor can a
        // quoted ":" after a drive letter ("c:"*).
        std::string path(copy);
        for (size_t i = 0; i < path.size(); ++i) {
            if (IsEightBitMark(path[i])) ++i;  // the byte of a pair stays
            else if (static_cast<unsigned char>(path[i]) == (0x80 | '/')) path[i] = '/';
        }
        if (path.size() >= 2 && static_cast<unsigned char>(path[1]) == (0x80 | ':')) {
            char letter = static_cast<char>(path[0] & 0x7f);
            if ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) path[1] = ':';
        }
        status = GlobPath(path, result);
        if (status == 0 && result->count == 0) {
            // Nothing matched: the pattern stands for itself, less each "\"
            // directly before "?", "*" or "[" (not at the start).
            std::string text;
            text.reserve(copy.size());
            for (size_t i = 0; i < copy.size(); ++i) {
                char next = i + 1 < copy.size() ? copy[i + 1] : 0;
                if (i > 0 && copy[i] == '\\' && (next == '?' || next == '*' || next == '[')) continue;
                text += copy[i];
            }
            status = CollectMarked(text, result);
        }
    } catch (const std::bad_alloc&) {
        status = GLOB_NO_MEMORY;
    }
    if (status != 0) return status;
    if (result->count > 0) {
        status = Collect(nullptr, result);
        if (status != 0) return status;
    }
    if (result->count >= 2) SortPaths(result->paths, result->count);
    return 0;
}
