// The history list and its file: numbering, HISTSIZE, continuation lines,
// the listing, prefix search, and files of every kind, damaged ones too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "edit/history.h"
#include "shell_support.h"
#include "vars/variables.h"

namespace {

// The list, the enabling flag and the variables are global, so each test starts from an empty
// list, and its history file lies in a scratch directory of its own.
struct HistoryTest : ::testing::Test {
    std::string dir;
    void SetUp() override {
        PrepareShellState();
        char pattern[] = "/tmp/morvane-history-XXXXXX";
        dir = mkdtemp(pattern);
        ClearHistory();
        HistoryEnabled = 1;
        // Large enough that no entry is dropped unless a test lowers it.
        SetIntegerValue("HISTSIZE", 100);
        SetValue("HISTFILE", (dir + "/history.sh").c_str());
    }
    void TearDown() override {
        ClearHistory();
        HistoryEnabled = 0;
        // rmdir removes only an empty directory, so the history file has to go first.
        std::remove((dir + "/history.sh").c_str());
        rmdir(dir.c_str());
    }
    // The whole list, oldest entry first and with numbers; the range from 0 to the next free
    // number covers every entry.
    std::string Listing() {
        std::string out;
        ListHistory(false, true, 0, NextHistoryNumber(), &out);
        return out;
    }
    void WriteFile(const std::string& content) {
        // Binary mode and an explicit size let the tests place NUL bytes and either kind of line
        // end exactly as given.
        FILE* f = std::fopen((dir + "/history.sh").c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
};

TEST_F(HistoryTest, EntriesAreNumberedFromOne) {
    EXPECT_EQ(NextHistoryNumber(), 1);
    // The second argument tells a new entry (false) from a continuation of the newest one (true).
    AddHistory("echo a", false);
    AddHistory("", false);  // empty lines are not entered
    AddHistory("echo a", false);
    // The same line entered twice makes two entries; repeats are not merged.
    EXPECT_EQ(History.count, 2);
    EXPECT_EQ(CurrentHistoryNumber, 2);
    EXPECT_EQ(NextHistoryNumber(), 3);
    EXPECT_EQ(History.browse, 2);
    EXPECT_EQ(Listing(), "    1: echo a\n    2: echo a\n");
}

TEST_F(HistoryTest, HistsizeBoundsAndResizesTheList) {
    SetIntegerValue("HISTSIZE", 3);
    // The fourth entry pushes out the first, but the others keep their numbers, so the listing
    // starts at 2.
    for (const char* c : {"one", "two", "three", "four"}) AddHistory(c, false);
    EXPECT_EQ(Listing(), "    2: two\n    3: three\n    4: four\n");
    // Lowering keeps the newest.
    SetIntegerValue("HISTSIZE", 2);
    // Lowering the size leaves entries 3 and 4; adding a fifth then drops 3. The numbering runs on
    // across the resize.
    AddHistory("five", false);
    EXPECT_EQ(Listing(), "    4: four\n    5: five\n");
    // 0 empties the list and stores nothing; back to 5 starts again at 1.
    SetIntegerValue("HISTSIZE", 0);
    AddHistory("six", false);
    EXPECT_EQ(History.count, 0);
    SetIntegerValue("HISTSIZE", 5);
    AddHistory("seven", false);
    EXPECT_EQ(Listing(), "    1: seven\n");
}

TEST_F(HistoryTest, ContinuationLinesJoinTheNewestEntry) {
    // Two entries already fill the list, so a continuation that was stored as an entry of its own
    // would push out "echo x".
    SetIntegerValue("HISTSIZE", 2);
    AddHistory("echo x", false);
    AddHistory("for i in 1 2", false);
    AddHistory("do echo $i", true);
    AddHistory("done", true);
    // The full list dropped nothing for the continuations.
    EXPECT_EQ(Listing(), "    1: echo x\n    2: for i in 1 2\n       do echo $i\n       done\n");
    std::string plain;
    // Newest first reverses the entries but not the lines within one. Without numbers there is no
    // indentation, and the range may reach past the last entry.
    ListHistory(true, false, 0, 10, &plain);
    EXPECT_EQ(plain, "for i in 1 2\ndo echo $i\ndone\necho x\n");
}

TEST_F(HistoryTest, AnEntryMayNotReachAThousandCharacters) {
    AddHistory(std::string(500, 'a').c_str(), false);
    // The joined text is 500 + 1 + 497 = 998 characters, the 1 being the line break; the NUL
    // brings it to 999.
    AddHistory(std::string(497, 'b').c_str(), true);  // 500 + 497 + 2 = 999
    EXPECT_EQ(std::string(History.entries[0].text).size(), 998u);
    testing::internal::CaptureStderr();
    // One more character with its line break would make 1000, so the continuation is refused with
    // a message, and the entry stays whole as it was.
    AddHistory("c", true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "history: History line too long\n");
    EXPECT_EQ(std::string(History.entries[0].text).size(), 998u);
}

TEST_F(HistoryTest, ListingRangesAndPrefixes) {
    for (const char* c : {"ls -l", "echo one", "cd /", "echo two"}) AddHistory(c, false);
    std::string out;
    // Both ends of the range are included, here entries 2 and 3.
    ListHistory(false, false, 2, 3, &out);
    EXPECT_EQ(out, "echo one\ncd /\n");
    out.clear();
    ListHistory(true, true, 2, 3, &out);
    EXPECT_EQ(out, "    3: cd /\n    2: echo one\n");
    // Entries 2 and 4 both begin with "ec", and the newest one wins. Once entry 4 is removed, the
    // same search finds 2.
    EXPECT_EQ(FindHistoryPrefix("ec"), 4);
    EXPECT_EQ(FindHistoryPrefix("ls"), 1);
    EXPECT_EQ(FindHistoryPrefix("nosuch"), -1);
    RemoveNewestHistory();
    EXPECT_EQ(CurrentHistoryNumber, 3);
    EXPECT_EQ(FindHistoryPrefix("ec"), 2);
}

TEST_F(HistoryTest, TheFileRoundTrips) {
    AddHistory("echo a", false);
    AddHistory("for i in 1", false);
    AddHistory("done", true);
    SaveHistory();
    FILE* f = std::fopen((dir + "/history.sh").c_str(), "rb");
    char bytes[64];
    size_t n = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    // A text file: the "\n" between the lines of an entry is CR LF there.
    EXPECT_EQ(std::string(bytes, n), std::string("echo a\0for i in 1\r\ndone\0", 24));
    // Emptied first, so that the listing can come only from the file; loading turns CR LF back
    // into a single line break.
    ClearHistory();
    LoadHistory();
    EXPECT_EQ(Listing(), "    1: echo a\n    2: for i in 1\n       done\n");
}

TEST_F(HistoryTest, AHandWrittenFileIsOneEntry) {
    // Only a NUL separates entries, so a file without one is a single entry of several lines. CR
    // LF and a bare line end read alike, and the last line end adds no empty line.
    WriteFile("ls\ncd /\r\necho hi\n");
    LoadHistory();
    EXPECT_EQ(Listing(), "    1: ls\n       cd /\n       echo hi\n");
}

TEST_F(HistoryTest, AHandWrittenFileGrowsUntilTheLimit) {
    std::string file;
    // The 300 lines come to 2590 characters, well over what one entry can hold, so the later ones
    // must be refused with the message while the entry itself stays within its limit.
    for (int i = 0; i < 300; ++i) file += "echo " + std::to_string(i) + "\n";
    WriteFile(file);
    testing::internal::CaptureStderr();
    LoadHistory();
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(History.count, 1);
    EXPECT_LT(std::string(History.entries[0].text).size(), 1000u);
    EXPECT_NE(messages.find("history: History line too long\n"), std::string::npos);
}

TEST_F(HistoryTest, DamagedFilesLoad) {
    // Binary bytes, a very long line, and no NUL at all.
    std::string binary;
    // As 37 is odd, the formula passes through every byte value once in 256 steps, 16 times in
    // all; 26 is replaced by 1 and so never occurs.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37 + 11) % 256 == 26 ? 1 : (i * 37 + 11) % 256);
    WriteFile(binary);
    testing::internal::CaptureStderr();
    LoadHistory();
    testing::internal::GetCapturedStderr();
    // How such bytes split into entries is left open; only HISTSIZE and the length limit are
    // checked.
    EXPECT_LE(History.count, 100);
    for (int i = 0; i < History.count; ++i) EXPECT_LT(std::string(History.entries[i].text).size(), 1000u);

    // The overlong entry is cut to 998 characters and the rest is skipped up to its NUL, so the
    // entry after it loads whole.
    WriteFile(std::string(5000, 'x') + '\0' + "echo after" + '\0');
    LoadHistory();
    // The list was not cleared between the loads, so a count of 2 also shows that loading replaces
    // what was there before.
    ASSERT_EQ(History.count, 2);
    EXPECT_EQ(std::string(History.entries[0].text), std::string(998, 'x'));
    EXPECT_EQ(std::string(History.entries[1].text), "echo after");

    // Neither a line end nor a NUL follows, so the end of the file has to finish the entry.
    WriteFile(std::string(3000, 'y'));
    LoadHistory();
    ASSERT_EQ(History.count, 1);
    EXPECT_EQ(std::string(History.entries[0].text).size(), 998u);
}

TEST_F(HistoryTest, LoadingAsksForTheDefaults) {
    UnsetVariable("HISTFILE", true);
    UnsetVariable("HISTSIZE", true);
    std::string home = GetValue("HOME", false);
    LoadHistory();
    // A slash is put in only where HOME does not already end with one.
    std::string expected = home + (home.empty() || home.back() != '/' ? "/" : "") + "history.sh";
    EXPECT_EQ(std::string(GetValue("HISTFILE", false)), expected);
    EXPECT_EQ(GetIntegerValue("HISTSIZE"), 100);
}

TEST_F(HistoryTest, NothingIsKeptWhileDisabled) {
    // With the flag off, adding stores nothing and saving creates no file; the directory is new,
    // so any file found there would come from this test.
    HistoryEnabled = 0;
    AddHistory("echo a", false);
    EXPECT_EQ(History.count, 0);
    SaveHistory();
    EXPECT_NE(access((dir + "/history.sh").c_str(), F_OK), 0);
}

}  // namespace
