// The file and device layer: the open-file table with duplicates and
// delete-on-close, device names, the dot mapping and text-mode reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/errors.h"
#include "core/options.h"
#include "input/files.h"
#include "platform/system.h"

namespace fs = std::filesystem;

namespace {

// A scratch directory of the host, reached through the machine as a path on
// drive C: (the host root).
class FileLayer : public testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the chosen characters over the X's in place, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/morvane-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // With an error_code, a file system error is stored there instead of thrown, so a failed
        // removal does not fail the test.
        fs::remove_all(dir, ec);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    void Write(const std::string& name, const std::string& text) const {
        // The temporary stream is closed at the end of this statement, so the text is complete
        // before a test opens the file.
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string ReadAll(int fd) const {
        std::string text;
        char buffer[7];  // small, so that reads end in the middle of a line
        // Zero or less ends the loop, so a read error looks like the end of the file and returns
        // the text so far.
        for (long got; (got = ReadFile(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
        return text;
    }
};

TEST_F(FileLayer, DuplicateKeepsATemporaryFileUntilTheLastCloses) {
    std::string name = Path("temp.tmp");
    int fd = OpenFile(true, name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    int copy = DuplicateFile(fd);
    ASSERT_GE(copy, 0);
    OpenFileRecord* record = FindOpenFile(fd);
    ASSERT_NE(record, nullptr);
    // Both numbers must lead to the same record, because the delete-on-close mark has to hold for
    // the two together.
    EXPECT_EQ(FindOpenFile(copy), record);

    CloseFile(fd, true);
    EXPECT_TRUE(fs::exists(name)) << "one descriptor is still open";
    EXPECT_EQ(FindOpenFile(copy), record);
    CloseFile(copy, true);
    EXPECT_FALSE(fs::exists(name));
    EXPECT_EQ(FindOpenFile(copy), nullptr);
}

TEST_F(FileLayer, MarkedLaterAndKeptWhenUnmarked) {
    std::string kept = Path("kept"), marked = Path("marked");
    int a = OpenFile(false, kept.c_str(), O_WRONLY | O_CREAT, 0600);
    int b = OpenFile(false, marked.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Neither file was opened as temporary, so this mark is what makes the difference between
    // "marked" and "kept" after closing.
    MarkDeleteOnClose(b);
    CloseIfOpen(a);
    CloseIfOpen(b);
    CloseIfOpen(-1);  // nothing happens
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(marked));
}

TEST_F(FileLayer, DescriptorArrayGrowsByFourAndReusesClosedSlots) {
    std::string name = Path("many");
    int fd = OpenFile(true, name.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    int copies[5];
    // Slot 0 of the record holds fd, so copies[i] lands in slot i + 1.
    for (int& c : copies) c = DuplicateFile(fd);
    OpenFileRecord* record = FindOpenFile(fd);
    ASSERT_NE(record, nullptr);
    // The original and five duplicates make six descriptors, which need a second step of four
    // slots.
    EXPECT_EQ(record->capacity, 8);
    EXPECT_EQ(record->count, 6);

    CloseFile(copies[1], true);
    // copies[1] was in slot 2. Closing it leaves a hole marked -1 instead of moving the later
    // descriptors down.
    EXPECT_EQ(record->descriptors[2], -1);
    int again = DuplicateFile(fd);
    EXPECT_EQ(record->descriptors[2], again) << "the first free slot is reused";
    EXPECT_EQ(record->count, 6);

    // Bookkeeping only: the descriptor stays open but leaves the record.
    CloseFile(again, false);
    EXPECT_EQ(FindOpenFile(again), nullptr);
    EXPECT_TRUE(IsOpenDescriptor(again));
    // The record no longer knows this descriptor, so the test has to close it itself.
    SysClose(again);

    for (int c : copies) CloseFile(c, true);
    EXPECT_TRUE(fs::exists(name));
    CloseFile(fd, true);
    EXPECT_FALSE(fs::exists(name));
}

TEST_F(FileLayer, FailedOpenKeepsTheErrorAndRecordsNothing) {
    OpenFileRecord* before = OpenFiles;
    std::string name = Path("no/such/file");
    EXPECT_EQ(OpenFile(false, name.c_str(), O_RDONLY, 0), -1);
    EXPECT_NE(SysErrno, 0);
    EXPECT_EQ(OpenFiles, before);
}

// The directory part is matched without regard to case but kept as written, and the last part
// alone is replaced: "/Dev/TTY" becomes "/Dev/con". "/devices/null" begins with the same four
// characters but does not lie under /dev, so it must stay unchanged.
TEST(DeviceNames, DevPathsAreMappedInPlaceWithoutCreation) {
    struct Row {
        const char* given;
        const char* opened;
    } rows[] = {
        {"/dev/null", "/dev/nul"},
        {"/DEV/NULL", "/DEV/nul"},
        {"/dev/tty", "/dev/con"},
        {"/Dev/TTY", "/Dev/con"},
        {"/dev/lpt1", "/dev/lpt1"},
        {"/devices/null", "/devices/null"},
    };
    for (const Row& row : rows) {
        char path[32];
        std::strcpy(path, row.given);
        int fd = OpenFile(false, path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        // The name is checked before the result of the open, because the mapping must happen even
        // where the host cannot open such a path.
        EXPECT_STREQ(path, row.opened) << row.given;
        if (fd < 0) continue;
        OpenFileRecord* record = FindOpenFile(fd);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->path, row.opened);
        if (std::strncmp(row.given, "/devices", 8) != 0) {
            EXPECT_EQ(record->mode & (O_CREAT | O_TRUNC), 0) << row.given;
            EXPECT_TRUE(DescriptorAttributes(fd) & FD_DEVICE) << row.given;
        }
        CloseFile(fd, true);
    }
}

TEST(DeviceNames, NullDeviceSwallowsOutput) {
    char path[] = "/dev/null";
    int fd = OpenFile(false, path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(SysWrite(fd, "x\n", 2), 2);
    CloseFile(fd, true);
}

// Dots are counted afresh in each path component. A leading dot becomes a tilde, the next dot
// stays as the one before the extension, and further dots become tildes: "a//b//.c.d" folds to
// "a/b/.c.d", and its last part then turns into "~c.d". The components "." and ".." are exempt,
// since changing them would name another place.
TEST(FixDosFileName, ExtraDotsBecomeTildesAndSlashesFold) {
    struct Row {
        const char* given;
        const char* fixed;
    } rows[] = {
        {"a.tar.gz", "a.tar~gz"},
        {".profile", "~profile"},
        {".a.b", "~a.b"},
        {"x//y", "x/y"},
        {"a.b.c.d", "a.b~c~d"},
        {"dir.d/a.b.c", "dir.d/a.b~c"},
        {"c:/x.y/.z", "c:/x.y/~z"},
        {"file.txt", "file.txt"},
        {".", "."},
        {"..", ".."},
        {"../x.y", "../x.y"},
        {"a//b//.c.d", "a/b/~c.d"},
    };
    for (const Row& row : rows) {
        char path[32];
        std::strcpy(path, row.given);
        EXPECT_STREQ(FixDosFileName(path), row.fixed) << row.given;
    }
}

TEST(FixDosFileName, WarningsShowTheOldAndTheNewName) {
    uint32_t saved = Options.letters;
    SetOption('w');
    // Cleared first, so that the -1 checked below must come from the warning.
    ExitStatus = 0;
    char path[] = "a.b.c";
    testing::internal::CaptureStderr();
    FixDosFileName(path);
    std::string message = testing::internal::GetCapturedStderr();
    Options.letters = saved;
    EXPECT_EQ(message, "sh: File <a.b.c> has too many dots, changed to <a.b~c>\n");
    EXPECT_EQ(ExitStatus, -1);

    // This name also has too many dots, but with the saved option letters back in force the change
    // must go unreported.
    char quiet[] = "x.y.z";
    testing::internal::CaptureStderr();
    FixDosFileName(quiet);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(FileLayer, TextModeDropsCarriageReturnsAndEndsAtCtrlZ) {
    // The literal is split after \x1a because a hex escape takes in every hex digit that follows,
    // and "af" would become part of it. The return inside "thr\ree" has no newline after it and
    // must survive; those before a newline must go.
    Write("dos.txt", "one\r\ntwo\r\nthr\ree\r\n\r\nend\x1a" "after");
    std::string name = Path("dos.txt");
    int fd = OpenFile(false, name.c_str(), O_RDONLY | OPEN_TEXT, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadAll(fd), "one\ntwo\nthr\ree\n\nend");
    char more;
    // The bytes of "after" still lie ahead in the file, so a further read must not step past the
    // Ctrl-Z.
    EXPECT_EQ(ReadFile(fd, &more, 1), 0) << "the file stays at its end";
    CloseFile(fd, true);

    int binary = OpenFile(false, name.c_str(), O_RDONLY, 0);
    ASSERT_GE(binary, 0);
    EXPECT_EQ(ReadAll(binary), "one\r\ntwo\r\nthr\ree\r\n\r\nend\x1a" "after");
    CloseFile(binary, true);
}

TEST_F(FileLayer, TextModeCarriesOverToDuplicates) {
    Write("dup.txt", "a\r\nb\r\n");
    std::string name = Path("dup.txt");
    int fd = OpenFile(false, name.c_str(), O_RDONLY | OPEN_TEXT, 0);
    ASSERT_GE(fd, 0);
    int copy = DuplicateFile(fd);
    // The duplicate was made without naming a mode, so dropping the returns here shows that it
    // took text mode from fd.
    EXPECT_EQ(ReadAll(copy), "a\nb\n");
    CloseFile(copy, true);
    CloseFile(fd, true);
}

TEST_F(FileLayer, ExistenceAndDirectoriesThroughTheDotMapping) {
    Write("a.b~c", "x");
    // The file was written under its mapped name, so "a.b.c" is found only if the lookup turns the
    // second dot into a tilde.
    EXPECT_TRUE(FileExists(Path("a.b.c").c_str()));
    EXPECT_TRUE(IsDirectory(dir.c_str()));
    EXPECT_FALSE(IsDirectory(Path("a.b.c").c_str()));
    EXPECT_FALSE(FileExists(Path("none").c_str()));
}

TEST(IsWholeNumber, WholeTextOrNothing) {
    long value = 0;
    EXPECT_TRUE(IsWholeNumber("42", 10, &value));
    EXPECT_EQ(value, 42);
    // Base 0 takes the base from the prefix: 0x1f is 16 + 15 = 31, and 017 is 8 + 7 = 15.
    EXPECT_TRUE(IsWholeNumber("0x1f", 0, &value));
    EXPECT_EQ(value, 31);
    EXPECT_TRUE(IsWholeNumber("017", 0, &value));
    EXPECT_EQ(value, 15);
    EXPECT_FALSE(IsWholeNumber("12a", 10, &value));
}

TEST(CheckRestricted, OnlyARestrictedShellRefuses) {
    EXPECT_FALSE(CheckRestricted("out"));
    uint8_t saved = State.restricted;
    uint32_t letters = Options.letters;
    State.restricted = 1;
    SetOption('n');  // the report then comes back instead of ending the shell
    testing::internal::CaptureStderr();
    bool refused = CheckRestricted("c:/bin/x");
    std::string message = testing::internal::GetCapturedStderr();
    // The globals are put back before the checks, so a failed expectation cannot leave later tests
    // in a restricted shell.
    State.restricted = saved;
    Options.letters = letters;
    EXPECT_TRUE(refused);
    EXPECT_EQ(message, "c:/bin/x: restricted\n");
}

}  // namespace
