// Directory searches for the find services of both machines: a pattern
// path whose last component may hold '*' and '?' (compared without regard
// to case; "*.*" matches every name, and "name.*" or "name." also a name
// without an extension), or an exact name.  Normal files are always found;
// directories only when the attribute mask holds 0x10.  A directory other
// than a drive's root lists "." and ".." too.  The names come in the order
// the host's directory holds them (as a DOS directory lists its entries in
// the order they stand in it, unsorted), spelt as the host stores them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/drive_map.h"
#include "platform/host/listings.h"

enum HostFindResult : uint8_t {
    HOST_FIND_OK,
    HOST_FIND_NO_DRIVE,  // the drive does not exist
    HOST_FIND_NO_PATH,   // the directory does not exist, or the name is empty
    HOST_FIND_NO_FILE,   // an exact name that does not exist (or a directory not asked for)
    HOST_FIND_NO_MORE,   // no (more) matching entries
};

// Attribute bits as both systems number them.
constexpr uint8_t HOST_ATTR_READONLY = 0x01;
constexpr uint8_t HOST_ATTR_DIRECTORY = 0x10;
constexpr uint8_t HOST_ATTR_ARCHIVE = 0x20;
constexpr uint8_t HOST_ATTR_DEVICE = 0x40;
// The machine's own addition to the attribute mask of a search: only the
// names and the directory bit are wanted, so an entry whose kind the
// directory listing already tells is not looked up; its size and times are
// 0.  Directory reading (which lists names) asks for this.
constexpr uint16_t HOST_FIND_NAMES_ONLY = 0x8000;
// Another addition: the pattern's characters compare with the low seven bits
// of each byte of a name, so that a pattern finds every name a matcher that
// ignores bit 7 would take.
constexpr uint16_t HOST_FIND_SEVEN_BIT = 0x4000;

struct HostFoundEntry {
    std::string_view name;  // valid until the search's next call
    uint8_t attributes;
    uint32_t size;
    uint32_t allocated;
    time_t modified;
    time_t accessed;
    // The host's device and inode numbers, which the machines hand out as
    // the serial numbers of a file (0 for a names-only entry; a device has
    // HOST_DEVICE_SERIALS and its device code).
    uint64_t device;
    uint64_t serial;
};

struct HostSearch {
    int drive = 0;  // the drive the pattern names, set even when the search fails
    std::string dir;
    // The entries found, in the directory's order: each is the listing's
    // kind of the entry (one byte), its name and a NUL.
    std::string pool;
    size_t next = 0;      // where the next entry starts
    size_t released = 0;  // the entries before this have had their pages given back
    // A kept listing is read in place instead (its names are then taken
    // from it one by one, next counting its entries): the names that the
    // pattern takes are found as the search goes on.
    HostListing* listing = nullptr;
    std::string pattern;  // the last component of the search's pattern
    bool sevenBit = false;
    bool root = false;    // a drive's root: "." and ".." are left out
    uint16_t attributes = 0;
    bool single = false;  // an exact name: entry holds it
    std::string singleName;
    HostFoundEntry entry;
};

// Sets the search up.  OK means entries may follow (HostNextFound says).
HostFindResult HostStartSearch(const char* pattern, uint16_t attributes, HostSearch* search);
// The next entry, or HOST_FIND_NO_MORE.
HostFindResult HostNextFound(HostSearch* search, HostFoundEntry* entry);
// Ends the search and gives its memory back.
void HostEndSearch(HostSearch* search);
// A pattern of '*' and '?' made ready for matching many names, the DOS way
// (above); sevenBit as for HOST_FIND_SEVEN_BIT.
struct HostPattern {
    HostPattern(std::string_view text, bool sevenBit);
    bool Matches(std::string_view name) const {
        if (!plainPrefix) return MatchesInFull(name);
        // Plain characters and a final star: the name's first characters.
        if (name.size() < text.size() - 1) return false;
        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (HostLower(text[i] & mask) != HostLower(name[i] & mask)) return false;
        return true;
    }
    bool MatchesInFull(std::string_view name) const;
    std::string_view text;
    char mask;
    bool everything;                   // "*.*"
    bool noExtensionRule = false;      // neither "name.*" nor "name."
    std::string_view withoutExtension;  // what a name without an extension must match
    bool plainPrefix = false;           // plain characters, then one star
};
// The same for one name.
bool HostMatchPattern(std::string_view pattern, std::string_view name, bool sevenBit = false);
