// The resident stub's handlers on their own: the critical-error handler
// (the texts for each error, a device named from its header, the choices
// the flags allow, the answer to each key), WaitKey and the divide-error
// handler.  Each case runs in a child of its own without a terminal, so
// that the keyboard is the keys piped to it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "platform/dos/machine/dos_machine.h"
#include "platform/dos/resident.h"

namespace {

struct Answered {
    std::string text;
    int answer;
};

// Runs body in a child without a terminal, its keyboard the keys; gives
// what it wrote on standard error and its exit code.
template <typename Body>
Answered InChild(const std::string& keys, Body body) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {"", -1};
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(in[0], 0);
        dup2(out[1], 2);
        close(in[1]);
        close(out[0]);
        _exit(body());
    }
    close(in[0]);
    close(out[1]);
    if (write(in[1], keys.data(), keys.size()) < 0) return {"", -1};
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

Answered Ask(DosCriticalError error, uint16_t code, const std::string& keys, bool inProgram) {
    return InChild(keys, [&] {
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
    const char* keys;
    bool inProgram;
    const char* text;
    int answer;
};

TEST(CriticalErrorHandler, TextsChoicesAndAnswers) {
    const Case cases[] = {
        {"a device by its header; a choice not allowed rings the bell", Error(0x89, 0, "PRN     "), DOS_WRITE_FAULT,
         "if", false,
         "\r\nWrite fault when writing device PRN:\r\n(Extended Code: 1Dh Class: 05h Action: 04h Locus: 02h)\r\n"
         "Abort, Fail? \aF\r\n",
         DOS_CRITICAL_FAIL},
        {"a code past the table reads as unknown; only Abort allowed", Error(0x00, 0), 60, "a", false,
         "\r\nUnknown error when reading disk A:\r\n(Extended Code: 3Ch Class: 0Dh Action: 04h Locus: 01h)\r\n"
         "Abort? A\r\n",
         DOS_CRITICAL_ABORT},
        {"Abort while a program runs stays Abort", Error(0x39, 2), DOS_WRITE_PROTECT, "A", true,
         "\r\nWrite-protect error when writing disk C:\r\n(Extended Code: 13h Class: 0Bh Action: 07h Locus: 02h)\r\n"
         "Abort, Ignore, Retry, Fail? A\r\n",
         DOS_CRITICAL_ABORT},
        {"Abort while none runs is Fail; Ignore and Retry", Error(0x38, 0), DOS_NOT_READY, "a", false,
         "\r\nDrive not ready when reading disk A:\r\n(Extended Code: 15h Class: 0Bh Action: 07h Locus: 02h)\r\n"
         "Abort, Ignore, Retry, Fail? A\r\n",
         DOS_CRITICAL_FAIL},
        {"Ignore", Error(0x38, 0), DOS_NOT_READY, "i", false, nullptr, DOS_CRITICAL_IGNORE},
        {"Retry", Error(0x38, 0), DOS_NOT_READY, "r", false, nullptr, DOS_CRITICAL_RETRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answered a = Ask(c.error, c.code, c.keys, c.inProgram);
        if (c.text) {
            EXPECT_EQ(a.text, c.text);
        }
        EXPECT_EQ(a.answer, c.answer);
    }
}

int Interrupts = 0;
void CountInterrupt(int) { ++Interrupts; }

TEST(WaitKey, GivesTheKeyAndRaisesTheInterruptForCtrlC) {
    Answered a = InChild("x", [] { return WaitKey() == 'x' ? 0 : 1; });
    EXPECT_EQ(a.answer, 0);
    a = InChild("\x03", [] {
        signal(SIGINT, CountInterrupt);
        return WaitKey() == 3 && Interrupts == 1 ? 0 : 1;
    });
    EXPECT_EQ(a.answer, 0);
    EXPECT_FALSE(CheckDesqview());
}

TEST(DivideError, WhileSwappedEndsTheProcess) {
    EXPECT_EXIT(StubDivideError(SIGFPE), testing::ExitedWithCode(255), "");
}

}  // namespace
