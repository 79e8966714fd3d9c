#include "platform/os2/system/os2_session_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/drive_map.h"
#include "platform/host/process.h"
#include "platform/os2/system/os2_services.h"

namespace {

constexpr uint16_t ERROR_FILE_NOT_FOUND_CODE = 2;
constexpr uint16_t ERROR_ACCESS_DENIED_CODE = 5;
constexpr uint16_t ERROR_INVALID_PARAMETER_CODE = 87;

SWCNTRL ShellEntry;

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
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ERROR_ACCESS_DENIED_CODE;
    std::string sequence = std::string("\033]0;") + entry->title + "\007";
    ssize_t written = write(fd, sequence.data(), sequence.size());
    close(fd);
    if (written != static_cast<ssize_t>(sequence.size())) return ERROR_ACCESS_DENIED_CODE;
    ShellEntry = *entry;
    return 0;
}

uint16_t DosQAppType(const char* program, uint16_t* type) {
    HostPath target;
    HostResolvePath(program, &target);
    HostResolveProgramAlias(program, &target);
    if (target.status != HOST_PATH_FOUND) return ERROR_FILE_NOT_FOUND_CODE;
    // A file that is no program at all is typed as a plain one: starting it
    // is what fails.
    *type = !target.isDirectory && UsesWindowingLibrary(target.host) ? FAPPTYP_WINDOWAPI : FAPPTYP_WINDOWCOMPAT;
    return 0;
}

void SetSwitchTitle(const char* title) {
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
