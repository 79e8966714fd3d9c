// The find services of the OS/2 machine.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/host/file_times.h"
#include "platform/host/find.h"
#include "platform/host/machine_config.h"
#include "platform/os2/system/os2_services.h"

namespace {

// Search handles: HDIR_SYSTEM is 1, created ones 2 and up.
constexpr int SEARCH_HANDLES = 16;
// Runs file searches that last over several calls, each known by a small handle. DosFindFirst
// starts a search in Fresh, takes the first entry and only then swaps it into a slot of Handles;
// DosFindNext goes on from that slot, and DosFindClose frees it. Entry and Fresh are shared by all
// calls, so a result counts only once FillBuffer has copied it out.
struct SearchHandle {
    bool open = false;
    HostSearch search;
};
SearchHandle Handles[SEARCH_HANDLES];  // index = handle - 1
HostSearch Fresh;
HostFoundEntry Entry;

void FillBuffer(const HostFoundEntry& e, FILEFINDBUF* b) {
    uint16_t date, time;
    HostPackTime(e.modified, &date, &time);
    b->fdateCreation.packed = b->fdateLastWrite.packed = date;
    b->ftimeCreation.packed = b->ftimeLastWrite.packed = time;
    HostPackTime(e.accessed, &date, &time);
    b->fdateLastAccess.packed = date;
    b->ftimeLastAccess.packed = time;
    b->cbFile = e.size;
    b->cbFileAlloc = e.allocated;
    b->attrFile = e.attributes;
    // The length goes into one byte, so a longer name is cut: 300 bytes become 255 and a NUL.
    size_t n = std::min<size_t>(e.name.size(), 255);
    std::memcpy(b->achName, e.name.data(), n);
    b->achName[n] = 0;
    b->cchName = static_cast<uint8_t>(n);
    b->modified = e.modified;
}

// Gives null for 0, for numbers past the table and for closed slots, so callers need only one
// test.
SearchHandle* Lookup(uint16_t dir) {
    if (dir < 1 || dir > SEARCH_HANDLES || !Handles[dir - 1].open) return nullptr;
    return &Handles[dir - 1];
}

}  // namespace

uint16_t DosFindFirst(const char* pattern, uint16_t* dir, uint16_t attributes, FILEFINDBUF* buffer, uint16_t size,
                      uint16_t* count, uint32_t) {
    EnsureMachine();
    if (size < sizeof(FILEFINDBUF)) return ERROR_BUFFER_OVERFLOW;
    if (*count == 0) return ERROR_INVALID_PARAMETER;
    int index;
    if (*dir == HDIR_CREATE) {
        index = -1;
        // Begins at 1 because slot 0 belongs to HDIR_SYSTEM, which leaves 15 slots for created
        // handles.
        for (int i = 1; i < SEARCH_HANDLES; ++i)
            if (!Handles[i].open) {
                index = i;
                break;
            }
        if (index < 0) return ERROR_NO_MORE_SEARCH_HANDLES;
    } else if (*dir == HDIR_SYSTEM || Lookup(*dir)) {
        // HDIR_SYSTEM may be used without having been opened; any other number must be open
        // already, and its search is then replaced.
        index = *dir - 1;
    } else {
        return ERROR_INVALID_HANDLE;
    }
    *count = 0;
    // Running in Fresh keeps a reused handle's old search intact if the new one finds nothing.
    HostFindResult r = HostStartSearch(pattern, attributes, &Fresh);
    if (r == HOST_FIND_NO_DRIVE) return ERROR_INVALID_DRIVE;
    if (MachineConfig.notReady & DriveBit(Fresh.drive)) return ERROR_NOT_READY;
    if (r == HOST_FIND_NO_PATH) return ERROR_PATH_NOT_FOUND;
    if (r == HOST_FIND_NO_FILE) return ERROR_FILE_NOT_FOUND;
    if (HostNextFound(&Fresh, &Entry) != HOST_FIND_OK) return ERROR_NO_MORE_FILES;
    // The entry's name lies in the search: copied out before the move.
    FillBuffer(Entry, buffer);
    SearchHandle& h = Handles[index];
    std::swap(h.search, Fresh);
    h.open = true;
    *dir = static_cast<uint16_t>(index + 1);
    *count = 1;
    return NO_ERROR;
}

uint16_t DosFindNext(uint16_t dir, FILEFINDBUF* buffer, uint16_t size, uint16_t* count) {
    SearchHandle* h = Lookup(dir);
    if (!h) return ERROR_INVALID_HANDLE;
    if (size < sizeof(FILEFINDBUF)) return ERROR_BUFFER_OVERFLOW;
    *count = 0;
    // Running out of entries does not close the handle; its slot stays taken until DosFindClose.
    if (HostNextFound(&h->search, &Entry) != HOST_FIND_OK) return ERROR_NO_MORE_FILES;
    FillBuffer(Entry, buffer);
    *count = 1;
    return NO_ERROR;
}

uint16_t DosFindClose(uint16_t dir) {
    SearchHandle* h = Lookup(dir);
    if (!h) return ERROR_INVALID_HANDLE;
    h->open = false;
    HostEndSearch(&h->search);
    return NO_ERROR;
}
