// Directory reading over the find-first / find-next services.
#include "support/dirread.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/build.h"
#include "platform/system.h"

namespace {

// Read-only, hidden, system, directory and archive entries; no volume label.
constexpr int LIST_ATTRIBUTES = 0x37;

DirEntry Entry;

// The names live in one block and the nodes in another: the first node
// starts the one and names the other.
void FreeList(DirNode* first) {
    if (!first) return;
    std::free(first->name);
    std::free(first);
}

// The listing as it is found: the names, each ended by a NUL, and the
// nodes, whose name fields hold offsets into the names until the listing is
// complete and the names have stopped moving.
struct Listing {
    char* text = nullptr;
    size_t length = 0;
    size_t room = 0;
    DirNode* nodes = nullptr;
    size_t count = 0;
    size_t nodeRoom = 0;
    ~Listing() {
        std::free(text);
        std::free(nodes);
    }
    static bool Grow(void** block, size_t* room, size_t needed, size_t unit, size_t first) {
        size_t grown = *room ? *room : first;
        while (grown < needed) grown *= 2;
        void* bigger = std::realloc(*block, grown * unit);
        if (!bigger) return false;
        *block = bigger;
        *room = grown;
        return true;
    }
    bool Add(const char* name, bool lower) {
        size_t n = std::strlen(name) + 1;
        if (room - length < n && !Grow(reinterpret_cast<void**>(&text), &room, length + n, 1, 4096)) return false;
        if (count == nodeRoom && !Grow(reinterpret_cast<void**>(&nodes), &nodeRoom, count + 1, sizeof(DirNode), 256))
            return false;
        char* to = text + length;
        if (lower) {
            for (size_t i = 0; i < n; ++i) {
                char c = name[i];
                to[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
            }
        } else {
            std::memcpy(to, name, n);
        }
        nodes[count].name = reinterpret_cast<char*>(length);
        ++count;
        length += n;
        return true;
    }
    // The finished list (null when empty); the listing lets go of it.
    DirNode* Finish() {
        for (size_t i = 0; i < count; ++i) {
            nodes[i].name = text + reinterpret_cast<uintptr_t>(nodes[i].name);
            nodes[i].next = i + 1 < count ? &nodes[i + 1] : nullptr;
        }
        DirNode* first = count ? nodes : nullptr;
        if (first) text = nullptr, nodes = nullptr;
        return first;
    }
};

// The drive a path names (1 = A), or 0 for the current drive.
int DriveOf(const char* path) {
    int c = path[0] | 0x20;
    return (c >= 'a' && c <= 'z' && path[1] == ':') ? c - 'a' + 1 : 0;
}

// Starts the system's search that lists path (names that begin with
// prefix) and says whether its names are to be lowered: false when path is
// no directory or cannot be searched for, true with *any false when it holds
// nothing to list.
bool StartListing(const char* path, const char* prefix, SysFindData* found, bool* lower, bool* any) {
    *any = false;
    found->search = nullptr;
    if (!path || !*path) {
        SysErrno = DIR_NOT_A_DIRECTORY;
        return false;
    }
    std::string search;
    try {
        search.reserve(std::strlen(path) + std::strlen(prefix) + 5);
        search = path;
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t length = search.size();
    char last = search[length - 1];
    if ((last == '/' || last == '\\') && length > 1 && !(length == 3 && search[1] == ':'))
        search.pop_back();

    SysFileInfo info;
    if (SysStat(search.c_str(), &info) != 0) return false;
    if (!info.isDirectory) {
        SysErrno = DIR_NOT_A_DIRECTORY;
        return false;
    }

    last = search.back();
    if (last != '/' && last != '\\') search += '\\';
    int attributes = LIST_ATTRIBUTES | SYS_FIND_NAMES_ONLY;
    if (*prefix) {
        for (const char* p = prefix; *p; ++p) search += static_cast<char>(*p & 0x7f);
        search += '*';
        attributes |= SYS_FIND_SEVEN_BIT;
    } else {
        search += "*.*";
    }

    // The OS/2 build keeps the stored case on an HPFS drive only.  (The
    // MS-DOS build lowers each name as it is read; lowering it here once
    // gives the same names.)
    *lower = !Build.isOs2;
    if (Build.isOs2) {
        const char* system = SysFileSystemName(DriveOf(path));
        *lower = !system || std::strcmp(system, "HPFS") != 0;
    }
    *any = SysFindFirst(search.c_str(), attributes, found) == 0;
    return true;
}

void Lower(char* name) {
    for (; *name; ++name)
        if (*name >= 'A' && *name <= 'Z') *name = static_cast<char>(*name | 0x20);
}

}  // namespace

DirHandle* opendir(const char* path) { return OpenDirectoryMatching(path, ""); }

DirHandle* OpenDirectoryMatching(const char* path, const char* prefix) {
    SysFindData found;
    bool lower, any;
    if (!StartListing(path, prefix, &found, &lower, &any)) return nullptr;
    auto* handle = static_cast<DirHandle*>(std::calloc(1, sizeof(DirHandle)));
    if (!handle) {
        if (any) SysFindClose(&found);
        return nullptr;
    }
    if (!any) return handle;
    Listing listing;
    bool complete = true;
    do {
        if (!listing.Add(found.name, lower)) {
            complete = false;
            break;
        }
    } while (SysFindNext(&found) == 0);
    SysFindClose(&found);
    if (!complete) {
        std::free(handle);
        return nullptr;
    }
    handle->first = handle->current = listing.Finish();
    return handle;
}

bool OpenDirStream(DirStream* stream, const char* path, const char* prefix) {
    stream->more = false;
    stream->started = false;
    if (!StartListing(path, prefix, &stream->found, &stream->lower, &stream->more)) return false;
    // The first name waits in found for the first call.
    return true;
}

const char* NextDirName(DirStream* stream, uint16_t* length) {
    if (!stream->more) return nullptr;
    if (stream->started && SysFindNext(&stream->found) != 0) {
        CloseDirStream(stream);
        return nullptr;
    }
    stream->started = true;
    char* name = stream->found.name;
    if (stream->lower) Lower(name);
    *length = static_cast<uint16_t>(strnlen(name, sizeof stream->found.name - 1));
    return name;
}

DirEntry* readdir(DirHandle* handle) {
    if (!handle || !handle->current) return nullptr;
    const char* name = handle->current->name;
    size_t n = strnlen(name, sizeof Entry.name - 1);
    std::memcpy(Entry.name, name, n);
    Entry.name[n] = 0;
    Entry.nameLength = static_cast<uint16_t>(n);
    Entry.offset = handle->position * 32;
    ++handle->position;
    Entry.ordinal = static_cast<uint16_t>(handle->position);
    handle->current = handle->current->next;
    return &Entry;
}

void rewinddir(DirHandle* handle) { seekdir(handle, 0); }

void seekdir(DirHandle* handle, long position) {
    if (!handle || position < 0) return;
    DirNode* node = handle->first;
    long at = 0;
    while (node && at < position) {
        node = node->next;
        ++at;
    }
    handle->current = node;
    handle->position = static_cast<int32_t>(at);
}

long telldir(DirHandle* handle) { return handle ? handle->position : -1; }

void closedir(DirHandle* handle) {
    if (!handle) return;
    FreeList(handle->first);
    std::free(handle);
}

void CloseDirStream(DirStream* stream) {
    if (stream->more) SysFindClose(&stream->found);
    stream->more = false;
}
