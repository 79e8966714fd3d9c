// Directory searches over the host.
#include "platform/host/find.h"

#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/host/drive_map.h"
#include "platform/host/listings.h"
#include "platform/host/process.h"

namespace {

// Scratch result shared by all searches. HostStartSearch fills it afresh, so whatever a search
// needs later, such as the drive, the directory and the name, is put in the HostSearch before it
// returns.
HostPath Target;

// mask: the bits of each byte that count (0x7f compares bytes by their low
// seven bits).
bool Match(std::string_view pattern, std::string_view name, char mask) {
    // Only the last star is remembered: on a mismatch it takes one more byte and matching resumes
    // behind it. With "a*bc" and "abbc", the star first takes nothing, 'c' fails against the
    // second 'b', then the star takes the first 'b' and the rest fits.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // A star that ends the pattern takes whatever is left.
            if (p + 1 == pattern.size()) return true;
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || HostLower(pattern[p] & mask) == HostLower(name[n] & mask))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up, so whatever is left of the pattern may only be stars: "ab*" takes "ab",
    // but "ab?" does not.
    return p == pattern.size();
}

// Sizes are reported in 32 bits. A larger file gives 0xffffffff rather than its low bits, which
// could make it look small.
uint32_t Clamp(long long v) { return v < 0 ? 0 : v > 0xffffffffLL ? 0xffffffffu : static_cast<uint32_t>(v); }

void Fill(std::string_view name, const struct stat& st, HostFoundEntry* e) {
    e->name = name;
    bool dir = S_ISDIR(st.st_mode);
    e->attributes = dir ? HOST_ATTR_DIRECTORY : HOST_ATTR_ARCHIVE;
    if (!(st.st_mode & 0222)) e->attributes |= HOST_ATTR_READONLY;
    e->size = dir ? 0 : Clamp(st.st_size);
    e->allocated = dir ? 0 : Clamp(static_cast<long long>(st.st_blocks) * 512);
    e->modified = st.st_mtime;
    e->accessed = st.st_atime;
    e->device = static_cast<uint64_t>(st.st_dev);
    e->serial = static_cast<uint64_t>(st.st_ino);
}

}  // namespace

HostPattern::HostPattern(std::string_view text, bool sevenBit)
    : text(text), mask(sevenBit ? '\x7f' : '\xff'), everything(text == "*.*") {
    // "name.*" and "name." also take a name without an extension.
    if (text.size() >= 2 && text.substr(text.size() - 2) == ".*") withoutExtension = text.substr(0, text.size() - 2);
    else if (!text.empty() && text.back() == '.') withoutExtension = text.substr(0, text.size() - 1);
    else noExtensionRule = true;
    // True for a single star at the end after plain text, as in "ab*" or "*". A pattern ending in
    // ".*" is left out because it also has to try the name without an extension.
    plainPrefix = noExtensionRule && !text.empty() && text.back() == '*' &&
                  text.substr(0, text.size() - 1).find_first_of("*?") == std::string_view::npos;
}

// The second try is only for names without a dot. "read.*" fails on "read" for want of the '.',
// then "read" alone matches; "*." takes "makefile" in the same way but still refuses "a.txt".
bool HostPattern::MatchesInFull(std::string_view name) const {
    if (everything || Match(text, name, mask)) return true;
    if (noExtensionRule || name.find('.') != std::string_view::npos) return false;
    return Match(withoutExtension, name, mask);
}

bool HostMatchPattern(std::string_view pattern, std::string_view name, bool sevenBit) {
    return HostPattern(pattern, sevenBit).Matches(name);
}

namespace {

// Room kept from a listing that ended, for the next one.
constexpr size_t SPARE_ROOM = size_t{16} << 10;
std::string SparePool;

// Lets go of the kept listing a search reads in place.
void LeaveListing(HostSearch* s) {
    if (s->listing) --s->listing->readers;
    s->listing = nullptr;
}

void ClearListing(HostSearch* s) {
    LeaveListing(s);
    if (s->pool.capacity() < SparePool.capacity()) s->pool.swap(SparePool);
    s->pool.clear();
    s->next = 0;
    s->released = 0;
}

// The pages of a long search's own entries that it has handed out go back
// to the host as it goes on: it never reads them again, and the caller is
// busy keeping copies of the names.  Only whole pages inside the block of
// entries are given back (the allocator's own words lie outside it), and
// they read as zeros should the block be reused.
constexpr size_t RELEASE_STEP = size_t{64} << 10;

void ReleaseTaken(HostSearch* s) {
    if (s->next - s->released < RELEASE_STEP) return;
    auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    auto base = reinterpret_cast<uintptr_t>(s->pool.data());
    uintptr_t from = (base + s->released + page) & ~(page - 1);  // never the block's first page
    uintptr_t to = (base + s->next) & ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    s->released = s->next;
}

}  // namespace

HostFindResult HostStartSearch(const char* pattern, uint16_t attributes, HostSearch* s) {
    ClearListing(s);
    s->single = false;
    s->attributes = attributes;
    std::string_view text(pattern);
    size_t cut = text.find_last_of("/\\");
    size_t start = cut == std::string_view::npos ? (text.size() >= 2 && text[1] == ':' ? 2 : 0) : cut + 1;
    std::string_view last = text.substr(start);

    if (last.find_first_of("*?") == std::string_view::npos) {
        HostResolvePath(pattern, &Target);
        HostResolveProgramAlias(pattern, &Target);
        s->drive = Target.drive;
        if (Target.status == HOST_PATH_NO_DRIVE) return HOST_FIND_NO_DRIVE;
        if (last.empty() || Target.status == HOST_PATH_NO_DIRECTORY) return HOST_FIND_NO_PATH;
        if (Target.status != HOST_PATH_FOUND) return HOST_FIND_NO_FILE;
        struct stat st = {};
        if (Target.device != HOST_NOT_DEVICE) {
            st.st_mtime = st.st_atime = std::time(nullptr);
            Fill(HostDeviceText(Target.device), st, &s->entry);  // a lasting text
            s->entry.attributes = HOST_ATTR_DEVICE;
            s->entry.device = HOST_DEVICE_SERIALS;
            s->entry.serial = Target.device;
        } else {
            if (stat(Target.host.c_str(), &st) != 0) return HOST_FIND_NO_FILE;
            if (S_ISDIR(st.st_mode) && !(attributes & HOST_ATTR_DIRECTORY)) return HOST_FIND_NO_FILE;
            std::string_view name = last;
            if (last != "." && last != "..") {
                size_t slash = Target.relative.rfind('/');
                name = std::string_view(Target.relative).substr(slash == std::string::npos ? 0 : slash + 1);
            }
            s->singleName = name;
            Fill(s->singleName, st, &s->entry);
        }
        s->single = true;
        return HOST_FIND_OK;
    }

    std::string dirPart = start ? std::string(text.substr(0, start)) : std::string(".");
    HostResolvePath(dirPart.c_str(), &Target);
    s->drive = Target.drive;
    if (Target.status == HOST_PATH_NO_DRIVE) return HOST_FIND_NO_DRIVE;
    if (Target.status != HOST_PATH_FOUND || !Target.isDirectory || Target.device != HOST_NOT_DEVICE)
        return HOST_FIND_NO_PATH;
    s->dir = Target.host;
    bool root = Target.relative.empty();
    bool namesOnly = (attributes & HOST_FIND_NAMES_ONLY) != 0;
    HostPattern wanted(last, (attributes & HOST_FIND_SEVEN_BIT) != 0);
    auto take = [&](const char* n, size_t length, uint8_t kind) {
        if (root && n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) return;
        if (!wanted.Matches(std::string_view(n, length))) return;
        s->pool += static_cast<char>(namesOnly ? kind : static_cast<uint8_t>(DT_UNKNOWN));
        s->pool.append(n, length + 1);  // with its NUL
    };
    struct stat st;
    if (stat(Target.host.c_str(), &st) != 0) return HOST_FIND_OK;
    if (HostListingKeepable(st)) {
        // Read (or found) whole and kept for the next search.
        if (HostListing* listing = HostReadListing(Target.host, &st)) {
            if (listing->used) {
                // Kept: read in place, as it stands now, until the search ends.
                ++listing->readers;
                s->listing = listing;
                s->pattern.assign(last);
                s->sevenBit = (attributes & HOST_FIND_SEVEN_BIT) != 0;
                s->root = root;
                return HOST_FIND_OK;
            }
            const char* pool = listing->pool.data();
            if (wanted.everything) s->pool.reserve(listing->pool.size() + listing->names.size());
            for (const HostListed& e : listing->names) take(pool + e.start, e.length, e.kind);
        }
    } else if (DIR* d = opendir(Target.host.c_str())) {
        // A directory that has just changed: only what the pattern takes.
        while (struct dirent* e = readdir(d)) {
            size_t length = std::strlen(e->d_name);
            if (length > UINT16_MAX || s->pool.size() > UINT32_MAX - length - 1) break;
            take(e->d_name, length, e->d_type);
        }
        closedir(d);
    }
    return HOST_FIND_OK;
}

HostFindResult HostNextFound(HostSearch* s, HostFoundEntry* entry) {
    if (s->single) {
        s->single = false;
        HostEndSearch(s);
        *entry = s->entry;
        return HOST_FIND_OK;
    }
    struct stat st;
    std::string host;
    std::optional<HostPattern> wanted;
    if (s->listing) wanted.emplace(s->pattern, s->sevenBit);
    for (;;) {
        std::string_view name;
        uint8_t kind;
        if (s->listing) {
            // The kept listing's entries, those the pattern takes.
            if (s->next >= s->listing->names.size()) break;
            const HostListed& listed = s->listing->names[s->next++];
            name = s->listing->Name(listed);
            if (s->root && (name == "." || name == "..")) continue;
            if (!wanted->Matches(name)) continue;
            kind = (s->attributes & HOST_FIND_NAMES_ONLY) ? listed.kind : static_cast<uint8_t>(DT_UNKNOWN);
        } else {
            // The search's own: each entry is its kind, its name and a NUL.
            if (s->next >= s->pool.size()) break;
            kind = static_cast<uint8_t>(s->pool[s->next]);
            name = std::string_view(s->pool.data() + s->next + 1);
            s->next += name.size() + 2;
            ReleaseTaken(s);
        }
        if (kind == DT_REG || kind == DT_DIR) {
            // The listing tells what the entry is: no look-up for a search
            // that wants names only.
            if (kind == DT_DIR && !(s->attributes & HOST_ATTR_DIRECTORY)) continue;
            *entry = HostFoundEntry{name, kind == DT_DIR ? HOST_ATTR_DIRECTORY : HOST_ATTR_ARCHIVE, 0, 0, 0, 0, 0, 0};
            return HOST_FIND_OK;
        }
        host.assign(s->dir);
        if (host.back() != '/') host += '/';
        host += name;
        if (stat(host.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode) && !(s->attributes & HOST_ATTR_DIRECTORY)) continue;
        Fill(name, st, entry);
        return HOST_FIND_OK;
    }
    HostEndSearch(s);
    return HOST_FIND_NO_MORE;
}

void HostEndSearch(HostSearch* s) {
    // The room of one listing is kept for the next search (unless it is
    // big: the memory it holds is wanted more by what the caller does with
    // the names); every other search that ends gives its room back.
    LeaveListing(s);
    s->pool.clear();
    if (s->pool.capacity() > SparePool.capacity() && s->pool.capacity() <= SPARE_ROOM) s->pool.swap(SparePool);
    std::string().swap(s->pool);
    s->next = 0;
    s->released = 0;
    s->single = false;
}
