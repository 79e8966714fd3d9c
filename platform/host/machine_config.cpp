// MORVANE_MACHINE: the settings of the emulated hardware.
#include "platform/host/machine_config.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/host/drive_map.h"

// Turns a text of blank-separated name=value words into the settings of the emulated machine.
// ConfigureMachine lays down the defaults, then ParseMachineSettings hands each word to
// ApplySetting, which picks the value parser for the name. Words apply from left to right, so a
// later one overrides an earlier one for the same setting. The parsers store a result only after
// the whole value has passed, so a refused word leaves its setting as it was and is reported on
// stderr.
MachineSettings MachineConfig;
bool MachineStarted = false;

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Decimal digits only, at most max.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t* out) {
    if (text.empty()) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (!IsDigitChar(c)) return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so a long text is refused before value can grow far past max:
        // with max 99, "100" fails at its third digit.
        if (value > max) return false;
    }
    *out = value;
    return true;
}

// "M.N" with one or two digits on each side; the minor part is read as
// hundredths, so "3.3" and "3.30" are both 3.30 and "5.0" is 5.00.
bool ParseVersion(std::string_view text, unsigned maxMajor, MachineVersion* out) {
    size_t dot = text.find('.');
    // The dot's position is the length of the major part, so this admits one or two characters
    // before it.
    if (dot == std::string_view::npos || dot == 0 || dot > 2) return false;
    std::string_view minor = text.substr(dot + 1);
    if (minor.empty() || minor.size() > 2) return false;
    uint64_t major = 0, minorValue = 0;
    if (!ParseNumber(text.substr(0, dot), maxMajor, &major) || major == 0) return false;
    if (!ParseNumber(minor, 99, &minorValue)) return false;
    // A lone digit counts tenths: "3.3" gives 3 * 10 = 30, while "3.03" stays at 3.
    if (minor.size() == 1) minorValue *= 10;
    out->major = static_cast<uint8_t>(major);
    out->minor = static_cast<uint8_t>(minorValue);
    return true;
}

// Drive letters, either case; empty is the empty set.
bool ParseLetters(std::string_view text, uint32_t* out) {
    uint32_t set = 0;
    for (char c : text) {
        char l = Lower(c);
        if (l < 'a' || l > 'z') return false;
        // Bit 0 stands for A, so "ac" gives 1 | 4 = 5; a repeated letter changes nothing.
        set |= 1u << (l - 'a');
    }
    *out = set;
    return true;
}

// "none" or "V:KB".
bool ParseDriver(std::string_view text, uint32_t maxKilobytes, MemoryDriver* out) {
    if (text == "none") {
        *out = MemoryDriver{false, {0, 0}, 0};
        return true;
    }
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    // Filled aside and copied out at the end, since the version may pass and the size still fail.
    // "4.0:2048" gives version 4.00 with 2048 KB; a size of 0 still counts as a present driver.
    MemoryDriver driver{true, {0, 0}, 0};
    uint64_t kilobytes = 0;
    if (!ParseVersion(text.substr(0, colon), 99, &driver.version)) return false;
    if (!ParseNumber(text.substr(colon + 1), maxKilobytes, &kilobytes)) return false;
    driver.kilobytes = static_cast<uint32_t>(kilobytes);
    *out = driver;
    return true;
}

// Two hexadecimal digits, either case.
bool ParseHexByte(std::string_view text, uint8_t* out) {
    if (text.size() != 2) return false;
    unsigned value = 0;
    for (char c : text) {
        char l = Lower(c);
        // 16 marks a character that is no hexadecimal digit; "4f" gives 4 * 16 + 15 = 79.
        unsigned digit = IsDigitChar(l) ? unsigned(l - '0') : l >= 'a' && l <= 'f' ? unsigned(l - 'a' + 10) : 16;
        if (digit > 15) return false;
        value = value * 16 + digit;
    }
    *out = static_cast<uint8_t>(value);
    return true;
}

// "none" or "FN:ST": function FN (first to last) answers status ST, not 0.
bool ParseFault(std::string_view text, uint8_t first, uint8_t last, DriverFault* out) {
    if (text == "none") {
        *out = DriverFault{0, 0};
        return true;
    }
    DriverFault fault{0, 0};
    if (text.size() != 5 || text[2] != ':') return false;
    if (!ParseHexByte(text.substr(0, 2), &fault.function) || !ParseHexByte(text.substr(3), &fault.status)) return false;
    // Status 0 is refused because a record of two zeros is what "none" stores.
    if (fault.function < first || fault.function > last || fault.status == 0) return false;
    *out = fault;
    return true;
}

bool ParseYesNo(std::string_view text, bool* out) {
    if (text != "yes" && text != "no") return false;
    *out = text == "yes";
    return true;
}

// A drive's host directory: an absolute path naming an existing directory,
// kept as its real path.  Empty removes the drive.
bool ParseDriveRoot(std::string_view text, std::string* out) {
    if (text.empty()) {
        out->clear();
        return true;
    }
    if (text[0] != '/') return false;
    std::string path(text);
    char real[PATH_MAX];
    struct stat st;
    // realpath resolves symbolic links and relative steps, and fails when the path does not exist;
    // stat then tells a directory from a file.
    if (!realpath(path.c_str(), real) || stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    *out = real;
    return true;
}

bool ApplySetting(std::string_view name, std::string_view value, MachineSettings* s) {
    uint64_t number = 0;
    // The caller has lowered the name, so "D=/tmp" arrives as "d" and sets index 3.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return ParseDriveRoot(value, &s->drives[name[0] - 'a']);
    if (name == "floppies") {
        if (!ParseNumber(value, 2, &number)) return false;
        s->floppies = static_cast<uint8_t>(number);
        return true;
    }
    if (name == "protect") return ParseLetters(value, &s->protect);
    if (name == "notready") return ParseLetters(value, &s->notReady);
    if (name == "fat") return ParseLetters(value, &s->fat);
    if (name == "dos") return ParseVersion(value, 99, &s->dos);
    if (name == "os2") return ParseVersion(value, 25, &s->os2);
    if (name == "ems") return ParseDriver(value, MACHINE_EMS_MAX_KB, &s->ems);
    if (name == "xms") return ParseDriver(value, MACHINE_XMS_MAX_KB, &s->xms);
    if (name == "extmem") {
        if (!ParseNumber(value, MACHINE_EXTMEM_MAX_KB, &number)) return false;
        s->extendedMemory = static_cast<uint32_t>(number);
        return true;
    }
    if (name == "diskfree") {
        if (!ParseNumber(value, MACHINE_DISKFREE_MAX_KB, &number)) return false;
        s->diskFree = static_cast<int64_t>(number);
        return true;
    }
    if (name == "foreign") return ParseYesNo(value, &s->foreign);
    if (name == "emsfault") return ParseFault(value, 0x40, 0x48, &s->emsFault);
    if (name == "xmsfault") return ParseFault(value, 0x08, 0x0B, &s->xmsFault);
    if (name == "seekfault") return ParseYesNo(value, &s->seekFault);
    return false;
}

}  // namespace

void DefaultMachineSettings(MachineSettings* s) {
    for (std::string& d : s->drives) d.clear();
    s->drives['c' - 'a'].assign(1, '/');
    s->floppies = 0;
    s->protect = s->notReady = s->fat = 0;
    s->dos = {5, 0};
    s->os2 = {1, 30};
    s->ems = {true, {4, 0}, 2048};
    s->xms = {true, {3, 0}, 16384};
    s->extendedMemory = 16384;
    // ParseNumber takes no minus sign, so no diskfree word can produce this value; it stays
    // distinct from a setting of 0.
    s->diskFree = -1;
    s->foreign = false;
    s->emsFault = s->xmsFault = DriverFault{0, 0};
    s->seekFault = false;
}

void ParseMachineSettings(std::string_view text, MachineSettings* settings, std::vector<std::string>* bad) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlankChar(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !IsBlankChar(text[i])) ++i;
        // Only blanks were left after the last word.
        if (i == start) break;
        std::string_view word = text.substr(start, i - start);
        size_t equals = word.find('=');
        bool good = false;
        // The first equals sign divides the word, so a value may contain others. "c=" is well
        // formed and removes the drive, but "=x" has no name and is bad.
        if (equals != std::string_view::npos && equals > 0) {
            // Setting names are read without regard to case; values as written.
            std::string name(word.substr(0, equals));
            std::transform(name.begin(), name.end(), name.begin(), Lower);
            good = ApplySetting(name, word.substr(equals + 1), settings);
        }
        // A bad word that occurs twice is listed once.
        if (!good && std::find(bad->begin(), bad->end(), word) == bad->end()) bad->emplace_back(word);
    }
}

void ConfigureMachine(const char* text) {
    // Set here as well as tested in StartMachine, so an explicit configuration is not replaced
    // later by the one from the environment.
    MachineStarted = true;
    DefaultMachineSettings(&MachineConfig);
    std::vector<std::string> bad;
    // A null text, as getenv gives for an unset variable, leaves the defaults standing.
    if (text) ParseMachineSettings(text, &MachineConfig, &bad);
    for (const std::string& word : bad) std::fprintf(stderr, MACHINE_BAD_SETTING, word.c_str());
    if (!bad.empty()) std::fflush(stderr);
    HostResetDrives();
}

void StartMachine() {
    if (MachineStarted) return;
    ConfigureMachine(std::getenv(MACHINE_VARIABLE));
}
