// The DOS command-line convention: quoting and splitting.
#include "platform/host/command_line.h"

// Converts between argument lists and a DOS command line in both directions. JoinDosCommandLine
// quotes each argument through AppendDosArgument and puts one blank between them;
// SplitDosCommandLine undoes this in one pass over the text. Both sides count a run of backslashes
// before acting on it, since its meaning depends on whether a double quote follows.
void AppendDosArgument(std::string* line, std::string_view argument) {
    bool wrap = argument.empty() || argument.find_first_of(" \t") != std::string_view::npos;
    if (!wrap && argument.find('"') == std::string_view::npos) {
        *line += argument;
        return;
    }
    if (wrap) *line += '"';
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // One backslash before a quote becomes three: two stand for the backslash, the third
            // makes the quote literal.
            line->append(2 * backslashes + 1, '\\');
        } else {
            line->append(backslashes, '\\');
        }
        *line += c;
        backslashes = 0;
    }
    if (wrap) {
        line->append(2 * backslashes, '\\');
        *line += '"';
    } else {
        line->append(backslashes, '\\');
    }
}

std::string JoinDosCommandLine(const char* const* arguments, int count) {
    std::string line;
    for (int i = 0; i < count; ++i) {
        if (i) line += ' ';
        AppendDosArgument(&line, arguments[i]);
    }
    return line;
}

std::string JoinDosCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i) line += ' ';
        AppendDosArgument(&line, arguments[i]);
    }
    return line;
}

std::vector<std::string> SplitDosCommandLine(std::string_view line) {
    std::vector<std::string> arguments;
    size_t i = 0, n = line.size();
    for (;;) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= n) break;
        std::string argument;
        bool quoted = false;
        for (;;) {
            size_t backslashes = 0;
            while (i < n && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            bool copy = true;
            if (i < n && line[i] == '"') {
                if (backslashes % 2 == 0) {
                    if (quoted && i + 1 < n && line[i + 1] == '"') {
                        ++i;  // two quotes inside a quoted part: one literal quote
                    } else {
                        copy = false;
                        quoted = !quoted;
                    }
                }
                // Three backslashes and a quote give one backslash and, as three is odd, a literal
                // quote.
                backslashes /= 2;
            }
            argument.append(backslashes, '\\');
            // A blank inside quotes does not end the argument, and a quote left open runs to the
            // end of the line.
            if (i >= n || (!quoted && (line[i] == ' ' || line[i] == '\t'))) break;
            if (copy) argument += line[i];
            ++i;
        }
        // Stored even when empty, so "" counts as an argument.
        arguments.push_back(std::move(argument));
    }
    return arguments;
}
