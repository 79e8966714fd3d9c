// The start-up variables, the directory variables and the environment of
// child programs.
#include "vars/environment.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/memory.h"
#include "core/options.h"
#include "parse/tree.h"
#include "platform/build.h"
#include "platform/system.h"
#include "vars/symbol_tree.h"
#include "vars/variables.h"


namespace {

// Start-up fills the variable tree in layers: the built-in table first, then the inherited
// environment over it, then values derived from the current directory, the shell's own name and
// fallbacks. Later layers read what earlier ones stored, so the order inside ImportEnvironment
// matters. In the other direction, BuildEnvironment walks the same tree and packs the exported
// entries into one block for a child. SpecialsOff links the two ends of a special variable's life:
// TurnSpecialOff sets bits in it, and BuildEnvironment then treats SECONDS or RANDOM as an
// ordinary variable.
struct InitialVariable {
    const char* name;
    uint16_t attributes;
    const char* value;  // null: none
};

// Applied in this order at start-up.
constexpr InitialVariable InitialVariables[] = {
    {"COLUMNS", VAR_INTEGER, "80"},
    {"HISTSIZE", VAR_INTEGER, "100"},
    {"LINENO", VAR_INTEGER, "1"},
    {"LINES", VAR_INTEGER, "25"},
    {"OPTIND", VAR_INTEGER, "1"},
    {"RANDOM", VAR_INTEGER | VAR_EXPORT, nullptr},
    {"SECONDS", VAR_INTEGER | VAR_EXPORT, nullptr},
    {"OSMODE", VAR_INTEGER | VAR_PERMANENT | VAR_EXPORT, nullptr},
    {"$", VAR_INTEGER | VAR_PERMANENT, nullptr},
    {"_", VAR_EXPORT, nullptr},
    {"PATH", VAR_EXPORT | VAR_PERMANENT, ";c:/bin;c:/usr/bin"},
    {"IFS", VAR_EXPORT | VAR_PERMANENT, " \t\n"},
    {"PS1", VAR_EXPORT | VAR_PERMANENT, "%e$ "},
    {"PS2", VAR_EXPORT | VAR_PERMANENT, "> "},
    {"PS3", VAR_EXPORT, "#? "},
    {"PS4", VAR_EXPORT, "+ "},
    {"HOME", VAR_EXPORT, nullptr},
    {"SHELL", VAR_EXPORT, nullptr},
};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Every '\' of the stored value becomes '/' (in place).
void ForwardSlashes(const char* name) {
    // The unformatted value of a non-integer variable is the entry's own text, not a copy, which
    // is why writing through the pointer changes the variable.
    for (char* p = GetValue(name, false); *p; ++p)
        if (*p == '\\') *p = '/';
}

// A variable that exists but holds an empty string counts as unset too.
bool IsUnset(const char* name) { return *GetValue(name, false) == '\0'; }

// The last component of a path: after the last '/' or '\', and after a
// drive letter and colon.
const char* LastComponent(const char* path) {
    const char* last = path;
    // A colon counts only as the second character: "c:sh" gives "sh", while "ab:c" is returned
    // whole. A path ending in a separator gives the empty string.
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || (*p == ':' && p == path + 1)) last = p + 1;
    return last;
}

// Compares exactly n characters and does not stop at a terminator, so callers check both lengths
// first.
bool EqualIgnoringCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
    return true;
}


}  // namespace

void InitialiseVariables() {
    for (const InitialVariable& row : InitialVariables) {
        // Attributes go on before the value, so "80" is stored into a COLUMNS that is already an
        // integer. The rows "$" and "_" do not begin with a letter and have no value, so this loop
        // leaves them alone; ImportEnvironment sets both later.
        if (IsAsciiLetter(row.name[0])) SetAttribute(row.name, row.attributes);
        if (row.value) SetValue(row.name, row.value);
    }
}

uint8_t ImportEnvironment(const char* shellName) {
    CountUnderscoreAsLetter();
    PlatformInstallCriticalHandler();

    // The table comes before the loop so that inherited entries replace the defaults; the other
    // way round, COLUMNS would go back to 80.
    InitialiseVariables();
    for (char** e = SysEnvironment(); *e; ++e) {
        const char* entry = *e;
        if (std::strncmp(entry, "SECONDS=", 8) == 0) continue;
        const char* end = ScanName(entry);
        // Only a name directly followed by "=" is imported; an entry that begins with "=" has no
        // name and is skipped.
        if (end == entry || *end != '=') continue;
        if (!AssignWord(entry)) continue;
        std::string name(entry, end);
        SetAttribute(name.c_str(), VAR_EXPORT);
    }

    // COMSPEC is held with "/" inside the shell; the attribute lets BuildEnvironment turn it back
    // to "\" for programs that want that form.
    ForwardSlashes("COMSPEC");
    SetAttribute("COMSPEC", VAR_DOSFORMAT);

    CurrentArea = 1;
    // This fills "~", which the HOME fallback and RestoreCurrentDirectory below both read.
    SetDirectoryVariables();
    ResetGetoptsState();

    SetValue("_", shellName);

    uint8_t restricted = 0;
    const char* base = LastComponent(shellName);
    const char* dot = std::strrchr(base, '.');
    // For "c:/bin/RSH.EXE" the base is "RSH.EXE" and the dot is at offset 3, so the stem is 3 long
    // and matches "rsh". Without a dot the whole base is the stem.
    size_t stem = dot ? static_cast<size_t>(dot - base) : std::strlen(base);
    if (stem == 3 && EqualIgnoringCase(base, "rsh", 3)) restricted = 1;
    if (dot && std::strlen(dot + 1) == 3 && EqualIgnoringCase(dot + 1, "exe", 3) && IsUnset("SHELL"))
        SetValue("SHELL", shellName);

    if (IsUnset("SHELL")) SetValue("SHELL", "c:/bin/sh");
    ForwardSlashes("SHELL");
    // SHELL restricts on its first letter alone, in either case, so "c:/bin/rksh" counts as well
    // as "rsh".
    if (ToLowerAscii(*LastComponent(GetValue("SHELL", false))) == 'r') restricted = 1;

    if (IsUnset("HOME")) {
        const char* init = GetValue("INIT", false);
        SetValue("HOME", *init ? init : GetValue("~", false));
    }

    SetIntegerValue("OSMODE", Build.isOs2 ? 1 : 0);
    SetIntegerValue("$", SysProcessNumber());
    RestoreCurrentDirectory();
    ForwardSlashes("PATH");
    return restricted;
}

void ClearPrompts() {
    for (const char* name : {"PS1", "PS2", "PS3"}) {
        ClearAttribute(name, VAR_EXPORT);
        SetValue(name, "");
    }
}

void SetStartupParameters(int count, char** arguments, const char* name) {
    WordBlock* block = nullptr;
    // A non-null word is only gathered in block. The null word at the end installs the list, so an
    // early return leaves the previous parameters in force.
    if (!SetPositionalParameters(CopyString(name), &block)) return;
    for (int i = 1; i < count; ++i)
        if (!AssignWord(arguments[i]) && !SetPositionalParameters(CopyString(arguments[i]), &block)) return;
    SetPositionalParameters(nullptr, &block);
}

char* HomeFileName(const char* name) {
    const char* home = GetValue("HOME", false);
    size_t length = std::strlen(home);
    // An empty HOME also gets the slash, giving "/name". The flag adds 0 or 1 to the size: HOME
    // "c:/u" with ".profile" needs 4 + 1 + 8 + 1 = 14 bytes.
    bool slash = length == 0 || home[length - 1] != '/';
    char* path = static_cast<char*>(AllocOrReport(length + slash + std::strlen(name) + 1));
    if (!path) return EmptyString;
    std::memcpy(path, home, length);
    if (slash) path[length++] = '/';
    std::strcpy(path + length, name);
    return path;
}

void SetDirectoryVariables() {
    // Without this, a later RestoreCurrentDirectory could trust a remembered directory and skip
    // asking the machine.
    ForgetKeptDirectory();
    std::string directory = SysCurrentDirectory(0);
    if (directory.size() > 132) directory.resize(132);
    for (char& c : directory) c = c == '\\' ? '/' : ToLowerAscii(c);
    SetValue("~", directory.c_str());
    VarEntry* record = LookupVariable("~", false);
    CurrentDirectoryRecord = record == &NullEntry ? nullptr : record;
    const char* pwd = GetValue("PWD", false);
    // pwd points at PWD's stored text, so OLDPWD must take it before PWD is overwritten. When the
    // directory is unchanged, OLDPWD keeps its earlier value.
    if (std::strcmp(pwd, directory.c_str()) != 0) {
        SetValue("OLDPWD", pwd);
        SetValue("PWD", directory.c_str());
    }
}

char** BuildEnvironment(bool programExports) {
    if (!(SpecialsOff & SPECIAL_SECONDS)) LookupVariable("SECONDS", false);
    if (!(SpecialsOff & SPECIAL_RANDOM)) LookupVariable("RANDOM", false);

    bool dosFormat = programExports || OptionSet('m');
    // The strings are gathered in one buffer (kept from one build to the
    // next) and copied into the area at once: one allocation for the array
    // and the strings.
    static std::string text;
    // Offsets rather than pointers, because text may move as it grows.
    static std::vector<size_t> starts;
    text.clear();
    starts.clear();
    long total = 0;
    SymbolForEach(VariableTree, [&](void* key) {
        auto* entry = static_cast<VarEntry*>(key);
        // The walk cannot be stopped early, so once total reaches the limit every remaining entry
        // is passed over here.
        if (!(entry->flags & VAR_EXPORT) || total >= ENVIRONMENT_LIMIT) return;
        // SECONDS and RANDOM take their values when they are read.
        const char* name = entry->name;
        bool readTime = (name[0] == 'S' && !(SpecialsOff & SPECIAL_SECONDS) && std::strcmp(name, "SECONDS") == 0) ||
                        (name[0] == 'R' && !(SpecialsOff & SPECIAL_RANDOM) && std::strcmp(name, "RANDOM") == 0);
        const char* value = readTime ? GetValue(name, true) : FormattedValue(entry);
        size_t nameLength = std::strlen(name);
        size_t valueLength = std::strlen(value);
        // Counts the "=" and the terminator: PATH=/bin adds 4 + 1 + 4, then 1, making 10. A total
        // equal to the limit is already refused.
        total += static_cast<long>(nameLength + 1 + valueLength) + 1;
        if (total >= ENVIRONMENT_LIMIT) return;
        size_t start = text.size();
        starts.push_back(start);
        text.append(name, nameLength);
        text += '=';
        text.append(value, valueLength);
        text += '\0';
        if (dosFormat && (entry->flags & VAR_DOSFORMAT))
            for (size_t i = start; i < text.size(); ++i)
                if (text[i] == '/') text[i] = '\\';
    });
    if (total >= ENVIRONMENT_LIMIT) return nullptr;
    // The array and its strings in one block: the pointers, the null one,
    // then the strings they point to.
    size_t pointers = (starts.size() + 1) * sizeof(char*);
    auto* array = static_cast<char**>(AllocOrReport(pointers + text.size()));
    if (!array) return nullptr;
    char* strings = reinterpret_cast<char*>(array) + pointers;
    std::memcpy(strings, text.data(), text.size());
    // With two strings the array has three pointers, and the strings start right after them; each
    // offset in starts becomes an address in that part of the block.
    for (size_t i = 0; i < starts.size(); ++i) array[i] = strings + starts[i];
    array[starts.size()] = nullptr;
    return array;
}

void TurnSpecialOff(const char* name) {
    static const struct {
        const char* name;
        uint8_t bit;
    } specials[] = {
        {"MAILCHECK", SPECIAL_MAILCHECK}, {"OPTARG", SPECIAL_OPTARG}, {"OPTIND", SPECIAL_OPTIND},
        {"SECONDS", SPECIAL_SECONDS},     {"RANDOM", SPECIAL_RANDOM}, {"_", SPECIAL_UNDERSCORE},
        {"LINENO", SPECIAL_LINENO},
    };
    // Bits are only added here, and a name outside the table changes nothing.
    for (const auto& special : specials)
        if (std::strcmp(name, special.name) == 0) SpecialsOff |= special.bit;
}
