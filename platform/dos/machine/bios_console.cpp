// The keyboard and teletype services of the DOS machine over the host
// terminal.
#include "platform/dos/machine/bios_console.h"
#include "platform/dos/machine/dos_interrupts.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The terminal, opened once; -1 when the program has none.
int Terminal() {
    static int fd = -2;
    if (fd == -2) {
        fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 && fd < 20) {
            // Above the handles the programs use.
            int high = fcntl(fd, F_DUPFD_CLOEXEC, 64);
            close(fd);
            fd = high;
        }
    }
    return fd;
}

int KeyboardFd() {
    int t = Terminal();
    return t >= 0 ? t : 0;
}

// The terminal in raw mode for the life of the guard.
struct RawMode {
    int fd;
    termios saved;
    bool set = false;
    explicit RawMode(int descriptor) : fd(descriptor) {
        if (!isatty(fd) || tcgetattr(fd, &saved) != 0) return;
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
        raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        set = tcsetattr(fd, TCSANOW, &raw) == 0;
    }
    ~RawMode() {
        if (set) tcsetattr(fd, TCSANOW, &saved);
    }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
};

// One byte, or -1 at the end.
int ReadByte(int fd) {
    unsigned char c;
    for (;;) {
        ssize_t n = read(fd, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

// The scan codes of the keys a character comes from (letters and digits;
// the others give none).
uint8_t ScanCode(uint8_t c) {
    static const char row[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
    for (size_t i = 0; i + 1 < sizeof row; ++i)
        if (row[i] && row[i] == c) return static_cast<uint8_t>(0x10 + i);
    if (c == '\r') return 0x1C;
    if (c == 0x1B) return 0x01;
    if (c == ' ') return 0x39;
    return 0;
}

}  // namespace

uint16_t BiosReadKey() {
    int fd = KeyboardFd();
    RawMode raw(fd);
    int c = ReadByte(fd);
    if (c < 0) return 0;
    if (c == '\n') c = '\r';
    return static_cast<uint16_t>(ScanCode(static_cast<uint8_t>(c)) << 8 | c);
}

uint8_t BiosShiftState() { return 0; }

bool DosDirectConsoleInput(uint8_t* character) {
    int fd = KeyboardFd();
    RawMode raw(fd);
    pollfd p{fd, POLLIN, 0};
    // The machine waits a moment for a key before it says there is none,
    // so that a program polling the keyboard does not keep the host busy.
    if (poll(&p, 1, 10) != 1 || !(p.revents & POLLIN)) return false;
    int c = ReadByte(fd);
    if (c < 0) return false;
    *character = static_cast<uint8_t>(c == '\n' ? '\r' : c);
    return true;
}

uint16_t BiosReadCell(uint8_t) { return 0x0720; }  // a blank in light grey

void BiosTeletype(uint8_t character, uint8_t, uint8_t) {
    int fd = Terminal();
    if (fd < 0) fd = 2;
    while (write(fd, &character, 1) < 0 && errno == EINTR) {
    }
}

uint8_t DosCheckInputStatus() {
    pollfd p{KeyboardFd(), POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) ? 0xFF : 0;
}
