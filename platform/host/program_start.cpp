// The start record a Morvane child finds in its environment.
#include "platform/host/program_start.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/host/command_line.h"
#include "platform/host/environment_block.h"
#include "platform/host/machine_config.h"

namespace {

// Appends to out without clearing it, so the caller can build a record piece by piece. Escaping
// ';' keeps the field separators unambiguous, and a NUL becomes "%00", which an environment string
// can hold.
void Encode(std::string* out, std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    for (char ch : text) {
        // Unsigned, so that a byte above 0x7f gives an index of 0 to 15 into hex: ';' (0x3B)
        // becomes "%3B".
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7e || c == '%' || c == ';') {
            *out += '%';
            *out += hex[c >> 4];
            *out += hex[c & 15];
        } else {
            *out += ch;
        }
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// On false, out keeps what was decoded before the bad escape.
bool Decode(std::string_view text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        // Both digits must be there: "%4" at the end is refused, "%41" gives 'A'.
        if (i + 2 >= text.size()) return false;
        int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        *out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

}  // namespace

// The machine name goes in unescaped, so it must hold no ';'. Pid 12, "dos", "C:\A.EXE" and "a;b"
// give "12;dos;C:\A.EXE;a%3Bb".
std::string EncodeStartRecord(long pid, std::string_view machine, std::string_view program,
                              std::string_view payload) {
    std::string text = std::to_string(pid);
    text += ';';
    text += machine;
    text += ';';
    Encode(&text, program);
    text += ';';
    Encode(&text, payload);
    return text;
}

// When this gives false, out may already be partly filled.
bool DecodeStartRecord(std::string_view text, long pid, StartRecord* out) {
    size_t a = text.find(';');
    if (a == std::string_view::npos || a == 0) return false;
    long value = 0;
    for (char c : text.substr(0, a)) {
        // The bound is tested before the multiplication, so value never passes 10000000009.
        if (c < '0' || c > '9' || value > 1000000000L) return false;
        value = value * 10 + (c - '0');
    }
    if (value != pid) return false;
    size_t b = text.find(';', a + 1);
    if (b == std::string_view::npos) return false;
    size_t c = text.find(';', b + 1);
    if (c == std::string_view::npos) return false;
    out->machine = std::string(text.substr(a + 1, b - a - 1));
    if (out->machine != "dos" && out->machine != "os2") return false;
    return Decode(text.substr(b + 1, c - b - 1), &out->program) && Decode(text.substr(c + 1), &out->payload);
}

bool TakeStartRecord(StartRecord* out) {
    const char* value = std::getenv(START_VARIABLE);
    if (!value) return false;
    // Copied first, since unsetenv may invalidate the pointer from getenv.
    std::string text = value;
    unsetenv(START_VARIABLE);
    return DecodeStartRecord(text, static_cast<long>(getpid()), out);
}

bool StartProgram(int argc, char* const* argv, StartRecord* start, std::string* commandLine) {
    StartMachine();
    // Comes before HostTakeEnvironment, so the variable is gone by then. A refused record counts
    // as a host start; commandLine is set only in that case.
    if (TakeStartRecord(start)) return true;
    HostTakeEnvironment();
    *commandLine = JoinDosCommandLine(argv + 1, argc - 1);
    return false;
}
