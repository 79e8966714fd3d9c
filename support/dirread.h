// Directory reading: open / read / rewind / seek / tell / close over the
// system's find-first / find-next services.  The whole directory is read
// into a list when it is opened, so the later calls never touch the disk.
// Names come back in lower case, except on an "HPFS" drive of the OS/2
// build, where they keep the case the file system stores.
//
// These are C++ functions: they do not clash with the host library's
// functions of the same names, and no file uses both.
#pragma once

#include <cstdint>

#include "platform/system.h"

struct DirNode {
    char* name;
    DirNode* next;
};

struct DirHandle {
    uint16_t reserved;  // zero
    int32_t position;   // entries returned so far (telldir)
    DirNode* first;
    DirNode* current;   // the node the next readdir returns
};

struct DirEntry {
    uint16_t ordinal;     // counting from 1
    int32_t offset;       // (ordinal - 1) * 32
    uint16_t nameLength;
    char name[256];
};

// The error number for an empty path or one that is no directory.
constexpr int DIR_NOT_A_DIRECTORY = 20;

// Null with SysErrno set when the path is no directory (or the status query
// failed), or when memory ran out.
DirHandle* opendir(const char* path);
// The next entry (one static record, overwritten by each call), or null.
DirEntry* readdir(DirHandle* handle);
void rewinddir(DirHandle* handle);
// The same, listing only names that begin with prefix, compared without
// regard to case and to bit 7 of each byte: at least every name a pattern
// that begins with those plain characters can match ("" lists every name).
DirHandle* OpenDirectoryMatching(const char* path, const char* prefix);
// A directory read a name at a time, for a caller that looks at each name
// once and keeps none: the names come as opendir would list them, from the
// system's search as it was made when the stream was opened, without a
// list of them all.
struct DirStream {
    SysFindData found;
    bool lower = false;
    bool more = false;     // the search is open
    bool started = false;  // its first name has been handed out
};
// False (with SysErrno set as for opendir) when the path is no directory.
// prefix as for OpenDirectoryMatching.
bool OpenDirStream(DirStream* stream, const char* path, const char* prefix);
// The next name (valid until the next call), or null at the end.
const char* NextDirName(DirStream* stream, uint16_t* length);
void CloseDirStream(DirStream* stream);
// A negative position is ignored; past the end leaves the handle at the end.
void seekdir(DirHandle* handle, long position);
long telldir(DirHandle* handle);
void closedir(DirHandle* handle);
