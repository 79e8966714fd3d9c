// The BIOS extended-memory services of the DOS machine (interrupt 15h, 87h
// and 88h).  Extended memory starts at the linear address 100000h; its
// bytes are one host buffer of the configured size.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos/machine/dos_memory.h"
#include "platform/dos/machine/memory_drivers.h"
#include "platform/host/machine_config.h"

namespace {

// All of extended memory, taken from the host page-aligned at the first
// move (the host commits only what is touched).
uint8_t* Extended = nullptr;

struct Descriptor {
    uint32_t limit;
    uint32_t base;
};

Descriptor ReadDescriptor(const uint8_t* p) {
    return Descriptor{DosPeek16(p), static_cast<uint32_t>(DosPeek16(p + 2)) | static_cast<uint32_t>(p[4]) << 16};
}

// The host bytes of the 24-bit linear address for length bytes, or null
// past the end of extended memory.
uint8_t* Address(uint32_t linear, uint32_t length) {
    if (linear + length <= DOS_ADDRESS_SPACE) return DosLinear(linear);
    if (linear < DOS_ADDRESS_SPACE) return nullptr;
    uint64_t end = uint64_t{linear} - DOS_ADDRESS_SPACE + length;
    if (end > uint64_t{MachineConfig.extendedMemory} * 1024) return nullptr;
    if (!Extended) {
        Extended = static_cast<uint8_t*>(std::aligned_alloc(4096, size_t{MachineConfig.extendedMemory} * 1024 + 4096));
        if (!Extended) return nullptr;
    }
    return Extended + (linear - DOS_ADDRESS_SPACE);
}

}  // namespace

uint16_t BiosExtendedMemorySize() {
    return static_cast<uint16_t>(std::min<uint32_t>(MachineConfig.extendedMemory, 0xFFFF));
}

uint8_t BiosBlockMove(uint16_t words, uint16_t segment, uint16_t offset) {
    const uint8_t* table = DosAddress(segment, offset);
    Descriptor source = ReadDescriptor(table + 0x10);
    Descriptor destination = ReadDescriptor(table + 0x18);
    uint32_t length = uint32_t{words} * 2;
    if (length > source.limit + 1 || length > destination.limit + 1) return BIOS_MOVE_EXCEPTION;
    uint8_t* from = Address(source.base, length);
    uint8_t* to = Address(destination.base, length);
    if (!from || !to) return BIOS_MOVE_EXCEPTION;
    if (to + length <= from || from + length <= to)
        DosCopyMemory(to, from, length);
    else
        std::memmove(to, from, length);
    return 0;
}
