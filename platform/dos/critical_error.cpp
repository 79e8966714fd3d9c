// The critical-error handler (interrupt 24h), installed at start-up.
//
// The machine calls it when a service meets a write-protected or
// not-ready drive.  It names the error, the operation and the drive or
// device, shows the extended error, offers the answers the system allows
// and reads one key from the console keyboard.  Everything goes through
// the BIOS teletype, in the colour of the character under the cursor, so
// that it works whatever the shell and DOS are doing.  An Abort while no
// child runs is answered as Fail: a critical error never ends the shell.
#include <cstring>

#include "platform/dos/machine/bios.h"
#include "platform/dos/machine/dos_machine.h"
#include "platform/dos/resident.h"
#include "platform/host/terminal.h"

namespace {

// By extended error code - 19; from 18 up the last.
constexpr const char* ErrorTexts[] = {
    "Write-protect error",
    "Unknown unit",
    "Drive not ready",
    "Unknown command",
    "CRC error",
    "Bad request structure length",
    "Seek error",
    "Unknown media type",
    "Sector not found",
    "Out of paper",
    "Write fault",
    "Read fault",
    "General failure",
    "Sharing violation",
    "Lock violation",
    "Invalid disk change",
    "FCB unavailable",
    "Sharing buffer overflow",
    "Unknown error",
};
constexpr int LAST_TEXT = sizeof ErrorTexts / sizeof ErrorTexts[0] - 1;

constexpr uint8_t FLAG_WRITING = 0x01;
constexpr uint8_t FLAG_FAIL = 0x08;
constexpr uint8_t FLAG_RETRY = 0x10;
constexpr uint8_t FLAG_IGNORE = 0x20;
constexpr uint8_t FLAG_DEVICE = 0x80;
constexpr uint8_t BELL = 0x07;

// The texts are "$"-terminated, as the handler writes them.
void Print(const char* text) {
    uint8_t character, attribute;
    BiosReadCharacter(0, &character, &attribute);
    uint8_t colour = attribute & 0x0F;
    for (const char* p = text; *p && *p != '$'; ++p) BiosTeletype(static_cast<uint8_t>(*p), 0, colour);
}

void PrintCharacter(char c) {
    char text[2] = {c, '$'};
    Print(text);
}

void Hex(char* at, uint8_t value) {
    static const char digits[] = "0123456789ABCDEF";
    at[0] = digits[value >> 4];
    at[1] = digits[value & 0x0F];
}

}  // namespace

uint8_t CriticalErrorHandler(const DosCriticalError& error) {
    Print("\r\n$");
    DosExtendedError extended = DosGetExtendedError();
    int index = extended.code >= 19 ? extended.code - 19 : LAST_TEXT;
    if (index > LAST_TEXT) index = LAST_TEXT;
    Print(ErrorTexts[index]);
    Print(" when $");
    Print((error.flags & FLAG_WRITING) ? "writing $" : "reading $");
    if (error.flags & FLAG_DEVICE) {
        Print("device $");
        char name[10];
        int n = 0;
        while (n < 8 && error.deviceName[n] && error.deviceName[n] != ' ') {
            name[n] = error.deviceName[n];
            ++n;
        }
        name[n++] = ':';
        name[n] = '$';
        Print(name);
    } else {
        Print("disk $");
        char drive[4] = {static_cast<char>('A' + error.drive), ':', '$', 0};
        Print(drive);
    }
    extended = DosGetExtendedError();
    char line[] = "\r\n(Extended Code:   h Class:   h Action:   h Locus:   h)\r\n$";
    Hex(std::strstr(line, "Code:") + 6, static_cast<uint8_t>(extended.code));
    Hex(std::strstr(line, "Class:") + 7, extended.errorClass);
    Hex(std::strstr(line, "Action:") + 8, extended.action);
    Hex(std::strstr(line, "Locus:") + 7, extended.locus);
    Print(line);

    Print("Abort$");
    if (error.flags & FLAG_IGNORE) Print(", Ignore$");
    if (error.flags & FLAG_RETRY) Print(", Retry$");
    if (error.flags & FLAG_FAIL) Print(", Fail$");
    Print("? $");

    uint8_t answer;
    char key;
    // The keyboard in raw mode for the answer, unless the line editor has
    // it so already.
    bool wasRaw = HostConsoleIsRaw();
    HostConsoleRaw();
    for (;;) {
        uint16_t read = BiosReadKey();
        // A keyboard with nothing more to give can only abort.
        key = read == 0 ? 'A' : static_cast<char>(read & 0xFF);
        if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 32);
        if (key == 'I' && (error.flags & FLAG_IGNORE)) {
            answer = DOS_CRITICAL_IGNORE;
            break;
        }
        if (key == 'R' && (error.flags & FLAG_RETRY)) {
            answer = DOS_CRITICAL_RETRY;
            break;
        }
        if (key == 'A') {
            answer = DOS_CRITICAL_ABORT;
            break;
        }
        if (key == 'F' && (error.flags & FLAG_FAIL)) {
            answer = DOS_CRITICAL_FAIL;
            break;
        }
        PrintCharacter(static_cast<char>(BELL));
    }
    if (!wasRaw) HostConsoleRestore();
    char echo[] = " \r\n$";
    echo[0] = key;
    Print(echo);
    if (answer == DOS_CRITICAL_ABORT && !*ResidentArea(RESIDENT_CONTROL + SC_IN_PROGRAM) && (error.flags & FLAG_FAIL))
        answer = DOS_CRITICAL_FAIL;
    return answer;
}
