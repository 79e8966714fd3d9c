// The emulated OS/2 services and the system interface of the OS/2 build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/machine_config.h"
#include "platform/host/program_start.h"
#include "platform/os2/system/os2_services.h"
#include "platform/system.h"
#include "support/argument_builder.h"
#include "tests/unit/loader_start.h"

namespace fs = std::filesystem;

namespace {

// A literal with its embedded NULs.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    // N counts the NUL that ends the literal, so N - 1 keeps just the characters written:
    // Bytes("a\0b") has N = 4 and gives 3 bytes. Building the string from the pointer alone would
    // stop at the first embedded NUL.
    return std::string(text, N - 1);
}

std::string HostCwd() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// A scratch tree (Dir/Sub/deep.txt, ReadMe.Txt, ro.txt read-only) as drive
// D:, the host process started in it.
class Os2Machine : public testing::Test {
protected:
    // saved is the directory to go back to; root is the resolved path of the tree, which Configure
    // puts in place of '@'.
    std::string saved, root;

    void SetUp() override {
        saved = HostCwd();
        char pattern[] = "/tmp/morvane-os2-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        char real[PATH_MAX];
        // Symbolic links are resolved here because getcwd reports a resolved path; otherwise
        // comparing HostCwd() with root could fail although the directory is right.
        ASSERT_NE(realpath(pattern, real), nullptr);
        root = real;
        fs::create_directories(root + "/Dir/Sub");
        // The text of each file is its own relative path, so its size is known: "Dir/Sub/deep.txt"
        // is 16 bytes, the number SystemInterfaceErrors checks.
        for (const char* f : {"Dir/Sub/deep.txt", "ReadMe.Txt", "ro.txt"}) std::ofstream(root + "/" + f) << f;
        chmod((root + "/ro.txt").c_str(), 0444);
        // DisksAndDirectories expects this directory as the current one of C:, whose paths are the
        // host's own behind "c:".
        ASSERT_EQ(chdir(root.c_str()), 0);
        Configure("d=@");
    }

    void TearDown() override {
        // Tests may leave handles open, such as the pipe ends and the forced handle 17. Closing a
        // number that is not open merely fails, and 0 to 2 stay open for the test program itself.
        for (int fd = 3; fd < 20; ++fd) close(fd);
        // The process leaves the tree before it is removed, so that the next test does not start
        // in a deleted directory.
        EXPECT_EQ(chdir(saved.c_str()), 0);
        ConfigureMachine(nullptr);
        fs::remove_all(root);
    }

    // Puts root in place of every '@', so "d=@ e=@/Dir" names two drives in the same tree. The
    // search restarts at the beginning after each replacement and therefore relies on root holding
    // no '@'.
    void Configure(std::string text) {
        for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root);
        ConfigureMachine(text.c_str());
    }

    // The call under test runs while the arguments are evaluated, so both error variables are read
    // right after it. Call no other system function in between, or its codes could be checked
    // instead.
    void ExpectError(int result, int os2Code, int error) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(SysSystemError, os2Code);
        EXPECT_EQ(SysErrno, error);
    }
};

TEST_F(Os2Machine, DisksAndDirectories) {
    uint16_t drive;
    uint32_t map;
    EXPECT_EQ(DosQCurDisk(&drive, &map), NO_ERROR);
    // Drive numbers count from 1 for A:, so 3 is C:. The map counts from bit 0, which puts C: and
    // D: at bits 2 and 3.
    EXPECT_EQ(drive, 3);
    EXPECT_EQ(map, (1u << 2) | (1u << 3));
    EXPECT_EQ(DosSelectDisk(5), ERROR_INVALID_DRIVE);
    // This sets the directory of D: while C: stays the current drive; the host process moves there
    // once D: is selected below.
    EXPECT_EQ(DosChDir("d:/dir/SUB", 0), NO_ERROR);
    EXPECT_EQ(DosChDir("d:/ReadMe.Txt", 0), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosChDir("q:/", 0), ERROR_INVALID_DRIVE);
    char buffer[8];
    uint16_t length = sizeof buffer;
    EXPECT_EQ(DosQCurDir(4, buffer, &length), NO_ERROR);
    // The names come back in their stored case, not as "dir/SUB", and without drive or leading
    // backslash. Seven characters and the NUL fill the 8 bytes exactly.
    EXPECT_STREQ(buffer, "Dir\\Sub");
    EXPECT_EQ(length, 8);
    length = 4;
    EXPECT_EQ(DosQCurDir(4, buffer, &length), ERROR_BUFFER_OVERFLOW);
    // On overflow the length becomes the size needed, so a caller can retry with a larger buffer.
    EXPECT_EQ(length, 8);
    EXPECT_EQ(DosSelectDisk(4), NO_ERROR);
    EXPECT_EQ(HostCwd(), root + "/Dir/Sub");
    // Drive 0 means the current one. Unlike DosQCurDir, this form has the drive letter and forward
    // slashes; C: still keeps its own directory, and an unknown drive gives an empty string.
    EXPECT_EQ(SysCurrentDirectory(0), "d:/Dir/Sub");
    EXPECT_EQ(SysCurrentDirectory(3), "c:" + root);
    EXPECT_EQ(SysCurrentDirectory(7), "");
}

TEST_F(Os2Machine, VersionAndFileSystems) {
    uint16_t version;
    EXPECT_EQ(DosGetVersion(&version), NO_ERROR);
    // The service has ten times the major number in the high byte and the minor number in the low
    // one: 10 and 30 stand for 1.30, which SysGetVersion splits into 1 and 30.
    EXPECT_EQ(version, (10 << 8) | 30);
    EXPECT_EQ(SysGetVersion().major, 1);
    EXPECT_EQ(SysGetVersion().minor, 30);
    EXPECT_STREQ(SysFileSystemName(0), "HPFS");
    EXPECT_STREQ(SysFileSystemName(4), "HPFS");
    EXPECT_EQ(SysFileSystemName(5), nullptr);
    // The new text replaces the earlier settings. Drive letters match in either case, and "2.1" is
    // read as minor 10, not 1.
    Configure("d=@ fat=D os2=2.1 floppies=2");
    EXPECT_EQ(SysGetVersion().major, 2);
    EXPECT_EQ(SysGetVersion().minor, 10);
    EXPECT_STREQ(SysFileSystemName(4), "FAT");
    EXPECT_STREQ(SysFileSystemName(3), "HPFS");
    EXPECT_EQ(SysFloppyDrives(), 2);
    uint8_t attach[64];
    uint16_t length = sizeof attach;
    ASSERT_EQ(DosQFSAttach("d:", 0, FSAIL_QUERYNAME, attach, &length, 0), NO_ERROR);
    // Each name follows its length, which leaves out the closing NUL. "D:" starts at 4 and takes 3
    // bytes, so the next length is at 7 and "FAT" at 9.
    EXPECT_EQ(attach[0], FSAT_LOCALDRV);
    EXPECT_EQ(attach[2], 2);  // "D:"
    EXPECT_STREQ(reinterpret_cast<char*>(attach + 4), "D:");
    EXPECT_EQ(attach[7], 3);  // "FAT"
    EXPECT_STREQ(reinterpret_cast<char*>(attach + 9), "FAT");
    length = 4;
    EXPECT_EQ(DosQFSAttach("d:", 0, FSAIL_QUERYNAME, attach, &length, 0), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DosQFSAttach("q:", 0, FSAIL_QUERYNAME, attach, &length, 0), ERROR_INVALID_DRIVE);
}

TEST_F(Os2Machine, OpenActions) {
    uint16_t h, action;
    EXPECT_EQ(DosOpen("d:/readme.txt", &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, 0, 0), NO_ERROR);
    EXPECT_EQ(action, FILE_EXISTED);
    EXPECT_EQ(DosClose(h), NO_ERROR);
    EXPECT_EQ(DosClose(h), ERROR_INVALID_HANDLE);
    // A missing file in an existing directory is a failed open, while a missing directory on the
    // way is a path error.
    EXPECT_EQ(DosOpen("d:/nosuch", &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, 0, 0), ERROR_OPEN_FAILED);
    EXPECT_EQ(DosOpen("d:/nosuch/x", &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, 0, 0), ERROR_PATH_NOT_FOUND);
    // Without an open or replace action an existing file makes the call fail, and names that
    // differ just in case count as the same file.
    EXPECT_EQ(DosOpen("d:/README.TXT", &h, &action, 0, 0, OPEN_ACTION_CREATE_IF_NEW, OPEN_ACCESS_WRITEONLY, 0),
              ERROR_OPEN_FAILED);
    ASSERT_EQ(DosOpen("d:/New.Txt", &h, &action, 0, 0, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                      OPEN_ACCESS_READWRITE, 0),
              NO_ERROR);
    EXPECT_EQ(action, FILE_CREATED);
    uint16_t done;
    EXPECT_EQ(DosWrite(h, "abcdef", 6, &done), NO_ERROR);
    EXPECT_EQ(done, 6);
    uint32_t position;
    // Origin 2 is the end of the file, so 6 - 2 gives 4. The next call moves from the current
    // position, where 4 - 9 would fall below zero; it leaves the position alone, as the read of
    // "ef" shows.
    EXPECT_EQ(DosChgFilePtr(h, -2, 2, &position), NO_ERROR);
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(DosChgFilePtr(h, -9, 1, &position), ERROR_NEGATIVE_SEEK);
    // The zeros end the text, since the read supplies just the two bytes left in the file.
    char text[8] = {};
    EXPECT_EQ(DosRead(h, text, sizeof text, &done), NO_ERROR);
    EXPECT_STREQ(text, "ef");
    FILESTATUS status;
    EXPECT_EQ(DosQFileInfo(h, FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(status.cbFile, 6u);
    DosClose(h);
    EXPECT_TRUE(fs::exists(root + "/New.Txt"));
    ASSERT_EQ(DosOpen("d:/new.txt", &h, &action, 0, 0, OPEN_ACTION_REPLACE_IF_EXISTS, OPEN_ACCESS_WRITEONLY, 0),
              NO_ERROR);
    EXPECT_EQ(action, FILE_TRUNCATED);
    DosClose(h);
    // Replacing through "new.txt" empties the existing file under its stored name instead of
    // creating a second one beside it.
    EXPECT_EQ(fs::file_size(root + "/New.Txt"), 0u);
    EXPECT_EQ(DosOpen("d:/ro.txt", &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_WRITEONLY, 0),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosOpen("d:/Dir", &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, 0, 0), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosDelete("d:/new.txt", 0), NO_ERROR);
    EXPECT_EQ(DosDelete("d:/new.txt", 0), ERROR_FILE_NOT_FOUND);
    // The read-only mark alone must stop the deletion: a POSIX host looks at the directory's
    // permissions, not the file's, when it removes a name.
    EXPECT_EQ(DosDelete("d:/ro.txt", 0), ERROR_ACCESS_DENIED);
}

TEST_F(Os2Machine, HandlesAndTheirTypes) {
    uint16_t h, action, type, attribute;
    ASSERT_EQ(DosOpen("nul", &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_WRITEONLY, 0), NO_ERROR);
    EXPECT_EQ(DosQHandType(h, &type, &attribute), NO_ERROR);
    EXPECT_EQ(type, HANDTYPE_DEVICE);
    EXPECT_EQ(attribute, DEVICE_ATTRIBUTE_NULL);
    EXPECT_FALSE(SysIsTerminal(h));
    // NEW_HANDLE asks for a free handle, and the one chosen is stored back. A number such as 17
    // asks for exactly that handle; 20 is refused as out of range.
    uint16_t copy = NEW_HANDLE;
    EXPECT_EQ(DosDupHandle(h, &copy), NO_ERROR);
    EXPECT_NE(copy, h);
    uint16_t forced = 17;
    EXPECT_EQ(DosDupHandle(h, &forced), NO_ERROR);
    EXPECT_EQ(forced, 17);
    EXPECT_EQ(DosQHandType(17, &type, &attribute), NO_ERROR);
    EXPECT_EQ(attribute, DEVICE_ATTRIBUTE_NULL);
    forced = 20;
    EXPECT_EQ(DosDupHandle(h, &forced), ERROR_INVALID_HANDLE);
    int pipes[2];
    // Host descriptors serve directly as OS/2 handles, so a pipe made by the host can be passed to
    // the services.
    ASSERT_EQ(pipe(pipes), 0);
    EXPECT_EQ(DosQHandType(static_cast<uint16_t>(pipes[0]), &type, &attribute), NO_ERROR);
    EXPECT_EQ(type, HANDTYPE_PIPE);
    uint32_t position;
    EXPECT_EQ(DosChgFilePtr(static_cast<uint16_t>(pipes[0]), 0, 0, &position), ERROR_SEEK_ON_DEVICE);
    ASSERT_EQ(DosOpen("d:/readme.txt", &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, 0, 0), NO_ERROR);
    EXPECT_EQ(DosQHandType(h, &type, &attribute), NO_ERROR);
    EXPECT_EQ(type, HANDTYPE_FILE);
    EXPECT_EQ(DosQHandType(19, &type, &attribute), ERROR_INVALID_HANDLE);
}

TEST_F(Os2Machine, SystemInterfaceErrors) {
    ExpectError(SysOpen("d:/nosuch", O_RDONLY, 0), ERROR_OPEN_FAILED, SYS_ENOENT);
    EXPECT_STREQ(SysErrorText(SysErrno), "No such file or directory");
    // The OS/2 code equals that of the missing file above, yet the error number differs: it
    // depends on the open flags as well as on the code.
    ExpectError(SysOpen("d:/readme.txt", O_WRONLY | O_CREAT | O_EXCL, 0666), ERROR_OPEN_FAILED, SYS_EEXIST);
    ExpectError(SysOpen("d:/nosuch/x", O_RDONLY, 0), ERROR_PATH_NOT_FOUND, SYS_ENOENT);
    ExpectError(SysOpen("q:x", O_RDONLY, 0), ERROR_INVALID_DRIVE, SYS_ENOENT);
    ExpectError(SysChangeDirectory("d:/nosuch"), ERROR_PATH_NOT_FOUND, SYS_ENOENT);
    ExpectError(SysClose(19), ERROR_INVALID_HANDLE, SYS_EBADF);
    std::vector<int> open;
    // Opens the file until no handle is left. The failing call is the last one made, so fd and the
    // error variables still describe it afterwards.
    int fd;
    while ((fd = SysOpen("d:/readme.txt", O_RDONLY, 0)) >= 0) open.push_back(fd);
    ExpectError(fd, ERROR_TOO_MANY_OPEN_FILES, SYS_EMFILE);
    for (int f : open) SysClose(f);
    SysFileInfo st;
    ASSERT_EQ(SysStat("d:/DIR/sub/Deep.Txt", &st), 0);
    EXPECT_EQ(st.size, 16u);
    EXPECT_FALSE(st.isDirectory);
    ASSERT_EQ(SysStat("d:/", &st), 0);
    EXPECT_TRUE(st.isDirectory);
    ASSERT_EQ(SysStat("d:/ro.txt", &st), 0);
    EXPECT_TRUE(st.readOnly);
    ASSERT_EQ(SysStat("con", &st), 0);
    EXPECT_TRUE(st.isDevice);
}

TEST_F(Os2Machine, ProtectedAndNotReadyDrives) {
    // E: is the Dir directory of D:, so e:/Sub/deep.txt does exist on the host and the errors
    // below come from the drive's setting alone.
    Configure("d=@ e=@/Dir protect=d notready=e");
    uint16_t h, action, done;
    EXPECT_EQ(DosOpen("d:/x", &h, &action, 0, 0, OPEN_ACTION_CREATE_IF_NEW, OPEN_ACCESS_WRITEONLY, 0),
              ERROR_WRITE_PROTECT);
    // An open that may write counts as a write; reading is fine.
    for (uint16_t access : {OPEN_ACCESS_WRITEONLY, OPEN_ACCESS_READWRITE})
        EXPECT_EQ(DosOpen("d:/readme.txt", &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, access, 0),
                  ERROR_WRITE_PROTECT);
    ASSERT_EQ(DosOpen("d:/readme.txt", &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY, 0),
              NO_ERROR);
    // The handle was opened for reading, but the protected drive decides the error code, not the
    // handle's access mode.
    EXPECT_EQ(DosWrite(h, "x", 1, &done), ERROR_WRITE_PROTECT);
    DosClose(h);
    EXPECT_EQ(DosDelete("d:/readme.txt", 0), ERROR_WRITE_PROTECT);
    EXPECT_EQ(DosOpen("e:/Sub/deep.txt", &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, 0, 0), ERROR_NOT_READY);
    EXPECT_EQ(DosChDir("e:/Sub", 0), ERROR_NOT_READY);
    ExpectError(SysOpen("e:/Sub/deep.txt", O_RDONLY, 0), ERROR_NOT_READY, SYS_EACCES);
}

TEST_F(Os2Machine, FindServices) {
    FILEFINDBUF found;
    // HDIR_CREATE asks for a new search handle. count goes in as the number of entries wanted and
    // comes back as the number found, so it is set again before the later searches.
    uint16_t dir = HDIR_CREATE, count = 1;
    std::vector<std::string> names;
    ASSERT_EQ(DosFindFirst("d:/*.*", &dir, FILE_DIRECTORY, &found, sizeof found, &count, 0), NO_ERROR);
    EXPECT_EQ(count, 1);
    EXPECT_GE(dir, 2);
    // DosFindFirst has already delivered one entry, so the name is stored before the next is asked
    // for. "*.*" also matches "Dir", which has no dot.
    do names.push_back(found.achName);
    while (DosFindNext(dir, &found, sizeof found, &count) == NO_ERROR);
    std::sort(names.begin(), names.end());  // the directory's order is the host's
    EXPECT_EQ(names, (std::vector<std::string>{"Dir", "ReadMe.Txt", "ro.txt"}));
    EXPECT_EQ(DosFindClose(dir), NO_ERROR);
    EXPECT_EQ(DosFindClose(dir), ERROR_INVALID_HANDLE);
    dir = HDIR_SYSTEM;
    count = 0;  // asking for no entries
    EXPECT_EQ(DosFindFirst("d:/*.*", &dir, 0, &found, sizeof found, &count, 0), ERROR_INVALID_PARAMETER);
    count = 1;
    // A pattern without a match in an existing directory ends the search at once, whereas a
    // missing directory is a path error.
    EXPECT_EQ(DosFindFirst("d:/*.none", &dir, 0, &found, sizeof found, &count, 0), ERROR_NO_MORE_FILES);
    count = 1;
    EXPECT_EQ(DosFindFirst("d:/no/*.*", &dir, 0, &found, sizeof found, &count, 0), ERROR_PATH_NOT_FOUND);
    count = 1;
    ASSERT_EQ(DosFindFirst("d:/readme.txt", &dir, 0, &found, sizeof found, &count, 0), NO_ERROR);
    EXPECT_STREQ(found.achName, "ReadMe.Txt");  // HPFS keeps the stored case
    EXPECT_EQ(found.cchName, 10);
    EXPECT_EQ(dir, HDIR_SYSTEM);
    EXPECT_EQ(DosFindNext(dir, &found, sizeof found, &count), ERROR_NO_MORE_FILES);

    SysFindData data;
    ASSERT_EQ(SysFindFirst("d:/dir/sub/*.*", 0, &data), 0);
    EXPECT_STREQ(data.name, "deep.txt");
    // The system interface reports the end of a search as a missing file, where DosFindNext gives
    // ERROR_NO_MORE_FILES.
    ExpectError(SysFindNext(&data), ERROR_FILE_NOT_FOUND, SYS_ENOENT);
    SysFindClose(&data);
    EXPECT_EQ(data.search, nullptr);
}

TEST(Os2Start, ArgumentBlockWithThePreSplitForm) {
    std::vector<std::string> built =
        StartedByLoader("os2", "C:\\OS2\\SH.EXE", Bytes("sh\0ignored \"text\"\0~SH\0a b\0\0~~x\0*\0\0"));
    // The variable is gone from the environment once the arguments are built, so a program started
    // from here would not inherit it.
    EXPECT_EQ(std::getenv(START_VARIABLE), nullptr);
    // "~SH" stands for the name (HPFS keeps case, so it must match as written:
    // it does not here, and the argument text is split instead).
    EXPECT_EQ(built, (std::vector<std::string>{"sh", "ignored", "text"}));
    // The command tail is the raw text with its quotes, although the arguments split from it have
    // lost them.
    EXPECT_STREQ(SysCommandTail(), "ignored \"text\"");

    built = StartedByLoader("os2", "C:\\OS2\\SH.EXE", Bytes("sh\0ignored\0~sh\0a b\0~\0~~x\0*\0\0"));
    // "~" alone is an empty argument; one "~" is taken off.
    EXPECT_EQ(built, (std::vector<std::string>{"sh", "a b", "", "~x", "*"}));
    // The tail still comes from the argument text, even when the arguments themselves were taken
    // from the pre-split strings.
    EXPECT_STREQ(SysCommandTail(), "ignored");
}

TEST(Os2Start, HostStartKeepsTheVector) {
    char a0[] = "sh", a1[] = "/c", a2[] = "echo a  b";
    char* host[] = {a0, a1, a2, nullptr};
    int argc = 3;
    char** argv = host;
    SysStartProgram(argc, argv);
    BuildArguments(&argc, &argv);
    // Comparing the pointers shows that the host's own vector stays in use, not a copy with equal
    // strings.
    EXPECT_EQ(argv, host);
    // With no OS/2 block the tail is put together from the arguments after the first; the one with
    // blanks is quoted, which keeps its two spaces.
    EXPECT_STREQ(SysCommandTail(), "/c \"echo a  b\"");
}

}  // namespace

#include "platform/os2/system/os2_session_list.h"

namespace {

TEST(Os2AppType, TellsWindowedProgramsFromTheOthers) {
    ConfigureMachine("");
    char pattern[] = "/tmp/morvane-apptype-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    {
        // The inner block closes the stream, so the bytes have reached the file before DosQAppType
        // reads it.
        std::ofstream windowed(dir + "/viewer", std::ios::binary);
        // An ELF signature and the name of the X11 library are enough for the program to count as
        // windowed.
        windowed << Bytes("\177ELF\2\1\1\0") << "....libX11.so.6\0....";
    }
    uint16_t type = 0;
    EXPECT_EQ(DosQAppType(("c:" + dir + "/viewer").c_str(), &type), 0);
    EXPECT_EQ(type, FAPPTYP_WINDOWAPI);
    EXPECT_EQ(DosQAppType("c:/bin/true", &type), 0);
    EXPECT_EQ(type, FAPPTYP_WINDOWCOMPAT);
    EXPECT_EQ(DosQAppType(("c:" + dir + "/missing").c_str(), &type), 2);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(Os2TaskList, OnlyTheShellsOwnProcessHasAnEntry) {
    PidInfo self;
    ASSERT_EQ(DosGetPID(&self), 0);
    EXPECT_EQ(self.pid, static_cast<uint32_t>(getpid()));
    // A process id other than the shell's own gives handle 0, meaning no entry; hence the check
    // for a nonzero handle before it is used below.
    EXPECT_EQ(WinQuerySwitchHandle(0, self.pid + 1), 0u);
    uint32_t handle = WinQuerySwitchHandle(0, self.pid);
    ASSERT_NE(handle, 0u);
    SWCNTRL entry;
    EXPECT_EQ(WinQuerySwitchEntry(handle, &entry), 0);
    EXPECT_EQ(entry.processId, self.pid);
    EXPECT_NE(WinQuerySwitchEntry(handle + 1, &entry), 0);
}

}  // namespace
