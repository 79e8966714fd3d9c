// Directory reading over the find-first / find-next services.
#include "support/dirread.h"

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

void LowerCase(char* name) {
    for (; *name; ++name)
        if (*name >= 'A' && *name <= 'Z') *name = static_cast<char>(*name | 0x20);
}

void FreeList(DirNode* node) {
    while (node) {
        DirNode* next = node->next;
        std::free(node);  // the name lives in the node's block
        node = next;
    }
}

// The drive a path names (1 = A), or 0 for the current drive.
int DriveOf(const char* path) {
    int c = path[0] | 0x20;
    return (c >= 'a' && c <= 'z' && path[1] == ':') ? c - 'a' + 1 : 0;
}

}  // namespace

DirHandle* opendir(const char* path) {
    if (!path || !*path) {
        SysErrno = DIR_NOT_A_DIRECTORY;
        return nullptr;
    }
    std::string search;
    try {
        search.reserve(std::strlen(path) + 5);
        search = path;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    size_t length = search.size();
    char last = search[length - 1];
    if ((last == '/' || last == '\\') && length > 1 && !(length == 3 && search[1] == ':'))
        search.pop_back();

    SysFileInfo info;
    if (SysStat(search.c_str(), &info) != 0) return nullptr;
    if (!info.isDirectory) {
        SysErrno = DIR_NOT_A_DIRECTORY;
        return nullptr;
    }

    auto* handle = static_cast<DirHandle*>(std::calloc(1, sizeof(DirHandle)));
    if (!handle) return nullptr;
    last = search.back();
    if (last != '/' && last != '\\') search += '\\';
    search += "*.*";

    // The OS/2 build keeps the stored case on an HPFS drive only.
    bool lowerWhenListed = false;
    if (Build.isOs2) {
        const char* system = SysFileSystemName(DriveOf(path));
        lowerWhenListed = !system || std::strcmp(system, "HPFS") != 0;
    }

    SysFindData found;
    if (SysFindFirst(search.c_str(), LIST_ATTRIBUTES | SYS_FIND_NAMES_ONLY, &found) != 0) return handle;
    DirNode** tail = &handle->first;
    do {
        size_t n = std::strlen(found.name);
        auto* node = static_cast<DirNode*>(std::malloc(sizeof(DirNode) + n + 1));
        if (!node) {
            SysFindClose(&found);
            FreeList(handle->first);
            std::free(handle);
            return nullptr;
        }
        node->name = reinterpret_cast<char*>(node + 1);
        std::memcpy(node->name, found.name, n + 1);
        if (lowerWhenListed) LowerCase(node->name);
        node->next = nullptr;
        *tail = node;
        tail = &node->next;
    } while (SysFindNext(&found) == 0);
    SysFindClose(&found);
    handle->current = handle->first;
    return handle;
}

DirEntry* readdir(DirHandle* handle) {
    if (!handle || !handle->current) return nullptr;
    const char* name = handle->current->name;
    size_t n = std::strlen(name);
    if (n >= sizeof Entry.name) n = sizeof Entry.name - 1;
    std::memcpy(Entry.name, name, n);
    Entry.name[n] = 0;
    if (!Build.isOs2) LowerCase(Entry.name);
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
