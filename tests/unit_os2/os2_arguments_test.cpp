// The start-up argument builder of the OS/2 build: argument 0 by the drive's
// file system, the argument text and the pre-split block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/machine_config.h"
#include "platform/host/program_start.h"
#include "platform/system.h"
#include "support/argument_builder.h"
#include "tests/unit/loader_start.h"

namespace {

// The vector a program gets when the OS/2 loader starts it with block (the
// strings, each ended by a NUL; the final empty string is added here).
std::vector<std::string> Started(const std::vector<std::string>& strings) {
    std::string block;
    for (const std::string& s : strings) block += s + '\0';
    block += '\0';
    return StartedByLoader("os2", "C:\\OS2\\SH.EXE", block);
}

TEST(Os2Arguments, ArgumentZeroKeepsItsCaseOnHpfs) {
    ConfigureMachine(nullptr);
    EXPECT_EQ(Started({"C:\\Os2\\Sh.Exe", "a"}), (std::vector<std::string>{"C:/Os2/Sh.Exe", "a"}));
    EXPECT_EQ(Started({"Sh", ""}), (std::vector<std::string>{"Sh"}));
    ConfigureMachine("fat=c");
    EXPECT_EQ(Started({"C:\\Os2\\Sh.Exe", "a"}), (std::vector<std::string>{"c:/os2/sh.exe", "a"}));
    EXPECT_EQ(Started({"Sh", ""}), (std::vector<std::string>{"sh"}));  // the current drive is C:
    ConfigureMachine(nullptr);
}

TEST(Os2Arguments, ThePreSplitFormOrTheArgumentText) {
    ConfigureMachine(nullptr);
    char pattern[] = "/tmp/morvane-os2-arguments-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string list = std::string(pattern) + "/list.tmp";
    std::ofstream(list) << "from\nthe file\n";
    struct Row {
        const char* label;
        std::vector<std::string> block;
        std::vector<std::string> arguments;
    } rows[] = {
        {"the pre-split form: each argument as it is",
         {"sh", "ignored", "~sh", "*", "a  b", "@" + list, "~", "~~x", "$HOME"},
         {"sh", "*", "a  b", "@" + list, "", "~x", "$HOME"}},
        {"the form names another program: the text is split",
         {"sh", "x \"a  b\"", "~other", "y"},
         {"sh", "x", "a  b"}},
        {"the text up to a carriage return",
         {"sh", "x y\rz"},
         {"sh", "x", "y"}},
        {"no pre-split form: a response file is read",
         {"sh", "@" + list + " last"},
         {"sh", "from", "the file", "last"}},
    };
    for (const Row& r : rows) EXPECT_EQ(Started(r.block), r.arguments) << r.label;
    EXPECT_FALSE(std::filesystem::exists(list));
    std::filesystem::remove_all(pattern);
}

}  // namespace
