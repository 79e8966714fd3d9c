// The environment a program was started with, and its conversion at the
// machine's boundary, on both machines.
#include "platform/host/environment_block.h"

#include <sys/stat.h>

#include "platform/host/drive_map.h"
#include "platform/host/listings.h"
#include "platform/host/process.h"
#include "platform/system.h"

extern char** environ;

namespace {

// The variables that name places, and so are converted both ways.
constexpr std::string_view PlaceVariables[] = {"HOME", "TMP", "TMPDIR", "PWD", "OLDPWD", "SHELL"};

// The environment after the inward conversion; environ points into it.
std::vector<std::string> MachineStrings;
std::vector<char*> MachineVector;

// The name of "NAME=value" when it is PATH or one of the place variables,
// else empty.
std::string_view ConvertedName(const std::string& entry) {
    size_t equals = entry.find('=');
    if (equals == std::string::npos) return {};
    std::string_view name = std::string_view(entry).substr(0, equals);
    if (name == "PATH") return name;
    for (std::string_view place : PlaceVariables)
        if (name == place) return name;
    return {};
}

// One value inward: a host path inside a drive as that drive's path.
std::string MachinePlace(std::string_view path) {
    std::string machine;
    if (HostMachinePathOf(std::string(path), &machine)) return machine;
    return std::string(path);
}

// A PATH that is already a machine list: it holds a ';' or begins with a
// drive letter.
bool IsMachineList(std::string_view list) {
    bool drive = list.size() >= 2 && list[1] == ':' &&
                 ((list[0] >= 'a' && list[0] <= 'z') || (list[0] >= 'A' && list[0] <= 'Z'));
    return drive || list.find(';') != std::string_view::npos;
}

std::string MachineSearchList(std::string_view list) {
    if (IsMachineList(list)) return std::string(list);
    std::string out;
    size_t i = 0;
    for (;;) {
        size_t end = list.find(':', i);
        if (i) out += ';';
        out += MachinePlace(list.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        if (end == std::string_view::npos) break;
        i = end + 1;
    }
    return out;
}

// Places converted outward, kept: every start of a host program converts
// the same PATH and place variables again.  A drive path ("x:/...") that
// was found as spelt converts to its own components under the drive's
// root, and does so for as long as that host path exists: the lookup
// without regard to case is only needed for a name that is not there as
// spelt.  So a kept conversion stands while its host path is there.
//
// That the host path is there, the directory holding it tells as well:
// while that directory keeps its identity and times, its names are the
// same.  Most places share their directories with others (/usr/bin and
// /usr/sbin), so a conversion looks at each such directory once; a place
// whose directory had changed within two seconds when it was kept (its
// times could miss a change) is looked at itself.
struct KeptDirectory {
    std::vector<HostPlaceMark> mark;  // the one directory
    uint64_t lookedAt = 0;            // the conversion that last looked at it
    bool stands = false;              // what that look found
};

struct KeptPlace {
    std::string text;
    std::string host;
    int directory = -1;  // index into KeptDirectories, or -1
};
constexpr size_t KEPT_PLACES = 64;
std::vector<KeptPlace> KeptPlaces;
size_t NextPlace = 0;
std::vector<KeptDirectory> KeptDirectories;

// Each conversion of an environment (or of a single variable outside one)
// looks at a kept directory once.
uint64_t Conversion = 0;
bool InConversion = false;

struct ConversionScope {
    bool outer;
    ConversionScope() : outer(!InConversion) {
        if (outer) {
            ++Conversion;
            InConversion = true;
        }
    }
    ~ConversionScope() {
        if (outer) InConversion = false;
    }
    ConversionScope(const ConversionScope&) = delete;
    ConversionScope& operator=(const ConversionScope&) = delete;
};

// A mark of the directory as it is now, when it is old enough to tell.
bool MarkDirectory(const std::string& dir, HostPlaceMark* mark) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !HostListingKeepable(st)) return false;
    *mark = HostPlaceMark{dir, st.st_dev, st.st_ino, st.st_mode, st.st_mtim, st.st_ctim};
    return true;
}

bool PlaceStands(const KeptPlace& k) {
    if (k.directory >= 0) {
        KeptDirectory& d = KeptDirectories[static_cast<size_t>(k.directory)];
        if (d.lookedAt != Conversion) {
            d.lookedAt = Conversion;
            d.stands = HostPlacesStand(d.mark);
            // A changed directory is marked again for the conversions to
            // come, before this one looks at its places one by one.
            if (!d.stands) MarkDirectory(d.mark[0].host, &d.mark[0]);
        }
        if (d.stands) return true;
    }
    struct stat st;
    return lstat(k.host.c_str(), &st) == 0;
}

// The kept directory of a place just found as spelt (its directory, when
// that is old enough to tell), or -1.
int DirectoryOf(const std::string& host) {
    size_t cut = host.rfind('/');
    if (cut == std::string::npos || host.size() < 2) return -1;
    std::string dir = cut == 0 ? std::string("/") : host.substr(0, cut);
    for (size_t i = 0; i < KeptDirectories.size(); ++i)
        if (KeptDirectories[i].mark[0].host == dir) return static_cast<int>(i);
    if (KeptDirectories.size() >= KEPT_PLACES) return -1;
    KeptDirectory d;
    d.mark.emplace_back();
    if (!MarkDirectory(dir, &d.mark[0])) return -1;
    // The place is looked at again after the mark: it is the mark that
    // later looks compare with.
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return -1;
    d.lookedAt = Conversion;
    d.stands = true;
    KeptDirectories.push_back(std::move(d));
    return static_cast<int>(KeptDirectories.size() - 1);
}

bool IsAbsoluteDrivePath(std::string_view text) {
    return text.size() >= 3 && text[1] == ':' && (text[2] == '/' || text[2] == '\\') &&
           ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
}

std::string HostPlace(std::string_view text) {
    if (!IsAbsoluteDrivePath(text)) return HostPathText(text);
    ConversionScope scope;
    for (const KeptPlace& k : KeptPlaces) {
        if (k.text != text) continue;
        if (PlaceStands(k)) return k.host;
        break;
    }
    std::string path(text);
    HostPath p;
    HostResolvePath(path.c_str(), &p);
    if (p.status == HOST_PATH_NO_DRIVE) return path;
    if (p.spelt && p.device == HOST_NOT_DEVICE) {
        KeptPlace* slot = nullptr;
        for (KeptPlace& k : KeptPlaces)
            if (k.text == text) slot = &k;
        if (!slot && KeptPlaces.size() < KEPT_PLACES) slot = &KeptPlaces.emplace_back();
        if (!slot) {
            slot = &KeptPlaces[NextPlace];
            NextPlace = (NextPlace + 1) % KEPT_PLACES;
        }
        *slot = KeptPlace{path, p.host, DirectoryOf(p.host)};
    }
    return p.host;
}

}  // namespace

char** SysEnvironment() { return environ; }

void HostTakeEnvironment() {
    MachineStrings.clear();
    for (char** e = environ; *e; ++e) MachineStrings.push_back(HostToMachineVariable(*e));
    MachineVector.clear();
    for (std::string& s : MachineStrings) MachineVector.push_back(s.data());
    MachineVector.push_back(nullptr);
    environ = MachineVector.data();
}

std::string HostToMachineVariable(const std::string& entry) {
    std::string_view name = ConvertedName(entry);
    if (name.empty()) return entry;
    std::string_view value = std::string_view(entry).substr(name.size() + 1);
    return std::string(name) + '=' + (name == "PATH" ? MachineSearchList(value) : MachinePlace(value));
}

std::string HostToHostVariable(const std::string& entry) {
    std::string_view name = ConvertedName(entry);
    if (name.empty()) return entry;
    std::string_view value = std::string_view(entry).substr(name.size() + 1);
    return std::string(name) + '=' + (name == "PATH" ? HostSearchList(value) : HostPlace(value));
}

std::string HostSearchList(std::string_view list) {
    std::string out;
    bool first = true;
    size_t i = 0;
    for (;;) {
        size_t end = list.find(';', i);
        std::string_view element = list.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
        bool lostDrive = element.size() >= 2 && element[1] == ':' &&
                         !HostDriveExists(HostLower(element[0]) - 'a' + 1);
        if (!lostDrive) {
            if (!first) out += ':';
            out += HostPlace(element);
            first = false;
        }
        if (end == std::string_view::npos) break;
        i = end + 1;
    }
    return out;
}

std::vector<std::string> HostChildEnvironment(std::vector<std::string> environment) {
    ConversionScope scope;
    // Only the variables that name places change.
    for (std::string& e : environment)
        if (!ConvertedName(e).empty()) e = HostToHostVariable(e);
    return environment;
}
