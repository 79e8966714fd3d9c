// The command search and launch: quoting and splitting, the command tail,
// response files, the EXTENDED_LINE file, the search along PATH, the start-up
// argument builder, and the DOS machine's loader underneath.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/memory.h"
#include "core/options.h"
#include "exec/search.h"
#include "expand/program_mode.h"
#include "platform/dos/machine/dos_machine.h"
#include "platform/dos/machine/loader.h"
#include "platform/host/command_line.h"
#include "platform/host/machine_config.h"
#include "platform/host/environment_block.h"
#include "platform/host/process.h"
#include "platform/system.h"
#include "support/argument_builder.h"
#include "vars/environment.h"
#include "tests/unit/shell_support.h"
#include "vars/variables.h"

namespace fs = std::filesystem;

namespace {

// ---- Quoting and splitting ---------------------------------------------------

std::string Quoted(std::vector<std::string> words) {
    // The words are taken by value, so these pointers lead into strings that live until the
    // function returns.
    std::vector<char*> pointers;
    for (std::string& w : words) pointers.push_back(w.data());
    // The array ends in a null pointer as argv does, while the count passed below leaves that
    // entry out.
    pointers.push_back(nullptr);
    char* text = QuoteArguments(pointers.data(), static_cast<int>(words.size()));
    std::string result = text;
    // The text belongs to the caller and comes from the shell's allocator, so it is copied first
    // and then given back with Free.
    Free(text);
    return result;
}

TEST(QuoteArguments, QuotesOnlyWhatTheSplitWouldChange) {
    struct Row {
        const char* argument;
        const char* quoted;
    } rows[] = {
        {"plain", "plain"},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"", "\"\""},
        {"a\"b", "a\\\"b"},
        {"c:\\dir\\x", "c:\\dir\\x"},
        {"a\\\"b", "a\\\\\\\"b"},          // a backslash and a quote: both kept
        {"dir name\\", "\"dir name\\\\\""},  // a final backslash in quotes is doubled
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        // What a Morvane program's start-up would take for quoting or skip.
        {"'x'", "\"'x'\""},
        {"it's", "it's"},
        {"\nlead", "\"\nlead\""},
        {"mid\nline", "mid\nline"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Quoted({r.argument}), r.quoted) << r.argument;
        EXPECT_EQ(QuotedLength(r.argument), static_cast<int>(std::strlen(r.quoted))) << r.argument;
    }
    EXPECT_EQ(Quoted({"a", "b c", ""}), "a \"b c\" \"\"");
}

// Every list comes back from the DOS start-up split as it went in.
TEST(QuoteArguments, RoundTripsThroughTheStartupSplit) {
    std::vector<std::vector<std::string>> lists = {
        {"a", "b c", ""},
        {"\\", "\\\\", "\"", "\\\"", "\\\\\"", "x\\\\\\"},
        {"two  blanks", " lead", "trail ", "\t"},
        {"end\\", "mid\\dle \\\" q", "\"\"", "a\"b\"c"},
        {"c:\\Program Files\\", "-o", "x y\\\\"},
        {"'q'", "\nz", "'"},
    };
    for (const auto& list : lists) {
        std::string line = Quoted(list);
        EXPECT_EQ(SplitDosCommandLine(line), list) << line;
    }
}

// A Morvane child splits the same text back to the same words, as long as
// they hold nothing its builder expands ("$", "@", patterns).
TEST(ArgumentBuilder, TakesBackWhatTheShellQuoted) {
    std::vector<std::string> list = {"a b", "", "q\"x", "\"", "say \"hi\" now", "end \\", "x y\\\\", "plain",
                                     "x\"y", "a b\\", "'", "'quoted'", "it's", "\n", "\vx", "mid\nline", "\r\n"};
    std::vector<std::string> built;
    AppendTailArguments(Quoted(list), &built);
    EXPECT_EQ(built, list);
}

TEST(ArgumentBuilder, QuotesAndEnvironmentReferences) {
    setenv("LAUNCHVALUE", "v a l", 1);
    setenv("LAUNCH", "L", 1);
    setenv("LAUNCH_TEST", "underscored", 1);
    unsetenv("LAUNCHNONE");
    struct Row {
        const char* tail;
        std::vector<std::string> arguments;
    } rows[] = {
        {"  one\ttwo  ", {"one", "two"}},
        {"'single $LAUNCHVALUE' \"double $LAUNCHVALUE\"", {"single $LAUNCHVALUE", "double v a l"}},
        {"$LAUNCHVALUE ${LAUNCHVALUE}x", {"v a l", "v a lx"}},
        {"$LAUNCHNONE ${LAUNCHNONE} ${open", {"$LAUNCHNONE", "${LAUNCHNONE}", "${open"}},
        // "_" is no letter yet when the builder runs; in braces it is part
        // of the name.
        {"$LAUNCH_TEST ${LAUNCH_TEST}", {"L_TEST", "underscored"}},
        // The value is not scanned again.
        {"$LAUNCH$LAUNCH", {"LL"}},
        {"'it\\'s' 'open to the end", {"it\\'s", "open to the end"}},
        {"\"unterminated rest", {"unterminated rest"}},
        {"\"\" ''", {"", ""}},
    };
    for (const Row& r : rows) {
        std::vector<std::string> built;
        AppendTailArguments(r.tail, &built);
        EXPECT_EQ(built, r.arguments) << r.tail;
    }
}

// ---- A scratch tree on drive C: ------------------------------------------------

class Launch : public testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        // The shell's state is prepared first, because the lines below already set and read shell
        // variables.
        PrepareShellState();
        // Makes area 1 current, the area that TearDown releases.
        CurrentArea = 1;
        char pattern[] = "/tmp/morvane-launch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        SetValue("TMP", dir.c_str());
        // Held as a string, since the tests overwrite PATH and TearDown has to put it back.
        saved = GetValue("PATH", false);
    }
    void TearDown() override {
        SetValue("PATH", saved.c_str());
        // Unset so that a later test does not look up modes in a file of the directory removed
        // here.
        UnsetVariable("EXTENDED_LINE", true);
        DeleteResponseFile();
        std::error_code ec;
        fs::remove_all(dir, ec);
        FreeArea(1);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    // Creates the directories on the way, so a test can name "b/sub/y" directly. Without the flag
    // the file gets no execute permission, which matters because the search looks at it.
    void Write(const std::string& name, const std::string& text, bool executable = false) const {
        fs::create_directories(fs::path(Path(name)).parent_path());
        // Binary mode keeps the bytes exact. The unnamed stream is closed at the end of this
        // statement, so the text is on disk before chmod or a reader gets to it.
        std::ofstream(Path(name), std::ios::binary) << text;
        if (executable) chmod(Path(name).c_str(), 0755);
    }
    std::string Read(const std::string& host) const {
        std::ifstream in(host, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string saved;
};

// ---- FindProgram -------------------------------------------------------------

struct Found {
    int kind;
    std::string path;
};

// Runs one search and copies the answer. The buffer is read only for a kind other than zero, so a
// failed search gives an empty path and not whatever the buffer holds.
Found Find(const char* name) {
    char buffer[PROGRAM_PATH_SIZE];
    int kind = FindProgram(buffer, name);
    return Found{kind, kind ? buffer : ""};
}

TEST_F(Launch, FindProgramTakesTheExtensionsInOrder) {
    std::string binary("MZ\x01\x02", 4);
    Write("a/prog", binary);  // not a script, not executable: skipped
    Write("b/prog.com", "com");
    Write("b/prog.exe", "exe");
    Write("a/tool.sh", "echo tool\n");
    Write("a/run.bat", "echo\n");
    Write("a/run.cmd", "echo\n");
    Write("a/notes.txt", "text\n");
    Write("a/notes.txt.exe", "exe");
    Write("a/empty", "");
    Write("b/empty.exe", "exe");
    // One element has a drive and the other has none. The paths found begin with the element as it
    // is written here, so tool.sh comes back with "c:" and prog.exe without it.
    std::string path = "c:" + Path("a") + ";" + Path("b");
    SetValue("PATH", path.c_str());

    // Directory a comes first but its "prog" is passed over. In b both prog.com and prog.exe
    // exist, and the .exe wins.
    Found f = Find("prog");
    EXPECT_EQ(f.kind, PROGRAM_BINARY);
    EXPECT_EQ(f.path, Path("b") + "/prog.exe");
    EXPECT_EQ(Find("tool").kind, PROGRAM_SCRIPT);
    EXPECT_EQ(Find("tool").path, "c:" + Path("a") + "/tool.sh");
    // With run.bat and run.cmd side by side, the .bat is taken.
    EXPECT_EQ(Find("run").kind, PROGRAM_BATCH);
    EXPECT_EQ(Find("run").path, "c:" + Path("a") + "/run.bat");
    EXPECT_EQ(Find("empty").path, Path("b") + "/empty.exe");  // an empty file is no script
    // Cleared so that the ENOENT below must come from the failed search. The name "notes.txt"
    // already has an extension, so notes.txt.exe is not tried for it.
    SysErrno = 0;
    EXPECT_EQ(Find("notes.txt").kind, PROGRAM_NONE);
    EXPECT_EQ(SysErrno, SYS_ENOENT);
    EXPECT_EQ(Find("notes").kind, PROGRAM_NONE);
    EXPECT_EQ(Find("nosuch").kind, PROGRAM_NONE);
}

TEST_F(Launch, FindProgramSearchesPathOnlyForPlainNames) {
    Write("here/x", "echo here\n");
    Write("b/x", "echo b\n");
    Write("b/sub/y", "echo y\n");
    // The first element names a directory that does not exist, the second is empty and the third
    // is b. The search has to pass the first without giving up.
    std::string path = Path("nowhere") + ";;" + Path("b");
    SetValue("PATH", path.c_str());
    // The working directory belongs to the whole process, so it is saved here. The four searches
    // keep their results, and the checks run after the way back, so a failed check cannot leave
    // later tests in "here".
    std::string cwd = SysCurrentDirectory(0);
    ASSERT_EQ(SysChangeDirectory(Path("here").c_str()), 0);
    Found f = Find("x");  // the empty element is the current directory, before b
    std::string y = Find("sub/y").path;
    std::string z = Find("c:sub/y").path;
    std::string w = Find("sub\\y").path;  // "\" alone does not stop the search
    SysChangeDirectory(cwd.c_str());
    EXPECT_EQ(f.kind, PROGRAM_SCRIPT);
    // A hit in the empty element is given as the bare name, with no "./" in front.
    EXPECT_EQ(f.path, "x");
    // b/sub/y exists, yet "sub/y" and "c:sub/y" are not found: a slash or a drive ties the name to
    // its own directory. With a backslash alone PATH is searched, and the element is joined on
    // with "/".
    EXPECT_EQ(y, "");
    EXPECT_EQ(z, "");
    EXPECT_EQ(w, Path("b") + "/sub\\y");
}

TEST_F(Launch, HostBinariesAnswerWithExe) {
    fs::create_directories(Path("bin"));
    // A real host executable without an extension. The mode is set by hand on both copies, so
    // "truth" and "plain" hold the same bytes and differ only in the execute permission.
    fs::copy_file("/usr/bin/true", Path("bin/truth"));
    chmod(Path("bin/truth").c_str(), 0755);
    fs::copy_file("/usr/bin/true", Path("bin/plain"));
    chmod(Path("bin/plain").c_str(), 0644);
    Write("bin/script", "#!/bin/sh\n", true);
    std::string path = Path("bin");
    SetValue("PATH", path.c_str());
    Found f = Find("truth");
    EXPECT_EQ(f.kind, PROGRAM_BINARY);
    // The host file is called "truth"; the ".exe" is added to the answer so that the program looks
    // like a DOS one.
    EXPECT_EQ(f.path, Path("bin") + "/truth.exe");
    EXPECT_EQ(Find("TRUTH").kind, PROGRAM_BINARY);  // names ignore case
    EXPECT_EQ(Find("plain").kind, PROGRAM_NONE);    // not executable
    EXPECT_EQ(Find("script").kind, PROGRAM_SCRIPT);
    SysFileInfo info;
    EXPECT_EQ(SysStat((Path("bin") + "/truth.EXE").c_str(), &info), 0);
    // The added extension is for binaries only: the script is executable too, but there is no
    // script.exe.
    EXPECT_NE(SysStat((Path("bin") + "/script.exe").c_str(), &info), 0);
    uint16_t attributes;
    EXPECT_EQ(DosGetFileAttributes("c:/bin/sh.exe", &attributes), DOS_OK);
}

// ---- The command tail and response files ------------------------------------------

std::vector<char*> Vector(std::vector<std::string>& words) {
    // The pointers lead into the caller's strings, hence the reference parameter. Changing a
    // string can move its text, so the vector must be built again after such a change.
    std::vector<char*> v;
    for (std::string& w : words) v.push_back(w.data());
    v.push_back(nullptr);
    return v;
}

TEST_F(Launch, CommandTailHoldsAtMost124Characters) {
    ProgramMode plain;
    // 60 letters, one blank and 63 letters make 124, exactly the limit.
    std::vector<std::string> words = {std::string(60, 'a'), std::string(63, 'b')};  // 124 with the blank
    auto v = Vector(words);
    char* text = nullptr;
    ASSERT_TRUE(BuildCommandTail(v.data(), plain, &text));
    EXPECT_EQ(std::strlen(text), 124u);
    // The first byte holds the length and the text starts at index 1, so the carriage return that
    // ends 124 characters is at index 125.
    EXPECT_EQ(CommandTail[0], 124);
    EXPECT_EQ(CommandTail[125], '\r');
    // One more letter makes 125, which is refused with SYS_E2BIG. The pointers are collected anew
    // because the append may have moved the string.
    words[1] += 'b';
    v = Vector(words);
    SysErrno = 0;
    EXPECT_FALSE(BuildCommandTail(v.data(), plain, &text));
    EXPECT_EQ(SysErrno, SYS_E2BIG);

    std::vector<std::string> none;
    // No arguments at all is a valid tail: length 0, with the carriage return directly behind it.
    auto empty = Vector(none);
    ASSERT_TRUE(BuildCommandTail(empty.data(), plain, &text));
    EXPECT_EQ(CommandTail[0], 0);
    EXPECT_EQ(CommandTail[1], '\r');

    // A "unix" program takes an argument with a quote only through a file.
    ProgramMode unix;
    unix.mode = MODE_UNIX;
    std::vector<std::string> quote = {"it's"};
    auto q = Vector(quote);
    SysErrno = 0;
    EXPECT_FALSE(BuildCommandTail(q.data(), unix, &text));
    // The error stays 0 here, which tells this refusal from a tail that is too long, where
    // SYS_E2BIG is set.
    EXPECT_EQ(SysErrno, 0);
    EXPECT_TRUE(BuildCommandTail(q.data(), plain, &text));
}

TEST_F(Launch, ResponseFileHoldsOneArgumentALine) {
    // The awkward contents: a blank, a line break inside an argument, an empty argument, and one
    // that starts with "@".
    std::vector<std::string> words = {"one", "two words", "a\nb", "", "@x"};
    auto v = Vector(words);
    char* argument = WriteResponseFile(v.data(), false);
    ASSERT_NE(argument, nullptr);
    ASSERT_EQ(argument[0], '@');
    std::string name = argument + 1;
    // rfind with position 0 looks only at the start, so this checks that the name begins with the
    // TMP directory and "sht".
    EXPECT_EQ(name.rfind(dir + "/sht", 0), 0u) << name;
    // The line break inside "a\nb" gets a backslash in front of it, so it does not end the
    // argument. The empty argument is an empty line, and "@x" is written as it stands.
    EXPECT_EQ(Read(name), "one\ntwo words\na\\\nb\n\n@x\n");
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A Morvane program reads it back and, as its name ends in .tmp,
    // deletes it.
    std::vector<std::string> built;
    AppendTailArguments(argument, &built);
    EXPECT_EQ(built, words);
    EXPECT_FALSE(fs::exists(name));

    // The second parameter asks for the name in DOS form, without any "/". It is turned back into
    // a host path below, past the "@", because the filesystem calls need one.
    char* dos = WriteResponseFile(v.data(), true);
    ASSERT_NE(dos, nullptr);
    EXPECT_EQ(std::strchr(dos, '/'), nullptr);
    std::string second = SysHostPath(dos + 1);
    EXPECT_TRUE(fs::exists(second));
    // Takes no name: it removes the file written last.
    DeleteResponseFile();
    EXPECT_FALSE(fs::exists(second));
}

TEST_F(Launch, ResponseFilesOfOtherNamesStay) {
    // The carriage return before the line feed is dropped, a backslash at the end of a line keeps
    // the break inside the argument, and the last line counts although no line feed ends it.
    Write("list.txt", "first\r\nlong \\\nline\nlast");
    std::vector<std::string> built;
    AppendTailArguments("@" + Path("list.txt") + " after", &built);
    EXPECT_EQ(built, (std::vector<std::string>{"first", "long \nline", "last", "after"}));
    EXPECT_TRUE(fs::exists(Path("list.txt")));
    // The builder appends to the vector, so the earlier arguments have to go first.
    built.clear();
    AppendTailArguments("@" + Path("missing"), &built);  // cannot be opened: taken as it is
    EXPECT_EQ(built, (std::vector<std::string>{"@" + Path("missing")}));
}

TEST_F(Launch, UnquotedPatternsAreExpanded) {
    Write("g/b.c", "");
    Write("g/a.c", "");
    Write("g/a.h", "");
    std::vector<std::string> built;
    // Three forms of the same kind of word: the bare pattern becomes a.c and b.c in sorted order,
    // the quoted one stays as text, and the one that matches nothing stands for itself.
    AppendTailArguments(Path("g") + "/*.c \"" + Path("g") + "/*.c\" " + Path("g") + "/*.none", &built);
    // The globber gives the names it reads in lower case.
    for (std::string& b : built)
        for (char& c : b) c = ToLowerAscii(c);
    // mkdtemp may put capital letters into the directory name, so the expected paths are lowered
    // in the same way.
    std::string g = Path("g");
    for (char& c : g) c = ToLowerAscii(c);
    EXPECT_EQ(built, (std::vector<std::string>{g + "/a.c", g + "/b.c", g + "/*.c", g + "/*.none"}));
}

// ---- The EXTENDED_LINE file ---------------------------------------------------

struct ModeRow {
    const char* line;
    // What ApplyProgramModeLine should return. For a false row the columns after it are not
    // checked.
    bool decides;
    uint16_t mode;
    // Null when the line should set no variable name.
    const char* variable;
    char separator;
};

TEST(ExtendedLine, EachLineForm) {
    // The "_ARGS" row expects a name that begins with an underscore to be accepted, and this test
    // does not have the Launch fixture to prepare the shell's state.
    CountUnderscoreAsLetter();
    // The separator is a character code written as in C: 0x2c is 44, a comma; 59 is a semicolon;
    // octal 072 is 58, a colon. A missing, zero or malformed number leaves a blank. Unknown words
    // are passed over but the line still decides, while a line with nothing after "=" does not.
    ModeRow rows[] = {
        {"tool = unix", true, MODE_UNIX, nullptr, ' '},
        {"TOOL.EXE = Dos switch NOSWAP\n", true, MODE_DOS | MODE_SWITCH | MODE_NOSWAP, nullptr, ' '},
        {"tool= unix export noexpand other", true, MODE_UNIX | MODE_EXPORT | MODE_NOEXPAND, nullptr, ' '},
        {"tool =noswap", true, MODE_NOSWAP, nullptr, ' '},
        {"tool = switch export", true, MODE_SWITCH | MODE_EXPORT, nullptr, ' '},
        {"tool = whatever words", true, 0, nullptr, ' '},
        {"tool = environ TOOLARGS 0x2c", true, MODE_ENVIRON, "TOOLARGS", ','},
        {"tool = environ _ARGS 59 # a comment", true, MODE_ENVIRON, "_ARGS", ';'},
        {"tool = environ ARGS 072", true, MODE_ENVIRON, "ARGS", ':'},
        {"tool = environ ARGS", true, MODE_ENVIRON, "ARGS", ' '},
        {"tool = environ ARGS 0", true, MODE_ENVIRON, "ARGS", ' '},
        {"tool = environ ARGS 0x2g", true, MODE_ENVIRON, "ARGS", ' '},
        {"tool = environ 1ARGS noswap", true, MODE_NOSWAP, nullptr, ' '},  // not a variable name
        {"tool = environ", true, 0, nullptr, ' '},
        {"tool.sh = unix", true, MODE_UNIX, nullptr, ' '},
        {"other = unix", false, 0, nullptr, ' '},
        {"tool unix", false, 0, nullptr, ' '},
        {"tool =", false, 0, nullptr, ' '},
        {"tool = # nothing after the comment", false, 0, nullptr, ' '},
        {"# tool = unix", false, 0, nullptr, ' '},
        {"", false, 0, nullptr, ' '},
    };
    for (const ModeRow& r : rows) {
        // The rows are literals, and the function is given a line it may write to, so each one is
        // copied into an array of the usual line size.
        char line[MODE_LINE_SIZE];
        std::snprintf(line, sizeof line, "%s", r.line);
        ProgramMode mode;
        // Filled with stray bits, so that a line that decides has to replace the whole mode. The
        // "whatever words" row expects 0 and would fail if old bits were kept.
        mode.mode = 0x7777;
        bool decided = ApplyProgramModeLine(line, "tool", &mode);
        EXPECT_EQ(decided, r.decides) << r.line;
        if (!decided) continue;
        EXPECT_EQ(mode.mode, r.mode) << r.line;
        EXPECT_EQ(mode.separator, r.separator) << r.line;
        if (r.variable)
            EXPECT_STREQ(mode.variableName, r.variable) << r.line;
        else
            EXPECT_EQ(mode.variableName, nullptr) << r.line;
    }
}

TEST(ExtendedLine, BaseNames) {
    // The directory part ends at the last "/", "\" or ":", and only the last extension goes, so
    // "x.tar.gz" gives "x.tar". Capitals are kept, and a name that ends in a slash gives an empty
    // base.
    struct Row {
        const char* name;
        const char* base;
    } rows[] = {{"make", "make"},          {"c:/bin/Make.EXE", "Make"}, {"a:x", "x"},
                {"c:\\tools\\cc.com", "cc"}, {"x.tar.gz", "x.tar"},     {"/usr/bin/", ""}};
    for (const Row& r : rows) {
        char base[MODE_LINE_SIZE];
        ProgramBaseName(r.name, base, sizeof base);
        EXPECT_STREQ(base, r.base) << r.name;
    }
}

TEST_F(Launch, TheFirstLineThatNamesTheProgramDecides) {
    // "cc" is listed twice to show that the first match wins, whatever its case. The 199 letters
    // fill one piece exactly, so "long = dos" is read as a line of its own.
    Write("modes", "# programs\n\ncc = unix\nCC = dos\n" + std::string(199, 'x') + "long = dos\nlink = environ LINKARGS 0x2c\n");
    std::string file = Path("modes");
    SetValue("EXTENDED_LINE", file.c_str());
    ProgramMode mode;
    LookupProgramMode("c:/bin/cc.exe", &mode);
    EXPECT_EQ(mode.mode, MODE_UNIX);
    // A line of more than 199 characters is read in pieces, each a line.
    LookupProgramMode("long", &mode);
    EXPECT_EQ(mode.mode, MODE_DOS);
    LookupProgramMode("LINK", &mode);
    EXPECT_EQ(mode.mode, MODE_ENVIRON);
    EXPECT_STREQ(mode.variableName, "LINKARGS");
    EXPECT_EQ(mode.separator, ',');
    // The same variable still holds the result for "LINK", so a 0 here shows that a lookup without
    // a match resets it.
    LookupProgramMode("ls", &mode);
    EXPECT_EQ(mode.mode, 0);
    // Builtins that take no file names come first.
    FindProgramMode("typeset", &mode);
    EXPECT_EQ(mode.mode, MODE_NOEXPAND | MODE_ASSIGNMENT_ARGS);
    // A file that cannot be opened acts like an empty one: the mode is 0.
    SetValue("EXTENDED_LINE", Path("missing").c_str());
    LookupProgramMode("cc", &mode);
    EXPECT_EQ(mode.mode, 0);
}

// ---- The DOS machine's loader ---------------------------------------------------

uint16_t Load(const char* path, const std::string& text, const char* environment = "\0") {
    // Laid out as DOS expects a command tail: a length byte, the text, then a carriage return that
    // the length does not count.
    uint8_t tail[256];
    tail[0] = static_cast<uint8_t>(text.size());
    std::memcpy(tail + 1, text.data(), text.size());
    tail[text.size() + 1] = '\r';
    // The default environment "\0" is two zero bytes with the literal's own terminator, which is
    // how an empty DOS environment block ends.
    DosExecBlock block{environment, tail};
    return DosLoadAndExecute(path, &block);
}

TEST(DosLoader, TailOfAt126Characters) {
    // sh exits with the number of its arguments.
    std::string text = "-c \"exit $#\" sh0";
    std::string full = text;
    while (full.size() + 2 <= 126) full += " a";
    ASSERT_EQ(full.size(), 126u);
    ASSERT_EQ(Load("c:/bin/sh.exe", full), DOS_OK);
    // The text has 16 characters and each added " a" has two, so (126 - 16) / 2 = 55 arguments
    // fill the tail to exactly 126. A lost or cut argument would change the exit code.
    EXPECT_EQ(DosGetReturnCode(), (126 - text.size()) / 2);
    // With 127 characters the loader refuses the tail and starts nothing.
    EXPECT_EQ(Load("c:/bin/sh.exe", full + "b"), DOS_INVALID_PARAMETER);
    // The C library refuses the same before the loader sees it.
    SysErrno = 0;
    EXPECT_EQ(SysExecProgram(SYS_START_WAIT, "c:/bin/sh.exe", "sh", (full + "b").c_str(), nullptr, nullptr), -1);
    EXPECT_EQ(SysErrno, SYS_E2BIG);
}

TEST(DosLoader, ReturnCodesAndSignals) {
    ASSERT_EQ(Load("/bin/sh.exe", "-c \"exit 3\""), DOS_OK);
    EXPECT_EQ(DosGetReturnCode(), 3);
    EXPECT_EQ(DosGetReturnCode(), 0);  // reading it clears it
    ASSERT_EQ(Load("/bin/sh.exe", "-c \"kill -TERM $$\""), DOS_OK);
    // The high byte says how the program ended and the low byte is 128 plus the signal number: 143
    // for SIGTERM, which is 15, and 130 for SIGINT, which is 2.
    EXPECT_EQ(DosGetReturnCode(), DOS_END_CRITICAL << 8 | (128 + SIGTERM));
    ASSERT_EQ(Load("/bin/sh.exe", "-c \"kill -INT $$\""), DOS_OK);
    EXPECT_EQ(DosGetReturnCode(), DOS_END_BREAK << 8 | (128 + SIGINT));
}

// A scratch directory and nothing else, since the loader is called directly here and these tests
// set no shell variables.
class DosLoaderFiles : public testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char pattern[] = "/tmp/morvane-loader-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST_F(DosLoaderFiles, RefusalsAndTheirCodes) {
    // A directory with a program's name, which is refused as access denied and not as a missing
    // file.
    fs::create_directory(dir + "/sub.exe");
    std::ofstream(dir + "/text.exe") << "no format at all\n";
    // The execute permission is set so that the refusal must come from the contents, which are no
    // program format.
    chmod((dir + "/text.exe").c_str(), 0755);
    std::ofstream(dir + "/locked.exe") << "x";
    chmod((dir + "/locked.exe").c_str(), 0644);
    EXPECT_EQ(Load((dir + "/none.exe").c_str(), ""), DOS_FILE_NOT_FOUND);
    // The directory itself is missing here, which has a code of its own, apart from the missing
    // file above.
    EXPECT_EQ(Load((dir + "/no/where.exe").c_str(), ""), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(Load((dir + "/sub.exe").c_str(), ""), DOS_ACCESS_DENIED);
    EXPECT_EQ(Load((dir + "/text.exe").c_str(), ""), DOS_BAD_FORMAT);
    // Checked for ordinary users only, because permission bits do not bind root in the same way.
    if (geteuid() != 0) {
        EXPECT_EQ(Load((dir + "/locked.exe").c_str(), ""), DOS_ACCESS_DENIED);
    }
    // Builds a single entry "X=xxx..." that alone reaches the limit. The zero added to it and the
    // one from c_str end the block properly, so only its size can be the cause of the refusal.
    std::string big(DOS_ENVIRONMENT_MAX, 'x');
    big[0] = 'X';
    big[1] = '=';
    big += '\0';
    EXPECT_EQ(Load("c:/bin/sh.exe", "-c true", big.c_str()), DOS_BAD_ENVIRONMENT);
}

TEST(HostChild, EnvironmentInHostForm) {
    std::vector<std::string> env = {"PATH=;c:/usr/bin;q:/none;bin\\x;C:\\BIN", "PWD=c:/tmp", "OLDPWD=c:/",
                                    "HOME=c:/home/Me", "TMP=C:\\TMP", "TMPDIR=q:/none", "SHELL=c:/bin/sh",
                                    "OTHER=c:/usr", "PATHX=c:/a", "HOMEX=c:/a"};
    ConfigureMachine(nullptr);
    std::vector<std::string> host = HostChildEnvironment(env);
    EXPECT_EQ(host, (std::vector<std::string>{"PATH=:/usr/bin:bin/x:/bin", "PWD=/tmp", "OLDPWD=/", "HOME=/home/Me",
                                              "TMP=/tmp", "TMPDIR=q:/none", "SHELL=/bin/sh", "OTHER=c:/usr",
                                              "PATHX=c:/a", "HOMEX=c:/a"}));
    EXPECT_EQ(HostArgument("c:/usr/bin"), "/usr/bin");
    EXPECT_EQ(HostArgument("C:\\USR\\BIN"), "/usr/bin");
    EXPECT_EQ(HostArgument("q:/none"), "q:/none");
    EXPECT_EQ(HostArgument("c:relative"), "c:relative");
    EXPECT_EQ(HostArgument("-c"), "-c");
    EXPECT_EQ(HostArgument("@c:/tmp/sht00000.tmp"), "@/tmp/sht00000.tmp");
    EXPECT_EQ(HostArgument("@q:/none"), "@q:/none");
    EXPECT_EQ(HostArgument("@list"), "@list");
    EXPECT_EQ(HostArgument("@"), "@");
}

// What a program the host started makes of the host's variables: with C:
// elsewhere and D: at the host root, and E: inside D:.
TEST(HostChild, HostEnvironmentTakenIn) {
    char pattern[] = "/tmp/morvane-inward-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    fs::path saved = fs::current_path();  // a machine without the start directory moves there to its C:
    fs::create_directories(dir + "/c");
    fs::create_directories(dir + "/e");
    fs::create_directory_symlink(dir + "/c", dir + "/link");
    ConfigureMachine(("c=" + dir + "/c d=/ e=" + dir + "/e").c_str());
    const struct {
        std::string host, machine;
    } rows[] = {
        {"PATH=/usr/bin:/bin", "PATH=d:/usr/bin;d:/bin"},
        {"PATH=:bin:" + dir + "/c/x:", "PATH=;bin;c:/x;"},  // empty and relative elements stay
        {"PATH=c:/bin", "PATH=c:/bin"},                      // already a machine list
        {"PATH=/bin;/usr/bin", "PATH=/bin;/usr/bin"},
        {"PATH=", "PATH="},
        {"HOME=" + dir + "/c", "HOME=c:/"},
        {"HOME=" + dir + "/c/Me/", "HOME=c:/Me/"},
        {"TMP=" + dir + "/e/t", "TMP=e:/t"},  // the longest root that holds it
        {"PWD=/tmp", "PWD=d:/tmp"},
        {"OLDPWD=relative/dir", "OLDPWD=relative/dir"},
        {"SHELL=/bin/sh", "SHELL=d:/bin/sh"},
        {"OTHER=/usr/bin", "OTHER=/usr/bin"},
        {"HOMEDIR=/usr", "HOMEDIR=/usr"},
    };
    for (const auto& row : rows) EXPECT_EQ(HostToMachineVariable(row.host), row.machine) << row.host;
    ConfigureMachine(("c=" + dir + "/c").c_str());
    EXPECT_EQ(HostToMachineVariable("HOME=/home/me"), "HOME=/home/me");  // outside every drive
    EXPECT_EQ(HostToMachineVariable("PATH=/usr/bin:" + dir + "/c"), "PATH=/usr/bin;c:/");
    EXPECT_EQ(HostToMachineVariable("TMPDIR=" + dir + "/link"), "TMPDIR=c:/");  // through a link: where it leads
    fs::current_path(saved);
    ConfigureMachine(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(HostChild, MorvaneProgramsCarryTheirMark) {
    char self[4096];
    // readlink writes no terminator. Asking for one byte less than the array holds leaves room for
    // the zero added below.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    // The link leads to the running test program, which carries the mark itself.
    EXPECT_TRUE(HostIsMorvaneProgram(self));
    EXPECT_FALSE(HostIsMorvaneProgram("/bin/sh"));
    // A file that is no program at all also answers false.
    EXPECT_FALSE(HostIsMorvaneProgram("/etc/passwd"));
}

}  // namespace
