// Drives, directories, the version and the configuration queries of the
// OS/2 machine.
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/host/drive_map.h"
#include "platform/host/machine_config.h"
#include "platform/os2/system/os2_services.h"

namespace {

// Answers questions about drives, current directories, the version, the file system name and the
// floppy count, and changes the current drive and directory. Drives are numbered from 1 for A, and
// DriveBit turns a number into its bit in the configuration masks. The state lies in the host
// drive map and MachineConfig; Target is only scratch space that DosChDir overwrites on each call.
HostPath Target;

// Stores the low byte first whatever the host's byte order, and at any alignment: 0x1234 becomes
// 0x34, 0x12.
void PutWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xff);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

uint16_t DosQCurDisk(uint16_t* drive, uint32_t* logicalDrives) {
    *drive = static_cast<uint16_t>(HostCurrentDrive());
    uint32_t map = 0;
    for (int d = 1; d <= MACHINE_DRIVES; ++d)
        if (HostDriveExists(d)) map |= DriveBit(d);
    *logicalDrives = map;
    return NO_ERROR;
}

uint16_t DosSelectDisk(uint16_t drive) { return HostSelectDrive(drive) ? NO_ERROR : ERROR_INVALID_DRIVE; }

// Drive 0 means the current one. *length is the buffer size on entry and the size with the NUL on
// return, also when the buffer is too small: "usr/bin" needs 8.
uint16_t DosQCurDir(uint16_t drive, char* buffer, uint16_t* length) {
    int number = drive == 0 ? HostCurrentDrive() : drive;
    if (!HostDriveExists(number)) return ERROR_INVALID_DRIVE;
    const std::string& path = HostDriveDirectory(number);
    if (path.size() + 1 > *length) {
        *length = static_cast<uint16_t>(std::min<size_t>(path.size() + 1, 0xffff));
        return ERROR_BUFFER_OVERFLOW;
    }
    for (size_t i = 0; i < path.size(); ++i) buffer[i] = path[i] == '/' ? '\\' : path[i];
    buffer[path.size()] = 0;
    *length = static_cast<uint16_t>(path.size() + 1);
    return NO_ERROR;
}

uint16_t DosChDir(const char* path, uint32_t) {
    HostResolvePath(path, &Target);
    if (Target.status == HOST_PATH_NO_DRIVE) return ERROR_INVALID_DRIVE;
    // Tested before the directory's existence, so a drive that is not ready gives the same error
    // for any path on it.
    if (MachineConfig.notReady & DriveBit(Target.drive)) return ERROR_NOT_READY;
    if (Target.status != HOST_PATH_FOUND || !Target.isDirectory || Target.device != HOST_NOT_DEVICE)
        return ERROR_PATH_NOT_FOUND;
    if (access(Target.host.c_str(), X_OK) != 0) return ERROR_ACCESS_DENIED;
    HostSetDriveDirectory(Target.drive, Target.relative);
    return NO_ERROR;
}

// The major number is stored times ten in the high byte: 2 and 1 give 20 and 1, which is 0x1401.
uint16_t DosGetVersion(uint16_t* version) {
    EnsureMachine();
    *version = static_cast<uint16_t>((MachineConfig.os2.major * 10) << 8 | MachineConfig.os2.minor);
    return NO_ERROR;
}

uint16_t DosQFSAttach(const char* device, uint16_t, uint16_t level, uint8_t* buffer, uint16_t* length, uint32_t) {
    if (level != FSAIL_QUERYNAME) return ERROR_INVALID_LEVEL;
    char letter = device ? HostLower(device[0]) : 0;
    // A null device leaves letter at 0 and stops at the first test, and a short string stops at
    // its NUL, so nothing past the end is read.
    if (letter < 'a' || letter > 'z' || device[1] != ':' || device[2] != 0) return ERROR_INVALID_DRIVE;
    int drive = letter - 'a' + 1;
    if (!HostDriveExists(drive)) return ERROR_INVALID_DRIVE;
    const char* fsd = (MachineConfig.fat & DriveBit(drive)) ? "FAT" : "HPFS";
    char name[3] = {static_cast<char>(letter - 32), ':', 0};
    uint16_t nameLength = 2, fsdLength = static_cast<uint16_t>(std::strlen(fsd));
    // Type word, two counted names with their NULs, and a closing zero word: 15 bytes for "FAT",
    // 16 for "HPFS".
    uint16_t needed = static_cast<uint16_t>(2 + 2 + nameLength + 1 + 2 + fsdLength + 1 + 2);
    if (*length < needed) {
        *length = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    uint8_t* p = buffer;
    PutWord(p, FSAT_LOCALDRV);
    PutWord(p + 2, nameLength);
    std::memcpy(p + 4, name, nameLength + 1);
    p += 4 + nameLength + 1;
    PutWord(p, fsdLength);
    std::memcpy(p + 2, fsd, fsdLength + 1);
    p += 2 + fsdLength + 1;
    PutWord(p, 0);
    *length = needed;
    return NO_ERROR;
}

uint16_t DosDevConfig(void* info, uint16_t item, uint16_t) {
    EnsureMachine();
    if (item != DEVINFO_FLOPPY) return ERROR_INVALID_PARAMETER;
    *static_cast<uint8_t*>(info) = MachineConfig.floppies;
    return NO_ERROR;
}
