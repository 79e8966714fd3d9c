// Drives, paths, names and devices of the emulated machines, over the host
// file system.
//
// Each drive letter that exists stands for a host directory (its root).
// Each drive keeps its own current directory, as DOS does, as the path of
// components under its root, in the case the host stores them.  The host
// process's working directory follows the current directory of the current
// drive, so that relative host paths mean the same to a child program.
//
// A machine path is "x:/a/b", "x:a/b" (from drive x's current directory),
// "/a/b" (from the root of the current drive) or "a/b"; '/' and '\' both
// separate components; "." and ".." are taken by their meaning and ".." at
// a root stays at the root, so no path leaves its drive.  Each component is
// looked up without regard to case: a name spelt exactly as given wins,
// otherwise an entry equal to it ignoring case (the first in byte order when
// there are several); a name that does not exist keeps the case it was
// given.  The device names con, nul, prn, aux, com1-com4 and lpt1-lpt3, in
// any case and with any extension, are devices in every existing directory
// and in "/dev" of every drive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

enum HostPathStatus : uint8_t {
    HOST_PATH_FOUND,         // an existing file, directory or device
    HOST_PATH_NEW,           // the last component does not exist, its directory does
    HOST_PATH_NO_DIRECTORY,  // a directory on the way is missing or is not one, or the name is empty
    HOST_PATH_NO_DRIVE,      // the drive does not exist
};

enum HostDevice : uint8_t {
    HOST_NOT_DEVICE,
    HOST_DEVICE_CON,  // the controlling terminal
    HOST_DEVICE_NUL,  // the null device
    HOST_DEVICE_PRN,
    HOST_DEVICE_AUX,
    HOST_DEVICE_COM1,
    HOST_DEVICE_COM2,
    HOST_DEVICE_COM3,
    HOST_DEVICE_COM4,
    HOST_DEVICE_LPT1,
    HOST_DEVICE_LPT2,
    HOST_DEVICE_LPT3,
};

// What a machine path stands for.
struct HostPath {
    HostPathStatus status;
    HostDevice device;
    uint8_t drive;         // 1 = A:
    bool isDirectory;      // found, and a directory
    bool spelt;            // found as spelt: the host path is the path's own components
    std::string relative;  // the components under the drive's root, '/'-separated, host case
    std::string host;      // the host path; a device's host file, empty when the device is absent
};

// The drives start afresh from the configuration: the host's working
// directory is looked for among the drives.  Every drive whose root holds it
// starts there, the others at their roots; the current drive is C: when C:
// holds it, else the drive with the longest root that does.  When no drive
// holds it, the current drive is C: (or, without C:, the first drive from C:
// on, then A: and B:) at its root, and the host process moves there.
void HostResetDrives();

// The machine path ("x:/a/b") of an absolute host path: the drive whose
// root holds it (C: when C: does, else the one with the longest root, as
// for the starting directory), and the components under that root as the
// path spells them.  False for a path outside every drive, and for one that
// is not absolute.
bool HostMachinePathOf(const std::string& host, std::string* machine);

bool HostDriveExists(int drive);  // 1 = A:
int HostCurrentDrive();           // 1 = A:
// Makes an existing drive current and moves the host process to its
// current directory; false (nothing changes) for a drive that does not exist.
bool HostSelectDrive(int drive);
// The number of drive letters the machine answers for: the last existing
// drive, at least 5 (E:).
int HostDriveCount();

const std::string& HostDriveRoot(int drive);
// The drive's current directory: components under its root, host case,
// '/'-separated; empty at the root.
const std::string& HostDriveDirectory(int drive);
// Sets a drive's current directory (components as above); the host process
// follows when the drive is the current one.
void HostSetDriveDirectory(int drive, const std::string& relative);
// The host path of a drive's root plus components.
std::string HostJoin(int drive, std::string_view relative);
// Moves the host process to the current drive's current directory (its
// root when that has gone).
void HostFollowCurrentDirectory();

// Sends the host process back to the current drive's current directory
// when path (a full drive path) spells that directory exactly as the table
// holds it and the host still has it there as a directory it may enter.
// True answers as a change of directory to path would; on false nothing
// was changed and the full change must answer.
bool HostReturnToCurrentDirectory(const char* path);

// Resolves a machine path.  Gives false when the status is not
// HOST_PATH_FOUND or HOST_PATH_NEW.
bool HostResolvePath(const char* path, HostPath* out);

// The device a single component names (con, NUL.TXT, lpt1: ...), or
// HOST_NOT_DEVICE.
HostDevice HostDeviceName(std::string_view component);
// The device's own name in lower case ("con").
const char* HostDeviceText(HostDevice device);
// The device number the machines give a device (with its HostDevice code as
// the serial number), beside the host's device numbers of files.
constexpr uint64_t HOST_DEVICE_SERIALS = ~uint64_t{0};
// The host file behind a device: "/dev/tty", "/dev/null", or null for a
// device that is not configured.
const char* HostDeviceFile(HostDevice device);

// Looks for an entry of host directory dir whose name equals name ignoring
// case (not counting an exact match, which the caller tries first); with
// wantDirectory only directories count.  The first in byte order wins.
bool HostFindNameIgnoringCase(const std::string& dir, std::string_view name, bool wantDirectory, std::string* actual);

// The state of a host place (a directory on the way of a lookup, or the
// entry it found), to tell later whether the place has stayed as it was.
struct HostPlaceMark {
    std::string host;
    dev_t device;
    ino_t inode;
    mode_t mode;
    struct timespec modified;
    struct timespec changed;
};
// Marks the directories on the way to the host path under a drive's root
// (the root itself and each directory of the path, as the host path spells
// them; without wholeWay only the last of them) and, with entry, the host
// path itself.  False when one of them is
// missing, or changed within the last two seconds: a change within the same
// clock tick could leave its times as they were, so such a place tells
// nothing later.
bool HostMarkPlaces(const std::string& root, const std::string& host, bool entry, bool wholeWay,
                    std::vector<HostPlaceMark>* marks);
// Whether every marked place still has its identity, type and times.
bool HostPlacesStand(const std::vector<HostPlaceMark>& marks);

// ASCII case folding for names.
inline char HostLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool HostSameName(std::string_view a, std::string_view b);
