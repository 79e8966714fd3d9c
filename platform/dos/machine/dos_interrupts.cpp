// Interrupt vectors and the process services of the DOS machine.
#include "platform/dos/machine/dos_interrupts.h"

#include "platform/dos/machine/bios.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform/system.h"

namespace {

// Gives 0, which is no signal number, for a vector without a host signal; both callers test for it
// before they touch a signal.
int SignalOf(uint8_t number) {
    switch (number) {
    case DOS_VECTOR_DIVIDE: return SIGFPE;
    case DOS_VECTOR_BREAK: return SIGINT;
    default: return 0;
    }
}

}  // namespace

DosInterruptHandler DosGetVector(uint8_t number) {
    int signal = SignalOf(number);
    if (!signal) return SIG_DFL;
    struct sigaction current;
    // With a null new action sigaction only reports the handler and leaves it in place.
    if (sigaction(signal, nullptr, &current) != 0) return SIG_DFL;
    return current.sa_handler;
}

void DosSetVector(uint8_t number, DosInterruptHandler handler) {
    int signal = SignalOf(number);
    if (!signal) return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // A wait for a child goes on after the handler.
    action.sa_flags = SA_RESTART;
    SysSetSignalAction(signal, &action, nullptr);
}

void DosPrintString(const char* text) {
    const char* end = std::strchr(text, '$');
    // Without a '$' the text runs to its terminating zero.
    size_t n = end ? static_cast<size_t>(end - text) : std::strlen(text);
    while (n > 0) {
        ssize_t w = write(1, text, n);
        // A write may take only part of the text, so the loop goes on from there; an error drops
        // the rest.
        if (w <= 0) break;
        text += w;
        n -= static_cast<size_t>(w);
    }
}

uint8_t DosCheckInputStatus() {
    uint16_t key;
    return BiosKeyStatus(&key) ? 0xFF : 0;
}

// _exit runs no atexit handlers and flushes no stdio buffers.
[[noreturn]] void DosTerminate(uint8_t code) { _exit(code); }
