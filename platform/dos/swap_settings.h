// The swap settings: which storage the swap manager may write the shell's
// image to, the start address of the BIOS extended-memory area, and the swap
// file once one has been made.  The swap builtin changes and lists them
// (reaching them through PlatformSwapSettings of platform/build.h); the
// swap manager is driven by them and removes a method whose set-up fails.
#pragma once

#include <cstdint>

#include "platform/system.h"

constexpr uint16_t SWAP_DISK = 0x01;    // a swap file
constexpr uint16_t SWAP_EXTEND = 0x02;  // extended memory (XMS, or the BIOS block move)
constexpr uint16_t SWAP_EXPAND = 0x04;  // expanded memory (EMS)
constexpr uint16_t SWAP_ALL = SWAP_DISK | SWAP_EXTEND | SWAP_EXPAND;

constexpr uint32_t EXTENDED_START_DEFAULT = 0x100000;
// The swap file's name is made by the temporary-file scheme.
constexpr int SWAP_FILE_NAME_SIZE = 146;

struct SwapSettings {
    uint16_t methods = SWAP_DISK | SWAP_EXPAND;  // 0: swapping disabled
    uint32_t extendedStart = EXTENDED_START_DEFAULT;
    char fileName[SWAP_FILE_NAME_SIZE] = "";  // the swap file; empty while there is none
};

// The methods by their words, in the order the listing shows them.
struct SwapMethodName {
    const char* name;
    uint16_t bit;
};
inline constexpr SwapMethodName SwapMethodNames[] = {
    {"disk", SWAP_DISK},
    {"extend", SWAP_EXTEND},
    {"expand", SWAP_EXPAND},
};

// The BIOS method takes an area from 0x100000 to 0xEFFFFF, or exactly
// 0xF00000; any other address gives the default.
constexpr uint32_t CheckedExtendedStart(uint32_t address) {
    if (address == 0xF00000) return address;
    if (address < 0x100000 || address > 0xEFFFFF) return EXTENDED_START_DEFAULT;
    return address;
}

// The swap file goes (deleted, its name forgotten); the next disk swap
// makes a new one.
inline void ReleaseSwapFile(SwapSettings& settings) {
    if (!settings.fileName[0]) return;
    SysUnlink(settings.fileName);
    settings.fileName[0] = '\0';
}

// The MS-DOS build's settings.
extern SwapSettings Swapping;
