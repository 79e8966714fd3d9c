// The parts of swap and umask that a script cannot see: the swap file that
// new settings release, and the host process's own file-creation mask.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "builtins/table.h"
#include "platform/build.h"
#include "platform/dos/swap_settings.h"

namespace {

// The words come in by value, so the handler gets writable strings of its own, which live until it
// returns. The null pointer ends the vector but is left out of the count: {"umask", "027"} gives a
// count of 2 and three pointers.
int RunBuiltin(BuiltinHandler handler, std::vector<std::string> words) {
    std::vector<char*> vector;
    for (std::string& w : words) vector.push_back(w.data());
    vector.push_back(nullptr);
    return handler(static_cast<int>(words.size()), vector.data());
}

struct SwapCommandTest : testing::Test {
    // Copied when the fixture is built, before SetUp writes a file name into the live settings;
    // TearDown copies the whole structure back.
    SwapSettings saved = Swapping;
    std::string file;
    void SetUp() override {
        char pattern[] = "/tmp/morvane-swap-XXXXXX";
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        file = pattern;
        // The settings hold the name with a drive, while FileThere and unlink use the bare host
        // path. Both must mean the same file for the release to be seen.
        std::snprintf(Swapping.fileName, sizeof Swapping.fileName, "c:%s", file.c_str());
    }
    void TearDown() override {
        unlink(file.c_str());
        Swapping = saved;
    }
    bool FileThere() const { return access(file.c_str(), F_OK) == 0; }
};

TEST_F(SwapCommandTest, TheMsDosBuildHasSettings) { EXPECT_EQ(PlatformSwapSettings(), &Swapping); }

TEST_F(SwapCommandTest, ListingKeepsTheSwapFile) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunBuiltin(SwapCommand, {"swap"}), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(FileThere());
    EXPECT_NE(Swapping.fileName[0], '\0');
}

TEST_F(SwapCommandTest, NewSettingsReleaseTheSwapFile) {
    EXPECT_EQ(RunBuiltin(SwapCommand, {"swap", "disk"}), 0);
    EXPECT_FALSE(FileThere());
    EXPECT_EQ(Swapping.fileName[0], '\0');
    EXPECT_EQ(Swapping.methods, SWAP_DISK);
}

// Status 2 marks the rejected word. The old file must be gone and methods must read 0, so the
// release does not wait for the new setting to be accepted.
TEST_F(SwapCommandTest, AUsageErrorHasReleasedItToo) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunBuiltin(SwapCommand, {"swap", "fast"}), 2);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(FileThere());
    EXPECT_EQ(Swapping.methods, 0);
}

// Both ends of the range 0x100000 to 0xF00000 are kept. One below (0xFFFFF), one above (0xF00001)
// and 0 give the default.
TEST(ExtendedStart, KeepsTheRangeTheBiosMethodTakes) {
    EXPECT_EQ(CheckedExtendedStart(0x100000), 0x100000u);
    EXPECT_EQ(CheckedExtendedStart(0xEFFFFF), 0xEFFFFFu);
    EXPECT_EQ(CheckedExtendedStart(0xF00000), 0xF00000u);
    EXPECT_EQ(CheckedExtendedStart(0xFFFFF), EXTENDED_START_DEFAULT);
    EXPECT_EQ(CheckedExtendedStart(0xF00001), EXTENDED_START_DEFAULT);
    EXPECT_EQ(CheckedExtendedStart(0), EXTENDED_START_DEFAULT);
}

// umask reads and sets the mask the process really has (a fresh shell
// shows the one it inherited).
TEST(Umask, IsTheProcesssOwnMask) {
    mode_t saved = umask(022);
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunBuiltin(UmaskCommand, {"umask"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "22\n");
    EXPECT_EQ(RunBuiltin(UmaskCommand, {"umask", "027"}), 0);
    // Setting a mask returns the one it replaces, so this single call reads what the builtin set
    // and restores the mask saved at the start.
    EXPECT_EQ(umask(saved), 027u);
}

}  // namespace
