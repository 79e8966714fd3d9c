// The emulated machine: configuration, drives and paths, names, devices,
// the command-line convention, the start record, errors, and the DOS
// services with the system interface over them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/machine/dos_machine.h"
#include "platform/host/command_line.h"
#include "platform/host/drive_map.h"
#include "platform/host/machine_config.h"
#include "platform/host/program_start.h"
#include "platform/host/runtime_errors.h"
#include "platform/system.h"
#include "support/argument_builder.h"
#include "tests/unit/loader_start.h"

namespace fs = std::filesystem;

namespace {

// Asks the operating system itself, not the machine under test, so a test can check that the host
// process really moved. A failed getcwd gives an empty string, which then shows up as a mismatch
// in the comparison.
std::string HostCwd() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// A scratch tree, the host process started in it, and the machine
// configured afresh for each case; everything is put back afterwards.
//
//   Dir/Sub/deep.txt   Both  both  readme  Mixed.Case  ro.txt (read-only)
class Machine : public testing::Test {
protected:
    // saved is the directory the test program ran in, kept for TearDown to return to. root is the
    // scratch tree's resolved path without a final slash, so tests append "/name" to it.
    std::string saved, root;

    // The order matters: the tree must exist and be the working directory before Configure runs,
    // because the machine takes its start drive and directory from where the host process stands.
    void SetUp() override {
        saved = HostCwd();
        char pattern[] = "/tmp/morvane-machine-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // /tmp may be a symbolic link, while getcwd reports the resolved path. Without resolving
        // the pattern here, comparing root with HostCwd() could fail on such a system.
        char real[PATH_MAX];
        ASSERT_NE(realpath(pattern, real), nullptr);
        root = real;
        fs::create_directories(root + "/Dir/Sub");
        // Each file's content is its own relative name, and later tests count on that:
        // "Dir/Sub/deep.txt" makes deep.txt 16 bytes long, while readme and ro.txt are 6 bytes
        // each.
        for (const char* f : {"Dir/Sub/deep.txt", "Both", "both", "readme", "Mixed.Case", "ro.txt"})
            std::ofstream(root + "/" + f) << f;
        // The write permission goes away after the content is written. Tests expect the machine to
        // show this file as read-only.
        chmod((root + "/ro.txt").c_str(), 0444);
        ASSERT_EQ(chdir(root.c_str()), 0);
        Configure("");
    }

    void TearDown() override {
        // Handles 3 to 19 are those above the standard three and below the machine's limit of
        // twenty. Closing them here covers tests that leave some open, such as the pipe test or
        // one stopped by a failed ASSERT; close on an unused number merely returns an error.
        for (int fd = 3; fd < 20; ++fd) close(fd);
        // The handler is global state, so a test that installed its own must not leave it in place
        // for the next one.
        DosCriticalErrorVector = DosDefaultCriticalHandler;
        // The process has to leave the scratch tree before the tree is removed, or later tests
        // would start in a directory that no longer exists.
        EXPECT_EQ(chdir(saved.c_str()), 0);
        ConfigureMachine(nullptr);
        fs::remove_all(root);
    }

    // The machine described by text (with @ standing for the scratch root).
    void Configure(std::string text) {
        // Each pass replaces the first @ left and searches again from the start, so the loop ends
        // only because root itself holds no @. "d=@/Dir a=@" thus becomes two settings with full
        // host paths.
        for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root);
        ConfigureMachine(text.c_str());
    }

    // Copies the result into a string at once, so two lookups can be compared without depending on
    // how long the returned text lives. Tests expect an empty string where a path has no host
    // counterpart.
    std::string Host(const char* path) { return SysHostPath(path); }

    // Checks one failure at three levels: the -1 result, the DOS code behind it and the C-style
    // error number. The failing call is written as the first argument, so it has finished when the
    // body reads the two globals; another Sys call in between could overwrite them.
    void ExpectError(int result, int dosCode, int error) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(SysSystemError, dosCode);
        EXPECT_EQ(SysErrno, error);
    }
};

// ---------------------------------------------------------------------------
// MORVANE_MACHINE

TEST(MachineSettings, DefaultsAndGoodSettings) {
    // Settings are parsed on top of the defaults, so the structure must be filled by
    // DefaultMachineSettings first. The drives array is indexed from 0 for A:, unlike the Sys
    // calls, which number A: as 1.
    MachineSettings s;
    DefaultMachineSettings(&s);
    EXPECT_EQ(s.drives['c' - 'a'], "/");
    EXPECT_TRUE(s.drives['a' - 'a'].empty());
    EXPECT_EQ(s.dos.major, 5);
    EXPECT_EQ(s.dos.minor, 0);
    EXPECT_EQ(s.os2.major, 1);
    EXPECT_EQ(s.os2.minor, 30);
    EXPECT_TRUE(s.ems.present);
    EXPECT_EQ(s.ems.kilobytes, 2048u);
    EXPECT_EQ(s.xms.kilobytes, 16384u);
    EXPECT_EQ(s.diskFree, -1);

    // The text mixes single spaces, a double space and a tab as separators, and upper with lower
    // case in drive letters ("aB", "C="), so the empty list below also shows that these forms are
    // accepted.
    std::vector<std::string> bad;
    ParseMachineSettings(
        "d=/tmp  floppies=2\tprotect=aB notready=z fat=cd dos=3.3 os2=2.0 ems=3.2:512 xms=none "
        "extmem=1024 diskfree=100 foreign=yes emsfault=44:8A xmsfault=0b:A7 seekfault=yes C=",
        &s, &bad);
    EXPECT_TRUE(bad.empty());
    char real[PATH_MAX];
    ASSERT_NE(realpath("/tmp", real), nullptr);
    // The mapping is stored as a resolved path, hence the comparison with realpath's answer and
    // not with the text "/tmp".
    EXPECT_EQ(s.drives['d' - 'a'], real);
    EXPECT_TRUE(s.drives['c' - 'a'].empty());  // "C=" removes drive C:
    EXPECT_EQ(s.floppies, 2);
    // Drive sets are bit masks with A: as bit 0: "aB" gives bits 0 and 1, 0x3; "z" gives bit 25;
    // "cd" gives bits 2 and 3, 0xc.
    EXPECT_EQ(s.protect, 0x3u);
    EXPECT_EQ(s.notReady, 1u << 25);
    EXPECT_EQ(s.fat, 0xcu);
    EXPECT_EQ(s.dos.major, 3);
    EXPECT_EQ(s.dos.minor, 30);  // 3.3 is DOS 3.30
    EXPECT_EQ(s.os2.major, 2);
    EXPECT_EQ(s.os2.minor, 0);
    EXPECT_TRUE(s.ems.present);
    EXPECT_EQ(s.ems.version.major, 3);
    // The version in "3.2:512" follows the rule of the dos setting, where a single digit after the
    // point counts tens: .2 is 20. The number after the colon is the size in kilobytes.
    EXPECT_EQ(s.ems.version.minor, 20);
    EXPECT_EQ(s.ems.kilobytes, 512u);
    EXPECT_FALSE(s.xms.present);
    EXPECT_EQ(s.extendedMemory, 1024u);
    EXPECT_EQ(s.diskFree, 100);
    EXPECT_TRUE(s.foreign);
    // Both halves of a fault setting are hexadecimal and take either case: "44:8A" is function
    // 0x44 with status 0x8A, "0b:A7" function 0x0B with status 0xA7.
    EXPECT_EQ(s.emsFault.function, 0x44);
    EXPECT_EQ(s.emsFault.status, 0x8A);
    EXPECT_EQ(s.xmsFault.function, 0x0B);
    EXPECT_EQ(s.xmsFault.status, 0xA7);
    EXPECT_TRUE(s.seekFault);
}

TEST(MachineSettings, LaterSettingWins) {
    MachineSettings s;
    DefaultMachineSettings(&s);
    std::vector<std::string> bad;
    // Covers a replaced value (dos), an emptied drive (d=) and a cleared mask (protect=), with
    // floppies=1 between them to show that a setting nobody repeats survives. Two digits after the
    // point are taken as they are, so 4.01 has minor number 1 where 3.3 has 30.
    ParseMachineSettings("dos=6.22 floppies=1 dos=4.01 d=/tmp d= protect=a protect=", &s, &bad);
    EXPECT_TRUE(bad.empty());
    EXPECT_EQ(s.dos.major, 4);
    EXPECT_EQ(s.dos.minor, 1);
    EXPECT_EQ(s.floppies, 1);
    EXPECT_TRUE(s.drives['d' - 'a'].empty());
    EXPECT_EQ(s.protect, 0u);
}

TEST(MachineSettings, BadSettingsAreListedOnceAndIgnored) {
    MachineSettings s;
    DefaultMachineSettings(&s);
    std::vector<std::string> bad;
    // Several entries sit just beside an accepted form: floppies=3 next to 2, emsfault=44:8 with
    // one digit less than 44:8A, seekfault=1 in place of yes. The words must stay distinct and
    // free of blanks, since the test expects one list entry for each, in this order.
    const char* words[] = {
        "bogus",        "=5",          "speed=9",    "floppies=3", "floppies=x", "dos=5",      "dos=5.",
        "dos=0.5",      "dos=5.123",   "os2=26.0",   "ems=4.0",    "ems=4.0:99999", "xms=x:1", "extmem=65536",
        "diskfree=-1",  "protect=a1",  "fat=*",      "foreign=maybe", "d=relative", "d=/no/such/dir/at/all",
        "d=/etc/passwd", "emsfault=49:80", "emsfault=44:00", "emsfault=44:8", "emsfault=44-80",
        "xmsfault=0c:a0", "xmsfault=09:zz", "seekfault=1",
    };
    std::string text;
    for (const char* w : words) text += std::string(w) + " ";
    text += "bogus dos=6.0";  // a repeated bad setting is listed once; good ones still count
    ParseMachineSettings(text, &s, &bad);
    ASSERT_EQ(bad.size(), std::size(words));
    for (size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(bad[i], words[i]);
    EXPECT_EQ(s.dos.major, 6);
    // From here on the fields must still hold their defaults, which shows that a refused setting
    // leaves its field untouched and is not half applied. A function number of 0 stands for no
    // fault being set.
    EXPECT_EQ(s.floppies, 0);
    EXPECT_TRUE(s.drives['d' - 'a'].empty());
    EXPECT_EQ(s.ems.kilobytes, 2048u);
    EXPECT_FALSE(s.emsFault.function);
    EXPECT_FALSE(s.xmsFault.function);
    EXPECT_FALSE(s.seekFault);
}

TEST_F(Machine, ConfigureReportsEachBadSettingOnStandardError) {
    testing::internal::CaptureStderr();
    // The good setting stands between bad ones to show that parsing goes on after an error. The
    // second "bogus" adds no third message.
    Configure("bogus d=@ x=1 bogus");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "MORVANE_MACHINE: bad setting (bogus)\nMORVANE_MACHINE: bad setting (x=1)\n");
    EXPECT_TRUE(SysDriveExists(4));
    testing::internal::CaptureStderr();
    StartMachine();  // read once: a second start does nothing
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---------------------------------------------------------------------------
// Drives and the start directory

TEST_F(Machine, DefaultMachineHasOnlyDriveC) {
    // Drive numbers count from 1, so 3 is C:. 0 and 27 lie just outside A: to Z: and must be
    // answered with false like an unmapped letter.
    EXPECT_TRUE(SysDriveExists(3));
    for (int d : {1, 2, 4, 26}) EXPECT_FALSE(SysDriveExists(d)) << d;
    EXPECT_FALSE(SysDriveExists(0));
    EXPECT_FALSE(SysDriveExists(27));
    EXPECT_EQ(SysCurrentDrive(), 3);
    // This is not the number of mapped drives: it is 5 with C: alone, and 26 in the next test,
    // where Z: is mapped.
    EXPECT_EQ(SysDriveCount(), 5);
    // Started in host /tmp/..., the shell is in c:/tmp/...
    EXPECT_EQ(SysCurrentDirectory(0), "c:" + root);
    // C: is mapped to the host's root directory, so a path on it differs from the host path by the
    // drive prefix alone.
    EXPECT_EQ(Host("c:/usr/bin"), "/usr/bin");
    EXPECT_EQ(Host("/usr/bin"), "/usr/bin");
}

TEST_F(Machine, FurtherDrivesMapToHostDirectories) {
    // A: and D: show different start directories. The start lies exactly at A:'s root and inside
    // Z:, but outside D:'s root/Dir, so D: begins at its own root and Z: at the full start path.
    Configure("d=@/Dir a=@ floppies=1 z=/");
    EXPECT_TRUE(SysDriveExists(1));
    EXPECT_FALSE(SysDriveExists(2));  // B: needs a mapping of its own
    EXPECT_TRUE(SysDriveExists(4));
    EXPECT_EQ(SysDriveCount(), 26);
    EXPECT_EQ(SysFloppyDrives(), 1);
    EXPECT_EQ(Host("d:/Sub"), root + "/Dir/Sub");
    EXPECT_EQ(Host("a:/readme"), root + "/readme");
    // C: holds the start directory, so it stays current; A: holds it too
    // and starts there, D: starts at its root.
    EXPECT_EQ(SysCurrentDrive(), 3);
    EXPECT_EQ(SysCurrentDirectory(1), "a:/");
    EXPECT_EQ(SysCurrentDirectory(4), "d:/");
    EXPECT_EQ(SysCurrentDirectory(26), "z:" + root);
    EXPECT_EQ(SysCurrentDirectory(2), "");
    // The result is the drive current after the call, not a status. A caller detects failure by
    // comparing it with the drive it asked for.
    EXPECT_EQ(SysSelectDrive(2), 3);  // no B:: the current drive stays
    EXPECT_EQ(SysSelectDrive(4), 4);
    EXPECT_EQ(HostCwd(), root + "/Dir");  // the host process follows
}

TEST_F(Machine, WithoutDriveCTheLongestRootHoldingTheStartIsCurrent) {
    // Both roots hold the start directory, "/" and the scratch root. The longer one wins, so E:
    // becomes current at its own root, while D: still remembers the start as a path below its
    // root.
    Configure("c= d=/ e=@");
    EXPECT_FALSE(SysDriveExists(3));
    EXPECT_EQ(SysCurrentDrive(), 5);
    EXPECT_EQ(SysCurrentDirectory(0), "e:/");
    EXPECT_EQ(SysCurrentDirectory(4), "d:" + root);
}

TEST_F(Machine, StartOutsideEveryDriveGoesToTheRootOfC) {
    // The start directory is the scratch root, and both mapped roots lie below it, so neither
    // drive holds it.
    Configure("c=@/Dir/Sub d=@/Dir");
    EXPECT_EQ(SysCurrentDrive(), 3);
    EXPECT_EQ(SysCurrentDirectory(0), "c:/");
    EXPECT_EQ(HostCwd(), root + "/Dir/Sub");
    // The first Configure moved the host process into Dir/Sub. Without going back, the second one
    // would start inside E:'s root and no longer test a start outside the drives.
    ASSERT_EQ(chdir(root.c_str()), 0);
    Configure("c= e=@/Dir");
    // With C: removed the fallback goes to the root of E:, the one drive there is, and the host
    // process follows.
    EXPECT_EQ(SysCurrentDrive(), 5);
    EXPECT_EQ(HostCwd(), root + "/Dir");
}

// ---------------------------------------------------------------------------
// Paths

TEST_F(Machine, FourPathForms) {
    Configure("d=@");
    // Gives D: a directory of its own while C: stays current; the rows "d:Sub/deep.txt" and "d:"
    // depend on it.
    ASSERT_EQ(SysChangeDirectory("d:/Dir"), 0);
    EXPECT_EQ(SysCurrentDirectory(4), "d:/Dir");
    EXPECT_EQ(HostCwd(), root);  // D: is not the current drive
    struct {
        const char* path;
        std::string host;
    } rows[] = {
        {"d:/Dir/Sub/deep.txt", root + "/Dir/Sub/deep.txt"},  // drive and root
        {"d:Sub/deep.txt", root + "/Dir/Sub/deep.txt"},       // from D:'s directory
        {"d:\\Dir\\Sub", root + "/Dir/Sub"},                  // backslashes
        {"d:/Dir\\Sub/", root + "/Dir/Sub"},                  // mixed, a final separator
        {"readme", root + "/readme"},                         // from the current directory of C:
        {"/usr/bin", "/usr/bin"},                             // root of the current drive
        {"d:", root + "/Dir"},                                // a drive alone: its directory
    };
    // These lookups run with C: current, so a path without a drive letter resolves against C:,
    // whose root is the host's "/".
    for (const auto& row : rows) EXPECT_EQ(Host(row.path), row.host) << row.path;
    ASSERT_EQ(SysSelectDrive(4), 4);
    // Selecting D: takes the host process to the directory D: remembered. The two relative lookups
    // below use forms already tried on C:, now with D:'s root and directory as their base.
    EXPECT_EQ(HostCwd(), root + "/Dir");
    EXPECT_EQ(Host("/readme"), root + "/readme");
    EXPECT_EQ(Host("Sub"), root + "/Dir/Sub");
    EXPECT_EQ(Host("q:/x"), "");  // no drive Q:
}

TEST_F(Machine, DotsAndTheRootLimit) {
    Configure("d=@");
    struct {
        const char* path;
        std::string host;
    } rows[] = {
        {"d:/Dir/./Sub/../Sub/deep.txt", root + "/Dir/Sub/deep.txt"},
        {"d:/..", root},
        {"d:/../../..//readme", root + "/readme"},
        {"d:/Dir/../../../Dir", root + "/Dir"},
        {"d:.", root},
        {"d:..", root},
    };
    // Surplus ".." steps stop at the drive's root and do not climb into the host's parent
    // directory. For "d:/Dir/../../../Dir" the first ".." reaches the root, the next two change
    // nothing, and Dir is then found below it.
    for (const auto& row : rows) EXPECT_EQ(Host(row.path), row.host) << row.path;
    // Repeats the limit from a deep current directory: three steps up from Dir/Sub go to Dir, to
    // the root and stay there, both in a lookup and in a change of directory.
    ASSERT_EQ(SysChangeDirectory("d:/Dir/Sub"), 0);
    EXPECT_EQ(Host("d:../../../readme"), root + "/readme");
    ASSERT_EQ(SysChangeDirectory("d:../../.."), 0);
    EXPECT_EQ(SysCurrentDirectory(4), "d:/");
}

TEST_F(Machine, NamesIgnoreCaseAndAnExactMatchWins) {
    Configure("d=@");
    // Every component is matched without regard to case, not just the last, and the answer carries
    // the spelling on disk.
    EXPECT_EQ(Host("d:/DIR/sub/DEEP.TXT"), root + "/Dir/Sub/deep.txt");
    EXPECT_EQ(Host("d:/mixed.case"), root + "/Mixed.Case");
    EXPECT_EQ(Host("d:/both"), root + "/both");
    EXPECT_EQ(Host("d:/Both"), root + "/Both");
    EXPECT_EQ(Host("d:/BOTH"), root + "/Both");  // no exact match: the first in byte order
    // New names keep their case; the directories on the way are found.
    EXPECT_EQ(Host("d:/dir/NewFile.Txt"), root + "/Dir/NewFile.Txt");
    // Creates the file through a path with the directory in the wrong case. The host would see
    // "dir" as missing, so success needs the lookup of Dir.
    int fd = SysOpen("d:/dir/NewFile.Txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    SysClose(fd);
    EXPECT_TRUE(fs::exists(root + "/Dir/NewFile.Txt"));
    // Opening it again in another case finds the same file.
    fd = SysOpen("D:/DIR/newfile.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    SysClose(fd);
    int files = 0;
    // Counts regular files, which leaves out Sub. Two would mean that the second open had created
    // newfile.txt beside NewFile.Txt.
    for (const auto& e : fs::directory_iterator(root + "/Dir")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    // The current directory is kept as the host spells it.
    ASSERT_EQ(SysChangeDirectory("d:/dir/SUB"), 0);
    EXPECT_EQ(SysCurrentDirectory(4), "d:/Dir/Sub");
}

// More directories than the lookups keep listings for: each name is still
// found in the host's spelling, and a directory that changes is read again.
TEST_F(Machine, CaseBlindLookupsFollowManyDirectories) {
    Configure("d=@");
    // Access and modification time, both a minute in the past. They are set after the file is
    // created, since creating it would renew the directory's modification time.
    struct timespec old[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
    for (int i = 0; i < 40; ++i) {
        std::string dir = root + "/Many" + std::to_string(i);
        fs::create_directory(dir);
        std::ofstream(dir + "/File" + std::to_string(i) + ".Txt") << "x";
        ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), old, 0), 0);  // old enough for its listing to be kept
    }
    // The second round asks again after the other 39 directories have been visited, so answers
    // have to be right both for listings still held and for those given up.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 40; ++i) {
            std::string n = std::to_string(i);
            EXPECT_EQ(Host(("d:/MANY" + n + "/FILE" + n + ".TXT").c_str()), root + "/Many" + n + "/File" + n + ".Txt");
            HostPath p;
            // A missing last name in an existing directory is not a failure: the call returns true
            // with the status for a new name, and p.host holds the path at which a file could be
            // created, with Many spelled as on disk.
            EXPECT_TRUE(HostResolvePath(("d:/many" + n + "/none.txt").c_str(), &p));
            EXPECT_EQ(p.status, HOST_PATH_NEW);
            EXPECT_EQ(p.host, root + "/Many" + n + "/none.txt");
        }
    // Changes nothing but the case of the name. A stale listing would still answer File3.Txt, so
    // this lookup passes only if the changed directory is read again.
    fs::rename(root + "/Many3/File3.Txt", root + "/Many3/FILE3.txt");
    EXPECT_EQ(Host("d:/many3/file3.txt"), root + "/Many3/FILE3.txt");
    // A stat: a missing name, a root and a path ending in a separator.
    SysFileInfo info;
    EXPECT_NE(SysStat("d:/Many3/nothing", &info), 0);
    ASSERT_EQ(SysStat("d:/", &info), 0);
    EXPECT_TRUE(info.isDirectory);
    ASSERT_EQ(SysStat("d:/many3/", &info), 0);
    EXPECT_TRUE(info.isDirectory);
}

// A kept listing answers from its index of lowered names: every spelling
// is found, the first in byte order of those a name has, also where the
// lowered order and the names' own order differ.
TEST_F(Machine, AKeptListingFindsEverySpelling) {
    Configure("d=@");
    std::string dir = root + "/Kept";
    fs::create_directory(dir);
    // The names are chosen so that two orders disagree: in byte order ALPHA2 precedes alpha, as
    // capitals come first, but lowered, alpha precedes alpha2. A search that mixes up the two
    // orders would miss names.
    for (const char* n : {"Zeta", "alpha", "ALPHA2", "Beta", "bEta", "BETA", "b"}) std::ofstream(dir + "/" + n) << "x";
    struct timespec old[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), old, 0), 0);
    const struct {
        const char* asked;
        const char* found;
    } rows[] = {
        {"ZETA", "Zeta"}, {"zeta", "Zeta"}, {"Alpha", "alpha"}, {"alpha2", "ALPHA2"},
        {"bEta", "BETA"}, {"beta", "BETA"}, {"B", "b"},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& row : rows) EXPECT_EQ(Host(("d:/kept/" + std::string(row.asked)).c_str()), dir + "/" + row.found) << row.asked;
    HostPath p;
    // A name that no spelling matches must come out as new, not as some neighbour in the index.
    EXPECT_TRUE(HostResolvePath("d:/kept/gamma", &p));
    EXPECT_EQ(p.status, HOST_PATH_NEW);
}

TEST_F(Machine, DeviceNames) {
    Configure("d=@");
    // The last component decides: an extension or a final colon does not matter, so NUL.TXT and
    // lpt3: are devices, while a longer name (nulls), a number too high (com5) and a device name
    // used as a directory (d:/con/x) are not.
    struct {
        const char* path;
        HostDevice device;
    } rows[] = {
        {"nul", HOST_DEVICE_NUL},          {"NUL.TXT", HOST_DEVICE_NUL},      {"d:/Dir/Con", HOST_DEVICE_CON},
        {"c:/dev/nul", HOST_DEVICE_NUL},   {"prn", HOST_DEVICE_PRN},          {"aux.x", HOST_DEVICE_AUX},
        {"COM4", HOST_DEVICE_COM4},        {"lpt3:", HOST_DEVICE_LPT3},       {"d:\\Dir\\Sub\\lpt1", HOST_DEVICE_LPT1},
        {"com5", HOST_NOT_DEVICE},         {"nulls", HOST_NOT_DEVICE},        {"d:/con/x", HOST_NOT_DEVICE},
    };
    // One HostPath serves all rows, so each call must set the device field anew. The return value
    // is not checked in the loop, as d:/con/x lies in a directory the tree lacks.
    HostPath p;
    for (const auto& row : rows) {
        HostResolvePath(row.path, &p);
        EXPECT_EQ(p.device, row.device) << row.path;
    }
    // A device lives in existing directories only, and in /dev of any drive.
    EXPECT_FALSE(HostResolvePath("d:/nosuch/nul", &p));
    EXPECT_EQ(p.status, HOST_PATH_NO_DIRECTORY);
    EXPECT_TRUE(HostResolvePath("d:/dev/NUL", &p));
    EXPECT_EQ(p.device, HOST_DEVICE_NUL);
    EXPECT_EQ(Host("d:/dir/con.txt"), "/dev/tty");
    EXPECT_EQ(Host("nul"), "/dev/null");
    EXPECT_EQ(Host("prn"), "");  // not configured

    // The open asks for a new file in a real directory, but the device name takes precedence: the
    // write reports 4 bytes accepted and no NUL.LST appears on the host.
    int fd = SysOpen("d:/Dir/NUL.LST", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(SysWrite(fd, "gone", 4), 4);
    EXPECT_FALSE(SysIsTerminal(fd));  // a device, but not the console
    uint16_t info;
    EXPECT_EQ(DosGetDeviceInformation(static_cast<uint16_t>(fd), &info), DOS_OK);
    EXPECT_EQ(info, DOS_DEVICE_IS_DEVICE | DOS_DEVICE_NULL);
    SysClose(fd);
    EXPECT_FALSE(fs::exists(root + "/Dir/NUL.LST"));
    SysFileInfo st;
    ASSERT_EQ(SysStat("nul", &st), 0);
    EXPECT_TRUE(st.isDevice);
    // The name is recognised as a device, but this printer is not configured, so opening it fails
    // as if a file were missing.
    ExpectError(SysOpen("lpt2", O_WRONLY, 0), DOS_FILE_NOT_FOUND, SYS_ENOENT);
    ExpectError(SysUnlink("nul"), DOS_ACCESS_DENIED, SYS_EACCES);
}

// ---------------------------------------------------------------------------
// The command-line convention and the start of a program

TEST(CommandLine, QuotingRoundTripsThroughTheStartUpSplit) {
    // The hard cases are backslashes: they are ordinary characters unless a quote follows, and an
    // argument ending in one may get a closing quote behind it. Empty arguments must survive too,
    // and the last row shows that ~, @, * and $ pass through unexpanded.
    const std::vector<std::vector<std::string>> table = {
        {},
        {"a"},
        {"a", "b", "c"},
        {""},
        {"x", "", "y"},
        {"a b"},
        {" ", "\t"},
        {"a\"b"},
        {"\""},
        {"\"\""},
        {"a\\b"},
        {"a\\"},
        {"a b\\"},
        {"a\\\\ b\\\\"},
        {"a\\\"b"},
        {"a\\\\\"b c"},
        {"\\\\server\\share\\"},
        {"c:\\program files\\x\\", "/c", "echo \"hi there\""},
        {"tab\there", "new\nline"},
        {"~", "@list", "*.c", "$PATH"},
    };
    for (const auto& args : table) {
        std::string line = JoinDosCommandLine(args);
        EXPECT_EQ(SplitDosCommandLine(line), args) << line;
    }
}

TEST(CommandLine, QuotedForms) {
    struct {
        std::vector<std::string> args;
        const char* line;
    } rows[] = {
        {{"a b"}, "\"a b\""},
        {{""}, "\"\""},
        {{"a\"b"}, "a\\\"b"},
        {{"a\\b"}, "a\\b"},
        {{"a b\\"}, "\"a b\\\\\""},
        {{"a\\\"b c"}, "\"a\\\\\\\"b c\""},
        {{"/c", "echo", "x y"}, "/c echo \"x y\""},
    };
    for (const auto& row : rows) EXPECT_EQ(JoinDosCommandLine(row.args), row.line);
}

TEST(CommandLine, SplittingOtherText) {
    // These lines are not in the form that joining produces. Quotes may open and close within a
    // word, a doubled quote inside quotes stands for one, four backslashes before a quote give two
    // and let the quote act, and an unclosed quote runs to the end of the line.
    struct {
        const char* line;
        std::vector<std::string> args;
    } rows[] = {
        {"  a\t b  ", {"a", "b"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"a \"\"b\"\" c\"", {"a \"b\" c"}},
        {"\"unclosed text", {"unclosed text"}},
        {"a\\\\\\\\\"b c\"", {"a\\\\b c"}},
        {"trailing\\", {"trailing\\"}},
        {"", {}},
    };
    for (const auto& row : rows) EXPECT_EQ(SplitDosCommandLine(row.line), row.args) << row.line;
}

TEST(StartRecord, EncodesAndDecodes) {
    // The payload contains zero bytes, so its length is given; built from the literal alone, the
    // string would end after "prog".
    std::string payload("prog\0a b; 100%\0~prog\0a b; 100%\0\0", 31);
    std::string text = EncodeStartRecord(42, "os2", "C:\\BIN\\PROG.EXE", payload);
    // The record travels in an environment variable, which cannot hold a zero byte. The payload's
    // own semicolons must be encoded as well: the three found are the separators between process
    // number, machine, program and payload.
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), ';'), 3);
    StartRecord r;
    ASSERT_TRUE(DecodeStartRecord(text, 42, &r));
    EXPECT_EQ(r.machine, "os2");
    EXPECT_EQ(r.program, "C:\\BIN\\PROG.EXE");
    EXPECT_EQ(r.payload, payload);
    EXPECT_FALSE(DecodeStartRecord(text, 43, &r));  // meant for another process
    // Too few fields, a process number that is no number, an unknown machine, and percent codes
    // that are cut short or not hexadecimal.
    for (const char* broken : {"", "42", "42;dos", "42;dos;p", "x;dos;p;t", "42;vms;p;t", "42;dos;p;%4", "42;dos;p;%zz"})
        EXPECT_FALSE(DecodeStartRecord(broken, 42, &r)) << broken;
}

TEST(StartRecord, LoaderStartRebuildsTheVector) {
    // The helper puts a record for this very process into the environment and then runs the two
    // start-up steps, SysStartProgram and BuildArguments, in that order.
    std::vector<std::string> built = StartedByLoader("dos", "C:\\TOOLS\\SH.EXE", " /c echo \"a  b\" c:\\x");
    EXPECT_EQ(std::getenv(START_VARIABLE), nullptr);  // taken from the environment
    // The program's path is lowered and gets forward slashes, but an argument such as c:\x keeps
    // its text. The two blanks within quotes survive, and the tail keeps its leading blank and
    // quotes.
    EXPECT_EQ(built, (std::vector<std::string>{"c:/tools/sh.exe", "/c", "echo", "a  b", "c:\\x"}));
    EXPECT_STREQ(SysCommandTail(), " /c echo \"a  b\" c:\\x");
}

TEST(StartRecord, HostStartKeepsTheVector) {
    // A record for another process or the other machine is dropped.
    setenv(START_VARIABLE, EncodeStartRecord(getpid() + 1, "dos", "x", "y").c_str(), 1);
    // Arguments with quotes, blanks and no text at all, as a host shell would hand them over
    // already split.
    char a0[] = "sh", a1[] = "/c", a2[] = "echo \"hi\" there", a3[] = "";
    char* host[] = {a0, a1, a2, a3, nullptr};
    int argc = 4;
    char** argv = host;
    SysStartProgram(argc, argv);
    BuildArguments(&argc, &argv);
    EXPECT_EQ(std::getenv(START_VARIABLE), nullptr);
    EXPECT_EQ(argc, 4);
    // Compares the pointers themselves: the vector is the one passed in, not an equal copy.
    EXPECT_EQ(argv, host);
    // With no loader's tail to use, the tail is put together from the arguments after the program
    // name, quoted by the same rules as JoinDosCommandLine, so that splitting it gives them back.
    EXPECT_STREQ(SysCommandTail(), "/c \"echo \\\"hi\\\" there\" \"\"");
}

TEST(StartRecord, ARecordOfTheOtherMachineGivesItsArgumentText) {
    // An OS/2 loader's block: the name, then the argument text as the tail.
    std::vector<std::string> built = StartedByLoader("os2", "C:\\BIN\\X.EXE", std::string("x\0a \"b c\"\0\0", 11));
    EXPECT_EQ(std::getenv(START_VARIABLE), nullptr);
    // The first element comes from the record's program path, not from the name "x" at the head of
    // the block.
    EXPECT_EQ(built, (std::vector<std::string>{"c:/bin/x.exe", "a", "b c"}));
    EXPECT_STREQ(SysCommandTail(), "a \"b c\"");
}

// ---------------------------------------------------------------------------
// Versions and errors

TEST_F(Machine, Versions) {
    SysVersion v = SysGetVersion();
    EXPECT_EQ(v.major, 5);
    EXPECT_EQ(v.minor, 0);
    // Configuring again replaces the machine while the test runs, so the version asked for next
    // must come from the new settings and not from a value remembered earlier.
    Configure("dos=3.30");
    v = SysGetVersion();
    EXPECT_EQ(v.major, 3);
    EXPECT_EQ(v.minor, 30);
    EXPECT_EQ(BiosGetEquipmentList(), 0x0020);
    Configure("floppies=2");
    // In the PC BIOS equipment word, bit 0 tells that there are floppy drives and bits 6 and 7
    // hold their number less one. Two drives therefore add 0x0001 and 0x0040 to the value without
    // floppies.
    EXPECT_EQ(BiosGetEquipmentList(), 0x0020 | 0x0001 | 0x0040);
    EXPECT_EQ(SysFloppyDrives(), 2);
    EXPECT_STREQ(SysFileSystemName(0), "FAT");
    // D: is not mapped in this configuration, so there is no file system to name.
    EXPECT_EQ(SysFileSystemName(4), nullptr);
}

TEST(MachineErrors, HostErrorsAsDosCodesAsErrorNumbersAsTexts) {
    struct {
        int host;
        uint16_t dos;
        int error;
        const char* text;
    } rows[] = {
        {ENOENT, DOS_FILE_NOT_FOUND, SYS_ENOENT, "No such file or directory"},
        {ENOTDIR, DOS_PATH_NOT_FOUND, SYS_ENOENT, "No such file or directory"},
        {EMFILE, DOS_TOO_MANY_OPEN_FILES, SYS_EMFILE, "Too many open files"},
        {EACCES, DOS_ACCESS_DENIED, SYS_EACCES, "Permission denied"},
        {EISDIR, DOS_ACCESS_DENIED, SYS_EACCES, "Permission denied"},
        {EBADF, DOS_INVALID_HANDLE, SYS_EBADF, "Bad file number"},
        {ENOMEM, DOS_NOT_ENOUGH_MEMORY, SYS_ENOMEM, "Not enough core"},
        {EEXIST, DOS_FILE_EXISTS, SYS_EEXIST, "File exists"},
        {EXDEV, DOS_NOT_SAME_DEVICE, SYS_EXDEV, "Cross-device link"},
        {EINVAL, DOS_INVALID_FUNCTION, SYS_EINVAL, "Invalid argument"},
        {EIO, DOS_GENERAL_FAILURE, SYS_EACCES, "Permission denied"},
    };
    // Follows the path an error takes: host error to DOS code, DOS code to C-style number, number
    // to text. Detail is lost on the way: ENOTDIR ends as SYS_ENOENT and EIO as "Permission
    // denied", so the original error cannot be told from the message.
    for (const auto& row : rows) {
        EXPECT_EQ(DosErrorFromHost(row.host), row.dos) << row.host;
        EXPECT_EQ(RuntimeErrnoFor(row.dos), row.error) << row.dos;
        EXPECT_STREQ(SysErrorText(row.error), row.text) << row.error;
    }
    // DOS codes that the table above does not reach from a host error. A code without a
    // translation of its own, such as 9999, becomes SYS_EINVAL.
    EXPECT_EQ(RuntimeErrnoFor(DOS_INVALID_DRIVE), SYS_ENOENT);
    EXPECT_EQ(RuntimeErrnoFor(DOS_NO_MORE_FILES), SYS_ENOENT);
    EXPECT_EQ(RuntimeErrnoFor(DOS_WRITE_PROTECT), SYS_EACCES);
    EXPECT_EQ(RuntimeErrnoFor(10), SYS_E2BIG);
    EXPECT_EQ(RuntimeErrnoFor(11), SYS_ENOEXEC);
    EXPECT_EQ(RuntimeErrnoFor(112), SYS_ENOSPC);
    EXPECT_EQ(RuntimeErrnoFor(9999), SYS_EINVAL);
    EXPECT_STREQ(SysErrorText(SYS_E2BIG), "Arg list too long");
    EXPECT_STREQ(SysErrorText(SYS_ENOEXEC), "Exec format error");
    EXPECT_STREQ(SysErrorText(SYS_ENOTDIR), "Not a directory");
    EXPECT_STREQ(SysErrorText(SYS_ENOSPC), "No space left on device");
    EXPECT_STREQ(SysErrorText(0), "Error 0");
    EXPECT_STREQ(SysErrorText(99), "Unknown error");
}

TEST_F(Machine, ServicesReportDosErrors) {
    Configure("d=@");
    // A missing last name and a missing directory on the way differ in the DOS code but share
    // SYS_ENOENT, so a caller that needs the difference must look at SysSystemError. A file used
    // as a directory (readme/x) counts as the second case.
    ExpectError(SysOpen("d:/nosuch", O_RDONLY, 0), DOS_FILE_NOT_FOUND, SYS_ENOENT);
    ExpectError(SysOpen("d:/nosuch/x", O_RDONLY, 0), DOS_PATH_NOT_FOUND, SYS_ENOENT);
    ExpectError(SysOpen("d:/readme/x", O_RDONLY, 0), DOS_PATH_NOT_FOUND, SYS_ENOENT);
    ExpectError(SysOpen("q:/x", O_RDONLY, 0), DOS_INVALID_DRIVE, SYS_ENOENT);
    ExpectError(SysOpen("d:/Dir", O_RDONLY, 0), DOS_ACCESS_DENIED, SYS_EACCES);
    ExpectError(SysOpen("d:/readme", O_WRONLY | O_CREAT | O_EXCL, 0666), DOS_FILE_EXISTS, SYS_EEXIST);
    ExpectError(SysOpen("", O_RDONLY, 0), DOS_PATH_NOT_FOUND, SYS_ENOENT);
    // 19 is the highest handle number the machine has, here not open, and 20 the first beyond its
    // table. Both must give the same error.
    ExpectError(SysClose(19), DOS_INVALID_HANDLE, SYS_EBADF);
    ExpectError(SysClose(20), DOS_INVALID_HANDLE, SYS_EBADF);
    ExpectError(SysChangeDirectory("d:/readme"), DOS_PATH_NOT_FOUND, SYS_ENOENT);
    ExpectError(SysChangeDirectory("q:/"), DOS_INVALID_DRIVE, SYS_ENOENT);
    ExpectError(SysUnlink("d:/Dir"), DOS_ACCESS_DENIED, SYS_EACCES);
    ExpectError(SysUnlink("d:/nosuch"), DOS_FILE_NOT_FOUND, SYS_ENOENT);
    SysFileInfo st;
    ExpectError(SysStat("d:/nosuch", &st), DOS_FILE_NOT_FOUND, SYS_ENOENT);
    // ro.txt would match this pattern, but a stat takes the text as a plain name and does not
    // expand it.
    ExpectError(SysStat("d:/*.txt", &st), DOS_FILE_NOT_FOUND, SYS_ENOENT);
    // Asking for the extended error does not depend on the globals: it still describes the last
    // service that failed, the stat just above.
    DosExtendedError e = DosGetExtendedError();
    EXPECT_EQ(e.code, DOS_FILE_NOT_FOUND);
    EXPECT_EQ(e.errorClass, 8);
    EXPECT_EQ(e.locus, 2);
}

// ---------------------------------------------------------------------------
// The DOS services

TEST_F(Machine, TwentyHandles) {
    std::vector<int> open;
    int fd;
    while ((fd = SysOpen("readme", O_RDONLY, 0)) >= 0) open.push_back(fd);
    // fd holds the result that ended the loop. The check has to come before another Sys call,
    // since it reads the error globals that the failed open left.
    ExpectError(fd, DOS_TOO_MANY_OPEN_FILES, SYS_EMFILE);
    EXPECT_STREQ(SysErrorText(SysErrno), "Too many open files");
    // Handles are numbered from 0, so twenty of them end at 19.
    EXPECT_EQ(open.back(), 19);
    ExpectError(SysDup(0), DOS_TOO_MANY_OPEN_FILES, SYS_EMFILE);
    for (int f : open) SysClose(f);
}

TEST_F(Machine, ReadWriteSeekDuplicate) {
    int fd = SysOpen("new.txt", O_RDWR | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(SysWrite(fd, "hello world", 11), 11);
    EXPECT_EQ(SysWrite(fd, "", 0), 0);  // the C library writes nothing
    // Still 11 after the empty write above. Seeking returns the new position, so the end of the
    // file gives its length.
    EXPECT_EQ(SysSeek(fd, 0, SEEK_END), 11);
    EXPECT_EQ(SysSeek(fd, 6, SEEK_SET), 6);
    char buffer[16] = {};
    EXPECT_EQ(SysRead(fd, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "world");
    int copy = SysDup(fd);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(SysSeek(copy, 0, SEEK_CUR), 11);  // a duplicate shares the pointer
    // Picks a free number below the limit of twenty. All three handles now share one file pointer,
    // as the next two lines show by moving it through 15 and reading it through fd.
    ASSERT_EQ(SysDup2(fd, 15), 15);
    EXPECT_EQ(SysSeek(15, 0, SEEK_SET), 0);
    EXPECT_EQ(SysSeek(fd, 0, SEEK_CUR), 0);
    ExpectError(SysSeek(fd, 0, 3), DOS_INVALID_FUNCTION, SYS_EINVAL);
    // DOS itself sets the end of the file on a write of no bytes.
    uint16_t done;
    uint32_t position;
    EXPECT_EQ(DosMoveFilePointer(static_cast<uint16_t>(fd), 5, 0, &position), DOS_OK);
    EXPECT_EQ(position, 5u);
    // The pointer was moved to 5, so the write of no bytes cuts the 11-byte file there. The same
    // call through SysWrite above left the file alone, hence the direct call of the DOS service.
    EXPECT_EQ(DosWriteFile(static_cast<uint16_t>(fd), "", 0, &done), DOS_OK);
    EXPECT_EQ(fs::file_size(root + "/new.txt"), 5u);
    SysClose(copy);
    SysClose(15);
    SysClose(fd);
    EXPECT_EQ(SysUnlink("NEW.TXT"), 0);
    EXPECT_FALSE(fs::exists(root + "/new.txt"));
}

TEST_F(Machine, PipesAnswerAsDevices) {
    // The pipe is made by the host, not by the machine, so the services must cope with handles
    // they did not open themselves. Both ends stay open here and are closed in TearDown.
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    uint16_t info;
    EXPECT_EQ(DosGetDeviceInformation(static_cast<uint16_t>(pipes[0]), &info), DOS_OK);
    // Masks out three bits of the word: the device bit must be set, while the two console bits
    // must be clear, which is why the pipe is no terminal.
    EXPECT_EQ(info & (DOS_DEVICE_IS_DEVICE | DOS_DEVICE_STDIN | DOS_DEVICE_STDOUT), DOS_DEVICE_IS_DEVICE);
    EXPECT_FALSE(SysIsTerminal(pipes[0]));
    EXPECT_EQ(SysSeek(pipes[0], 10, SEEK_SET), 0);  // the pointer of a device stays 0
    EXPECT_EQ(SysWrite(pipes[1], "ab", 2), 2);
    char buffer[4];
    EXPECT_EQ(SysRead(pipes[0], buffer, sizeof buffer), 2);
    ExpectError(SysSeek(18, 0, SEEK_SET), DOS_INVALID_HANDLE, SYS_EBADF);
    uint16_t done;
    EXPECT_EQ(DosWriteFile(18, "x", 1, &done), DOS_INVALID_HANDLE);
    EXPECT_EQ(DosGetDeviceInformation(18, &info), DOS_INVALID_HANDLE);
}

TEST_F(Machine, AppendAndNoInherit) {
    int fd = SysOpen("readme", O_WRONLY | O_APPEND, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(SysWrite(fd, "+", 1), 1);
    SysClose(fd);
    std::ifstream in(root + "/readme");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file held its own name; the plus sign at the end shows that the write went behind the
    // old text without a seek.
    EXPECT_EQ(text, "readme+");
    fd = SysOpen("readme", O_RDONLY | O_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // Asks the host directly, since the flag has to be set on the real descriptor to keep a child
    // process from inheriting it.
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    int copy = SysDup(fd);
    EXPECT_EQ(fcntl(copy, F_GETFD) & FD_CLOEXEC, 0);  // duplicates are inherited
    SysClose(copy);
    SysClose(fd);
}

TEST_F(Machine, ReadOnlyAttribute) {
    ExpectError(SysOpen("ro.txt", O_WRONLY, 0), DOS_ACCESS_DENIED, SYS_EACCES);
    // Truncating changes the file, so it is refused although the open asks for reading alone.
    ExpectError(SysOpen("ro.txt", O_RDONLY | O_TRUNC, 0), DOS_ACCESS_DENIED, SYS_EACCES);
    // A POSIX host decides on removal by the directory's permissions and would let this file go,
    // so the refusal must come from the machine.
    ExpectError(SysUnlink("ro.txt"), DOS_ACCESS_DENIED, SYS_EACCES);
    SysFileInfo st;
    ASSERT_EQ(SysStat("RO.TXT", &st), 0);
    EXPECT_TRUE(st.readOnly);
    EXPECT_EQ(st.size, 6u);
    // The permissions apply to later opens, not to this one: the handle is open for writing
    // although the file it creates is read-only.
    int fd = SysOpen("made-ro", O_WRONLY | O_CREAT, 0444);
    ASSERT_GE(fd, 0);
    SysClose(fd);
    ASSERT_EQ(SysStat("made-ro", &st), 0);
    EXPECT_TRUE(st.readOnly);
}

TEST_F(Machine, StatOfFilesDirectoriesAndRoots) {
    Configure("d=@");
    SysFileInfo st;
    ASSERT_EQ(SysStat("d:/dir/sub/deep.txt", &st), 0);
    EXPECT_FALSE(st.isDirectory);
    EXPECT_FALSE(st.isDevice);
    EXPECT_EQ(st.size, 16u);
    struct stat host;
    ASSERT_EQ(stat((root + "/Dir/Sub/deep.txt").c_str(), &host), 0);
    EXPECT_EQ(st.modified, host.st_mtime);
    // Covers the forms that need care: a final slash, a root, a drive letter alone and ".", which
    // stands for the current directory.
    for (const char* dir : {"d:/Dir", "d:/DIR/", "d:/", "d:", "c:/", "/", "."}) {
        ASSERT_EQ(SysStat(dir, &st), 0) << dir;
        EXPECT_TRUE(st.isDirectory) << dir;
    }
}

TEST_F(Machine, ChangingDirectoriesMovesTheHostProcess) {
    Configure("d=@/Dir");
    ASSERT_EQ(SysChangeDirectory("Dir"), 0);
    EXPECT_EQ(HostCwd(), root + "/Dir");
    EXPECT_EQ(SysCurrentDirectory(0), "c:" + root + "/Dir");
    // Afterwards the machine remembers a directory for D: that the host process has not entered;
    // it takes effect at SysSelectDrive(4) below. Returning to C: restores that drive's own
    // directory in the same way.
    ASSERT_EQ(SysChangeDirectory("d:sub"), 0);  // another drive: the host stays
    EXPECT_EQ(HostCwd(), root + "/Dir");
    EXPECT_EQ(SysSelectDrive(4), 4);
    EXPECT_EQ(HostCwd(), root + "/Dir/Sub");
    EXPECT_EQ(SysCurrentDirectory(0), "d:/Sub");
    EXPECT_EQ(SysSelectDrive(3), 3);
    EXPECT_EQ(HostCwd(), root + "/Dir");
    std::string path;
    EXPECT_EQ(DosGetCurrentDirectory(4, &path), DOS_OK);
    EXPECT_EQ(path, "Sub");
    EXPECT_EQ(DosGetCurrentDirectory(0, &path), DOS_OK);
    // The DOS service answers relative to the drive's root, so the first slash of root is dropped,
    // and its separators are backslashes.
    std::string expected = root.substr(1) + "/Dir";  // no drive, no leading backslash
    for (char& c : expected)
        if (c == '/') c = '\\';
    EXPECT_EQ(path, expected);
}

TEST_F(Machine, FindFirstAndNext) {
    Configure("d=@");
    // In the directory's order, and sorted for comparing.
    auto inOrder = [](const char* pattern, uint16_t attributes) {
        std::vector<std::string> names;
        DosFindData found;
        // The found data carries the search's place from one call to the next, so the loop passes
        // the same structure throughout. An error of whatever kind ends it and leaves the names
        // collected so far.
        for (uint16_t e = DosFindFirstFile(pattern, attributes, &found); e == DOS_OK; e = DosFindNextFile(&found))
            names.push_back(found.name);
        return names;
    };
    auto list = [&](const char* pattern, uint16_t attributes) {
        std::vector<std::string> names = inOrder(pattern, attributes);
        std::sort(names.begin(), names.end());
        return names;
    };
    using Names = std::vector<std::string>;
    // "*.*" also matches names without a dot, such as Both. With attributes 0 directories are left
    // out, but the read-only ro.txt is listed.
    EXPECT_EQ(list("d:/*.*", 0), (Names{"Both", "Mixed.Case", "both", "readme", "ro.txt"}));
    // The directory attribute adds directories to the files and does not restrict the search to
    // them.
    EXPECT_EQ(list("d:/*.*", DOS_ATTR_DIRECTORY), (Names{"Both", "Dir", "Mixed.Case", "both", "readme", "ro.txt"}));
    EXPECT_EQ(list("d:/dir/*", DOS_ATTR_DIRECTORY), (Names{".", "..", "Sub"}));  // not the root: "." and ".."
    EXPECT_EQ(list("d:/*.TXT", 0), (Names{"ro.txt"}));
    EXPECT_EQ(list("d:/B?TH", 0), (Names{"Both", "both"}));
    EXPECT_EQ(list("d:/readme.*", 0), (Names{"readme"}));
    EXPECT_EQ(list("d:/DIR/SUB/DEEP.TXT", 0), (Names{"deep.txt"}));
    EXPECT_EQ(list("d:/Dir", 0), Names{});
    EXPECT_EQ(list("d:/Dir", DOS_ATTR_DIRECTORY), (Names{"Dir"}));
    DosFindData found;
    EXPECT_EQ(DosFindFirstFile("d:/*.none", 0, &found), DOS_NO_MORE_FILES);
    EXPECT_EQ(DosFindFirstFile("d:/nosuch/*.*", 0, &found), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(DosFindFirstFile("q:/*.*", 0, &found), DOS_INVALID_DRIVE);
    ASSERT_EQ(DosFindFirstFile("d:/nul", 0, &found), DOS_OK);
    EXPECT_EQ(found.attributes, DOS_ATTR_DEVICE);
    // Two searches at once keep their own places.
    DosFindData a, b;
    ASSERT_EQ(DosFindFirstFile("d:/*.*", 0, &a), DOS_OK);
    ASSERT_EQ(DosFindFirstFile("d:/dir/sub/*.*", 0, &b), DOS_OK);
    EXPECT_STREQ(b.name, "deep.txt");
    ASSERT_EQ(DosFindNextFile(&a), DOS_OK);
    // The second entry of search a must equal the second of a fresh search, which shows that
    // search b, started in between, did not move it. Directory order is up to the host, so no
    // fixed name can be expected here.
    EXPECT_EQ(a.name, inOrder("d:/*.*", 0)[1]);
    EXPECT_EQ(DosFindNextFile(&b), DOS_NO_MORE_FILES);

    SysFindData data;
    // 0x37 and 0x27 differ in 0x10, the directory attribute. The first search therefore finds "."
    // and "..", while the second finds the file alone.
    ASSERT_EQ(SysFindFirst("d:/dir/sub/*.*", 0x37, &data), 0);
    std::vector<std::string> withDirectories;
    do withDirectories.push_back(std::string(data.name) + (data.attributes == DOS_ATTR_DIRECTORY ? "/" : ""));
    while (SysFindNext(&data) == 0);
    std::sort(withDirectories.begin(), withDirectories.end());
    EXPECT_EQ(withDirectories, (Names{"../", "./", "deep.txt"}));
    SysFindClose(&data);
    ASSERT_EQ(SysFindFirst("d:/dir/sub/*.*", 0x27, &data), 0);
    EXPECT_STREQ(data.name, "deep.txt");
    EXPECT_EQ(data.attributes, DOS_ATTR_ARCHIVE);
    EXPECT_EQ(data.size, 16u);
    // At this level the end of a search is reported as a file not found, where the DOS service
    // itself answers DOS_NO_MORE_FILES.
    ExpectError(SysFindNext(&data), DOS_FILE_NOT_FOUND, SYS_ENOENT);
    SysFindClose(&data);
    EXPECT_EQ(data.search, nullptr);
    ExpectError(SysFindFirst("d:/*.none", 0, &data), DOS_FILE_NOT_FOUND, SYS_ENOENT);
}

// Shared between the test and RecordingHandler, which is handed nothing but the error: the test
// sets the answer and clears the counter, the handler counts its calls and keeps the last error.
uint8_t CriticalAnswer = DOS_CRITICAL_FAIL;
int CriticalCalls = 0;
DosCriticalError LastCritical;

uint8_t RecordingHandler(const DosCriticalError& error) {
    ++CriticalCalls;
    LastCritical = error;
    // Gives up on the third call: calls 1 and 2 answer retry, call 3 fail. A handler that kept
    // asking for a retry would have the same failing operation tried again and again.
    if (CriticalAnswer == DOS_CRITICAL_RETRY && CriticalCalls > 2) return DOS_CRITICAL_FAIL;
    return CriticalAnswer;
}

TEST_F(Machine, ProtectedAndNotReadyDrivesRaiseCriticalErrors) {
    Configure("d=@ e=@/Dir protect=d notready=e");
    // Reading a write-protected drive is fine; writing is not.
    int fd = SysOpen("d:/readme", O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    SysClose(fd);
    // The call reports that a critical error was answered with fail; the cause, write protection
    // or a drive not ready, is found through DosGetExtendedError.
    ExpectError(SysOpen("d:/new", O_WRONLY | O_CREAT, 0666), DOS_FAIL_ON_CRITICAL, SYS_EACCES);
    EXPECT_EQ(DosGetExtendedError().code, DOS_WRITE_PROTECT);
    EXPECT_FALSE(fs::exists(root + "/new"));
    ExpectError(SysUnlink("d:/readme"), DOS_FAIL_ON_CRITICAL, SYS_EACCES);
    ExpectError(SysOpen("e:/Sub/deep.txt", O_RDONLY, 0), DOS_FAIL_ON_CRITICAL, SYS_EACCES);
    EXPECT_EQ(DosGetExtendedError().code, DOS_NOT_READY);
    ExpectError(SysChangeDirectory("e:/Sub"), DOS_FAIL_ON_CRITICAL, SYS_EACCES);

    DosCriticalErrorVector = RecordingHandler;
    CriticalAnswer = DOS_CRITICAL_FAIL;
    // An open that may write counts as a write: what goes through the
    // handle later need not pass the machine (a host child inherits it).
    for (int flags : {O_WRONLY, O_WRONLY | O_APPEND, O_RDWR}) {
        CriticalCalls = 0;
        ExpectError(SysOpen("d:/readme", flags, 0), DOS_FAIL_ON_CRITICAL, SYS_EACCES);
        EXPECT_EQ(CriticalCalls, 1);
        EXPECT_EQ(LastCritical.drive, 3);  // D:, counted from A: = 0
        EXPECT_EQ(LastCritical.errorCode, 0);
        EXPECT_EQ(LastCritical.flags & 0x01, 0x01);  // writing
    }
    CriticalAnswer = DOS_CRITICAL_IGNORE;
    // Ignoring the error does not let the write through: the open still fails, and the file keeps
    // its 6 bytes.
    ExpectError(SysOpen("d:/readme", O_WRONLY | O_APPEND, 0), DOS_FAIL_ON_CRITICAL, SYS_EACCES);
    EXPECT_EQ(fs::file_size(root + "/readme"), 6u);
    CriticalAnswer = DOS_CRITICAL_RETRY;
    CriticalCalls = 0;
    ExpectError(SysOpen("e:/Sub/deep.txt", O_RDONLY, 0), DOS_FAIL_ON_CRITICAL, SYS_EACCES);
    EXPECT_EQ(CriticalCalls, 3);  // retried twice, then failed
    // The handler can tell the two conditions apart by this code: 0 for the write-protected drive
    // above, 2 for the drive that is not ready.
    EXPECT_EQ(LastCritical.errorCode, 2);
}

}  // namespace

#include "platform/host/find.h"

namespace {

// A fresh directory under /tmp, removed with everything in it at the end.
struct ScratchDirectory {
    // Stays empty if the directory could not be made, so a test must check it before building
    // paths from it: with an empty path, "/name" would lie in the host's root.
    std::string path;
    explicit ScratchDirectory(const char* stem) {
        std::string name = std::string("/tmp/") + stem + "-XXXXXX";
        if (mkdtemp(name.data())) path = name;
    }
    ~ScratchDirectory() {
        // With an error code passed in, remove_all reports failure through it instead of throwing,
        // which a destructor must not do.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// The names a search of the host finds, sorted.
std::vector<std::string> FoundSorted(const std::string& pattern, uint16_t attributes) {
    std::vector<std::string> out;
    HostSearch search;
    // A search that cannot start gives an empty list, the same as one without matches; a test
    // expecting no names cannot tell the two apart.
    if (HostStartSearch(pattern.c_str(), attributes, &search) != HOST_FIND_OK) return out;
    HostFoundEntry entry;
    while (HostNextFound(&search, &entry) == HOST_FIND_OK) out.push_back(std::string(entry.name));
    std::sort(out.begin(), out.end());
    return out;
}

// A directory that had not changed for a while is listed from memory: every
// change to it shows in the next search all the same, also when the
// directory's modification time is put back.
TEST(HostFind, AKeptListingFollowsItsDirectory) {
    ConfigureMachine("");
    ScratchDirectory scratch("morvane-kept");
    ASSERT_FALSE(scratch.path.empty());
    const std::string& dir = scratch.path;
    for (int i = 0; i < 50; ++i) std::ofstream(dir + "/f" + std::to_string(i) + ".dat") << "x";
    // The default machine maps C: to the host's root, so "c:" in front of the host path gives the
    // machine's name for it.
    auto list = [&](const char* wildcard) { return FoundSorted("c:" + dir + "/" + wildcard, HOST_FIND_NAMES_ONLY); };
    using Names = std::vector<std::string>;
    // Old enough to be kept (the change time cannot be set back).
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    // The first search after the wait reads the directory and may keep the listing, so the later
    // ones can be answered from memory.
    EXPECT_EQ(list("*.*").size(), 50u);
    EXPECT_EQ(list("f1*.dat"), (Names{"f1.dat", "f10.dat", "f11.dat", "f12.dat", "f13.dat", "f14.dat", "f15.dat",
                                      "f16.dat", "f17.dat", "f18.dat", "f19.dat"}));
    // The times are taken before the directory changes, so that they can be put back afterwards
    // and the modification time alone gives no hint of the change.
    struct stat before;
    ASSERT_EQ(stat(dir.c_str(), &before), 0);
    std::ofstream(dir + "/new.dat") << "x";
    ASSERT_EQ(std::remove((dir + "/f7.dat").c_str()), 0);
    struct timespec put[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), put, 0), 0);  // the old modification time again
    EXPECT_EQ(list("n*.*"), Names{"new.dat"});
    EXPECT_EQ(list("f7.*"), Names{});
    // One file came and one went, so the count is 50 as before. The two searches above are the
    // ones that reveal a stale listing.
    EXPECT_EQ(list("*.*").size(), 50u);
}

// A search of a kept listing reads it in place: it gives what the directory
// held when the search began, also when the directory changes meanwhile,
// other searches read it again and more directories than are kept are
// listed in between.
TEST(HostFind, ASearchOfAKeptListingKeepsWhatItBeganWith) {
    ConfigureMachine("");
    ScratchDirectory scratch("morvane-inplace");
    ASSERT_FALSE(scratch.path.empty());
    const std::string& dir = scratch.path;
    using Names = std::vector<std::string>;
    for (int i = 0; i < 20; ++i) std::ofstream(dir + "/f" + std::to_string(i) + ".dat") << "x";
    // Forty further directories, one file in each, serve later to push the first listing out of
    // the store while a search still reads it.
    for (int d = 0; d < 40; ++d) {
        std::string other = dir + "/other" + std::to_string(d);
        mkdir(other.c_str(), 0755);
        std::ofstream(other + "/x" + std::to_string(d)) << "x";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // old enough to be kept
    auto list = [&](const std::string& pattern) { return FoundSorted("c:" + pattern, HOST_FIND_NAMES_ONLY); };
    // Has the listing in memory before the search below begins, so that the search reads the kept
    // copy.
    Names before = list(dir + "/f*.dat");
    ASSERT_EQ(before.size(), 20u);

    HostSearch search;
    // Takes one name and then stays open while the directory changes. It has 11 names to give:
    // f1.dat and f10.dat to f19.dat.
    ASSERT_EQ(HostStartSearch(("c:" + dir + "/f1*.dat").c_str(), HOST_FIND_NAMES_ONLY, &search), HOST_FIND_OK);
    HostFoundEntry entry;
    Names found;
    ASSERT_EQ(HostNextFound(&search, &entry), HOST_FIND_OK);
    found.push_back(std::string(entry.name));
    std::ofstream(dir + "/f1new.dat") << "x";
    ASSERT_EQ(std::remove((dir + "/f12.dat").c_str()), 0);
    // A new search must see the change at once, while the open one must not.
    Names now = list(dir + "/f1*.dat");
    EXPECT_EQ(std::count(now.begin(), now.end(), "f1new.dat"), 1);
    EXPECT_EQ(std::count(now.begin(), now.end(), "f12.dat"), 0);
    for (int d = 0; d < 40; ++d)
        EXPECT_EQ(list(dir + "/other" + std::to_string(d) + "/*.*"), Names{"x" + std::to_string(d)});
    while (HostNextFound(&search, &entry) == HOST_FIND_OK) found.push_back(std::string(entry.name));
    std::sort(found.begin(), found.end());
    // f12.dat is still there although it has been removed, and f1new.dat is missing although it
    // matches: the state at the start of the search.
    EXPECT_EQ(found, (Names{"f1.dat", "f10.dat", "f11.dat", "f12.dat", "f13.dat", "f14.dat", "f15.dat", "f16.dat",
                            "f17.dat", "f18.dat", "f19.dat"}));
    // A search given up halfway lets go of the listing as well.
    ASSERT_EQ(HostStartSearch(("c:" + dir + "/*.dat").c_str(), HOST_FIND_NAMES_ONLY, &search), HOST_FIND_OK);
    ASSERT_EQ(HostNextFound(&search, &entry), HOST_FIND_OK);
    // The caller stops before the search has run out of entries, so it has to end the search
    // itself.
    HostEndSearch(&search);
    Names after = list(dir + "/f*.dat");
    // 20 files at first, less f12.dat, plus f1new.dat.
    EXPECT_EQ(after.size(), 20u);
    EXPECT_EQ(std::count(after.begin(), after.end(), "f1new.dat"), 1);
}

// A long search of a directory that has just changed (so it is read for the
// search alone, and gives back the room of the entries handed out as it
// goes) finds every name once, and so do the searches after it.
TEST(HostFind, ALongSearchOfAChangedDirectoryFindsEveryName) {
    ConfigureMachine("");
    ScratchDirectory scratch("morvane-long");
    ASSERT_FALSE(scratch.path.empty());
    const std::string& dir = scratch.path;
    std::vector<std::string> names;
    // Many long names make the listing large, so that giving back room while the search runs has
    // something to work on.
    for (int i = 0; i < 6000; ++i) names.push_back("a-rather-long-name-" + std::to_string(i));
    for (const std::string& n : names) std::ofstream(dir + "/" + n) << "x";
    std::sort(names.begin(), names.end());
    for (int round = 0; round < 3; ++round) {
        // Creating and removing a file renews the directory's times but leaves its contents as
        // they were, so the same expected names serve in all three rounds.
        std::ofstream(dir + "/changed") << "x";  // the directory has just changed
        ASSERT_EQ(std::remove((dir + "/changed").c_str()), 0);
        EXPECT_EQ(FoundSorted("c:" + dir + "/*.*", HOST_FIND_NAMES_ONLY), names) << round;
        EXPECT_EQ(FoundSorted("c:" + dir + "/a-rather-long-name-5999", HOST_FIND_NAMES_ONLY),
                  std::vector<std::string>{"a-rather-long-name-5999"});
        // The part after the star must be the whole end of the name: "-17" fits number 17 but not
        // 1017 or 170. The attributes are 0 here, so this search runs without the names-only mark.
        EXPECT_EQ(FoundSorted("c:" + dir + "/*-17", 0), std::vector<std::string>{"a-rather-long-name-17"});
    }
}

// With the seven-bit mark a pattern's characters compare with the low seven
// bits of each byte of a name.
TEST(HostFind, SevenBitPatternsIgnoreBitSeven) {
    ConfigureMachine("");
    ScratchDirectory scratch("morvane-seven");
    ASSERT_FALSE(scratch.path.empty());
    const std::string& dir = scratch.path;
    // The literal is split because a hexadecimal escape would take the following "bc" as further
    // digits. 0xE1 without its top bit is 0x61, the letter a, so this name fits ab* in the
    // seven-bit comparison alone.
    for (const char* n : {"\xe1" "bc", "abd", "Abe", "xbc"}) std::ofstream(dir + "/" + n) << "x";
    auto list = [&](uint16_t attributes) { return FoundSorted("c:" + dir + "/ab*", attributes); };
    EXPECT_EQ(list(0), (std::vector<std::string>{"Abe", "abd"}));
    EXPECT_EQ(list(HOST_FIND_SEVEN_BIT), (std::vector<std::string>{"Abe", "abd", "\xe1" "bc"}));
    // The question mark matches 0xE2 either way; the result turns on the first byte, which equals
    // a only when bit seven is ignored.
    EXPECT_TRUE(HostMatchPattern("a?c", "\xe1\xe2" "c", true));
    EXPECT_FALSE(HostMatchPattern("a?c", "\xe1\xe2" "c", false));
}

// A search for names only gives the same entries, with the directory bit,
// without looking each one up.
TEST(HostFind, NamesOnlyGiveTheSameEntries) {
    ConfigureMachine("");
    ScratchDirectory scratch("morvane-find");
    ASSERT_FALSE(scratch.path.empty());
    const std::string& dir = scratch.path;
    std::ofstream(dir + "/b.txt") << "12345";
    std::ofstream(dir + "/A.txt") << "1";
    mkdir((dir + "/sub").c_str(), 0755);
    // Marks directories with a slash, so that comparing two lists also compares the directory bit
    // and not the names alone.
    auto list = [&](uint16_t attributes) {
        std::vector<std::string> out;
        HostSearch search;
        if (HostStartSearch(("c:" + dir + "/*.*").c_str(), attributes, &search) != HOST_FIND_OK) return out;
        HostFoundEntry entry;
        while (HostNextFound(&search, &entry) == HOST_FIND_OK)
            out.push_back(std::string(entry.name) + ((entry.attributes & HOST_ATTR_DIRECTORY) ? "/" : ""));
        return out;
    };
    std::vector<std::string> full = list(HOST_ATTR_DIRECTORY);
    std::sort(full.begin(), full.end());
    EXPECT_EQ(full, (std::vector<std::string>{"../", "./", "A.txt", "b.txt", "sub/"}));
    std::vector<std::string> namesOnly = list(HOST_ATTR_DIRECTORY | HOST_FIND_NAMES_ONLY);
    std::sort(namesOnly.begin(), namesOnly.end());
    EXPECT_EQ(namesOnly, full);
    // Without the directory attribute sub, "." and ".." must drop out, so a names-only search
    // still has to know which entries are directories.
    std::vector<std::string> files = list(HOST_FIND_NAMES_ONLY);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"A.txt", "b.txt"}));
}

}  // namespace
