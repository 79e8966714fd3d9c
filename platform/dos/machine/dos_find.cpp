// The find services of the DOS machine (4Eh, 4Fh).
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/dos/machine/dos_machine.h"
#include "platform/host/file_times.h"
#include "platform/host/find.h"
#include "platform/host/machine_config.h"

namespace {

// The searches in progress.  DOS never ends a search, so the slots are
// reused, the oldest first; the disk transfer area keeps the slot and its
// generation, so that an area of a search whose slot was taken over ends.
struct SearchSlot {
    bool used = false;
    uint16_t generation = 0;
    HostSearch search;
};
constexpr int SEARCHES = 16;
SearchSlot Searches[SEARCHES];
int NextSearch = 0;
HostFoundEntry Entry;
HostSearch Fresh;

void FillArea(const HostFoundEntry& e, DosFindData* found) {
    found->attributes = e.attributes;
    found->size = e.size;
    HostPackTime(e.modified, &found->date, &found->time);
    found->modified = e.modified;
    found->device = e.device;
    found->serial = e.serial;
    size_t n = std::min(e.name.size(), sizeof found->name - 1);
    std::memcpy(found->name, e.name.data(), n);
    found->name[n] = 0;
}

uint16_t Next(SearchSlot& slot, DosFindData* found) {
    if (HostNextFound(&slot.search, &Entry) == HOST_FIND_OK) {
        FillArea(Entry, found);
        return DOS_OK;
    }
    slot.used = false;
    found->search = 0;
    return DosFail(DOS_NO_MORE_FILES);
}

}  // namespace

uint16_t DosFindFirstFile(const char* pattern, uint16_t attributes, DosFindData* found) {
    EnsureMachine();
    found->search = 0;
    if (attributes == DOS_ATTR_VOLUME) return DosFail(DOS_NO_MORE_FILES);  // no volume labels
    HostFindResult r = HostStartSearch(pattern, attributes, &Fresh);
    if (r == HOST_FIND_NO_DRIVE) return DosFail(DOS_INVALID_DRIVE);
    bool ignored;
    if (uint16_t e = DosCheckDrive(Fresh.drive, false, &ignored)) return e;
    if (r == HOST_FIND_NO_PATH) return DosFail(DOS_PATH_NOT_FOUND);
    if (r == HOST_FIND_NO_FILE) return DosFail(DOS_FILE_NOT_FOUND);
    if (Fresh.single) {
        // One name: nothing is left for find-next, no slot is needed.
        HostNextFound(&Fresh, &Entry);
        FillArea(Entry, found);
        return DOS_OK;
    }
    int index = NextSearch;
    NextSearch = (NextSearch + 1) % SEARCHES;
    SearchSlot& slot = Searches[index];
    std::swap(slot.search, Fresh);
    slot.used = true;
    slot.generation = static_cast<uint16_t>((slot.generation + 1) & 0x0fff);
    if (slot.generation == 0) slot.generation = 1;
    found->search = static_cast<uint16_t>(slot.generation << 4 | index);
    return Next(slot, found);
}

uint16_t DosFindNextFile(DosFindData* found) {
    SearchSlot& slot = Searches[found->search & 0x0f];
    if (!found->search || !slot.used || slot.generation != found->search >> 4) return DosFail(DOS_NO_MORE_FILES);
    return Next(slot, found);
}
