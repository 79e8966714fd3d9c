// Directory reading: the list read at open, lower-cased names, seek/tell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/machine_config.h"
#include "platform/system.h"
#include "support/dirread.h"

namespace {

// Each test gets a fresh tree: three files and two directories at the top, plus one file inside
// "sub". The process number in the path keeps test processes running side by side out of each
// other's tree.
class DirReadTest : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override {
        ConfigureMachine(nullptr);  // C: is the host root
        root = "/tmp/morvane-dirread-" + std::to_string(getpid());
        // A tree left by an earlier process with the same number would make the mkdir below fail.
        std::filesystem::remove_all(root);
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/sub").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/empty").c_str(), 0755), 0);
        for (const char* f : {"one", "two", "ReadMe.Txt", "sub/inner"}) {
            FILE* file = std::fopen((root + "/" + f).c_str(), "w");
            ASSERT_NE(file, nullptr);
            std::fclose(file);
        }
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Reads from the handle's present position and leaves it at the end. The names are copied into
    // strings, so the result can still be used after closedir or further reads.
    static std::vector<std::string> ReadAll(DirHandle* handle) {
        std::vector<std::string> names;
        while (DirEntry* e = readdir(handle)) names.push_back(e->name);
        return names;
    }
    // The names without "." and "..", which a directory may or may not list.
    static std::vector<std::string> Plain(std::vector<std::string> names) {
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const std::string& n) { return n == "." || n == ".."; }),
                    names.end());
        // The host gives directory entries in no fixed order, so lists are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// "ReadMe.Txt" must come back as "readme.txt". "inner" must not appear, since a directory's
// listing does not go down into "sub".
TEST_F(DirReadTest, ListsEveryEntryInLowerCase) {
    DirHandle* h = opendir(root.c_str());
    ASSERT_NE(h, nullptr);
    std::vector<std::string> names = Plain(ReadAll(h));
    closedir(h);
    std::vector<std::string> expected{"empty", "one", "readme.txt", "sub", "two"};
    EXPECT_EQ(names, expected);
}

// A directory of thousands of names, long and short, lists each once, and
// seekdir finds its place in the long list.
TEST_F(DirReadTest, AThousandsLongListing) {
    std::vector<std::string> expected{"empty", "one", "readme.txt", "sub", "two"};
    std::string dir = root;
    for (int i = 0; i < 3000; ++i) {
        // Each seventh name gets 100 capitals: i = 7 gives "n7" and 100 times L, 102 characters,
        // while i = 8 gives plain "n8". Long and short names are thus mixed through the list.
        std::string name = "n" + std::to_string(i) + (i % 7 == 0 ? std::string(100, 'L') : "");
        FILE* file = std::fopen((root + "/" + name).c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        // The file keeps its capitals on disk; the expected name is lowered, as the reader will
        // give it.
        for (char& c : name)
            if (c == 'L') c = 'l';
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    DirHandle* h = opendir(root.c_str());
    ASSERT_NE(h, nullptr);
    std::vector<std::string> all = ReadAll(h);
    // Plain sorts a copy, so "all" keeps the order of the handle. The checks by index below depend
    // on that.
    EXPECT_EQ(Plain(all), expected);
    // Positions count entries from 0, so after a seek to 2500 the next read gives all[2500]. Its
    // ordinal counts from 1 and is therefore 2501.
    seekdir(h, 2500);
    EXPECT_EQ(telldir(h), 2500);
    DirEntry* e = readdir(h);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, all[2500]);
    EXPECT_EQ(e->nameLength, all[2500].size());
    EXPECT_EQ(e->ordinal, 2501);
    closedir(h);
}

// The directory changes between opendir and the first read: "one" is removed and "three" is added.
// The handle must still give "one" and not "three", because its names were gathered when it was
// opened.
TEST_F(DirReadTest, TheListIsTakenAtOpen) {
    DirHandle* h = opendir(root.c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(std::remove((root + "/one").c_str()), 0);
    FILE* file = std::fopen((root + "/three").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    std::vector<std::string> names = ReadAll(h);
    closedir(h);
    EXPECT_NE(std::find(names.begin(), names.end(), "one"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "three"), names.end());
}

TEST_F(DirReadTest, EntryFieldsSeekAndTell) {
    DirHandle* h = opendir(root.c_str());
    ASSERT_NE(h, nullptr);
    std::vector<std::string> all = ReadAll(h);
    ASSERT_GE(all.size(), 5u);
    // The total comes from the list itself, as "." and ".." may add to the five known names.
    long total = static_cast<long>(all.size());
    EXPECT_EQ(telldir(h), total);
    EXPECT_EQ(readdir(h), nullptr);

    seekdir(h, 2);
    EXPECT_EQ(telldir(h), 2);
    DirEntry* e = readdir(h);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, all[2]);
    EXPECT_EQ(e->ordinal, 3);
    // The offset grows by 32 an entry: index 2 gives 64, and index 0 gives 0 after the rewind
    // below.
    EXPECT_EQ(e->offset, 64);
    EXPECT_EQ(e->nameLength, all[2].size());
    EXPECT_EQ(telldir(h), 3);

    seekdir(h, -1);  // ignored
    EXPECT_EQ(telldir(h), 3);

    // Rewinding starts the same list again, so the first name must equal the one from the first
    // pass, with its ordinal back at 1.
    rewinddir(h);
    EXPECT_EQ(telldir(h), 0);
    e = readdir(h);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, all[0]);
    EXPECT_EQ(e->ordinal, 1);
    EXPECT_EQ(e->offset, 0);

    seekdir(h, 100);  // past the end: at the end
    EXPECT_EQ(telldir(h), total);
    EXPECT_EQ(readdir(h), nullptr);
    closedir(h);
}

TEST_F(DirReadTest, TrailingSeparatorAndDriveRoot) {
    // The same directory is named with a closing slash, with backslashes, and with no closing
    // separator. All three must open it and list "inner".
    for (const std::string& path : {root + "/sub/", root + "\\sub\\", root + "/sub"}) {
        DirHandle* h = opendir(path.c_str());
        ASSERT_NE(h, nullptr) << path;
        std::vector<std::string> names = Plain(ReadAll(h));
        closedir(h);
        EXPECT_EQ(names, std::vector<std::string>{"inner"}) << path;
    }
    // Here the closing slash is part of the root's name, not an extra one. "tmp" must be listed
    // because C: stands for the host root, where the fixture's own tree lies under /tmp.
    DirHandle* h = opendir("c:/");
    ASSERT_NE(h, nullptr);
    std::vector<std::string> names = ReadAll(h);
    closedir(h);
    EXPECT_NE(std::find(names.begin(), names.end(), "tmp"), names.end());
}

// An empty list must not be confused with a failure: the handle is not null, and reading it simply
// ends at once, apart from "." and "..".
TEST_F(DirReadTest, AnEmptyDirectoryGivesAValidHandle) {
    DirHandle* h = opendir((root + "/empty").c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(Plain(ReadAll(h)).empty());
    closedir(h);
}

// The error number is cleared before each call, so a value found afterwards comes from that call.
// An empty name and a plain file give DIR_NOT_A_DIRECTORY; a name that does not exist gives some
// other number that is not zero.
TEST_F(DirReadTest, FailuresGiveNullAndTheErrorNumber) {
    SysErrno = 0;
    EXPECT_EQ(opendir(""), nullptr);
    EXPECT_EQ(SysErrno, DIR_NOT_A_DIRECTORY);
    SysErrno = 0;
    EXPECT_EQ(opendir((root + "/one").c_str()), nullptr);
    EXPECT_EQ(SysErrno, DIR_NOT_A_DIRECTORY);
    SysErrno = 0;
    EXPECT_EQ(opendir((root + "/nosuch").c_str()), nullptr);
    EXPECT_NE(SysErrno, 0);
    EXPECT_NE(SysErrno, DIR_NOT_A_DIRECTORY);
    // Null handles are harmless.
    EXPECT_EQ(readdir(nullptr), nullptr);
    closedir(nullptr);
}

}  // namespace
