// getopts: scripts and functions read their own options with the parser the
// builtins use.  The position between calls is kept in GetoptsSaved (the
// executor saves it around function calls) and mirrored in OPTIND; option
// arguments go to OPTARG.
#include <cstdint>
#include <cstring>

#include "builtins/option_parser.h"
#include "builtins/table.h"
#include "exec/executor.h"
#include "vars/variables.h"

namespace {

// Where the scan goes on: OPTIND (or the saved index once OPTIND has lost
// its special meaning) and the saved position inside that argument.  The
// saved position only belongs to the saved argument: when the index was
// moved, or the argument is not long enough for it (another vector), the
// scan starts on a fresh argument.  An index past the arguments is kept
// (the scan is over, and OPTIND stays where it was put); only what the
// 16-bit index cannot hold is brought into range, and an index below 1,
// which would scan the name in element 0, starts at 1.
void PlaceScan(int count, char** vector, bool optindSpecial) {
    int32_t index = optindSpecial ? GetIntegerValue("OPTIND") : GetoptsSaved.index;
    if (index < 1) index = 1;
    if (index > INT16_MAX) index = INT16_MAX;
    int16_t position = GetoptsSaved.position;
    if (index != GetoptsSaved.index || position < 1 || index >= count ||
        static_cast<size_t>(position) >= std::strlen(vector[index]))
        position = 1;
    OptIndex = static_cast<int16_t>(index);
    OptCharPos = position;
    OptArg = nullptr;
}

}  // namespace

int GetoptsCommand(int count, char** vector) {
    if (count < 3) return PrintUsage("getopts optstring name [ arg ... ]");
    const char* letters = vector[1];
    int mode = OPT_ALLOW_PLUS | OPT_REPORT;
    if (*letters == ':') {
        ++letters;
        mode = OPT_ALLOW_PLUS;
    }
    const char* name = vector[2];

    // With arguments the parser's messages name the variable (element 0);
    // without, they name the script ($0).
    char** scan = vector + 2;
    int scanCount = count - 2;
    if (count == 3) {
        if (!PositionalParameters) return 1;
        scan = PositionalParameters;
        scanCount = PositionalCount + 1;
    }
    if (scanCount > INT16_MAX) scanCount = INT16_MAX;

    bool optindSpecial = !(SpecialsOff & SPECIAL_OPTIND);
    PlaceScan(scanCount, scan, optindSpecial);
    int c = NextOption(scanCount, scan, letters, mode);
    GetoptsState state{OptIndex, OptCharPos};
    char* argument = OptArg;
    char sign = OptSign;
    char bad = OptBadChar;

    // Writing OPTIND is no user's assignment: the reset that assigning 1
    // runs must not undo the state just saved (a cluster "-ab" stays on
    // index 1 after its "a").
    GetoptsSaved = state;
    if (optindSpecial) SetIntegerValue("OPTIND", state.index);
    GetoptsSaved = state;

    if (c == -1) return 1;

    char value[3] = {static_cast<char>(c), '\0', '\0'};
    char letter[2] = {bad, '\0'};
    if (c == '?') {
        if (mode & OPT_REPORT) {
            argument = nullptr;
        } else {
            if (argument == OPT_ARG_MISSING) value[0] = ':';
            argument = letter;
        }
    } else if (sign == '+') {
        value[0] = '+';
        value[1] = static_cast<char>(c);
    }
    if (argument && argument != OPT_ARG_MISSING && !(SpecialsOff & SPECIAL_OPTARG)) SetValue("OPTARG", argument);
    SetValue(name, value);
    return 0;
}
