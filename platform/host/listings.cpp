// Directory listings of the host, kept while their directories show no
// change.
#include "platform/host/listings.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>

#include "platform/host/drive_map.h"

namespace {

// Reads host directories and keeps up to 32 listings, found again by path, identity and both
// change times. HostReadListing fills the shared Fresh buffer, then either returns that buffer or
// swaps it into a slot of Kept, pushing out the listings used longest ago. ListingUses is the
// clock for that order and goes up with each use of a kept listing. HostKeptListing only consults
// the slots, and HostIndexListing adds the sorted index to a listing later. Returned pointers lead
// into these shared buffers, so a later read may overwrite what they show.
constexpr int KEPT_LISTINGS = 32;                        // more than the directories of a long PATH
constexpr size_t KEPT_LISTING_BYTES = size_t{4} << 20;   // a bigger directory is read every time
constexpr size_t KEPT_TOTAL_BYTES = size_t{24} << 20;    // all kept listings together

HostListing Kept[KEPT_LISTINGS];
HostListing Fresh;
uint64_t ListingUses = 0;

void Forget(HostListing* listing) {
    listing->used = false;
    listing->indexed = false;
    std::string().swap(listing->pool);
    std::vector<HostListed>().swap(listing->names);
    std::string().swap(listing->loweredPool);
    std::vector<uint32_t>().swap(listing->lowered);
}

size_t KeptBytes() {
    size_t total = 0;
    for (const HostListing& k : Kept)
        if (k.used) total += k.Bytes();
    return total;
}

// The kept listing used longest ago (or an unused slot), of those that no
// search is reading; null when every one is read.
HostListing* Oldest() {
    HostListing* oldest = nullptr;
    for (HostListing& candidate : Kept) {
        if (candidate.readers > 0) continue;
        if (!candidate.used) return &candidate;
        if (!oldest || candidate.lastUse < oldest->lastUse) oldest = &candidate;
    }
    return oldest;
}

}  // namespace

size_t HostListing::Bytes() const {
    return pool.size() + names.size() * sizeof(HostListed) + loweredPool.size() + lowered.size() * sizeof(uint32_t);
}

HostListing* HostReadListing(const std::string& dir, const struct stat* known) {
    struct stat st;
    if (known) st = *known;
    else if (stat(dir.c_str(), &st) != 0) return nullptr;
    if (!S_ISDIR(st.st_mode)) return nullptr;
    for (HostListing& k : Kept)
        if (k.used && k.device == st.st_dev && k.inode == st.st_ino && HostSameTime(k.modified, st.st_mtim) &&
            HostSameTime(k.changed, st.st_ctim) && k.dir == dir) {
            k.lastUse = ++ListingUses;
            return &k;
        }
    DIR* d = opendir(dir.c_str());
    if (!d) return nullptr;
    Fresh.pool.clear();
    Fresh.names.clear();
    Fresh.loweredPool.clear();
    Fresh.lowered.clear();
    Fresh.indexed = false;
    // The directory's size bounds what its names take (each entry of the
    // host's directory is its name and a header): room made once is room
    // never copied as the listing grows, and the host commits only the
    // part the names fill.
    if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) <= KEPT_LISTING_BYTES) {
        auto size = static_cast<size_t>(st.st_size);
        Fresh.pool.reserve(size);
        Fresh.names.reserve(size / 16);
    }
    while (struct dirent* e = readdir(d)) {
        const char* n = e->d_name;
        size_t length = std::strlen(n);
        if (length > UINT16_MAX || Fresh.pool.size() > UINT32_MAX - length - 1) break;
        auto at = static_cast<uint32_t>(Fresh.pool.size());
        Fresh.pool.append(n, length + 1);  // with its NUL
        Fresh.names.push_back(HostListed{at, static_cast<uint16_t>(length), e->d_type});
    }
    closedir(d);
    Fresh.dir = dir;
    Fresh.device = st.st_dev;
    Fresh.inode = st.st_ino;
    Fresh.modified = st.st_mtim;
    Fresh.changed = st.st_ctim;
    if (!HostListingKeepable(st) || Fresh.Bytes() > KEPT_LISTING_BYTES) return &Fresh;
    HostListing* k = Oldest();
    if (!k) return &Fresh;
    Forget(k);
    std::swap(*k, Fresh);
    k->used = true;
    k->lastUse = ++ListingUses;
    // Room for the newcomer: the listings used longest ago go.
    while (KeptBytes() > KEPT_TOTAL_BYTES) {
        HostListing* oldest = nullptr;
        for (HostListing& candidate : Kept)
            if (candidate.used && candidate.readers == 0 && &candidate != k && (!oldest || candidate.lastUse < oldest->lastUse))
                oldest = &candidate;
        if (!oldest) break;
        Forget(oldest);
    }
    return k;
}

bool HostListingKeepable(const struct stat& st) {
    time_t now = std::time(nullptr);
    // Whole seconds are compared: a directory changed at 100 is not keepable at 101 but is at 102.
    // A time in the future gives a negative difference and also fails.
    return now - st.st_mtim.tv_sec >= 2 && now - st.st_ctim.tv_sec >= 2;
}

HostListing* HostKeptListing(const std::string& dir) {
    for (HostListing& k : Kept) {
        if (!k.used || k.dir != dir) continue;
        struct stat st;
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || k.device != st.st_dev || k.inode != st.st_ino ||
            !HostSameTime(k.modified, st.st_mtim) || !HostSameTime(k.changed, st.st_ctim))
            return nullptr;
        k.lastUse = ++ListingUses;
        return &k;
    }
    return nullptr;
}

void HostIndexListing(HostListing* listing) {
    if (listing->indexed) return;
    listing->loweredPool = listing->pool;
    for (char& c : listing->loweredPool) c = HostLower(c);
    listing->lowered.clear();
    listing->lowered.reserve(listing->names.size());
    for (uint32_t i = 0; i < listing->names.size(); ++i) {
        std::string_view n = listing->Name(listing->names[i]);
        if (n != "." && n != "..") listing->lowered.push_back(i);
    }
    // Equal lowered names in byte order of the names themselves.
    std::sort(listing->lowered.begin(), listing->lowered.end(), [listing](uint32_t a, uint32_t b) {
        std::string_view la = listing->LoweredName(a), lb = listing->LoweredName(b);
        if (la != lb) return la < lb;
        return listing->Name(listing->names[a]) < listing->Name(listing->names[b]);
    });
    listing->indexed = true;
}
