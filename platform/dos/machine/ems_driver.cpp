// The expanded-memory manager of the DOS machine (interrupt 67h).
//
// Its memory is a pool of 16 KB pages taken from the host as they are
// first handed out and kept for the life of the machine, so a command that
// swaps pays for no fresh host memory.  The pages are cut from one
// reservation of the driver's whole memory (the host commits only the
// pages written), not allocated one by one.  A handle owns a list of pages; the
// page frame maps each of its four physical pages to a page of a handle,
// and the frame's addresses read and write that page in place.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dos/machine/dos_interrupts.h"
#include "platform/dos/machine/dos_memory.h"
#include "platform/dos/machine/memory_drivers.h"
#include "platform/host/machine_config.h"

namespace {

constexpr uint16_t DEVICE_SEGMENT = 0x0400;  // the driver's device header
constexpr uint8_t NOT_PRESENT = 0x80;        // "internal error": no driver answers
constexpr int PHYSICAL_PAGES = 4;

struct Handle {
    bool used = false;
    std::vector<uint32_t> pages;  // indexes into Pages
    bool mapSaved = false;
    uint8_t* savedMap[PHYSICAL_PAGES] = {};
};

struct SlabFree {
    void operator()(uint8_t* p) const { std::free(p); }
};
// Page-aligned, so that copies to and from conventional memory run at full
// speed; cut from slabs as they are first handed out.
std::vector<uint8_t*> Pages;
std::vector<std::unique_ptr<uint8_t, SlabFree>> Slabs;
uint8_t* SlabNext = nullptr;
uint8_t* SlabEnd = nullptr;
std::vector<bool> PageInUse;
std::vector<Handle> Handles(1);  // handle 0 belongs to the system
uint8_t* Frame[PHYSICAL_PAGES] = {};

uint8_t Fault(uint8_t function) { return DriverFaultStatus(MachineConfig.ems.present ? MachineConfig.emsFault : DriverFault{0, 0}, function); }

uint32_t TotalPages() { return MachineConfig.ems.present ? MachineConfig.ems.kilobytes / 16 : 0; }

uint32_t FreePages() {
    uint32_t used = 0;
    for (bool u : PageInUse) used += u;
    return TotalPages() - used;
}

// A fresh page of the pool, or null when the host has no memory for it.
// A slab holds the pages the driver has still to hand out, so that one
// reservation usually serves the life of the machine.
uint8_t* NewPage() {
    if (SlabNext == SlabEnd) {
        uint32_t wanted = TotalPages() > Pages.size() ? TotalPages() - static_cast<uint32_t>(Pages.size()) : 1;
        auto* slab = static_cast<uint8_t*>(std::aligned_alloc(4096, size_t{wanted} * EMS_PAGE));
        if (!slab) return nullptr;
        Slabs.emplace_back(slab);
        SlabNext = slab;
        SlabEnd = slab + size_t{wanted} * EMS_PAGE;
    }
    uint8_t* page = SlabNext;
    SlabNext += EMS_PAGE;
    return page;
}

Handle* Find(uint16_t handle) {
    if (handle == 0 || handle >= Handles.size() || !Handles[handle].used) return nullptr;
    return &Handles[handle];
}

}  // namespace

void PlaceMemoryDrivers() {
    uint8_t* vector = DosLinear(0x67 * 4);
    uint8_t* header = DosAddress(DEVICE_SEGMENT);
    if (MachineConfig.ems.present) {
        DosPoke32(header, 0xFFFFFFFF);  // no next driver
        DosPoke16(header + 4, 0xC000);  // a character device with control calls
        std::memcpy(header + 10, "EMMXXXX0", 8);
        DosPoke16(vector, 0x0012);
        DosPoke16(vector + 2, DEVICE_SEGMENT);
    } else {
        std::memset(header, 0, 18);
        DosPoke32(vector, 0);
    }
}

uint8_t EmsGetStatus() { return MachineConfig.ems.present ? Fault(0x40) : NOT_PRESENT; }

uint8_t EmsGetPageFrame(uint16_t* segment) {
    if (!MachineConfig.ems.present) return NOT_PRESENT;
    if (uint8_t status = Fault(0x41)) return status;
    *segment = EMS_FRAME_SEGMENT;
    return 0;
}

uint8_t EmsGetVersion(uint8_t* version) {
    if (!MachineConfig.ems.present) return NOT_PRESENT;
    if (uint8_t status = Fault(0x46)) return status;
    const MachineVersion& v = MachineConfig.ems.version;
    *version = static_cast<uint8_t>((v.major & 0x0F) << 4 | (v.minor / 10));
    return 0;
}

uint8_t EmsAllocatePages(uint16_t count, uint16_t* handle) {
    *handle = 0;
    if (!MachineConfig.ems.present) return NOT_PRESENT;
    if (uint8_t status = Fault(0x43)) return status;
    if (count == 0) return EMS_NO_PAGES_ASKED;
    if (count > FreePages()) return EMS_OUT_OF_PAGES;
    uint16_t h = 1;
    while (h < Handles.size() && Handles[h].used) ++h;
    if (h == Handles.size()) Handles.emplace_back();
    Handle& record = Handles[h];
    record = Handle{};
    record.used = true;
    for (uint32_t i = 0; record.pages.size() < count; ++i) {
        if (i == Pages.size()) {
            uint8_t* page = NewPage();
            if (!page) {
                // The host has no memory for it: the driver's internal error.
                for (uint32_t p : record.pages) PageInUse[p] = false;
                record = Handle{};
                return NOT_PRESENT;
            }
            Pages.emplace_back(page);
            PageInUse.push_back(false);
        }
        if (!PageInUse[i]) {
            PageInUse[i] = true;
            record.pages.push_back(i);
        }
    }
    *handle = h;
    return 0;
}

uint8_t EmsMapPage(uint8_t physical, uint16_t logical, uint16_t handle) {
    if (!MachineConfig.ems.present) return NOT_PRESENT;
    if (uint8_t status = Fault(0x44)) return status;
    Handle* h = Find(handle);
    if (!h) return EMS_BAD_HANDLE;
    if (physical >= PHYSICAL_PAGES) return EMS_BAD_PHYSICAL_PAGE;
    if (logical == 0xFFFF) {
        Frame[physical] = nullptr;
        return 0;
    }
    if (logical >= h->pages.size()) return EMS_BAD_LOGICAL_PAGE;
    Frame[physical] = Pages[h->pages[logical]];
    return 0;
}

uint8_t EmsSavePageMap(uint16_t handle) {
    Handle* h = Find(handle);
    if (!h) return MachineConfig.ems.present ? EMS_BAD_HANDLE : NOT_PRESENT;
    if (uint8_t status = Fault(0x47)) return status;
    if (h->mapSaved) return EMS_MAP_ALREADY_SAVED;
    std::memcpy(h->savedMap, Frame, sizeof Frame);
    h->mapSaved = true;
    return 0;
}

uint8_t EmsRestorePageMap(uint16_t handle) {
    Handle* h = Find(handle);
    if (!h) return MachineConfig.ems.present ? EMS_BAD_HANDLE : NOT_PRESENT;
    if (uint8_t status = Fault(0x48)) return status;
    if (!h->mapSaved) return EMS_NO_SAVED_MAP;
    std::memcpy(Frame, h->savedMap, sizeof Frame);
    h->mapSaved = false;
    return 0;
}

uint8_t EmsFreePages(uint16_t handle) {
    Handle* h = Find(handle);
    if (!h) return MachineConfig.ems.present ? EMS_BAD_HANDLE : NOT_PRESENT;
    if (uint8_t status = Fault(0x45)) return status;
    if (h->mapSaved) return EMS_MAP_STILL_SAVED;
    for (uint32_t page : h->pages) {
        PageInUse[page] = false;
        for (uint8_t*& f : Frame)
            if (f == Pages[page]) f = nullptr;
    }
    *h = Handle{};
    return 0;
}

uint8_t* EmsFrameAddress(uint32_t address) {
    uint32_t frame = static_cast<uint32_t>(EMS_FRAME_SEGMENT) << 4;
    if (address < frame || address >= frame + PHYSICAL_PAGES * EMS_PAGE) return nullptr;
    uint32_t physical = (address - frame) / EMS_PAGE;
    uint8_t* page = Frame[physical];
    return page ? page + (address - frame) % EMS_PAGE : nullptr;
}
