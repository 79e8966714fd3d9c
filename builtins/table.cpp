// The builtin table, the lookup, the usage report, the builtin command and
// the drive-letter command.
#include "builtins/table.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "builtins/option_parser.h"
#include "core/chars.h"
#include "core/errors.h"
#include "platform/build.h"
#include "platform/system.h"
#include "vars/environment.h"

namespace {

// The rows both builds have, in byte order of their names.
const BuiltinEntry SharedRows[] = {
    {".", DotCommand, 0x0B},
    {":", NullCommand, 0x0B},
    {"[", TestCommand, 0x02},
    {"[[", TestCommand, 0x0F},
    {"alias", AliasCommand, 0x1F},
    {"break", BreakCommand, 0x0A},
    {"builtin", BuiltinCommand, 0x03},
    {"cd", CdCommand, 0x02},
    {"continue", BreakCommand, 0x0A},
    {"echo", PrintCommand, 0x02},
    {"eval", EvalCommand, 0x0A},
    {"exec", ExecCommand, 0x0A},
    {"exit", ExitCommand, 0x0A},
    {"export", ExportCommand, 0x1E},
    {"false", FalseCommand, 0x02},
    {"fc", FcCommand, 0x02},
    {"functions", FunctionsCommand, 0x03},
    {"getopts", GetoptsCommand, 0x02},
    {"history", HistoryCommand, 0x02},
    {"let", LetCommand, 0x02},
    {"msdos", MsdosCommand, 0x02},
    {"print", PrintCommand, 0x02},
    {"pwd", PwdCommand, 0x02},
    {"read", ReadCommand, 0x02},
    {"readonly", ReadonlyCommand, 0x1E},
    {"return", ReturnCommand, 0x0A},
    {"set", SetCommand, 0x02},
    {"shift", ShiftCommand, 0x0A},
    {"swap", SwapCommand, 0x02},
    {"test", TestCommand, 0x02},
    {"trap", TrapCommand, 0x0A},
    {"true", NullCommand, 0x02},
    {"type", TypeCommand, 0x02},
    {"typeset", TypesetCommand, 0x1E},
    {"umask", UmaskCommand, 0x02},
    {"unalias", UnaliasCommand, 0x03},
    {"unfunction", UnsetCommand, 0x02},
    {"unset", UnsetCommand, 0x02},
    {"ver", VerCommand, 0x02},
    {"whence", TypeCommand, 0x02},
};
// This count follows the table by itself, so a new shared row needs no other change than its place
// in byte order, which the merge relies on.
constexpr int SHARED_ROWS = sizeof SharedRows / sizeof SharedRows[0];
// This is the room kept for the build's own rows; MergeRows copies no more than this many.
constexpr int MAX_BUILD_ROWS = 16;

// This is a writable copy, because builtin -a and -d change the flags in place. The extra element
// holds the row with the null name that ends the walks over the table.
BuiltinEntry Rows[SHARED_ROWS + MAX_BUILD_ROWS + 1];
int RowCount = 0;

// Compares a command name with a row's name, ignoring the case of ASCII
// letters (the row names are all lower case).
inline int CompareName(const char* name, const char* row) {
    for (;; ++name, ++row) {
        unsigned char a = static_cast<unsigned char>(*name);
        // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61). The row's byte is not folded, so a
        // row name with a capital letter would never match.
        if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a | 0x20);
        unsigned char b = static_cast<unsigned char>(*row);
        // A difference also ends the loop when just one of the names runs out, so neither is read
        // past its terminator.
        if (a != b || a == 0) return a - b;
    }
}

// Merges the shared rows with the build's own, keeping byte order.
bool MergeRows() {
    // The clamp keeps the merge within Rows, whatever count the build gives.
    int extra = BuildBuiltinRowCount < MAX_BUILD_ROWS ? BuildBuiltinRowCount : MAX_BUILD_ROWS;
    int i = 0, j = 0;
    while (i < SHARED_ROWS || j < extra) {
        // Once one side is used up the other is taken without reading the finished one. When both
        // have the same name the build's row goes first, and so the lookups, which stop at the
        // first match, find that one.
        bool takeShared =
            j >= extra || (i < SHARED_ROWS && std::strcmp(SharedRows[i].name, BuildBuiltinRows[j].name) < 0);
        Rows[RowCount++] = takeShared ? SharedRows[i++] : BuildBuiltinRows[j++];
    }
    Rows[RowCount] = BuiltinEntry{nullptr, nullptr, 0};
    return true;
}

// The initializer exists to run the merge at startup. Objects of one source file are initialized
// in the order of their definitions, so this must stay above FirstRow, whose constructor reads
// Rows and RowCount.
[[maybe_unused]] const bool Merged = MergeRows();

// Where the rows of each first byte begin: the rows of byte c are
// FirstRow[c] up to FirstRow[c + 1] (the table is in byte order).
struct FirstRowIndex {
    // There are 257 entries so that start[c + 1] exists even for byte 255.
    int16_t start[257];
    FirstRowIndex() {
        int row = 0;
        // The row index only moves forward, so one pass fills all entries. A byte that begins no
        // row gets the same start as the byte after it, which makes its range empty. With the
        // shared rows alone, '[' would get 2 and the next byte 4, covering "[" and "[[".
        for (int c = 0; c < 256; ++c) {
            while (row < RowCount && static_cast<unsigned char>(Rows[row].name[0]) < c) ++row;
            start[c] = static_cast<int16_t>(row);
        }
        start[256] = static_cast<int16_t>(RowCount);
    }
};
const FirstRowIndex FirstRow;

// The whole table, ignoring case, without relying on its order.
BuiltinEntry* FindRow(const char* name) {
    for (BuiltinEntry* row = Rows; row->name; ++row)
        if (CompareName(name, row->name) == 0) return row;
    return nullptr;
}

}  // namespace

BuiltinEntry* const BuiltinTable = Rows;

int BuiltinCount() { return RowCount; }

namespace {

constexpr int NO_ROW = -1;

// The row of name, or NO_ROW.
int RowOf(const char* name) {
    // The table is sorted, so the rows that begin with the name's first
    // byte (lower-cased) are the only ones that can match.
    unsigned char first = static_cast<unsigned char>(name[0]);
    if (first >= 'A' && first <= 'Z') first = static_cast<unsigned char>(first | 0x20);
    // The first byte is already known to match, so the comparison starts at the second. For an
    // empty name the range is that of byte 0, which is empty as long as no row has an empty name,
    // so name + 1 is not read.
    for (int row = FirstRow.start[first], end = FirstRow.start[first + 1]; row < end; ++row)
        if (CompareName(name + 1, Rows[row].name + 1) == 0) return row;
    return NO_ROW;
}

}  // namespace

KeptBuiltinLookup KeptLookup;

BuiltinMatch FindBuiltinAfresh(const char* name) {
    // Drive names are answered before anything is stored in KeptLookup. Testing name[0] first
    // keeps the read of name[1] inside an empty name.
    if (name[0] && name[1] == ':' && IsDriveName(name)) return BuiltinMatch{ChangeDrive, BUILTIN_ALWAYS};
    int row = RowOf(name);
    size_t n = std::strlen(name);
    // A name of up to 15 characters fits with its terminator. A longer one clears the pointer, so
    // the previous entry is dropped too and the long name is searched for each time.
    KeptLookup.pointer = n < sizeof KeptLookup.text ? name : nullptr;
    if (KeptLookup.pointer) {
        std::memcpy(KeptLookup.text, name, n + 1);
        // A miss is kept as well, as a null row, which spares a second search for words that are
        // not builtins.
        KeptLookup.row = row == NO_ROW ? nullptr : &Rows[row];
    }
    if (row == NO_ROW) return BuiltinMatch{nullptr, 0};
    return BuiltinMatch{Rows[row].handler, Rows[row].flags};
}

int PrintUsage(const char* text) { return ReportFailure("Usage: %s\n", text) + 1; }

int32_t DecimalArgument(const char* text) {
    if (!*text) return -1;
    int64_t value = 0;
    for (; *text; ++text) {
        if (!IsDigit(static_cast<unsigned char>(*text))) return -1;
        // Adding stops once the limit is reached, so the 64-bit value cannot overflow, but the
        // loop goes on checking that the rest are digits. "99999999999" stops at 9999999999 and
        // gives 2147483647.
        if (value < INT32_MAX) value = value * 10 + (*text - '0');
    }
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

int BuiltinCommand(int count, char** vector) {
    if (count < 2) {
        for (BuiltinEntry* row = Rows; row->name; ++row)
            std::printf("%s %s%s\n", "builtin", row->name, (row->flags & BUILTIN_PREFERRED) ? " - preferred" : "");
        return 0;
    }
    // Zero means that no option was given, and then the named builtin is run instead of being
    // reported on or changed.
    int action = 0;
    ResetOptions();
    for (int c; (c = NextOption(count, vector, "sad", 0)) != -1;) {
        if (c == '?') return PrintUsage("builtin [ -ads ] [ commands ]");
        // The last option wins: with -s -a only 'a' is carried out.
        action = c;
    }
    int first = OptIndex;
    if (!action) {
        BuiltinMatch match = FindBuiltin(vector[first]);
        if (!match.handler) {
            std::printf("%s: %s\n", vector[first], "not a builtin\n");
            return 1;
        }
        // The vector is moved up so that the builtin finds its own name in element 0, as if it had
        // been typed directly.
        return CallBuiltin(match.handler, count - first, vector + first);
    }
    int status = 0;
    for (int i = first; i < count; ++i) {
        // FindRow gives the row itself, whose flags can be changed, where FindBuiltin gives a
        // copy. Drive names have no row, so "builtin -s c:" says that c: is not a builtin,
        // although "builtin c:" changes the drive.
        BuiltinEntry* row = FindRow(vector[i]);
        if (!row) {
            std::printf("%s: %s\n", vector[i], "not a builtin\n");
            status = 1;
        } else if (action == 's') {
            std::printf("%s: %s\n", vector[i], (row->flags & BUILTIN_PREFERRED) ? "builtin" : "external");
        } else if (action == 'a') {
            row->flags |= BUILTIN_PREFERRED;
        } else if (row->flags & BUILTIN_ALWAYS) {
            // Refusing to clear the flag is only reported; the status stays as it was.
            std::printf("%s: %s\n", vector[i], "always builtin");
        } else {
            row->flags &= ~BUILTIN_PREFERRED;
        }
    }
    // One unknown name makes the status 1, but the names after it are still handled.
    return status;
}

int ChangeDrive(int count, char** vector) {
    if (count > 1) return PrintUsage("drive:");
    char letter = vector[0][0];
    // Drives are numbered from 1 for a, in either case: "C:" gives 'c' - 'a' + 1 = 3.
    int drive = ToLowerAscii(static_cast<unsigned char>(letter)) - 'a' + 1;
    SysSelectDrive(drive);
    SetDirectoryVariables();
    // Success is judged by asking for the current drive again, not by a result of the selection.
    if (SysCurrentDrive() != drive) return ReportFailure("%c: bad drive\n", letter);
    return 0;
}
