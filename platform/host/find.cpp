// Directory searches over the host.
#include "platform/host/find.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/host/drive_map.h"
#include "platform/host/listings.h"
#include "platform/host/process.h"

namespace {

HostPath Target;

// mask: the bits of each byte that count (0x7f compares bytes by their low
// seven bits).
bool Match(std::string_view pattern, std::string_view name, char mask) {
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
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
    return p == pattern.size();
}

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
}

}  // namespace

bool HostMatchPattern(std::string_view pattern, std::string_view name, bool sevenBit) {
    char mask = sevenBit ? '\x7f' : '\xff';
    if (pattern == "*.*" || Match(pattern, name, mask)) return true;
    if (name.find('.') != std::string_view::npos) return false;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return Match(pattern.substr(0, pattern.size() - 2), name, mask);
    if (!pattern.empty() && pattern.back() == '.') return Match(pattern.substr(0, pattern.size() - 1), name, mask);
    return false;
}

namespace {

// Room kept from a listing that ended, for the next one.
std::string SparePool;
std::vector<HostListed> SpareNames;

void ClearListing(HostSearch* s) {
    if (s->pool.capacity() < SparePool.capacity()) s->pool.swap(SparePool);
    if (s->names.capacity() < SpareNames.capacity()) s->names.swap(SpareNames);
    s->pool.clear();
    s->names.clear();
    s->next = 0;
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
    if (const HostListing* listing = HostReadListing(Target.host)) {
        bool root = Target.relative.empty();
        bool namesOnly = (attributes & HOST_FIND_NAMES_ONLY) != 0;
        bool everything = last == "*.*";
        bool sevenBit = (attributes & HOST_FIND_SEVEN_BIT) != 0;
        const char* pool = listing->pool.data();
        if (everything) s->pool.reserve(listing->pool.size());
        s->names.reserve(everything ? listing->names.size() : 16);
        for (const HostListed& e : listing->names) {
            const char* n = pool + e.start;
            if (root && n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            if (!everything && !HostMatchPattern(last, std::string_view(n, e.length), sevenBit)) continue;
            auto at = static_cast<uint32_t>(s->pool.size());
            s->pool.append(n, e.length + 1u);  // with its NUL
            s->names.push_back(HostListed{at, e.length, namesOnly ? e.kind : static_cast<uint8_t>(DT_UNKNOWN)});
        }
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
    while (s->next < s->names.size()) {
        const HostListed& listed = s->names[s->next++];
        std::string_view name(s->pool.data() + listed.start, listed.length);
        uint8_t kind = listed.kind;
        if (kind == DT_REG || kind == DT_DIR) {
            // The listing tells what the entry is: no look-up for a search
            // that wants names only.
            if (kind == DT_DIR && !(s->attributes & HOST_ATTR_DIRECTORY)) continue;
            *entry = HostFoundEntry{name, kind == DT_DIR ? HOST_ATTR_DIRECTORY : HOST_ATTR_ARCHIVE, 0, 0, 0, 0};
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
    // The room of one listing is kept for the next search; every other
    // search that ends gives its room back.
    s->pool.clear();
    s->names.clear();
    if (s->pool.capacity() > SparePool.capacity()) s->pool.swap(SparePool);
    if (s->names.capacity() > SpareNames.capacity()) s->names.swap(SpareNames);
    std::string().swap(s->pool);
    std::vector<HostListed>().swap(s->names);
    s->next = 0;
    s->single = false;
}
