// fc: lists history entries, or edits a range of them and runs the result
// as the next command line.
//
// The range goes to a new temporary file, the editor (FCEDIT or -e) is run
// on it, and what the file holds afterwards, with one substitution old=new
// made when asked, is left in the line editor's buffer with RunLineNext
// set: the terminal input takes it as the next line, and it becomes a
// history entry in place of the fc command, which goes first.
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/option_parser.h"
#include "builtins/table.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "edit/history.h"
#include "edit/line_editor.h"
#include "exec/search.h"
#include "input/files.h"
#include "input/heredoc.h"
#include "input/script_files.h"
#include "platform/system.h"
#include "vars/variables.h"

namespace {

constexpr const char* FC_USAGE =
    "fc [ -e EditorName ] [ -nlr ] [ First [Last]]\n       fc -e - [ Old=New ] [ Command ]";
constexpr int FC_BUFFER = 1001;
constexpr int FC_READ_LIMIT = 999;
constexpr char CTRL_Z = 26;

// An operand as a history number: a decimal number (negative: back from
// the newest), or the newest entry that begins with it; 0 or less when
// there is none.
int EventNumber(const char* operand) {
    const char* p = operand;
    if (*p == '-' || *p == '+') ++p;
    bool number = *p != '\0';
    for (const char* q = p; *q; ++q)
        if (*q < '0' || *q > '9') number = false;
    if (!number) return FindHistoryPrefix(operand);
    long value = std::strtol(operand, nullptr, 10);
    if (value < 0) value += CurrentHistoryNumber;
    return value > 32767 ? 32767 : static_cast<int>(value);
}

}  // namespace

int FcCommand(int count, char** vector) {
    if (!State.interactive || !SysIsTerminal(0)) return ReportFailure("fc: only available in interactive mode\n");
    char* buffer = static_cast<char*>(Allocate(FC_BUFFER));
    if (!buffer) return ReportFailure("%s: %s\n", "fc", "Out of memory");

    const char* editor = GetValue("FCEDIT", false);
    bool numbers = true, listing = false, reverse = false;
    ResetOptions();
    for (int c; (c = NextOption(count, vector, "e:nlr", 0)) != -1;) {
        switch (c) {
        case 'e': editor = OptArg; break;
        case 'n': numbers = false; break;
        case 'l': listing = true; break;
        case 'r': reverse = true; break;
        default: return PrintUsage(FC_USAGE);
        }
    }
    int operand = OptIndex;
    std::string oldText, newText;
    bool substitute = false;
    if (operand < count && std::strchr(vector[operand], '=')) {
        const char* equals = std::strchr(vector[operand], '=');
        oldText.assign(vector[operand], static_cast<size_t>(equals - vector[operand]));
        newText = equals + 1;
        substitute = true;
        ++operand;
    }
    if (!listing) RemoveNewestHistory();

    int range[2] = {0, 0};
    int given = 0;
    for (; operand < count && given < 2; ++operand, ++given) {
        int number = EventNumber(vector[operand]);
        if (number <= 0) return ReportFailure("fc: event <%s> not found\n", vector[operand]);
        range[given] = number;
    }
    int newest = CurrentHistoryNumber;
    int first = given > 0 ? range[0] : (listing ? newest - 16 : newest);
    if (first <= 0) first = 1;
    int last = given > 1 ? range[1] : (listing ? newest : first);

    if (listing) {
        std::string text;
        ListHistory(reverse, numbers, first, last, &text);
        std::fputs(text.c_str(), stdout);
        return 0;
    }

    if (!editor || !*editor) return ReportFailure("fc: editor not defined\n");
    // The edit file stays open (and so listed for deletion on every way out
    // of the shell) until the edited text has been read back; closing its
    // descriptor deletes it.
    const char* created = nullptr;
    int kept = CreateTempFile(O_RDWR | O_CLOEXEC, &created, EDIT_FILE);
    if (kept < 0) return ReportFailure("fc: cannot create %s\n", created ? created : TempFileName());
    struct EditFile {
        int fd;
        ~EditFile() { CloseFile(fd, true); }
    } file{MoveAboveMark(kept)};
    if (file.fd < 0) return 1;
    std::string name = created;
    std::string text;
    int written = ListHistory(reverse, false, first, last, &text);
    if (int error = text.empty() ? 0 : WriteFully(file.fd, text.data(), text.size()))
        return ReportWriteFailure("fc", file.fd, error);
    if (written == 0) return ReportFailure("fc: no matches\n");
    if (std::strcmp(editor, "-") != 0) {
        char* words[] = {CopyString(editor), CopyString(name.c_str()), nullptr};
        if (RunProgramByName(words, 0) == -1) return 1;
    }
    // Read by name again: an editor may have replaced the file.
    int fd = OpenFile(false, name.c_str(), O_RDONLY | OPEN_TEXT, 0);
    if (fd < 0) return ReportFailure("fc: cannot re-open edit file (%s)\n", name.c_str());
    long length = 0;
    for (;;) {
        long n = ReadFile(fd, buffer + length, static_cast<unsigned long>(FC_READ_LIMIT - length));
        if (n < 0) {
            CloseFile(fd, true);
            return 1;
        }
        if (n == 0) break;
        length += n;
        if (length >= FC_READ_LIMIT) break;
    }
    CloseFile(fd, true);
    if (length == 0) return 0;
    if (length >= FC_READ_LIMIT) return ReportFailure("fc: command line too long\n");
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == CTRL_Z)) --length;
    buffer[length] = '\0';

    std::string line = buffer;
    if (substitute) {
        size_t at = line.find(oldText);
        if (at == std::string::npos) return ReportFailure("fc: string not found");
        if (line.size() - oldText.size() + newText.size() >= 998) return ReportFailure("fc: command line too long\n");
        line.replace(at, oldText.size(), newText);
    }
    std::memcpy(LineBuffer, line.c_str(), line.size() + 1);
    std::printf("%s\n", LineBuffer);
    std::fflush(stdout);
    RunLineNext = true;
    return 0;
}
