// The prompt formatter.
#include "input/prompt.h"

#include <cstdio>

#include "builtins/print_escapes.h"
#include "core/chars.h"
#include "core/options.h"
#include "edit/history.h"
#include "platform/build.h"
#include "platform/system.h"
#include "vars/variables.h"

namespace {

// When localtime gives null, the caller's fields stay as they were; PrintPrompt passes zeroes, so
// "%d" would then show "Sun 00-01-00".
void LocalTime(std::tm* now) {
    std::time_t t = std::time(nullptr);
    if (std::tm* local = std::localtime(&t)) *now = *local;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Writes what "%" and letter stand for.
void WritePercent(char letter, const std::tm& now) {
    switch (letter) {
    case 'd':
        // The weekday is cut out of the joined names: day 2 gives offset 6 and three characters,
        // "Tue". tm_year counts from 1900, so 124 prints as 24.
        std::printf("%.3s %.2d-%.2d-%.2d", "SunMonTueWedThuFriSat" + 3 * (now.tm_wday % 7), now.tm_mday,
                    now.tm_mon + 1, now.tm_year % 100);
        break;
    case 't': std::printf("%.2d:%.2d", now.tm_hour, now.tm_min); break;
    case 'v': {
        SysVersion v = SysGetVersion();
        std::printf(Build.promptVersionFormat, v.major, v.minor);
        break;
    }
    case 'p': std::fputs(GetValue("~", false), stdout); break;
    case 'n': {
        const char* directory = GetValue("~", false);
        if (*directory) std::putchar(*directory);
        break;
    }
    case 'e':
        if (State.editorActive) std::printf("%d", NextHistoryNumber());
        break;
    default: break;
    }
}

}  // namespace

PromptClockFunction PromptClock = LocalTime;

void PrintPrompt(const char* variableName) {
    std::tm now{};
    PromptClock(&now);
    const char* p = variableName ? GetValue(variableName, true) : "";
    while (char c = *p) {
        // A letter is consumed together with its "%" even when WritePercent prints nothing for it.
        // A "%" before any other character, as in "%5", falls through and is printed as it stands,
        // while one at the very end is dropped.
        if (c == '%' && (IsAsciiLetter(p[1]) || p[1] == '%' || p[1] == '\0')) {
            if (p[1] == '\0') break;
            if (p[1] == '%')
                std::putchar('%');
            else
                WritePercent(ToLowerAscii(p[1]), now);
            p += 2;
            continue;
        }
        if (c == '\\') {
            Escape e = DecodeEscape(p + 1);
            if (e.kind != ESCAPE_NONE) {
                std::putchar(e.kind == ESCAPE_STOP ? 0 : e.value);
                // One for the backslash itself, the rest for what DecodeEscape took after it.
                p += 1 + e.length;
                continue;
            }
        }
        std::putchar(c);
        ++p;
    }
    // A prompt usually ends without a newline, so buffered output might otherwise stay unseen
    // while input is awaited.
    std::fflush(stdout);
}
