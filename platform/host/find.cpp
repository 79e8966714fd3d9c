// Directory searches over the host.
#include "platform/host/find.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/host/drive_map.h"
#include "platform/host/process.h"

namespace {

HostPath Target;

bool Match(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || HostLower(pattern[p]) == HostLower(name[n]))) {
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

bool HostMatchPattern(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || Match(pattern, name)) return true;
    if (name.find('.') != std::string_view::npos) return false;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return Match(pattern.substr(0, pattern.size() - 2), name);
    if (!pattern.empty() && pattern.back() == '.') return Match(pattern.substr(0, pattern.size() - 1), name);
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

// The listings of the directories searched last, for a search of the same
// directory while it has not changed.  A listing is kept only when its
// directory had not changed for two seconds when it was read: a change
// after that gives the directory a new change time, whereas a change
// within the same clock tick as the reading could leave it unchanged.  It
// serves while the directory's identity, modification time and change time
// stay the same (the change time, which no program can set, also moves when
// a program puts an old modification time back).  Each holds every name,
// "." and ".." too, with the kind the host's listing tells.
struct KeptListing {
    std::string dir;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified = {0, 0};
    struct timespec changed = {0, 0};
    std::string pool;
    std::vector<HostListed> names;
    bool used = false;
    uint64_t lastUse = 0;
};
constexpr int KEPT_LISTINGS = 4;
constexpr size_t KEPT_LISTING_BYTES = size_t{4} << 20;  // a bigger directory is read every time
KeptListing Kept[KEPT_LISTINGS];
KeptListing Fresh;
uint64_t ListingUses = 0;

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The whole listing of dir (a directory of the host), or null when it
// cannot be read.
const KeptListing* ReadListing(const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return nullptr;
    for (KeptListing& k : Kept)
        if (k.used && k.device == st.st_dev && k.inode == st.st_ino && SameTime(k.modified, st.st_mtim) &&
            SameTime(k.changed, st.st_ctim) && k.dir == dir) {
            k.lastUse = ++ListingUses;
            return &k;
        }
    DIR* d = opendir(dir.c_str());
    if (!d) return nullptr;
    Fresh.pool.clear();
    Fresh.names.clear();
    while (struct dirent* e = readdir(d)) {
        const char* n = e->d_name;
        size_t length = std::strlen(n);
        if (length > UINT16_MAX || Fresh.pool.size() > UINT32_MAX - length - 1) break;
        auto at = static_cast<uint32_t>(Fresh.pool.size());
        Fresh.pool.append(n, length + 1);  // with its NUL
        Fresh.names.push_back(HostListed{at, static_cast<uint16_t>(length), e->d_type});
    }
    closedir(d);
    size_t bytes = Fresh.pool.size() + Fresh.names.size() * sizeof(HostListed);
    time_t now = std::time(nullptr);
    if (now - st.st_mtim.tv_sec < 2 || now - st.st_ctim.tv_sec < 2 || bytes > KEPT_LISTING_BYTES) return &Fresh;
    // The listing used longest ago makes room.
    KeptListing* k = &Kept[0];
    for (KeptListing& candidate : Kept)
        if (!candidate.used || candidate.lastUse < k->lastUse) {
            k = &candidate;
            if (!candidate.used) break;
        }
    k->dir = dir;
    k->device = st.st_dev;
    k->inode = st.st_ino;
    k->modified = st.st_mtim;
    k->changed = st.st_ctim;
    k->pool.swap(Fresh.pool);
    k->names.swap(Fresh.names);
    k->used = true;
    k->lastUse = ++ListingUses;
    return k;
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
    if (const KeptListing* listing = ReadListing(Target.host)) {
        bool root = Target.relative.empty();
        bool namesOnly = (attributes & HOST_FIND_NAMES_ONLY) != 0;
        bool everything = last == "*.*";
        const char* pool = listing->pool.data();
        if (everything) s->pool.reserve(listing->pool.size());
        s->names.reserve(everything ? listing->names.size() : 16);
        for (const HostListed& e : listing->names) {
            const char* n = pool + e.start;
            if (root && n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            if (!everything && !HostMatchPattern(last, std::string_view(n, e.length))) continue;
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
