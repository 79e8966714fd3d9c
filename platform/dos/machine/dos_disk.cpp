// Drives, directories and the version of the DOS machine.
#include <unistd.h>

#include <string>

#include "platform/dos/machine/dos_machine.h"
#include "platform/host/drive_map.h"
#include "platform/host/machine_config.h"

// Carries the drive, directory, version and equipment services over to the host's drive table.
// That table counts drives from 1, so the calls that use 0 for A add or subtract one at the
// border. A directory change resolves the path, checks the drive, and only then stores the new
// directory for that drive.
uint8_t DosSelectDrive(uint8_t drive) {
    HostSelectDrive(drive + 1);
    return static_cast<uint8_t>(HostDriveCount());
}

uint8_t DosGetCurrentDrive() { return static_cast<uint8_t>(HostCurrentDrive() - 1); }

void DosGetVersionNumber(uint8_t* major, uint8_t* minor) {
    EnsureMachine();
    *major = MachineConfig.dos.major;
    *minor = MachineConfig.dos.minor;
}

uint16_t DosGetCurrentDirectory(uint8_t drive, std::string* path) {
    // Drive 0 stands for the current drive; other numbers already match the host's, so 3 is C.
    int number = drive == 0 ? HostCurrentDrive() : drive;
    if (!HostDriveExists(number)) return DosFail(DOS_INVALID_DRIVE);
    *path = HostDriveDirectory(number);
    for (char& c : *path)
        if (c == '/') c = '\\';
    return DOS_OK;
}

uint16_t DosChangeDirectory(const char* path) {
    HostPath target;
    HostResolvePath(path, &target);
    if (target.status == HOST_PATH_NO_DRIVE) return DosFail(DOS_INVALID_DRIVE);
    bool ignored;
    // Checked before the path's own status, so a not-ready drive reports the drive's error and not
    // a missing path.
    if (uint16_t e = DosCheckDrive(target.drive, false, &ignored)) return e;
    // Ignore reports success, but the stored directory stays as it was.
    if (ignored) return DOS_OK;
    if (target.status != HOST_PATH_FOUND || !target.isDirectory || target.device != HOST_NOT_DEVICE)
        return DosFail(DOS_PATH_NOT_FOUND);
    if (access(target.host.c_str(), X_OK) != 0) return DosFail(DOS_PATH_NOT_FOUND);
    HostSetDriveDirectory(target.drive, target.relative);
    return DOS_OK;
}

uint16_t BiosGetEquipmentList() {
    EnsureMachine();
    uint16_t word = 0x0020;  // 80 x 25 colour
    // Bits 6-7 hold the count less one: two floppies give 0x20 | 0x01 | 0x40 = 0x61.
    if (MachineConfig.floppies > 0) word |= 0x0001 | ((MachineConfig.floppies - 1) << 6);
    return word;
}
