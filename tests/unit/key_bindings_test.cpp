// The key-binding file: its name from SHELL, the line forms it takes and
// the ones it passes over, and a whole file read at start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "edit/bindings.h"
#include "edit/editor_table.h"
#include "shell_support.h"
#include "vars/variables.h"

namespace {

struct KeyBindings : ::testing::Test {
    EditorEntry saved[EDITOR_ROWS];
    void SetUp() override {
        PrepareShellState();
        std::memcpy(saved, EditorTable, sizeof saved);
    }
    void TearDown() override { std::memcpy(EditorTable, saved, sizeof saved); }
    bool Apply(const char* line) {
        std::string copy = line;
        return ApplyBindingLine(copy.data());
    }
    const EditorEntry& Row(const char* name) { return EditorTable[FindEditorRow(name)]; }
};

TEST_F(KeyBindings, TheFileIsNamedAfterTheShell) {
    EXPECT_EQ(BindingFileName("c:/bin/sh.exe"), "c:/bin/sh.ini");
    EXPECT_EQ(BindingFileName("c:/bin/sh"), "c:/bin/sh.ini");
    EXPECT_EQ(BindingFileName(""), ".ini");
    EXPECT_EQ(BindingFileName("c:\\tools.d\\sh"), "c:\\tools.ini");
    EXPECT_EQ(BindingFileName("c:/tools.d/sh"), "c:/tools.d/sh.ini");
}

TEST_F(KeyBindings, TheTableHasItsDefaults) {
    EXPECT_EQ(EDITOR_ROWS, 27);
    EXPECT_STREQ(EditorTable[0].name, "ScanBackward");
    EXPECT_STREQ(EditorTable[26].name, "EOFKey");
    for (int i = 0; i < EDITOR_ROWS; ++i) EXPECT_EQ(EditorTable[i].function, i);
    EXPECT_EQ(Row("Jobs").first, 255);  // Alt+F1 as ReadKey gives it
    EXPECT_EQ(Row("Jobs").second, 0x68);
    EXPECT_EQ(Row("DeleteLeft").first, 8);
    EXPECT_EQ(EditorSettingValue(SETTING_EOF_KEY), 4);
    EXPECT_EQ(EditorSettingValue(SETTING_BELL), 1);
    EXPECT_EQ(FindEditorSetting("insertmode"), SETTING_INSERT_MODE);
    EXPECT_EQ(FindEditorSetting("Left"), -1);
}

TEST_F(KeyBindings, LinesThatBind) {
    struct Case {
        const char* line;
        const char* row;
        uint8_t first, second;
    } cases[] = {
        {"DeleteLeft = 8", "DeleteLeft", 8, 0},
        {"WordLeft = 0 115", "WordLeft", 0, 115},
        {"bell = 0", "Bell", 0, 0},
        {"Complete = 0 0x0f", "Complete", 0, 0x0f},
        {"EOFKey = 26\n", "EOFKey", 26, 0},
        {"Quote = 0x11 0 5", "Quote", 0x11, 0},  // three values: the second is 0
        {"Left = 010 0x4b # octal", "Left", 8, 0x4b},
        {"Right\t=\t0 300", "Right", 0, 300 & 0xff},
        {"Start= 0 71", "Start", 0, 71},      // "=" after the name
        {"End =0 79", "End", 0, 79},           // "=" before the value
        {"Next= = 0 80", "Next", 0, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_TRUE(Apply(c.line));
        EXPECT_EQ(Row(c.row).first, c.first);
        EXPECT_EQ(Row(c.row).second, c.second);
    }
}

TEST_F(KeyBindings, LinesThatArePassedOver) {
    for (const char* line : {"# comment only", "", "   ", "Left", "Left =", "Nosuch = 1 2", "Left = x",
                             "Left = 0 x", "Left 0 75", "Left=0 75", "Left = 0x", "Left = 12abc"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(Apply(line));
        EXPECT_EQ(Row("Left").first, 0);
        EXPECT_EQ(Row("Left").second, 0x4b);
    }
}

TEST_F(KeyBindings, AFileChangesOnlyTheRowsItNames) {
    char dir[] = "/tmp/morvane-bindings-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string shell = std::string(dir) + "/sh.exe";
    std::string file = std::string(dir) + "/sh.ini";
    FILE* f = std::fopen(file.c_str(), "w");
    // A line longer than the buffer is read in pieces: its tail is a line
    // of its own and binds Transpose.
    std::fprintf(f, "# bindings\n\nbell = 0\nNosuch = 1 2\n%s Transpose = 1\nLeft = x\nQuote = 0x12\n",
                 std::string(199, 'x').c_str());
    std::fclose(f);
    SetValue("SHELL", shell.c_str());
    ReadKeyBindings();
    EXPECT_EQ(EditorSettingValue(SETTING_BELL), 0);
    EXPECT_EQ(Row("Transpose").first, 1);
    EXPECT_EQ(Row("Quote").first, 0x12);
    EXPECT_EQ(Row("Left").second, 0x4b);
    EXPECT_EQ(Row("Right").second, 0x4d);
    // A missing file changes nothing.
    std::remove(file.c_str());
    SetEditorSetting(SETTING_BELL, 1);
    ReadKeyBindings();
    EXPECT_EQ(EditorSettingValue(SETTING_BELL), 1);
    rmdir(dir);
}

}  // namespace
