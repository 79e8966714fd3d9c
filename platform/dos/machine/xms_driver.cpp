// The XMS driver of the DOS machine (interrupt 2Fh 43h and its entry point).
//
// Its memory is one host buffer that grows to the highest kilobyte ever
// handed out and is kept; a handle is a range of it.  Blocks are placed at
// the first gap big enough among the handles in use.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos/machine/dos_memory.h"
#include "platform/dos/machine/memory_drivers.h"
#include "platform/host/machine_config.h"

namespace {

constexpr uint16_t ENTRY_SEGMENT = 0x0410;
constexpr int MAX_HANDLES = 32;
constexpr uint32_t PIECE = 0x4000;

struct Block {
    bool used;
    uint32_t start;  // in KB
    uint32_t kilobytes;
};

// The whole of the configured memory, taken from the host (page-aligned,
// so that moves to and from conventional memory run at full speed) when
// the first block is allocated; the host commits only what is touched.
uint8_t* Pool = nullptr;
Block Blocks[MAX_HANDLES + 1];  // handle 0 is conventional memory

uint8_t Fault(uint8_t function) { return DriverFaultStatus(MachineConfig.xmsFault, function); }

uint32_t Capacity() { return MachineConfig.xms.present ? MachineConfig.xms.kilobytes : 0; }

// The first gap of kilobytes among the blocks in use; false when none.
bool FindGap(uint32_t kilobytes, uint32_t* start, uint32_t* largest) {
    std::vector<Block> used;
    for (int h = 1; h <= MAX_HANDLES; ++h)
        if (Blocks[h].used) used.push_back(Blocks[h]);
    std::sort(used.begin(), used.end(), [](const Block& a, const Block& b) { return a.start < b.start; });
    uint32_t at = 0;
    *largest = 0;
    bool found = false;
    auto gap = [&](uint32_t end) {
        uint32_t size = end > at ? end - at : 0;
        *largest = std::max(*largest, size);
        if (!found && size >= kilobytes) {
            *start = at;
            found = true;
        }
    };
    for (const Block& b : used) {
        gap(b.start);
        at = std::max(at, b.start + b.kilobytes);
    }
    gap(Capacity());
    return found;
}

// The host bytes at offset of handle for length bytes, or null.
uint8_t* Address(uint16_t handle, uint32_t offset, uint32_t length) {
    if (handle == 0) {
        uint32_t linear = ((offset >> 16) << 4) + (offset & 0xFFFF);
        if (linear + length > DOS_ADDRESS_SPACE) return nullptr;
        return DosLinear(linear);
    }
    if (handle > MAX_HANDLES || !Blocks[handle].used) return nullptr;
    uint64_t size = uint64_t{Blocks[handle].kilobytes} * 1024;
    if (uint64_t{offset} + length > size) return nullptr;
    return Pool + uint64_t{Blocks[handle].start} * 1024 + offset;
}

}  // namespace

uint8_t XmsInstalledCheck() { return MachineConfig.xms.present ? 0x80 : 0; }

void XmsGetEntry(uint16_t* segment, uint16_t* offset) {
    *segment = MachineConfig.xms.present ? ENTRY_SEGMENT : 0;
    *offset = 0;
}

uint16_t XmsGetVersion() {
    const MachineVersion& v = MachineConfig.xms.version;
    return static_cast<uint16_t>(v.major << 8 | (v.minor / 10) << 4 | (v.minor % 10));
}

uint8_t XmsQueryFree(uint16_t* largest, uint16_t* total) {
    if (uint8_t error = Fault(0x08)) {
        *largest = *total = 0;
        return error;
    }
    uint32_t start, biggest;
    FindGap(0, &start, &biggest);
    uint32_t used = 0;
    for (int h = 1; h <= MAX_HANDLES; ++h)
        if (Blocks[h].used) used += Blocks[h].kilobytes;
    *largest = static_cast<uint16_t>(std::min<uint32_t>(biggest, 0xFFFF));
    *total = static_cast<uint16_t>(std::min<uint32_t>(Capacity() - used, 0xFFFF));
    return biggest == 0 ? XMS_OUT_OF_MEMORY : 0;
}

uint8_t XmsAllocate(uint16_t kilobytes, uint16_t* handle) {
    *handle = 0;
    if (uint8_t error = Fault(0x09)) return error;
    int h = 1;
    while (h <= MAX_HANDLES && Blocks[h].used) ++h;
    if (h > MAX_HANDLES) return XMS_NO_HANDLES;
    uint32_t start, largest;
    if (!FindGap(kilobytes, &start, &largest)) return XMS_OUT_OF_MEMORY;
    if (!Pool) {
        Pool = static_cast<uint8_t*>(std::aligned_alloc(4096, size_t{MachineConfig.xms.kilobytes} * 1024 + 4096));
        if (!Pool) return XMS_OUT_OF_MEMORY;
    }
    Blocks[h] = Block{true, start, kilobytes};
    *handle = static_cast<uint16_t>(h);
    return 0;
}

uint8_t XmsFree(uint16_t handle) {
    if (uint8_t error = Fault(0x0A)) return error;
    if (handle == 0 || handle > MAX_HANDLES || !Blocks[handle].used) return XMS_BAD_HANDLE;
    Blocks[handle] = Block{false, 0, 0};
    return 0;
}

uint8_t XmsMove(uint16_t segment, uint16_t offset) {
    if (uint8_t error = Fault(0x0B)) return error;
    const uint8_t* record = DosAddress(segment, offset);
    uint32_t length = DosPeek32(record);
    uint16_t sourceHandle = DosPeek16(record + 4);
    uint32_t sourceOffset = DosPeek32(record + 6);
    uint16_t destinationHandle = DosPeek16(record + 10);
    uint32_t destinationOffset = DosPeek32(record + 12);
    if (length % 2) return XMS_BAD_LENGTH;
    if (sourceHandle > MAX_HANDLES || (sourceHandle && !Blocks[sourceHandle].used)) return XMS_BAD_SOURCE;
    if (destinationHandle > MAX_HANDLES || (destinationHandle && !Blocks[destinationHandle].used))
        return XMS_BAD_DESTINATION;
    uint8_t* from = Address(sourceHandle, sourceOffset, length);
    if (!from) return XMS_BAD_SOURCE_OFFSET;
    uint8_t* to = Address(destinationHandle, destinationOffset, length);
    if (!to) return XMS_BAD_DESTINATION_OFFSET;
    // In pieces of 16 KB: one copy of a whole image would bypass the
    // processor's cache, which the image is read back through.
    if (to + length <= from || from + length <= to) {
        for (uint32_t done = 0; done < length; done += PIECE)
            DosCopyMemory(to + done, from + done, std::min(PIECE, length - done));
    } else {
        std::memmove(to, from, length);
    }
    return 0;
}
