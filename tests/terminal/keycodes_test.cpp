// keycodes in a real terminal: the line of every kind of key, the shift
// state, Ctrl-C ending it with status 0, and no keyboard at all.
#include <gtest/gtest.h>

#include <string>

#include "terminal.h"

namespace {

// keycodes between two records of the terminal's mode, then its status.
TerminalOptions Keycodes(const std::string& wrapper = "stty -g > before; " KEYCODES_PATH
                                                      " ignored '*.c'; echo =status $?=; stty -g > after") {
    TerminalOptions o;
    o.wrapper = wrapper;
    return o;
}

// What the pane was sent, with its line ends as "\n".
std::string Written(Terminal& t) {
    std::string text;
    for (char c : t.Output())
        if (c != '\r') text += c;
    return text;
}

TEST(Keycodes, ShowsTheCodesOfEveryKeyUntilControlC) {
    struct Row {
        const char* key;
        const char* line;
    } rows[] = {
        {"a", "Scan = 0x001e ASCII = 0x0061 (a) Shift = 0x0000 ( )"},
        {"A", "Scan = 0x001e ASCII = 0x0041 (A) Shift = 0x0002 ( Left Shift )"},
        {"!", "Scan = 0x0002 ASCII = 0x0021 (!) Shift = 0x0002 ( Left Shift )"},
        {"Space", "Scan = 0x0039 ASCII = 0x0020 ( ) Shift = 0x0000 ( )"},
        {"Enter", "Scan = 0x001c ASCII = 0x000d (.) Shift = 0x0000 ( )"},
        {"C-a", "Scan = 0x001e ASCII = 0x0001 (.) Shift = 0x0004 ( Control )"},
        {"M-x", "Scan = 0x002d ASCII = 0x0000 (.) Shift = 0x0008 ( Alt )"},
        {"C-M-a", "Scan = 0x001e ASCII = 0x0000 (.) Shift = 0x000c ( Control Alt )"},
        {"F1", "Scan = 0x003b ASCII = 0x0000 (.) Shift = 0x0000 ( )"},
        {"S-F1", "Scan = 0x0054 ASCII = 0x0000 (.) Shift = 0x0002 ( Left Shift )"},
        {"F12", "Scan = 0x0086 ASCII = 0x0000 (.) Shift = 0x0000 ( )"},
        {"Up", "Scan = 0x0048 ASCII = 0x0000 (.) Shift = 0x0000 ( )"},
        {"PPage", "Scan = 0x0049 ASCII = 0x0000 (.) Shift = 0x0000 ( )"},
        {"C-Left", "Scan = 0x0073 ASCII = 0x0000 (.) Shift = 0x0004 ( Control )"},
    };
    Terminal t(Keycodes());
    ASSERT_TRUE(t.WaitFor("Control C to terminate")) << t.Screen();
    for (const Row& r : rows) {
        t.Send({Key(r.key)});
        EXPECT_TRUE(t.WaitFor(r.line)) << r.key << "\n" << t.Screen();
    }
    t.Send({Key("C-c")});
    ASSERT_TRUE(t.WaitFor("=status 0=")) << t.Screen();
    // Everything written, in order: the heading, one line a key as pressed,
    // and the line of Ctrl-C last.
    std::string expected = "Control C to terminate\n";
    for (const Row& r : rows) expected += std::string(r.line) + "\n";
    expected += "Scan = 0x002e ASCII = 0x0003 (.) Shift = 0x0004 ( Control )\n=status 0=\n";
    EXPECT_EQ(Written(t), expected);
    EXPECT_FALSE(t.ReadFile("before").empty());
    EXPECT_EQ(t.ReadFile("before"), t.ReadFile("after"));  // the terminal's mode is back
}

TEST(Keycodes, WithoutAKeyboardItSaysSoAndEnds) {
    // Run outside the terminal's session with no terminal on its input.
    Terminal t(Keycodes("setsid -w " KEYCODES_PATH " < /dev/null; echo =status $?="));
    ASSERT_TRUE(t.WaitFor("=status 1=")) << t.Screen();
    EXPECT_EQ(Written(t), "Control C to terminate\nkeycodes: no keyboard\n=status 1=\n");
}

}  // namespace
