// The start-up argument builder of the MS-DOS build: argument 0, the lines
// of a response file, the switch-list title, and the fatal messages.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/machine_config.h"
#include "platform/host/program_start.h"
#include "tests/unit/loader_start.h"
#include "platform/system.h"
#include "support/argument_builder.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer by a macro, Clang through __has_feature. That query sits in an #if
// of its own because a preprocessor without __has_feature could not parse it. RunningOutOfMemory
// reads the result.
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
#else
constexpr bool UnderAddressSanitizer = false;
#endif

std::vector<std::string> Started(const std::string& program, const std::string& tail) {
    return StartedByLoader("dos", program, tail);
}

// The path comes back in lower case with forward slashes. Argument 0 is "unknown" when the loader
// hands over no path, and also under DOS 2.11 although a path is given; 3.0 is the first version
// tried here that yields it.
TEST(BuildArguments, ArgumentZeroIsTheFullPathOrUnknown) {
    ConfigureMachine(nullptr);
    EXPECT_EQ(Started("C:\\Tools\\SH.EXE", "a"), (std::vector<std::string>{"c:/tools/sh.exe", "a"}));
    EXPECT_EQ(Started("", ""), (std::vector<std::string>{"unknown"}));  // no environment
    ConfigureMachine("dos=2.11");
    EXPECT_EQ(Started("C:\\TOOLS\\SH.EXE", "a b"), (std::vector<std::string>{"unknown", "a", "b"}));
    ConfigureMachine("dos=3.0");
    EXPECT_EQ(Started("C:\\TOOLS\\SH.EXE", "")[0], "c:/tools/sh.exe");
    // The machine setting outlives the test, so the default is put back for the tests that follow.
    ConfigureMachine(nullptr);
}

TEST(BuildArguments, AHostStartKeepsTheHostVector) {
    // A start variable left in the environment would make this look like a start by the loader.
    unsetenv(START_VARIABLE);
    // A command tail would have "*.c" matched against files and "@list" read as a response file;
    // here both must stay as they are. Comparing argv with host shows that not even a new vector
    // was made.
    char a0[] = "sh", a1[] = "*.c", a2[] = "@list";
    char* host[] = {a0, a1, a2, nullptr};
    int argc = 3;
    char** argv = host;
    SysStartProgram(argc, argv);
    BuildArguments(&argc, &argv);
    EXPECT_EQ(argc, 3);
    EXPECT_EQ(argv, host);
}

// Gives each test a scratch directory on the default machine. Write creates a file there and
// returns its full path, which Read passes on as the tail "@path"; the path must hold no blanks,
// since a tail is split at them.
class ResponseFile : public testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        ConfigureMachine(nullptr);
        char pattern[] = "/tmp/morvane-arguments-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    }
    std::vector<std::string> Read(const std::string& path) {
        std::vector<std::string> built;
        AppendTailArguments("@" + path, &built);
        return built;
    }
};

TEST_F(ResponseFile, LinesAsTheyAre) {
    std::string longLine(500, 'x');
    // In the Ctrl-Z row the literal is split after \x1a because the "c" that follows is a hex
    // digit and would join the escape. A continuation loses its backslash but keeps the newline,
    // so the two joined long lines make one argument of 500 + 1 + 500 characters.
    struct Row {
        const char* label;
        std::string text;
        std::vector<std::string> arguments;
    } rows[] = {
        {"empty file", "", {}},
        {"empty lines are empty arguments", "\n\na\n", {"", "", "a"}},
        {"a last line without a newline", "a\nb", {"a", "b"}},
        {"carriage returns before newlines go", "a\r\nb\r\n", {"a", "b"}},
        {"Ctrl-Z ends the text", "a\nb\x1a" "c\nd\n", {"a", "b"}},
        {"continuations keep a newline", "one \\\ntwo \\\nthree\nfour\n", {"one \ntwo \nthree", "four"}},
        {"a backslash elsewhere stays", "c:\\dos\\x\n\\n\n", {"c:\\dos\\x", "\\n"}},
        {"long lines", longLine + "\n" + longLine + "\\\n" + longLine + "\n", {longLine, longLine + "\n" + longLine}},
        {"nothing is expanded", "@x\n*.c\n$HOME\n'q'\n", {"@x", "*.c", "$HOME", "'q'"}},
    };
    for (const Row& r : rows) EXPECT_EQ(Read(Write("list.txt", r.text)), r.arguments) << r.label;
}

// The name must end in ".tmp", dot included, in upper or lower case. The contents are read alike
// in both groups; only what happens to the file afterwards differs.
TEST_F(ResponseFile, OnlyATmpFileIsDeleted) {
    for (const char* name : {"a.tmp", "B.TMP", "c.Tmp"}) {
        std::string path = Write(name, "x\n");
        EXPECT_EQ(Read(path), std::vector<std::string>{"x"}) << name;
        EXPECT_FALSE(fs::exists(path)) << name;
    }
    for (const char* name : {"a.txt", "tmp", "a.tmpx", "a_tmp"}) {
        std::string path = Write(name, "x\n");
        EXPECT_EQ(Read(path), std::vector<std::string>{"x"}) << name;
        EXPECT_TRUE(fs::exists(path)) << name;
    }
}

// No file is written here. An empty result shows that the device was opened, since a name that
// cannot be opened would come back as the argument itself.
TEST_F(ResponseFile, ADeviceNamedTmpIsReadAndLeftAlone) {
    // nul.tmp is the null device in every directory: empty, and no file to
    // delete.
    EXPECT_EQ(Read(dir + "/nul.tmp"), std::vector<std::string>{});
}

TEST_F(ResponseFile, OneThatCannotBeOpenedIsAPattern) {
    Write("@a1", "");
    Write("@a2", "");
    // A directory whose name ends in .tmp: it can be neither read as a response file nor deleted
    // as one.
    fs::create_directory(dir + "/sub.tmp");
    std::vector<std::string> built;
    AppendTailArguments("@ @" + dir + "/missing @" + dir + "/sub.tmp", &built);
    EXPECT_EQ(built, (std::vector<std::string>{"@", "@" + dir + "/missing", "@" + dir + "/sub.tmp"}));
    EXPECT_TRUE(fs::is_directory(dir + "/sub.tmp"));
    // The pattern "@a?" matches names beginning with "@".
    std::string here = SysCurrentDirectory(0);
    // The pattern has no directory part, so it is matched in the current directory. The old one is
    // restored before the scratch directory is removed.
    ASSERT_EQ(SysChangeDirectory(dir.c_str()), 0);
    built.clear();
    AppendTailArguments("@a?", &built);
    SysChangeDirectory(here.c_str());
    EXPECT_EQ(built, (std::vector<std::string>{"@a1", "@a2"}));
}

// Drive and directory go, then the last extension only: "a:prog.v2.exe" gives "prog.v2". The dot
// in "./Sh2" belongs to the directory and cuts nothing, and letter case is kept.
TEST(SwitchListTitle, TheBaseNameWithoutExtension) {
    struct Row {
        const char* name;
        std::string title;
    } rows[] = {
        {"c:/os2/sh.exe", "sh"},
        {"morvane-os2", "morvane-os2"},
        {"./Sh2", "Sh2"},
        {"a:prog.v2.exe", "prog.v2"},
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(SwitchListTitle(r.name), r.title) << r.name;
    // The title is cut to 60 characters: 70 go in.
    EXPECT_EQ(SwitchListTitle("d:/" + std::string(70, 'n') + ".exe"), std::string(60, 'n'));
}

// ---- The fatal messages ---------------------------------------------------------

TEST(FatalArgumentError, PrintsTheBuilderNameAndEndsWithStatusOne) {
    // The call ends the process, so EXPECT_EXIT runs it in a child and matches its error output.
    // The first %s takes the builder's name and the second the error text; the file name is null
    // where the format has no third place.
    EXPECT_EXIT(FatalArgumentError(SYS_ENOMEM, "%s: %s\n", nullptr), testing::ExitedWithCode(1),
                "^stdargv: Not enough core\n$");
    EXPECT_EXIT(FatalArgumentError(SYS_EIO, "%s: %s (%s)\n", "list.tmp"), testing::ExitedWithCode(1),
                "^stdargv: Input/output error \\(list.tmp\\)\n$");
}

// Unlike a file that cannot be opened, which stays as a pattern, one that opens but fails while
// being read is fatal, even with a good argument before it.
TEST(FatalArgumentError, AResponseFileReadErrorNamesTheFile) {
    // Reading the start of a process's own memory fails on the host.
    std::vector<std::string> built;
    EXPECT_EXIT(AppendTailArguments("a @/proc/self/mem", &built), testing::ExitedWithCode(1),
                "^stdargv: Permission denied \\(/proc/self/mem\\)\n$");
}

TEST(FatalArgumentError, RunningOutOfMemory) {
    if (UnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator ends the program itself";
    // A tail far larger than the memory left: the copy of its one argument
    // cannot be made.
    std::string tail(64 << 20, 'x');
    // Runs in the child that EXPECT_EXIT starts, so the lowered limit does not touch the other
    // tests.
    auto run = [&] {
        long pages = 0, size = sysconf(_SC_PAGESIZE);
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        rlimit limit{};
        // The first field of statm is the process's size in pages. The limit leaves 16 MiB above
        // that, while the tail, allocated beforehand, would need another 64 MiB for its copy.
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages * size + (16 << 20));
        setrlimit(RLIMIT_AS, &limit);
        std::vector<std::string> built;
        AppendTailArguments(tail, &built);
        // Reached only if the copy succeeds; status 0 then fails the expectation of status 1.
        std::exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "^stdargv: Not enough core\n$");
}

}  // namespace
