// Directory listings of the host, read once and kept while the directory
// shows no change.
//
// Both the machine's directory searches and its lookups of names without
// regard to case read directories; a loop that globs one directory, or a
// search along PATH, would otherwise read the same directories again and
// again.  A listing is kept only when its directory had not changed for two
// seconds when it was read: a change after that gives the directory a new
// change time, whereas a change within the same clock tick as the reading
// could leave its times as they were.  A kept listing serves while the
// directory's identity, modification time and change time all stay the
// same (the change time, which no program can set, moves also when a
// program puts an old modification time back).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One name of a listing: where it is in the listing's pool of names.
struct HostListed {
    uint32_t start;
    uint16_t length;
    uint8_t kind;  // the listing's kind of the entry (DT_REG, DT_DIR, ...), or DT_UNKNOWN
};

struct HostListing {
    std::string dir;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified = {0, 0};
    struct timespec changed = {0, 0};
    std::string pool;               // the names, each ended by a NUL
    std::vector<HostListed> names;  // every entry, "." and ".." too, in the directory's order
    // For the lookups that ignore case, made the first time one asks: the
    // pool with every name lowered (at the same offsets), and the entries
    // but "." and ".." in byte order of their lowered names and then of the
    // names.
    bool indexed = false;
    std::string loweredPool;
    std::vector<uint32_t> lowered;  // indexes into names
    bool used = false;
    uint64_t lastUse = 0;
    // Searches reading the kept listing in place: while any does, its names
    // stay as they are (the listing is neither replaced nor forgotten).
    int readers = 0;

    std::string_view Name(const HostListed& e) const { return std::string_view(pool.data() + e.start, e.length); }
    // The lowered name of entry i (once indexed).
    std::string_view LoweredName(uint32_t i) const {
        return std::string_view(loweredPool.data() + names[i].start, names[i].length);
    }
    size_t Bytes() const;
};

// The listing of dir, a directory of the host (known: its status, when the
// caller has it), or null when it is no directory or cannot be read.  The
// listing stays valid until the next call.
HostListing* HostReadListing(const std::string& dir, const struct stat* known = nullptr);
// Whether a listing of a directory with this status would be kept (it had
// not changed for two seconds).
bool HostListingKeepable(const struct stat& st);
// Whether two of a file's times are the same to the nanosecond.
inline bool HostSameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
// The kept listing of dir while it is still good (one look at the
// directory), or null: a listing that is not kept is not read.
HostListing* HostKeptListing(const std::string& dir);
// Makes the lowered index of a listing.
void HostIndexListing(HostListing* listing);
