// The EXTENDED_LINE file: which programs take argument lists longer than the
// system's command line, and how.
#include <fcntl.h>

#include <cstring>

#include "core/chars.h"
#include "core/memory.h"
#include "expand/program_mode.h"
#include "input/files.h"
#include "vars/variables.h"

namespace {

// Fields are split by at least one blank, so a line of 9 characters (a size of 10) holds at most 5
// of them; the array then has 6 places.
constexpr int MAX_FIELDS = MODE_LINE_SIZE / 2 + 1;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

// The loop stops at the shorter word's end, and the last test then demands that both ended: "dos"
// against "dosx" compares a null with "x" and fails.
bool SameWord(const char* a, const char* b) {
    while (*a && *b)
        if (ToLowerAscii(static_cast<unsigned char>(*a++)) != ToLowerAscii(static_cast<unsigned char>(*b++)))
            return false;
    return *a == *b;
}

// The option words from fields[first] on.
uint16_t Options(char** fields, int count, int first) {
    // Flags add up in any order, and a word that is not an option is passed over without rejecting
    // the line.
    uint16_t mode = 0;
    for (int i = first; i < count; ++i) {
        if (SameWord(fields[i], "switch")) mode |= MODE_SWITCH;
        else if (SameWord(fields[i], "export")) mode |= MODE_EXPORT;
        else if (SameWord(fields[i], "noswap")) mode |= MODE_NOSWAP;
        else if (SameWord(fields[i], "noexpand")) mode |= MODE_NOEXPAND;
    }
    return mode;
}

bool IsVariableName(const char* text) {
    const char* end = ScanName(text);
    return end != text && *end == '\0';
}

// The separator a code stands for: a whole number from 1 to 127, anything
// else a blank.
char Separator(const char* text) {
    long value = 0;
    // The null test serves a line that gives no code. A value of 44 gives a comma, while 0 or 128
    // gives a blank.
    if (!text || !IsWholeNumber(text, 0, &value) || value < 1 || value > 127) return ' ';
    return static_cast<char>(value);
}

// field 0 names the program: compared without its extension.
bool NamesProgram(const char* field, const char* baseName) {
    // Only the field's extension is cut here, since ProgramBaseName has already taken it off the
    // other side: "Prog.exe" matches "prog".
    const char* dot = std::strrchr(field, '.');
    size_t n = dot ? static_cast<size_t>(dot - field) : std::strlen(field);
    if (n != std::strlen(baseName)) return false;
    for (size_t i = 0; i < n; ++i)
        if (ToLowerAscii(static_cast<unsigned char>(field[i])) != ToLowerAscii(static_cast<unsigned char>(baseName[i])))
            return false;
    return true;
}

// Reads the file in lines of at most MODE_LINE_SIZE - 1 characters.
struct LineReader {
    explicit LineReader(int descriptor) : fd(descriptor) {}
    int fd;
    char buffer[512];
    // The unread bytes are those from next up to have; when the two are equal the buffer is spent
    // and Get reads again.
    long have = 0;
    long next = 0;
    bool ended = false;

    int Get() {
        if (next == have) {
            if (ended) return -1;
            have = ReadFile(fd, buffer, sizeof buffer);
            next = 0;
            // A read error counts as the end of the file. Zeroing have keeps it equal to next, so
            // later calls reach the ended test and don't read again.
            if (have <= 0) {
                have = 0;
                ended = true;
                return -1;
            }
        }
        // The cast keeps a 0xFF byte apart from the -1 that marks the end.
        return static_cast<unsigned char>(buffer[next++]);
    }
    // false at the end of the file.
    bool Line(char* line) {
        int n = 0;
        int c = -1;
        // Room is tested before Get, so no character is taken and lost when the line is full; the
        // rest of a long line comes back as the next one.
        while (n < MODE_LINE_SIZE - 1 && (c = Get()) >= 0) {
            line[n++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        line[n] = '\0';
        // An empty line still counts its newline, so it doesn't look like the end, and a last line
        // without a newline is delivered too.
        return n > 0;
    }
};

}  // namespace

void ProgramBaseName(const char* name, char* out, int size) {
    const char* base = name;
    if (base[0] && base[1] == ':') base += 2;
    for (const char* p = base; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    // The search starts after the directories, so a dot in one of them cuts nothing:
    // "c:\a.b\prog.exe" gives "prog".
    const char* dot = std::strrchr(base, '.');
    size_t n = dot ? static_cast<size_t>(dot - base) : std::strlen(base);
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    std::memcpy(out, base, n);
    out[n] = '\0';
}

// Splits line in place, so its text is spoilt afterwards. On false, mode is untouched and the
// caller can go on to the next line.
bool ApplyProgramModeLine(char* line, const char* baseName, ProgramMode* mode) {
    if (char* cut = std::strpbrk(line, "\n#")) *cut = '\0';
    char* fields[MAX_FIELDS];
    int count = 0;
    for (char* p = line; *p && count < MAX_FIELDS;) {
        while (IsSpace(*p)) ++p;
        if (!*p) break;
        fields[count++] = p;
        while (*p && !IsSpace(*p)) ++p;
        if (*p) *p++ = '\0';
    }
    if (count < 2) return false;

    // name = value words: the "=" may also stand against the name or the
    // first value.
    size_t length = std::strlen(fields[0]);
    // "prog= unix", "prog = unix" and "prog =unix" all end up as fields[0] "prog" and fields[1]
    // "unix".
    if (fields[0][length - 1] == '=') {
        fields[0][length - 1] = '\0';
    } else if (std::strcmp(fields[1], "=") == 0) {
        for (int i = 1; i + 1 < count; ++i) fields[i] = fields[i + 1];
        --count;
    } else if (fields[1][0] == '=') {
        ++fields[1];
    } else {
        return false;
    }
    // The count is tested again because "prog =" has only one field left after the shift; a lone
    // "=" as the first field leaves an empty name.
    if (count < 2 || !fields[0][0] || !fields[1][0] || !NamesProgram(fields[0], baseName)) return false;

    *mode = ProgramMode{};
    if (SameWord(fields[1], "unix")) {
        mode->mode = MODE_UNIX | Options(fields, count, 2);
    } else if (SameWord(fields[1], "dos")) {
        mode->mode = MODE_DOS | Options(fields, count, 2);
    } else if (SameWord(fields[1], "environ") && count > 2 && IsVariableName(fields[2])) {
        // The fields point into the line buffer, which LookupProgramMode frees on return, so the
        // name needs its own copy.
        char* name = CopyString(fields[2]);
        if (name) {
            mode->mode = MODE_ENVIRON;
            mode->variableName = name;
            mode->separator = Separator(count > 3 ? fields[3] : nullptr);
        }
    } else {
        // With no leading mode word the options start at field 1, as in "prog = export".
        mode->mode = Options(fields, count, 1);
    }
    return true;
}

// The mode is cleared first, so every early return leaves the default; otherwise the first line
// naming the program decides.
void LookupProgramMode(const char* name, ProgramMode* mode) {
    *mode = ProgramMode{};
    if (!name || !*name) return;
    static VarName extendedLine("EXTENDED_LINE");
    const char* file = GetValue(extendedLine, false);
    if (!file || !*file) return;
    char base[MODE_LINE_SIZE];
    ProgramBaseName(name, base, sizeof base);
    char* line = static_cast<char*>(Allocate(MODE_LINE_SIZE));
    if (!line) return;
    int fd = OpenFile(false, file, O_RDONLY | O_CLOEXEC | OPEN_TEXT, 0);
    if (fd < 0) {
        Free(line);
        return;
    }
    // Declared before the reading starts, so the descriptor and the buffer are released both on a
    // match and at the end of the file.
    struct Closing {
        int fd;
        char* line;
        ~Closing() {
            CloseFile(fd, true);
            Free(line);
        }
    } closing{fd, line};
    LineReader reader(fd);
    while (reader.Line(line))
        if (ApplyProgramModeLine(line, base, mode)) return;
}
