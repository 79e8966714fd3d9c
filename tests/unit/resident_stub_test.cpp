// The resident stub's handlers on their own: the critical-error handler
// (the texts for each error, a device named from its header, the choices
// the flags allow) and the divide-error handler.  Each case runs in a child
// of its own without a terminal: its keyboard has no key to give, which
// the handler takes as Abort.  (The answer to each key is tested in a real
// terminal, tests/terminal/swap_interrupt_test.cpp.)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "platform/dos/machine/dos_machine.h"
#include "platform/dos/resident.h"
#include "platform/host/terminal.h"

namespace {

struct Answered {
    std::string text;
    int answer;
};

// Runs body in a child without a terminal; gives what it wrote on standard
// error and its exit code (99 when it found a console after all).
template <typename Body>
Answered InChild(Body body) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {"", -1};
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(in[0], 0);
        dup2(out[1], 2);
        close(in[1]);
        close(out[0]);
        if (HostConsolePresent()) _exit(99);
        _exit(body());
    }
    close(in[0]);
    close(out[1]);
    close(in[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

Answered Ask(DosCriticalError error, uint16_t code, bool inProgram) {
    return InChild([&] {
        DosFail(code);
        SetControl(SC_IN_PROGRAM, inProgram ? 1 : 0);
        return CriticalErrorHandler(error);
    });
}

DosCriticalError Error(uint8_t flags, uint8_t drive, const char* device = "") {
    DosCriticalError e{flags, drive, 0, {}};
    std::memcpy(e.deviceName, device, std::strlen(device));
    return e;
}

struct Case {
    const char* what;
    DosCriticalError error;
    uint16_t code;
    bool inProgram;
    const char* text;
    int answer;
};

TEST(CriticalErrorHandler, TextsChoicesAndAnswers) {
    const Case cases[] = {
        {"a device by its header; Abort taken as Fail", Error(0x89, 0, "PRN     "), DOS_WRITE_FAULT, false,
         "\r\nWrite fault when writing device PRN:\r\n(Extended Code: 1Dh Class: 05h Action: 04h Locus: 02h)\r\n"
         "Abort, Fail? A\r\n",
         DOS_CRITICAL_FAIL},
        {"a code past the table reads as unknown; only Abort allowed", Error(0x00, 0), 60, false,
         "\r\nUnknown error when reading disk A:\r\n(Extended Code: 3Ch Class: 0Dh Action: 04h Locus: 01h)\r\n"
         "Abort? A\r\n",
         DOS_CRITICAL_ABORT},
        {"Abort while a program runs stays Abort", Error(0x39, 2), DOS_WRITE_PROTECT, true,
         "\r\nWrite-protect error when writing disk C:\r\n(Extended Code: 13h Class: 0Bh Action: 07h Locus: 02h)\r\n"
         "Abort, Ignore, Retry, Fail? A\r\n",
         DOS_CRITICAL_ABORT},
        {"a device name of eight letters, retry and ignore allowed", Error(0xB1, 0, "PRINTERS"), DOS_NOT_READY, false,
         "\r\nDrive not ready when writing device PRINTERS:\r\n(Extended Code: 15h Class: 0Bh Action: 07h Locus: "
         "02h)\r\nAbort, Ignore, Retry? A\r\n",
         DOS_CRITICAL_ABORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answered a = Ask(c.error, c.code, c.inProgram);
        if (c.text) {
            EXPECT_EQ(a.text, c.text);
        }
        EXPECT_EQ(a.answer, c.answer);
    }
}

TEST(DivideError, WhileSwappedEndsTheProcess) {
    EXPECT_EXIT(StubDivideError(SIGFPE), testing::ExitedWithCode(255), "");
}

}  // namespace
