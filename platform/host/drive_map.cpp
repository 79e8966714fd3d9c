// Drives, paths, names and devices over the host file system.
#include "platform/host/drive_map.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/host/listings.h"
#include "platform/host/machine_config.h"

namespace {

struct DriveRecord {
    std::string current;  // components under the root, host case
};

DriveRecord DriveTable[MACHINE_DRIVES];
int CurrentDriveNumber = 3;
const std::string EmptyText;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }
bool IsDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The host root of a drive holds path (a real absolute path): gives the
// components under the root.
bool RootHolds(const std::string& root, const std::string& path, std::string* relative) {
    if (root == "/") {
        size_t i = 0;
        while (i < path.size() && path[i] == '/') ++i;
        *relative = path.substr(i);
        return true;
    }
    if (path.compare(0, root.size(), root) != 0) return false;
    if (path.size() == root.size()) {
        relative->clear();
        return true;
    }
    if (path[root.size()] != '/') return false;
    *relative = path.substr(root.size() + 1);
    return true;
}

// Among the drives whose roots hold a host path, C: is taken when it is
// one of them, else the one with the longest root: whether drive, with a
// root of rootLength, is to replace the one chosen so far.
bool Prefer(int drive, size_t rootLength, int chosen, size_t chosenLength) {
    return chosen != 3 && (drive == 3 || !chosen || rootLength > chosenLength);
}

size_t RootLength(const std::string& root) { return root == "/" ? 0 : root.size(); }

std::string Lowered(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = HostLower(c);
    return out;
}

std::string JoinPath(const std::string& dir, std::string_view name) {
    std::string p = dir;
    if (p.empty() || p.back() != '/') p += '/';
    p += name;
    return p;
}

struct DeviceRow {
    const char* name;
    HostDevice device;
};
constexpr DeviceRow DeviceTable[] = {
    {"con", HOST_DEVICE_CON},   {"nul", HOST_DEVICE_NUL},   {"prn", HOST_DEVICE_PRN},   {"aux", HOST_DEVICE_AUX},
    {"com1", HOST_DEVICE_COM1}, {"com2", HOST_DEVICE_COM2}, {"com3", HOST_DEVICE_COM3}, {"com4", HOST_DEVICE_COM4},
    {"lpt1", HOST_DEVICE_LPT1}, {"lpt2", HOST_DEVICE_LPT2}, {"lpt3", HOST_DEVICE_LPT3},
};

// Components of a path: string views into the drive's current directory
// and into the path itself.
struct Components {
    std::vector<std::string_view> list;
    void Add(std::string_view c) {
        if (c.empty() || c == ".") return;
        if (c == "..") {
            if (!list.empty()) list.pop_back();
            return;
        }
        list.push_back(c);
    }
    void AddAll(std::string_view text) {
        size_t i = 0;
        while (i <= text.size()) {
            size_t j = i;
            while (j < text.size() && !IsSeparator(text[j])) ++j;
            Add(text.substr(i, j - i));
            i = j + 1;
        }
    }
};
Components Parts;

std::string Joined(const std::vector<std::string_view>& list, size_t count) {
    std::string r;
    for (size_t i = 0; i < count; ++i) {
        if (i) r += '/';
        r += list[i];
    }
    return r;
}

// With wantDirectory, *actualStatus (when given) receives the status of the
// directory found.
bool FindIgnoringCase(const std::string& dir, const struct stat* known, std::string_view name, bool wantDirectory,
                      std::string* actual, bool* anySpelling = nullptr, struct stat* actualStatus = nullptr);

// Walks the directory components [0, count) of the list from the root:
// each an existing directory, spelt exactly or found ignoring case.  Gives
// the host path and the components in host case.
bool WalkDirectories(const std::string& root, const std::vector<std::string_view>& list, size_t count,
                     std::string* host, std::string* relative, struct stat* found = nullptr) {
    struct stat st;
    // Mostly every directory is spelt as the host spells it: then the whole
    // path is one directory.
    *relative = Joined(list, count);
    *host = count ? JoinPath(root, *relative) : root;
    if (stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (found) *found = st;
        return true;
    }
    if (count == 0) {
        // The root itself: what follows finds out whether it is there.
        if (found) found->st_mode = 0;
        return true;
    }
    *host = root;
    relative->clear();
    std::string actual;
    struct stat current;  // the status of *host, once known (not for the root)
    bool known = false;
    for (size_t i = 0; i < count; ++i) {
        std::string candidate = JoinPath(*host, list[i]);
        std::string_view name = list[i];
        // With one directory the whole path was that directory, just tried.
        bool there = count > 1 && stat(candidate.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (!there) {
            if (!FindIgnoringCase(*host, known ? &current : nullptr, list[i], true, &actual, nullptr, &st))
                return false;
            candidate = JoinPath(*host, actual);
            name = actual;
        }
        current = st;
        known = true;
        *host = std::move(candidate);
        if (!relative->empty()) *relative += '/';
        *relative += name;
    }
    if (found) *found = current;
    return true;
}

// A directory on the way is missing: the path as spelt, for what it is worth.
bool NoDirectory(int drive, const std::vector<std::string_view>& list, HostPath* out) {
    out->relative = Joined(list, list.size());
    out->host = HostJoin(drive, out->relative);
    out->status = HOST_PATH_NO_DIRECTORY;
    return false;
}

}  // namespace

bool HostSameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (HostLower(a[i]) != HostLower(b[i])) return false;
    return true;
}

void HostResetDrives() {
    for (DriveRecord& d : DriveTable) d.current.clear();
    char buffer[PATH_MAX];
    std::string start;
    if (getcwd(buffer, sizeof buffer)) {
        char real[PATH_MAX];
        start = realpath(buffer, real) ? real : buffer;
    }
    int chosen = 0;
    size_t chosenLength = 0;
    std::string relative;
    for (int drive = 1; drive <= MACHINE_DRIVES; ++drive) {
        const std::string& root = MachineConfig.drives[drive - 1];
        if (root.empty() || start.empty() || !RootHolds(root, start, &relative)) continue;
        DriveTable[drive - 1].current = relative;
        if (Prefer(drive, RootLength(root), chosen, chosenLength)) {
            chosen = drive;
            chosenLength = RootLength(root);
        }
    }
    if (chosen) {
        CurrentDriveNumber = chosen;
        return;
    }
    CurrentDriveNumber = 3;
    for (int drive : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 1, 2})
        if (HostDriveExists(drive)) {
            CurrentDriveNumber = drive;
            break;
        }
    HostFollowCurrentDirectory();
}

bool HostMachinePathOf(const std::string& host, std::string* machine) {
    EnsureMachine();
    if (host.empty() || host[0] != '/') return false;
    std::string path = host;
    char real[PATH_MAX];
    for (int attempt = 0; attempt < 2; ++attempt) {
        int chosen = 0;
        size_t chosenLength = 0;
        std::string relative, chosenRelative;
        for (int drive = 1; drive <= MACHINE_DRIVES; ++drive) {
            const std::string& root = MachineConfig.drives[drive - 1];
            if (root.empty() || !RootHolds(root, path, &relative)) continue;
            if (Prefer(drive, RootLength(root), chosen, chosenLength)) {
                chosen = drive;
                chosenLength = RootLength(root);
                chosenRelative = relative;
            }
        }
        if (chosen) {
            *machine = std::string(1, static_cast<char>('a' + chosen - 1)) + ":/" + chosenRelative;
            return true;
        }
        // The roots are real paths: a path spelt through a link is tried
        // again as the place it names.
        if (attempt || !realpath(host.c_str(), real) || host == real) break;
        path = real;
    }
    return false;
}

bool HostDriveExists(int drive) {
    EnsureMachine();
    return drive >= 1 && drive <= MACHINE_DRIVES && !MachineConfig.drives[drive - 1].empty();
}

int HostCurrentDrive() {
    EnsureMachine();
    return CurrentDriveNumber;
}

bool HostSelectDrive(int drive) {
    if (!HostDriveExists(drive)) return false;
    CurrentDriveNumber = drive;
    HostFollowCurrentDirectory();
    return true;
}

int HostDriveCount() {
    EnsureMachine();
    int last = 5;
    for (int drive = 1; drive <= MACHINE_DRIVES; ++drive)
        if (!MachineConfig.drives[drive - 1].empty()) last = std::max(last, drive);
    return last;
}

const std::string& HostDriveRoot(int drive) {
    return HostDriveExists(drive) ? MachineConfig.drives[drive - 1] : EmptyText;
}

const std::string& HostDriveDirectory(int drive) {
    return HostDriveExists(drive) ? DriveTable[drive - 1].current : EmptyText;
}

void HostSetDriveDirectory(int drive, const std::string& relative) {
    if (!HostDriveExists(drive)) return;
    DriveTable[drive - 1].current = relative;
    if (drive == CurrentDriveNumber) HostFollowCurrentDirectory();
}

std::string HostJoin(int drive, std::string_view relative) {
    const std::string& root = HostDriveRoot(drive);
    if (relative.empty()) return root;
    return JoinPath(root, relative);
}

void HostFollowCurrentDirectory() {
    int drive = CurrentDriveNumber;
    if (!HostDriveExists(drive)) return;
    if (chdir(HostJoin(drive, DriveTable[drive - 1].current).c_str()) != 0) {
        if (chdir(HostDriveRoot(drive).c_str()) != 0) {
            // The root itself has gone: nothing better to follow.
        }
    }
}

bool HostReturnToCurrentDirectory(const char* path) {
    int drive = CurrentDriveNumber;
    if (!path || !HostDriveExists(drive) || (MachineConfig.notReady & (uint32_t{1} << (drive - 1)))) return false;
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    if (letter != 'A' + drive - 1 || path[1] != ':') return false;
    // The access test of a change uses the real ids, the host's change the
    // effective ones: where they differ only the full change answers alike.
    static const bool sameIds = getuid() == geteuid() && getgid() == getegid();
    if (!sameIds) return false;
    const char* rest = path + 2;
    while (*rest == '/' || *rest == '\\') ++rest;
    const std::string& current = DriveTable[drive - 1].current;
    if (current.size() != std::strlen(rest)) return false;
    size_t last = 0;
    for (size_t i = 0; i < current.size(); ++i) {
        char c = rest[i] == '\\' ? '/' : rest[i];
        if (c != current[i]) return false;
        if (c == '/') last = i + 1;
    }
    // "." and "..", a device's name or a doubled separator would not be
    // spelt that way by the table: the comparison above has refused them.
    if (!current.empty() && HostDeviceName(std::string_view(current).substr(last)) != HOST_NOT_DEVICE) return false;
    return chdir(HostJoin(drive, current).c_str()) == 0;
}

HostDevice HostDeviceName(std::string_view component) {
    size_t dot = component.find('.');
    std::string_view base = component.substr(0, dot);
    if (dot == std::string_view::npos && !base.empty() && base.back() == ':') base.remove_suffix(1);
    for (const DeviceRow& row : DeviceTable)
        if (HostSameName(base, row.name)) return row.device;
    return HOST_NOT_DEVICE;
}

const char* HostDeviceText(HostDevice device) {
    for (const DeviceRow& row : DeviceTable)
        if (row.device == device) return row.name;
    return "";
}

const char* HostDeviceFile(HostDevice device) {
    switch (device) {
    case HOST_DEVICE_CON: return "/dev/tty";
    case HOST_DEVICE_NUL: return "/dev/null";
    default: return nullptr;
    }
}

namespace {

// The entries of a listing that spell name in any case, this spelling too,
// in byte order.  A listing read for this lookup alone is not worth an
// index: its entries are picked out as they stand.
std::vector<uint32_t> Spellings(HostListing* listing, std::string_view name) {
    std::vector<uint32_t> found;
    if (!listing->used) {
        for (uint32_t i = 0; i < listing->names.size(); ++i) {
            std::string_view n = listing->Name(listing->names[i]);
            if (HostSameName(n, name) && n != "." && n != "..") found.push_back(i);
        }
        std::sort(found.begin(), found.end(), [listing](uint32_t a, uint32_t b) {
            return listing->Name(listing->names[a]) < listing->Name(listing->names[b]);
        });
        return found;
    }
    HostIndexListing(listing);
    std::string key = Lowered(name);
    auto first = std::lower_bound(listing->lowered.begin(), listing->lowered.end(), key,
                                  [listing](uint32_t e, const std::string& k) { return listing->LoweredName(e) < k; });
    for (auto i = first; i != listing->lowered.end() && listing->LoweredName(*i) == key; ++i) found.push_back(*i);
    return found;
}

// The first spelling of name in the listing (in byte order) other than name
// itself, that is a directory when one is wanted.  anySpelling: whether the
// listing holds the name in any spelling, this one too.
bool FindInListing(HostListing* listing, const std::string& dir, std::string_view name, bool wantDirectory,
                   std::string* actual, bool* anySpelling, struct stat* actualStatus) {
    std::vector<uint32_t> spellings = Spellings(listing, name);
    if (anySpelling) *anySpelling = !spellings.empty();
    struct stat st;
    for (uint32_t i : spellings) {
        std::string_view n = listing->Name(listing->names[i]);
        if (n == name) continue;
        if (wantDirectory && (stat(JoinPath(dir, n).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) continue;
        if (wantDirectory && actualStatus) *actualStatus = st;
        actual->assign(n);
        return true;
    }
    return false;
}

bool FindIgnoringCase(const std::string& dir, const struct stat* known, std::string_view name, bool wantDirectory,
                      std::string* actual, bool* anySpelling, struct stat* actualStatus) {
    if (anySpelling) *anySpelling = true;  // unless the listing says otherwise
    HostListing* listing = HostReadListing(dir, known);
    return listing && FindInListing(listing, dir, name, wantDirectory, actual, anySpelling, actualStatus);
}

// When the directory of the last component (as spelt) has a kept listing,
// it tells at once that the name is not there in any case, or that it is
// there as spelt and is a file or a directory; then out is filled (host and
// relative as spelt are already) and true returned.  Anything else (other
// spellings, a link, no kept listing) is left to the full lookup.
bool KeptListingAnswers(int drive, const std::vector<std::string_view>& list, bool trailing, HostPath* out) {
    size_t n = list.size();
    HostListing* listing = HostKeptListing(HostJoin(drive, Joined(list, n - 1)));
    if (!listing) return false;
    std::string_view last = list[n - 1];
    std::vector<uint32_t> spellings = Spellings(listing, last);
    if (spellings.empty()) {
        out->status = HOST_PATH_NEW;
        return true;
    }
    for (uint32_t i : spellings) {
        const HostListed& e = listing->names[i];
        if (listing->Name(e) != last) continue;
        if (e.kind != DT_REG && e.kind != DT_DIR) return false;
        out->isDirectory = e.kind == DT_DIR;
        out->spelt = true;
        out->status = trailing && !out->isDirectory ? HOST_PATH_NO_DIRECTORY : HOST_PATH_FOUND;
        return true;
    }
    return false;
}

// Paths found component by component without regard to case, kept: the
// loaders are handed the program's path in upper case, and the same path
// comes again with every start.  What such a lookup finds depends only on
// the directories on its way (their names, and which of them are
// directories) and, for an existing entry, on what the entry is; so a kept
// answer stands while every directory on the way, as found, and the entry
// itself keep their identity and times.  As for listings, an answer is kept
// only when all of those had not changed for two seconds.
struct KeptResolution {
    // The key: the drive (two drives may share a root, and the components
    // under it differ with the root), the host path as spelt and whether a
    // separator ended the path.
    uint8_t drive = 0;
    std::string spelt;
    bool trailing = false;
    HostPath result;
    std::vector<HostPlaceMark> places;  // the directories on the way as found, then the entry when it exists
};

constexpr int KEPT_RESOLUTIONS = 16;
KeptResolution KeptResolutions[KEPT_RESOLUTIONS];
int NextResolution = 0;

bool KeptResolutionAnswers(uint8_t drive, const std::string& spelt, bool trailing, HostPath* out) {
    for (KeptResolution& k : KeptResolutions) {
        if (k.spelt.empty() || k.drive != drive || k.trailing != trailing || k.spelt != spelt) continue;
        if (!HostPlacesStand(k.places)) {
            k.spelt.clear();
            return false;
        }
        *out = k.result;
        return true;
    }
    return false;
}

// Keeps the answer just found for a path as spelt.
void KeepResolution(const std::string& spelt, bool trailing, const std::string& root, const HostPath& result) {
    std::vector<HostPlaceMark> places;
    if (!HostMarkPlaces(root, result.host, result.status == HOST_PATH_FOUND, true, &places)) return;
    KeptResolution& k = KeptResolutions[NextResolution];
    NextResolution = (NextResolution + 1) % KEPT_RESOLUTIONS;
    k.drive = result.drive;
    k.spelt = spelt;
    k.trailing = trailing;
    k.result = result;
    k.places = std::move(places);
}

}  // namespace

bool HostMarkPlaces(const std::string& root, const std::string& host, bool entry, bool wholeWay,
                    std::vector<HostPlaceMark>* marks) {
    marks->clear();
    std::string_view dirs(host);
    size_t cut = dirs.rfind('/');
    if (cut == std::string_view::npos || host.compare(0, root.size(), root) != 0) return false;
    dirs = dirs.substr(0, cut);
    std::vector<std::string> chain{root};
    for (size_t i = root.size(); i <= dirs.size(); ++i)
        if ((i == dirs.size() || dirs[i] == '/') && i > root.size()) chain.emplace_back(dirs.substr(0, i));
    if (!wholeWay) chain.erase(chain.begin(), chain.end() - 1);
    if (entry) chain.push_back(host);
    for (std::string& place : chain) {
        struct stat st;
        if (stat(place.c_str(), &st) != 0 || !HostListingKeepable(st)) return false;
        marks->push_back(HostPlaceMark{std::move(place), st.st_dev, st.st_ino, st.st_mode, st.st_mtim, st.st_ctim});
    }
    return true;
}

bool HostPlacesStand(const std::vector<HostPlaceMark>& marks) {
    for (const HostPlaceMark& m : marks) {
        struct stat st;
        if (stat(m.host.c_str(), &st) != 0 || st.st_dev != m.device || st.st_ino != m.inode || st.st_mode != m.mode ||
            !HostSameTime(st.st_mtim, m.modified) || !HostSameTime(st.st_ctim, m.changed))
            return false;
    }
    return true;
}

bool HostFindNameIgnoringCase(const std::string& dir, std::string_view name, bool wantDirectory, std::string* actual) {
    return FindIgnoringCase(dir, nullptr, name, wantDirectory, actual);
}

bool HostResolvePath(const char* path, HostPath* out) {
    EnsureMachine();
    out->device = HOST_NOT_DEVICE;
    out->isDirectory = false;
    out->spelt = false;
    out->relative.clear();
    out->host.clear();
    const char* p = path;
    int drive = CurrentDriveNumber;
    bool driveGiven = IsDriveLetter(p[0]) && p[1] == ':';
    if (driveGiven) {
        drive = HostLower(p[0]) - 'a' + 1;
        p += 2;
    }
    out->drive = static_cast<uint8_t>(drive);
    if (!HostDriveExists(drive)) {
        out->status = HOST_PATH_NO_DRIVE;
        return false;
    }
    if (!driveGiven && !*p) {
        out->status = HOST_PATH_NO_DIRECTORY;
        return false;
    }
    const std::string& root = MachineConfig.drives[drive - 1];
    std::string_view rest(p);
    Parts.list.clear();
    if (!IsSeparator(rest.empty() ? 0 : rest[0])) Parts.AddAll(DriveTable[drive - 1].current);
    Parts.AddAll(rest);
    bool trailing = !rest.empty() && IsSeparator(rest.back());
    const std::vector<std::string_view>& list = Parts.list;
    size_t n = list.size();
    struct stat st;

    // A device: its directory must exist, except for "/dev".
    if (n > 0 && !trailing) {
        HostDevice device = HostDeviceName(list[n - 1]);
        if (device != HOST_NOT_DEVICE) {
            bool devDirectory = n == 2 && HostSameName(list[0], "dev");
            if (!devDirectory && !WalkDirectories(root, list, n - 1, &out->host, &out->relative))
                return NoDirectory(drive, list, out);
            out->relative = Joined(list, n);
            out->device = device;
            const char* file = HostDeviceFile(device);
            out->host = file ? file : "";
            out->status = HOST_PATH_FOUND;
            return true;
        }
    }

    // The path as spelt.
    out->relative = Joined(list, n);
    out->host = HostJoin(drive, out->relative);
    if (n > 0 && KeptListingAnswers(drive, list, trailing, out)) return out->status == HOST_PATH_FOUND || out->status == HOST_PATH_NEW;
    if (n > 0 && KeptResolutionAnswers(static_cast<uint8_t>(drive), out->host, trailing, out)) return out->status == HOST_PATH_FOUND || out->status == HOST_PATH_NEW;
    if (lstat(out->host.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            struct stat target;
            if (stat(out->host.c_str(), &target) == 0) st = target;
        }
        out->isDirectory = S_ISDIR(st.st_mode);
        out->spelt = true;
        out->status = trailing && !out->isDirectory ? HOST_PATH_NO_DIRECTORY : HOST_PATH_FOUND;
        return out->status == HOST_PATH_FOUND;
    }

    // Component by component, ignoring case.
    std::string spelt = std::move(out->host);
    struct stat dirStatus;
    if (n == 0 || !WalkDirectories(root, list, n - 1, &out->host, &out->relative, &dirStatus))
        return NoDirectory(drive, list, out);
    std::string_view last = list[n - 1];
    std::string actual;
    bool anySpelling;
    if (FindIgnoringCase(out->host, &dirStatus, last, false, &actual, &anySpelling)) last = actual;
    std::string dir = std::move(out->host);
    out->host = JoinPath(dir, last);
    if (!out->relative.empty()) out->relative += '/';
    out->relative += last;
    if (out->host == spelt || !anySpelling) {
        // The very path that was just looked up and is not there, or a name
        // its directory's listing (just read, or kept and still good) lacks.
        out->status = HOST_PATH_NEW;
        KeepResolution(spelt, trailing, root, *out);
        return true;
    }
    if (stat(out->host.c_str(), &st) == 0) {
        out->isDirectory = S_ISDIR(st.st_mode);
        out->status = trailing && !out->isDirectory ? HOST_PATH_NO_DIRECTORY : HOST_PATH_FOUND;
        if (out->status == HOST_PATH_FOUND) KeepResolution(spelt, trailing, root, *out);
    } else {
        out->status = lstat(out->host.c_str(), &st) == 0 ? HOST_PATH_FOUND : HOST_PATH_NEW;
    }
    return out->status == HOST_PATH_FOUND || out->status == HOST_PATH_NEW;
}
