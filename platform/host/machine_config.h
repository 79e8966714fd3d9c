// The emulated hardware, as MORVANE_MACHINE describes it.
//
// The variable is read once, when the program starts (StartMachine); the
// machine never reads it again and never touches the shell's own
// configuration.  Its value is a list of settings "name=value" separated by
// blanks; a later setting of the same name wins; an unknown or malformed
// setting is reported once on standard error and ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int MACHINE_DRIVES = 26;  // A: to Z:

struct MachineVersion {
    uint8_t major;
    uint8_t minor;  // hundredths: 5.0 is {5, 0}, 3.3 and 3.30 are {3, 30}
};

// An expanded- or extended-memory driver.
struct MemoryDriver {
    bool present;
    MachineVersion version;
    uint32_t kilobytes;
};

// A fault of a driver: the function that answers with the status instead
// of doing its work.  Function 0: no fault.
struct DriverFault {
    uint8_t function;
    uint8_t status;
};

struct MachineSettings {
    // The host directory each drive stands for (a real path without a final
    // '/', "/" for the host root); empty when the drive does not exist.
    std::string drives[MACHINE_DRIVES];
    uint8_t floppies;  // floppy drives the equipment services report, 0-2
    // Drive sets, bit 0 = A:.
    uint32_t protect;   // write-protected
    uint32_t notReady;  // every access fails as "not ready"
    uint32_t fat;       // OS/2: reported as FAT instead of HPFS
    MachineVersion dos;
    MachineVersion os2;
    MemoryDriver ems;
    MemoryDriver xms;
    uint32_t extendedMemory;  // KB behind the BIOS block-move service
    int64_t diskFree;         // KB the DOS machine reports and enforces; -1 unlimited
    bool foreign;             // a block of another program sits in the shell's chain
    DriverFault emsFault;     // one of the EMS functions 40h-48h fails
    DriverFault xmsFault;     // one of the XMS functions 08h-0Bh fails
    bool seekFault;           // a file reopened for writing cannot be positioned
};

// The name of the variable and the text of its report.
constexpr const char* MACHINE_VARIABLE = "MORVANE_MACHINE";
constexpr const char* MACHINE_BAD_SETTING = "MORVANE_MACHINE: bad setting (%s)\n";

// Limits of the numeric settings.
constexpr uint32_t MACHINE_EMS_MAX_KB = 32768;
constexpr uint32_t MACHINE_XMS_MAX_KB = 65535;
constexpr uint32_t MACHINE_EXTMEM_MAX_KB = 65535;
constexpr int64_t MACHINE_DISKFREE_MAX_KB = 2097151;

// Does the driver fault name this function?  Gives its status, else 0.
inline uint8_t DriverFaultStatus(const DriverFault& fault, uint8_t function) {
    return fault.function == function ? fault.status : 0;
}

// The machine in use.
extern MachineSettings MachineConfig;
extern bool MachineStarted;

// The settings of a machine nobody configured: C: is the host root.
void DefaultMachineSettings(MachineSettings* settings);

// Applies the settings of text to *settings (on top of what it holds).  Every
// bad setting is appended to *bad, each distinct text once.
void ParseMachineSettings(std::string_view text, MachineSettings* settings, std::vector<std::string>* bad);

// The machine becomes the default one plus text (null: nothing), the bad
// settings are reported on standard error, and the drives start afresh from
// the host's working directory (HostResetDrives).  Tests call it to start
// each case on a known machine.
void ConfigureMachine(const char* text);

// ConfigureMachine with the value of MORVANE_MACHINE, the first time only.
void StartMachine();

// Every service calls this first, so that a program that did not start the
// machine itself (a test, a tool) still finds it configured.
inline void EnsureMachine() {
    if (!MachineStarted) StartMachine();
}

// Bit of a drive (1 = A:) in a drive set.
inline uint32_t DriveBit(int drive) { return drive >= 1 && drive <= MACHINE_DRIVES ? 1u << (drive - 1) : 0; }
