// The terminal behind the emulated console.
//
// The console has a descriptor of its own, above the machines' handles and
// closed in child programs: the terminal of standard input, or /dev/tty.
// Raw mode is entered lazily, by the first key read or cursor query, and
// the mode found the first time is kept: leaving raw mode always puts that
// mode back, so a child program that changed the terminal's modes is undone
// too.  The way back is armed once, at the first raw entry: at exit, and in
// a handler for the fatal signals (it restores the terminal, then lets the
// signal take its course).
//
// Keys: bytes read from the terminal go into a queue and are decoded by
// DecodeKey; a sequence that may go on waits briefly for its next byte.
// The cursor position is asked with the status report "ESC [ 6 n"; keys
// typed meanwhile stay in the queue.
//
// Cells: the terminal cannot be read back, so the console keeps what the
// program wrote on the cursor's row since the last newline it saw (its own
// writes, and those the program notes for a descriptor on a terminal).
#include "platform/host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system.h"

namespace {

constexpr int CONSOLE_DESCRIPTOR_FLOOR = 60;  // above every machine handle
constexpr int SEQUENCE_WAIT_MS = 40;          // for the rest of an escape sequence
constexpr int REPORT_WAIT_MS = 500;           // for the cursor position report
constexpr int UNANSWERED_LIMIT = 3;           // questions in a row without an answer

int ConsoleFd = -2;  // -2 not opened yet, -1 none
struct termios FoundMode;
bool HaveFoundMode = false;
volatile sig_atomic_t RawActive = 0;
bool ShapeChanged = false;
bool Armed = false;
std::string Queue;  // bytes read and not yet decoded
uint8_t LastShift = 0;
volatile sig_atomic_t SizeChanged = 1;
bool Signalled = false;
// The terminal hung up: a read gives nothing, at once, for ever.
bool HungUp = false;
// A terminal that left several questions in a row unanswered is not asked
// again (each would cost the whole wait), until a late answer comes.  An
// answer that comes after its wait is dropped from the input when it
// arrives, not taken for a key.
bool AskReports = true;
int Unanswered = 0;   // questions in a row that found no answer in time
int LateReports = 0;  // answers still owed to questions given up on
int LastRow = 0, LastColumn = 0;
int Columns = 80, Lines = 25;

// What the program itself wrote on the cursor's row since the last newline
// (the terminal cannot be read back).  Colour sequences are passed over;
// any other control sequence makes the row's cells unknown.
struct RowRecord {
    std::string cells;   // from column 0; a blank where nothing was written
    size_t column = 0;   // where the writing left the cursor
    bool unknown = false;
    int escape = 0;      // 1 after ESC, 2 in "ESC [", 3 in "ESC ]"
};
RowRecord Row;

void NoteCharacter(unsigned char c) {
    if (Row.escape == 1) {
        Row.escape = c == '[' ? 2 : c == ']' ? 3 : 0;
        if (Row.escape == 0) Row.unknown = true;
        return;
    }
    if (Row.escape == 2) {
        if (c < 0x40 || c > 0x7e) return;
        Row.escape = 0;
        if (c != 'm') Row.unknown = true;
        return;
    }
    if (Row.escape == 3) {
        // A title or the like, ended by BEL or ST: nothing on the screen.
        if (c == '\a' || c == '\\') Row.escape = 0;
        return;
    }
    switch (c) {
    case '\n':
        Row.cells.clear();
        Row.column = 0;
        Row.unknown = false;
        return;
    case '\r': Row.column = 0; return;
    case '\b':
        if (Row.column > 0) --Row.column;
        return;
    case '\a': return;
    case '\t': Row.column = (Row.column / 8 + 1) * 8; return;
    case 0x1b: Row.escape = 1; return;
    default: break;
    }
    if (c < 0x20 || c == 0x7f) {
        Row.unknown = true;
        return;
    }
    if (Row.column >= static_cast<size_t>(Columns)) {
        // On to the next row.
        Row.cells.clear();
        Row.column = 0;
        Row.unknown = false;
    }
    if (Row.cells.size() <= Row.column) Row.cells.resize(Row.column + 1, ' ');
    Row.cells[Row.column++] = static_cast<char>(c);
}

int Console() {
    if (ConsoleFd != -2) return ConsoleFd;
    int fd = -1;
    if (isatty(0)) fd = fcntl(0, F_DUPFD_CLOEXEC, CONSOLE_DESCRIPTOR_FLOOR);
    if (fd < 0) {
        int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty >= 0) {
            fd = fcntl(tty, F_DUPFD_CLOEXEC, CONSOLE_DESCRIPTOR_FLOOR);
            close(tty);
        }
    }
    ConsoleFd = fd;
    return fd;
}

void WriteAll(const char* text, size_t length) {
    int fd = Console();
    if (fd < 0) return;
    // What the C library holds for the screen goes first.
    std::fflush(stdout);
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
}
void WriteText(const char* text) { WriteAll(text, std::strlen(text)); }

// The way back, safe in a signal handler.
void RestoreNow() {
    if (ConsoleFd < 0) return;
    if (ShapeChanged) {
        static const char normal[] = "\033[0 q";
        ssize_t n = write(ConsoleFd, normal, sizeof normal - 1);
        (void)n;
        ShapeChanged = false;
    }
    if (RawActive && HaveFoundMode) tcsetattr(ConsoleFd, TCSADRAIN, &FoundMode);
    RawActive = 0;
}

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGHUP};
struct sigaction PreviousActions[sizeof FatalSignals / sizeof FatalSignals[0]];

void OnFatalSignal(int signal) {
    RestoreNow();
    for (size_t i = 0; i < sizeof FatalSignals / sizeof FatalSignals[0]; ++i)
        if (FatalSignals[i] == signal) SysSetSignalAction(signal, &PreviousActions[i], nullptr);
    raise(signal);
}

void OnWindowChange(int) { SizeChanged = 1; }

void AtExit() { RestoreNow(); }

void Arm() {
    if (Armed) return;
    Armed = true;
    std::atexit(AtExit);
    for (size_t i = 0; i < sizeof FatalSignals / sizeof FatalSignals[0]; ++i) {
        struct sigaction previous;
        if (sigaction(FatalSignals[i], nullptr, &previous) != 0) continue;
        // A signal the program ignores, or catches for a trap, is no fatal one.
        bool own = previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
        bool crash = FatalSignals[i] != SIGQUIT && FatalSignals[i] != SIGHUP;
        if (previous.sa_handler == SIG_IGN || (own && !crash)) continue;
        PreviousActions[i] = previous;
        struct sigaction action {};
        action.sa_handler = OnFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        SysSetSignalAction(FatalSignals[i], &action, nullptr);
    }
    struct sigaction winch {};
    winch.sa_handler = OnWindowChange;
    sigemptyset(&winch.sa_mask);
    winch.sa_flags = SA_RESTART;
    SysSetSignalAction(SIGWINCH, &winch, nullptr);
}

// Reads what the terminal has into the queue, waiting up to timeout ms
// (-1 for ever).  1 when something came, 0 on time-out, -1 on a signal.
int Fill(int timeout) {
    int fd = Console();
    if (fd < 0) return 0;
    if (HungUp) {
        // Nothing will come; a caller that waits for a key (the shell ignores
        // the hang-up) waits without turning the processor.
        if (timeout != 0) poll(nullptr, 0, timeout < 0 || timeout > 100 ? 100 : timeout);
        return 0;
    }
    struct pollfd p {fd, POLLIN, 0};
    int r = poll(&p, 1, timeout);
    if (r < 0 && errno == EINTR) Signalled = true;
    if (r < 0) return errno == EINTR ? -1 : 0;
    if (r == 0) return 0;
    char chunk[256];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) return -1;
    if (n == 0 || (n < 0 && errno == EIO)) {
        // The terminal has gone.  The hang-up signal it sends may have come
        // while the shell was not waiting; it is raised once more so that
        // the shell acts on it (ends, its temporary files gone), and the
        // wait comes back as interrupted so the shell reaches a safe point.
        HungUp = true;
        RestoreNow();
        std::raise(SIGHUP);
        Signalled = true;
        return -1;
    }
    if (n < 0) return 0;
    Queue.append(chunk, static_cast<size_t>(n));
    return 1;
}

// The length of the position report "ESC [ row ; column R" at the queue's
// position at (0 when there is none), with its values (1-based).
size_t ReportAt(size_t at, int* row, int* column) {
    if (Queue.compare(at, 2, "\033[") != 0) return 0;
    size_t end = at + 2;
    int values[2] = {0, 0}, index = 0;
    while (end < Queue.size() && ((Queue[end] >= '0' && Queue[end] <= '9') || Queue[end] == ';')) {
        if (Queue[end] == ';') {
            if (++index > 1) return 0;
        } else {
            values[index] = values[index] * 10 + (Queue[end] - '0');
        }
        ++end;
    }
    if (end >= Queue.size() || Queue[end] != 'R' || index != 1) return 0;
    *row = values[0];
    *column = values[1];
    return end + 1 - at;
}

// A late answer came: the terminal does answer, only slowly.
void TakeLateReport(size_t at, size_t length) {
    Queue.erase(at, length);
    --LateReports;
    Unanswered = 0;
    AskReports = true;
}

// Drops the late answers already in the queue.
void DropLateReports() {
    int row, column;
    for (size_t at = Queue.find("\033["); LateReports > 0 && at != std::string::npos; at = Queue.find("\033[", at)) {
        if (size_t n = ReportAt(at, &row, &column))
            TakeLateReport(at, n);
        else
            ++at;
    }
}

}  // namespace

bool HostConsolePresent() { return Console() >= 0; }

bool HostConsoleIsRaw() { return RawActive != 0; }

bool HostConsoleWrite(const char* text, size_t length) {
    if (Console() < 0) return false;
    WriteAll(text, length);
    for (size_t i = 0; i < length; ++i) NoteCharacter(static_cast<unsigned char>(text[i]));
    return true;
}

void HostConsoleNoteOutput(int fd, const char* text, size_t length) {
    // Nothing to keep before the console is in use.
    if (ConsoleFd < 0 || (fd != ConsoleFd && !isatty(fd))) return;
    for (size_t i = 0; i < length; ++i) NoteCharacter(static_cast<unsigned char>(text[i]));
}

char HostConsoleCell(int column) {
    if (Row.unknown) return HOST_UNKNOWN_CELL;
    if (column < 0 || static_cast<size_t>(column) >= Row.cells.size()) return ' ';
    return Row.cells[static_cast<size_t>(column)];
}

int HostConsoleCursorColumn() { return LastColumn; }

void HostConsoleRaw() {
    int fd = Console();
    if (fd < 0 || RawActive) return;
    if (!HaveFoundMode) {
        if (tcgetattr(fd, &FoundMode) != 0) return;
        HaveFoundMode = true;
    }
    Arm();
    struct termios raw = FoundMode;
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT));
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
    raw.c_oflag |= OPOST | ONLCR;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSADRAIN, &raw) == 0) RawActive = 1;
}

void HostConsoleRestore() {
    std::fflush(stdout);
    RestoreNow();
}

namespace {

// The key at the front of the queue, waiting up to timeout ms for one;
// taken from the queue when take is set.
int NextKey(HostKey* key, int timeout, bool take) {
    HostConsoleRaw();
    for (;;) {
        if (LateReports > 0) DropLateReports();
        if (!Queue.empty()) {
            size_t n = DecodeKey(Queue, false, key);
            if (n == 0) {
                // A sequence that may go on: its next byte comes at once or
                // not at all.
                int r = Fill(SEQUENCE_WAIT_MS);
                if (r < 0) return -1;
                if (r == 0) n = DecodeKey(Queue, true, key);
            }
            if (n > 0) {
                if (key->character == 0 && key->scan == 0 && key->shift == 0) {
                    Queue.erase(0, n);  // no key
                    continue;
                }
                if (take) {
                    Queue.erase(0, n);
                    LastShift = key->shift;
                }
                return 1;
            }
            continue;
        }
        int r = Fill(timeout);
        if (r <= 0) return r;
    }
}

}  // namespace

int HostConsoleReadKey(HostKey* key, int timeout) { return NextKey(key, timeout, true); }

bool HostConsolePeekKey(HostKey* key) { return NextKey(key, 0, false) == 1; }

uint8_t HostConsoleShiftState() { return LastShift; }

bool HostConsoleSignalled() {
    bool was = Signalled;
    Signalled = false;
    return was;
}

void HostConsoleSize(int* columns, int* lines) {
    if (SizeChanged) {
        SizeChanged = 0;
        struct winsize size {};
        int fd = Console();
        if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            Columns = size.ws_col;
            Lines = size.ws_row;
        }
    }
    *columns = Columns;
    *lines = Lines;
}

void HostConsoleGetCursor(int* row, int* column) {
    // Unanswered: the cursor is taken to be where it was last put, or at
    // the start of the bottom row.
    *row = LastRow;
    *column = LastColumn;
    HostConsoleRaw();
    if (Console() < 0 || !AskReports) return;
    DropLateReports();
    size_t before = Queue.size();
    WriteText("\033[6n");
    // The report comes after any keys typed before it, and after the late
    // answers to earlier questions.
    for (int waits = 0;;) {
        size_t at = Queue.find("\033[", before);
        while (at != std::string::npos) {
            int r, c;
            size_t n = ReportAt(at, &r, &c);
            if (n == 0) {
                at = Queue.find("\033[", at + 1);
                continue;
            }
            if (LateReports > 0) {
                TakeLateReport(at, n);
                at = Queue.find("\033[", at);
                continue;
            }
            Queue.erase(at, n);
            Unanswered = 0;
            *row = LastRow = r > 0 ? r - 1 : 0;
            *column = LastColumn = c > 0 ? c - 1 : 0;
            return;
        }
        int r = Fill(REPORT_WAIT_MS);
        if (r == 0) {
            // No answer in time: it may still come.
            ++LateReports;
            if (++Unanswered >= UNANSWERED_LIMIT) AskReports = false;
            int columns, lines;
            HostConsoleSize(&columns, &lines);
            *row = LastRow = lines - 1;
            *column = LastColumn = 0;
            return;
        }
        if (++waits > 64) return;
    }
}

void HostConsoleSetCursor(int row, int column) {
    LastRow = row;
    LastColumn = column;
    char text[32];
    std::snprintf(text, sizeof text, "\033[%d;%dH", row + 1, column + 1);
    WriteText(text);
}

void HostConsoleWriteCells(char c, int count) {
    if (count <= 0) return;
    std::string text = "\0337";
    text.append(static_cast<size_t>(count), c);
    text += "\0338";
    WriteAll(text.data(), text.size());
}

void HostConsoleClear() {
    WriteText("\033[2J");
    Row.cells.clear();
    Row.unknown = false;
}

void HostConsoleCursorShape(HostCursorShape shape) {
    if (Console() < 0) return;
    switch (shape) {
    case CURSOR_NORMAL:
        if (!ShapeChanged) return;
        WriteText("\033[0 q");
        ShapeChanged = false;
        return;
    case CURSOR_BLOCK: WriteText("\033[2 q"); break;
    case CURSOR_HALF: WriteText("\033[4 q"); break;
    }
    ShapeChanged = true;
}
