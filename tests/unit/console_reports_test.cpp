// The console's cursor position questions over a pseudo-terminal whose other side the test plays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/host/terminal.h"

namespace {

// The terminal's side of the pseudo-terminal.
int Master = -1;

void Answer(const std::string& bytes) {
    ssize_t n = write(Master, bytes.data(), bytes.size());
    (void)n;
}

// Whether the console asked for the position since the last call: what it
// wrote is all there once it has returned.
bool Asked() {
    std::string seen;
    char chunk[256];
    for (;;) {
        struct pollfd p {Master, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
        ssize_t n = read(Master, chunk, sizeof chunk);
        if (n <= 0) break;
        seen.append(chunk, static_cast<size_t>(n));
    }
    return seen.find("\033[6n") != std::string::npos;
}

// Each check, in the child that has the pseudo-terminal as its console; the
// exit status is the number of the first that failed.
int Checks() {
    int row = -1, column = -1;
    HostConsoleRaw();
    // Answered in time.
    Answer("\033[7;9R");
    HostConsoleGetCursor(&row, &column);
    if (!Asked() || row != 6 || column != 8) return 1;
    // Not answered in time: the bottom row's start.
    HostConsoleGetCursor(&row, &column);
    if (!Asked() || row != 24 || column != 0) return 2;
    // The late answer is passed over for the answer to the next question.
    Answer("\033[3;4R\033[5;6R");
    HostConsoleGetCursor(&row, &column);
    if (!Asked() || row != 4 || column != 5) return 3;
    // A late answer arriving between keys is no key.
    HostConsoleGetCursor(&row, &column);
    Asked();
    Answer("\033[1;2Rx");
    HostKey key{};
    if (HostConsoleReadKey(&key, 5000) != 1 || key.character != 'x') return 4;
    // Several questions in a row without an answer: no more are asked.
    for (int i = 0; i < 3; ++i) {
        HostConsoleGetCursor(&row, &column);
        if (!Asked()) return 5;
    }
    HostConsoleGetCursor(&row, &column);
    if (Asked()) return 6;
    // Until the late answers show that the terminal answers after all.
    Answer("\033[2;2R\033[2;3R\033[2;4Ry");
    if (HostConsoleReadKey(&key, 5000) != 1 || key.character != 'y') return 7;
    Answer("\033[8;1R");
    HostConsoleGetCursor(&row, &column);
    if (!Asked() || row != 7 || column != 0) return 8;
    return 0;
}

TEST(ConsoleReports, LateAnswersAreDroppedAndASlowTerminalIsStillAsked) {
    Master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(Master, 0);
    ASSERT_EQ(grantpt(Master), 0);
    ASSERT_EQ(unlockpt(Master), 0);
    struct winsize size {};
    size.ws_col = 80;
    size.ws_row = 25;
    ASSERT_EQ(ioctl(Master, TIOCSWINSZ, &size), 0);
    int slave = open(ptsname(Master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The console is the terminal of standard input.
        dup2(slave, 0);
        close(slave);
        int failed = Checks();
        HostConsoleRestore();
        _exit(failed);
    }
    close(slave);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(Master);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "check " << WEXITSTATUS(status) << " failed";
}

}  // namespace
