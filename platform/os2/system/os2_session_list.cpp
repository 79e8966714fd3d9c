// The task list (switch list) of the emulated OS/2 machine and the
// application-type query.
#include "platform/os2/system/os2_session_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/host/drive_map.h"
#include "platform/host/process.h"
#include "platform/os2/system/os2_services.h"

namespace {

constexpr uint16_t ERROR_FILE_NOT_FOUND_CODE = 2;
constexpr uint16_t ERROR_ACCESS_DENIED_CODE = 5;
constexpr uint16_t ERROR_INVALID_PARAMETER_CODE = 87;

SWCNTRL ShellEntry;

// The title goes to the controlling terminal.  A process without one that
// does not lead its session can never get one: once that is seen, the
// terminal is not looked for again.
bool NoTerminalForGood = false;

int OpenTitleTerminal() {
    if (NoTerminalForGood) {
        errno = ENXIO;
        return -1;
    }
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO && getsid(0) != getpid()) NoTerminalForGood = true;
    return fd;
}

// The libraries whose use makes a program a windowed one.
const char* const WindowingLibraries[] = {
    "libX11.so", "libxcb.so", "libwayland-client.so", "libgtk-", "libQt5Gui", "libQt6Gui", "libSDL2",
};

bool UsesWindowingLibrary(const std::string& host) {
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The names of the libraries a program needs stand near its start.
    static char buffer[256 * 1024];
    ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    // The length is tested first, so the four magic bytes are compared only when they were read; a
    // read that gave -1 ends here too.
    if (n < 4 || std::memcmp(buffer, "\177ELF", 4) != 0) return false;
    std::string_view text(buffer, static_cast<size_t>(n));
    for (const char* library : WindowingLibraries)
        if (text.find(library) != std::string_view::npos) return true;
    return false;
}

}  // namespace

uint32_t WinQuerySwitchHandle(uint32_t, uint32_t processId) {
    PidInfo self;
    DosGetPID(&self);
    if (processId != self.pid) return 0;
    ShellEntry.processId = processId;
    return 1;
}

uint16_t WinQuerySwitchEntry(uint32_t handle, SWCNTRL* entry) {
    if (handle != 1) return ERROR_INVALID_PARAMETER_CODE;
    *entry = ShellEntry;
    return 0;
}

uint16_t WinChangeSwitchEntry(uint32_t handle, const SWCNTRL* entry) {
    if (handle != 1) return ERROR_INVALID_PARAMETER_CODE;
    int fd = OpenTitleTerminal();
    if (fd < 0) return ERROR_ACCESS_DENIED_CODE;
    std::string sequence = std::string("\033]0;") + entry->title + "\007";
    ssize_t written = write(fd, sequence.data(), sequence.size());
    close(fd);
    if (written != static_cast<ssize_t>(sequence.size())) return ERROR_ACCESS_DENIED_CODE;
    ShellEntry = *entry;
    return 0;
}

uint16_t DosQAppType(const char* program, uint16_t* type) {
    // An answer stands while the file's identity, size and time of change
    // are the same: a program run again is not read again.
    struct Known {
        std::string host;
        struct stat status;
        uint16_t type;
    };
    static std::map<std::string, Known> known;
    struct stat now;
    if (auto k = known.find(program); k != known.end() && stat(k->second.host.c_str(), &now) == 0 &&
        now.st_ino == k->second.status.st_ino && now.st_dev == k->second.status.st_dev &&
        now.st_size == k->second.status.st_size && now.st_mtim.tv_sec == k->second.status.st_mtim.tv_sec &&
        now.st_mtim.tv_nsec == k->second.status.st_mtim.tv_nsec) {
        *type = k->second.type;
        return 0;
    }
    HostPath target;
    HostResolveProgram(program, &target);
    if (target.status != HOST_PATH_FOUND) return ERROR_FILE_NOT_FOUND_CODE;
    // A file that is no program at all is typed as a plain one: starting it
    // is what fails.
    *type = !target.isDirectory && UsesWindowingLibrary(target.host) ? FAPPTYP_WINDOWAPI : FAPPTYP_WINDOWCOMPAT;
    Known entry{target.host, {}, *type};
    if (stat(target.host.c_str(), &entry.status) == 0) {
        if (known.size() >= 64) known.clear();
        known[program] = std::move(entry);
    }
    return 0;
}

void SetSwitchTitle(const char* title) {
    // Without a terminal there is no title to change.
    if (NoTerminalForGood) return;
    PidInfo self;
    if (DosGetPID(&self) != 0) return;
    uint32_t handle = WinQuerySwitchHandle(0, self.pid);
    if (!handle) return;
    SWCNTRL entry;
    if (WinQuerySwitchEntry(handle, &entry) != 0) return;
    std::snprintf(entry.title, sizeof entry.title, "%s", title);
    WinChangeSwitchEntry(handle, &entry);
}

void SetShellTitle() { SetSwitchTitle("Morvane"); }
