// The option parser shared by every builtin, getopts and start-up.
#include "builtins/option_parser.h"

#include <cstring>

#include "core/errors.h"

int16_t OptIndex = 1;
// 1 means that a fresh argument starts at OptIndex; a larger value is the place of the next letter
// inside a cluster.
int16_t OptCharPos = 1;
char* OptArg = nullptr;
char OptSign = '-';
char OptBadChar = 0;

namespace {
// Only the address matters: callers recognise the mark by comparing pointers, never by its text.
char MissingArgumentMark[1];
}
char* const OPT_ARG_MISSING = MissingArgumentMark;

void ResetOptions() {
    OptIndex = 1;
    OptCharPos = 1;
}

// Moves past the letter just read; a new argument starts after the last one.
static void AdvanceLetter(const char* argument) {
    // For "-ab" the position goes from 1 to 2 after "a"; after "b" it meets the end, and the scan
    // moves to the next argument.
    ++OptCharPos;
    if (argument[OptCharPos] == '\0') {
        OptCharPos = 1;
        ++OptIndex;
    }
}

int NextOption(int count, char** vector, const char* letters, int mode) {
    // These tests run only at the start of an argument, so a cluster once begun is read to its
    // end, with its sign still in OptSign.
    if (OptCharPos == 1) {
        if (mode & OPT_NO_OPTIONS) return -1;
        if (OptIndex >= count) return -1;
        const char* argument = vector[OptIndex];
        OptSign = argument[0];
        if (!(OptSign == '-' || (OptSign == '+' && (mode & OPT_ALLOW_PLUS)))) return -1;
        if (argument[1] == '\0') return -1;
        if (std::strcmp(argument, "--") == 0) return -1;
        if ((mode & OPT_ALLOW_PLUS) && std::strcmp(argument, "++") == 0) return -1;
    }
    const char* argument = vector[OptIndex];
    char c = argument[OptCharPos];
    // A colon in letters marks the option before it as taking an argument, so it must not match as
    // an option itself.
    const char* found = c != ':' ? std::strchr(letters, c) : nullptr;
    if (found && c != '\0') {
        OptArg = nullptr;
        if (found[1] != ':') {
            AdvanceLetter(argument);
            return static_cast<unsigned char>(c);
        }
        // The argument is either the rest of the word, as in "-u2", or the whole next word, as in
        // "-u 2".
        if (argument[OptCharPos + 1] != '\0') {
            OptArg = const_cast<char*>(argument + OptCharPos + 1);
            ++OptIndex;
        } else {
            ++OptIndex;
            if (OptIndex >= count) {
                if (mode & OPT_REPORT) ReportFailure("%s: option (%c) requires an argument\n", vector[0], c);
                OptBadChar = c;
                OptArg = OPT_ARG_MISSING;
                OptCharPos = 1;
                return '?';
            }
            OptArg = vector[OptIndex];
            ++OptIndex;
        }
        OptCharPos = 1;
        return static_cast<unsigned char>(c);
    }
    if (mode & OPT_REPORT) ReportFailure("%s: illegal option -- %c\n", vector[0], c);
    OptBadChar = c;
    // The bad letter is stepped over, so a caller that goes on gets the next letter of the
    // cluster.
    AdvanceLetter(argument);
    return '?';
}
