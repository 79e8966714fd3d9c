// The directory and environment builtins: cd, pwd, umask, swap and ver.
// The shell's record of its directory ("~", PWD, OLDPWD) is brought up to
// date from the system after every change of directory or drive.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "builtins/release.h"
#include "builtins/table.h"
#include "core/chars.h"
#include "core/errors.h"
#include "input/files.h"
#include "platform/build.h"
#include "platform/dos/swap_settings.h"
#include "platform/system.h"
#include "vars/environment.h"
#include "vars/variables.h"

namespace {

// Directory names cd builds hold at most this many characters.
constexpr size_t DIRECTORY_LIMIT = 144;

// "x:" in front: the drive number (1 = A), or 0 when the name has none or
// the letter is no drive letter.
bool HasDrive(const char* name) { return name[0] && name[1] == ':'; }
// The underscore is refused before IsLetter is asked. 'C' and 'c' both give 3.
int DriveOf(char letter) {
    int c = static_cast<unsigned char>(letter);
    if (c == '_' || !IsLetter(c)) return 0;
    return ToLowerAscii(c) - 'a' + 1;
}

// Copies text into buffer, cut to DIRECTORY_LIMIT characters.
void CopyCut(char* buffer, size_t used, const char* text) {
    // The text goes in at offset used, and the size passed shrinks by as much, so the end mark
    // always fits: with used at 144 only the mark is written. The buffer must hold DIRECTORY_LIMIT
    // + 1 characters.
    std::snprintf(buffer + used, DIRECTORY_LIMIT + 1 - used, "%s", text);
}

// One candidate of cd: selects its drive, then changes to the rest.  True
// when the shell now stands there; a failure leaves the drive it found.
bool TryDirectory(char* candidate, int startDrive) {
    char* rest = candidate;
    if (HasDrive(candidate)) {
        int drive = DriveOf(candidate[0]);
        // SelectDrive's result is compared with the drive asked for; any other answer means the
        // drive could not be selected.
        if (!drive || SelectDrive(drive) != drive) {
            SelectDrive(startDrive);
            return false;
        }
        rest = candidate + 2;
        // A bare "x:" asks for the drive alone, so selecting it is the whole change.
        if (!*rest) return true;
    }
    FixDosFileName(rest);
    if (SysChangeDirectory(rest) == 0) return true;
    // The drive may have been switched above. It is put back so that the next candidate, if it
    // names no drive, is tried from the starting one.
    SelectDrive(startDrive);
    return false;
}

// Removes a trailing "/" unless the name is a root ("/" or "x:/").
void DropTrailingSlash(char* name) {
    size_t n = std::strlen(name);
    // The length test keeps "/" and the empty name, the next one keeps "c:/"; "c:/bin/" becomes
    // "c:/bin". One slash at most is removed.
    if (n < 2 || name[n - 1] != '/') return;
    if (n == 3 && name[1] == ':') return;
    name[n - 1] = '\0';
}

// A name that stands for itself rather than for a place along CDPATH.
bool IsRooted(const char* name) { return name[0] == '/' || name[0] == '\\' || HasDrive(name); }

// The whole text is an octal number; its value (saturating) in *value.
bool OctalArgument(const char* text, long* value) {
    if (!*text) return false;
    long n = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '7') return false;
        // Growth stops once n reaches 0x10000000. The largest value that can still grow,
        // 0x0FFFFFFF, ends as 0x7FFFFFFF, which fits a 32-bit long. Later digits are still
        // checked, though they no longer count.
        if (n < 0x10000000) n = n * 8 + (*text - '0');
    }
    *value = n;
    return true;
}

// The whole text is a hexadecimal number (an optional "0x" in front); its
// value (saturating above 32 bits) in *value.
bool HexArgument(const char* text, unsigned long* value) {
    // A lone "0x" leaves nothing after the prefix and is refused by the next test.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    if (!*text) return false;
    uint64_t n = 0;
    for (; *text; ++text) {
        int c = ToLowerAscii(static_cast<unsigned char>(*text));
        int digit = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        // The sum has 64 bits and stops growing above 32, so it cannot wrap around. "100000000"
        // reaches 0x100000000 and is then stored as 0xFFFFFFFF.
        if (n <= 0xFFFFFFFFu) n = n * 16 + static_cast<uint64_t>(digit);
    }
    *value = n > 0xFFFFFFFFu ? 0xFFFFFFFFul : static_cast<unsigned long>(n);
    return true;
}

}  // namespace

int CdCommand(int count, char** vector) {
    if (CheckRestricted(vector[0])) return 1;
    if (count > 3) return PrintUsage("cd [ directory | - | [ old string ] [ new string]");

    // With two arguments this is the old string, which therefore must not be empty either.
    const char* target = count > 1 ? vector[1] : GetValue("HOME", false);
    if (!*target) return ReportFailure("cd: no home directory\n");
    char name[DIRECTORY_LIMIT + 1];
    if (std::strcmp(target, "-") == 0) {
        target = GetValue("OLDPWD", false);
        if (!*target) return ReportFailure("cd: no previous directory\n");
    }
    if (count == 3) {
        const char* old = vector[1];
        const char* replacement = vector[2];
        const char* current = GetValue("~", false);
        // The first place where the old string occurs in the current directory is replaced: in
        // "/usr/src", "cd src lib" gives "/usr/lib".
        const char* at = std::strstr(current, old);
        if (!at) return ReportFailure("cd: string not in pwd: %s", old);
        size_t oldLength = std::strlen(old);
        // Measured before the name is built, so that a result over the limit is refused instead of
        // being cut to another directory's name.
        if (std::strlen(current) + std::strlen(replacement) - oldLength > DIRECTORY_LIMIT)
            return ReportFailure("cd: new directory string too long: %s", old);
        std::snprintf(name, sizeof name, "%.*s%s%s", static_cast<int>(at - current), current, replacement,
                      at + oldLength);
    } else {
        CopyCut(name, 0, target);
    }
    DropTrailingSlash(name);

    // Kept because each candidate may select another drive; every failure goes back to this one.
    int startDrive = CurrentDrive();
    bool failedBefore = false;
    bool changed = false;
    char candidate[DIRECTORY_LIMIT + 1];
    // Names with a root or a drive, "c:src" included, skip CDPATH and get a single try.
    if (IsRooted(name)) {
        CopyCut(candidate, 0, name);
        changed = TryDirectory(candidate, startDrive);
    } else {
        // An empty CDPATH still runs the loop once, with an empty element, so the candidate is the
        // name itself, relative to the current directory.
        const char* element = GetValue("CDPATH", false);
        for (;;) {
            const char* end = std::strchr(element, ';');
            size_t n = end ? static_cast<size_t>(end - element) : std::strlen(element);
            if (n > DIRECTORY_LIMIT) n = DIRECTORY_LIMIT;
            std::memcpy(candidate, element, n);
            // Adds the separator only where the element lacks one: "/usr;/home/" with "src" tries
            // "/usr/src" and then "/home/src". An empty element gets none, since that would turn
            // the name into a rooted one.
            if (n > 0 && candidate[n - 1] != '/' && n < DIRECTORY_LIMIT) candidate[n++] = '/';
            candidate[n] = '\0';
            CopyCut(candidate, n, name);
            if (TryDirectory(candidate, startDrive)) {
                changed = true;
                break;
            }
            // Remembers that an earlier element did not lead there, so that the directory finally
            // reached is printed below.
            failedBefore = true;
            if (!end) break;
            element = end + 1;
        }
    }
    if (!changed) {
        // The drive is settled before the shell's variables are read back from the system, so that
        // they match where the shell really stands after a failed cd.
        SelectDrive(startDrive);
        SetDirectoryVariables();
        return ReportFailure("%s: %s\n", name, "bad directory");
    }
    // Must come before the printing, which takes the new directory from "~".
    SetDirectoryVariables();
    if (failedBefore) std::printf("%s\n", GetValue("~", false));
    return 0;
}

int PwdCommand(int count, char** vector) {
    if (count < 2) {
        std::printf("%s\n", GetValue("~", false));
        return 0;
    }
    int status = 0;
    for (int i = 1; i < count; ++i) {
        // Every character of every argument is a drive letter of its own, so "pwd cd" shows the
        // directories of drives C and D.
        for (const char* p = vector[i]; *p; ++p) {
            int drive = DriveOf(*p);
            std::string directory = drive ? SysCurrentDirectory(drive) : std::string();
            // A character that is no drive letter and a drive that yields no directory share this
            // branch; the scan goes on, but the failure status stays.
            if (directory.empty()) {
                status = ReportFailure("%c: bad drive\n", *p);
                continue;
            }
            const char* system = SysFileSystemName(drive);
            bool keepCase = system && std::strcmp(system, "HPFS") == 0;
            for (char& c : directory) c = c == '\\' ? '/' : keepCase ? c : ToLowerAscii(static_cast<unsigned char>(c));
            std::printf("%s\n", directory.c_str());
        }
    }
    return status;
}

int UmaskCommand(int count, char** vector) {
    if (count > 2) return PrintUsage("umask [ new mask ]");
    if (count < 2) {
        // The old mask is learnt only by setting a new one, so 0 is set for a moment and the old
        // mask put back before printing.
        int mask = SysSetFileMask(0);
        SysSetFileMask(mask);
        std::printf("%o\n", static_cast<unsigned>(mask));
        return 0;
    }
    long mask;
    // Checked in full before anything is set, so a bad argument leaves the mask as it was.
    if (!OctalArgument(vector[1], &mask)) return ReportFailure("umask: bad mask (%s)\n", vector[1]);
    SysSetFileMask(static_cast<int>(mask));
    return 0;
}

int SwapCommand(int count, char** vector) {
    SwapSettings* settings = PlatformSwapSettings();
    if (!settings) {
        std::printf("Swapping not available on %s\n", Build.systemName);
        return 0;
    }
    if (count < 2) {
        if (!settings->methods) {
            std::printf("Swapping disabled\n");
            return 0;
        }
        std::printf("Swap devices: ");
        for (const SwapMethodName& method : SwapMethodNames) {
            if (!(settings->methods & method.bit)) continue;
            std::printf("%s ", method.name);
            if (method.bit == SWAP_EXTEND) std::printf("(0x%.6lx) ", static_cast<unsigned long>(settings->extendedStart));
        }
        std::printf("\n");
        return 0;
    }
    // The words build up a new set from nothing and take effect from left to right: "swap disk
    // expand" selects both, "swap disk off extend" only extend.
    settings->methods = 0;
    ReleaseSwapFile(*settings);
    for (int i = 1; i < count; ++i) {
        const char* word = vector[i];
        if (std::strcmp(word, "off") == 0) {
            settings->methods = 0;
            continue;
        }
        if (std::strcmp(word, "on") == 0) {
            settings->methods = SWAP_ALL;
            continue;
        }
        const SwapMethodName* method = nullptr;
        for (const SwapMethodName& m : SwapMethodNames)
            if (std::strcmp(word, m.name) == 0) method = &m;
        // Methods named before the unknown word stay selected, while the earlier set is already
        // gone.
        if (!method) return PrintUsage("swap [ on | off | disk | expand | extend [ address ] ] ...");
        settings->methods |= method->bit;
        unsigned long address;
        // The address is optional, so the next word is taken only if all of it is hexadecimal. In
        // "swap extend disk" the "d" would pass but the "i" does not, and "disk" stays a method.
        if (method->bit == SWAP_EXTEND && i + 1 < count && HexArgument(vector[i + 1], &address)) {
            ++i;
            settings->extendedStart = CheckedExtendedStart(static_cast<uint32_t>(address));
            // Shows the stored value, which is what CheckedExtendedStart returned and not
            // necessarily what was typed.
            std::printf("Extend memory start set to 0x%.6lx\n", static_cast<unsigned long>(settings->extendedStart));
        }
    }
    return 0;
}

int VerCommand(int, char**) {
    PrintRelease(stdout);
    return 0;
}
