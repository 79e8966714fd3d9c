// print, echo and read.
#include "builtins/print.h"

#include <cstdio>
#include <cstring>

#include "builtins/option_parser.h"
#include "builtins/print_escapes.h"
#include "builtins/table.h"
#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "input/files.h"
#include "input/script_files.h"
#include "input/sources.h"
#include "platform/system.h"
#include "vars/variables.h"

namespace {

// The line buffer LineInput starts out with; print builds its text in whichever buffer LineInput
// names, and ReadInputLine reads into it.
char OwnLineBuffer[LINE_BUFFER_SIZE];

// The last place is kept for the end mark.
constexpr int LINE_TEXT = LINE_BUFFER_SIZE - 1;  // characters the buffer holds
constexpr char CTRL_Z = 26;
constexpr char DEFAULT_EOF_KEY = 4;  // Ctrl+D, the editor's default

void EnterPendingLine() {
    // The hooks in LineInput may be null, as they are at first; the step is then left out.
    if (LineInput.enterPendingLine) LineInput.enterPendingLine();
}

void AddToHistory(const char* text, bool continuation) {
    if (LineInput.addHistory) LineInput.addHistory(text, continuation);
}

// Writes text to unit: the standard output stream, or the descriptor itself
// for print -u.  A failed write to a unit is kept for the report at the end
// (standard output is checked by the caller of every builtin).
struct PrintStream {
    int unit;       // -1: standard output
    int error = 0;  // the first failed write to unit
    void Write(const char* text, size_t length) {
        if (length == 0) return;
        if (unit < 0)
            std::fwrite(text, 1, length, stdout);
        else if (!error)
            error = WriteFully(unit, text, length);
    }
    void Flush() const {
        if (unit < 0) std::fflush(stdout);
    }
};

// The end of a line: the trailing newlines and end-of-input characters.
size_t TrimmedLength(const char* text, size_t length, char endOfInput) {
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == endOfInput)) --length;
    return length;
}

}  // namespace

LineLinks LineInput = {OwnLineBuffer, nullptr, nullptr, nullptr, nullptr};

// Reads the OptArg that NextOption has just set, so it must be called before the next option is
// parsed. Only a single digit passes: "3" gives 3, "12" is reported and gives -1.
int UnitNumber(const char* command) {
    const char* text = OptArg;
    if (text && IsDigit(text[0]) && text[1] == '\0') return text[0] - '0';
    ReportFailure("%s: %s (%s)\n", "bad unit number", command, text ? text : "");
    return -1;
}

int PrintCommand(int count, char** vector) {
    bool escapes = true, newline = true, history = false, optionsRead = false;
    PrintStream stream{-1};

    // echo reads no options; print does.
    bool isPrint = std::strlen(vector[0]) == 5;
    for (int i = 0; isPrint && i < 5; ++i) isPrint = ToLowerAscii(vector[0][i]) == "print"[i];
    int first = 1;
    if (isPrint) {
        ResetOptions();
        int mode = 0;
        optionsRead = true;
        for (int c; (c = NextOption(count, vector, "Rnprsu:", mode)) != -1;) {
            switch (c) {
            case 'R':
                escapes = false;
                mode = OPT_NO_OPTIONS;
                optionsRead = false;
                break;
            case 'r': escapes = false; break;
            case 'n': newline = false; break;
            case 'p': break;
            case 's': history = true; break;
            case 'u': {
                int unit = UnitNumber("print");
                if (unit < 0) return 1;
                if (!IsOpenDescriptor(unit))
                    return ReportFailure("%s: %s (%s)\n", "bad unit number", "print", OptArg);
                stream.unit = unit;
                break;
            }
            default: return PrintUsage("print [ -Rpnrsu[unit] ] ...");
            }
        }
        first = OptIndex;
    }
    if (!optionsRead && first < count && std::strcmp(vector[first], "-n") == 0) {
        newline = false;
        ++first;
    }

    EnterPendingLine();
    char* buffer = LineInput.lineBuffer;
    size_t used = 0;
    // Writes out what the buffer holds; the history then cannot have the
    // whole text any more.
    auto writeOut = [&] {
        stream.Write(buffer, used);
        used = 0;
        if (history) {
            std::fprintf(stderr, "%s: %s\n", "Line too long for history", "print");
            history = false;
        }
    };
    auto put = [&](char c) {
        if (used == static_cast<size_t>(LINE_TEXT)) writeOut();
        buffer[used++] = c;
    };
    if (stream.unit >= 0) std::fflush(stdout);

    for (int i = first; i < count; ++i) {
        if (used > 996) writeOut();
        const char* p = vector[i];
        while (*p) {
            if (escapes && *p == '\\') {
                Escape escape = DecodeEscape(p + 1);
                if (escape.kind != ESCAPE_NONE) {
                    p += 1 + escape.length;
                    if (escape.kind == ESCAPE_STOP)
                        newline = false;
                    else
                        put(escape.value);
                    continue;
                }
            }
            put(*p++);
        }
        if (i + 1 < count) put(' ');
    }
    if (newline) put('\n');
    stream.Write(buffer, used);
    stream.Flush();

    if (history) {
        size_t length = TrimmedLength(buffer, used, CTRL_Z);
        buffer[length] = '\0';
        AddToHistory(buffer, false);
    }
    return stream.error ? ReportWriteFailure("print", stream.unit, stream.error) : 0;
}

// Reads one line into the shared line buffer and ends it with a newline and an end mark, even if
// the input had no newline. False means a read error or the end of input before any character. The
// end-of-input character is stored before either result.
bool ReadInputLine(int unit, const char* prompt, bool addToHistory, bool continuation, int* endOfInput) {
    bool console = IsConsoleDevice(unit);
    bool editing = console && LineInput.editLine;
    if (prompt && *prompt && !editing) {
        size_t length = std::strlen(prompt);
        std::fflush(stdout);
        if (SysIsTerminal(unit)) {
            // The prompt goes to the terminal being read from; standard error takes it if that
            // write falls short or the unit is no terminal.
            if (SysWrite(unit, prompt, length) != static_cast<long>(length)) std::fputs(prompt, stderr);
        } else {
            std::fputs(prompt, stderr);
        }
        std::fflush(stderr);
    }

    char* buffer = LineInput.lineBuffer;
    char eof = CTRL_Z;
    size_t length = 0;
    if (console) {
        int key = LineInput.endOfInputKey ? LineInput.endOfInputKey() : DEFAULT_EOF_KEY;
        // A key of 0 falls back to Ctrl+Z, which is also the end character for anything but the
        // console.
        eof = static_cast<char>(key == 0 ? CTRL_Z : key);
    }
    *endOfInput = static_cast<unsigned char>(eof);

    if (editing) {
        LineInput.editLine(prompt);
        length = std::strlen(buffer);
        // A line holding nothing but the end key keeps it, so that the caller can recognise the
        // end of input.
        if (length > 1 && buffer[length - 1] == eof) --length;
        // Leaves room for the newline and the end mark added below.
        if (length > static_cast<size_t>(LINE_TEXT - 1)) length = LINE_TEXT - 1;
    } else {
        for (;;) {
            char c;
            long got = ReadFile(unit, &c, 1);
            // The end of input counts as such only before the first character. With "ab" and no
            // newline, this call returns "ab" as a line and the next one returns false.
            if (got < 0 || (length == 0 && (got == 0 || c == eof))) return false;
            if (got == 0 || c == '\n' || c == eof) break;
            buffer[length++] = c;
            // A longer line is split here; the next call reads on from this point.
            if (length == 999) break;
        }
    }
    buffer[length++] = '\n';
    buffer[length] = '\0';

    if (addToHistory) {
        size_t kept = TrimmedLength(buffer, length, eof);
        char stripped = buffer[kept];
        // The line is cut only while the history hook sees it; the character is put back because
        // the caller still needs the newline.
        buffer[kept] = '\0';
        AddToHistory(buffer, continuation);
        buffer[kept] = stripped;
    }
    return true;
}

int ReadCommand(int count, char** vector) {
    char* field = static_cast<char*>(Allocate(LINE_BUFFER_SIZE));
    if (!field) return ReportFailure("%s: %s\n", "read", "Out of memory");

    bool raw = false, history = false;
    int unit = 0;
    ResetOptions();
    for (int c; (c = NextOption(count, vector, "prsu:", 0)) != -1;) {
        switch (c) {
        case 'p': break;
        case 'r': raw = true; break;
        case 's': history = true; break;
        case 'u':
            unit = UnitNumber("read");
            if (unit < 0) return 2;
            break;
        default: return PrintUsage("read [ -prs ] [ -u unit ] [ name?prompt ] [ name ... ]");
        }
    }

    static char replyName[] = "REPLY";
    static char* defaultNames[] = {replyName, nullptr};
    char** names = OptIndex < count ? vector + OptIndex : defaultNames;
    int nameCount = OptIndex < count ? count - OptIndex : 1;
    const char* prompt = nullptr;
    if (char* question = std::strchr(names[0], '?')) {
        names[0] = CopyString(names[0]);
        question = std::strchr(names[0], '?');
        *question = '\0';
        prompt = question + 1;
    }

    PromptVariable = nullptr;
    EnterPendingLine();
    int eof;
    if (!ReadInputLine(unit, prompt, history, false, &eof)) return 1;

    const char* ifs = GetValue("IFS", false);
    const char* p = LineInput.lineBuffer;
    bool inputEnded = false;
    for (int n = 0; n < nameCount; ++n) {
        bool last = n + 1 == nameCount;
        size_t length = 0;
        for (;;) {
            char c = *p;
            if (c == '\0') break;
            if (c == static_cast<char>(eof)) return 1;
            if (c == '\n') {
                // A backslash before the newline continues the line.
                if (!raw && !inputEnded && p > LineInput.lineBuffer && p[-1] == '\\') {
                    if (ReadInputLine(unit, prompt, history, true, &eof)) {
                        p = LineInput.lineBuffer;
                        continue;
                    }
                    inputEnded = true;
                }
                break;
            }
            ++p;
            // An eight-bit byte is a literal character, never a separator.
            if (!last && !IsEightBit(c) && std::strchr(ifs, c)) break;
            if (length < static_cast<size_t>(LINE_TEXT)) field[length++] = c;
        }
        field[length] = '\0';
        SetValue(names[n], field);
    }
    Free(field);
    return 0;
}
