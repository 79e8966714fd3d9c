// test, [ and [[: the operator table, grouping, and every message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <string>
#include <vector>

#include "builtins/table.h"
#include "core/options.h"
#include "platform/host/machine_config.h"
#include "platform/system.h"

namespace {

// Runs TestCommand, called under the names test, [ and [[, against tables of word lists and
// compares both its exit status and its exact standard error. A table goes to Check, which passes
// each row through Run; Run turns the words into a null-terminated argv and captures what the call
// prints. SetUp builds a scratch directory with known sizes and file times and makes it current,
// so the rows can use short relative names, and TearDown goes back and deletes it. In these tables
// a false expression and a faulty one both give status 1, so the message is what tells them apart.
struct Case {
    std::vector<std::string> words;  // element 0 is the command name
    int status;
    // Compared as a whole, newline included; an empty string demands that the call prints nothing.
    const char* message;  // expected standard error
};

class TestCommandTest : public ::testing::Test {
protected:
    // The starting directory is kept because the fixture moves the whole process into root, and
    // the process must leave root before it is deleted.
    std::string root, saved;

    void SetUp() override {
        State.interactive = 1;
        Options = ShellOptions{};
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved = cwd;
        root = "/tmp/morvane-test-" + std::to_string(getpid());
        // A directory left by an earlier run with the same process id would make the mkdir below
        // fail.
        std::filesystem::remove_all(root);
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        ASSERT_EQ(chdir(root.c_str()), 0);
        ConfigureMachine(nullptr);  // the default machine, started here
        ASSERT_EQ(mkdir("dir", 0755), 0);
        // Five bytes here and none in "empty" give -s both of its answers for files that exist.
        Write("file", "data\n");
        Write("empty", "");
        Write("old", "x");
        Write("new", "x");
        Write("future", "x");
        // Fixed times put "new" 100000000 seconds after "old", whatever order the files were
        // written in and however coarse the file system's clock is.
        SetTime("old", 1000000000);
        SetTime("new", 1100000000);
        // About 27 hours ahead, so the file is still newer than the present moment when the -nt
        // rows run.
        SetTime("future", std::time(nullptr) + 100000);
    }
    void TearDown() override {
        Options = ShellOptions{};
        // Leaving root comes before remove_all, so the process does not end up in a deleted
        // directory for the next test.
        ASSERT_EQ(chdir(saved.c_str()), 0);
        ConfigureMachine(nullptr);
        std::filesystem::remove_all(root);
    }
    // An ASSERT in a helper returns from the helper alone: the test is marked failed, but SetUp
    // goes on to its next line.
    static void Write(const char* name, const char* text) {
        FILE* f = std::fopen(name, "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    }
    static void SetTime(const char* name, time_t t) {
        // utimes takes the access time first and the modification time second; both get t with no
        // microseconds.
        timeval times[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(utimes(name, times), 0);
    }
    static int Run(const std::vector<std::string>& words, std::string* err) {
        // argv needs writable char pointers, which the const words cannot give. The copies are
        // complete before a pointer is taken and outlive the call, so the pointers stay valid.
        std::vector<std::string> copies(words);
        std::vector<char*> argv;
        for (std::string& w : copies) argv.push_back(w.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStderr();
        // The count covers the command name but not the closing null: {"[", "]"} gives 2 with
        // three slots in argv.
        int status = TestCommand(static_cast<int>(words.size()), argv.data());
        *err = testing::internal::GetCapturedStderr();
        return status;
    }
    // Uses EXPECT rather than ASSERT, so a failing row does not hide the rows after it.
    static void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            std::string err;
            std::string shown;
            // The quotes make empty words visible in a failure: {"test", ""} is shown as 'test'
            // ''.
            for (const std::string& w : c.words) shown += "'" + w + "' ";
            EXPECT_EQ(Run(c.words, &err), c.status) << shown;
            EXPECT_EQ(err, c.message) << shown;
        }
    }
};

constexpr const char* SYNTAX_TEST = "test: syntax error\n";
constexpr const char* SYNTAX_BRACKET = "[: syntax error\n";

// No expression at all is false without a message. The closing word must match the opening one,
// and its absence is reported in place of any fault in the expression: [ a ]] complains about the
// closing word, not about two operands in a row.
TEST_F(TestCommandTest, EmptyAndClosingWords) {
    Check({
        {{"test"}, 1, ""},
        {{"[", "]"}, 1, ""},
        {{"[[", "]]"}, 1, ""},
        {{"[", "-f", "x"}, 1, "[: missing ']'\n"},
        {{"[[", "-f", "x"}, 1, "[[: missing ']]'\n"},
        {{"["}, 1, "[: missing ']'\n"},
        {{"[", "a", "]]"}, 1, "[: missing ']'\n"},
        {{"[[", "a", "]"}, 1, "[[: missing ']]'\n"},
        {{"test", "a", "]"}, 1, SYNTAX_TEST},  // test takes no closing word
    });
}

// A lone word is true when it is not empty, but a lone operator is an error. Position decides what
// an operator word means: in "a = =" the second = is the right operand and the result is plainly
// false, while "= = =" fails at its first word. B sorts before a because its byte is 66 against
// 97.
TEST_F(TestCommandTest, StringsAndSyntaxErrors) {
    Check({
        {{"test", "abc"}, 0, ""},
        {{"test", ""}, 1, ""},
        {{"test", "-f"}, 1, SYNTAX_TEST},
        {{"test", "a", "b"}, 1, SYNTAX_TEST},
        {{"test", "-z", ""}, 0, ""},
        {{"test", "-z", "x"}, 1, ""},
        {{"test", "-n", "x"}, 0, ""},
        {{"test", "-n", ""}, 1, ""},
        {{"test", "-n", "-z"}, 0, ""},  // an operator as operand
        {{"test", "-z", "="}, 1, ""},
        {{"test", "a", "=", "a"}, 0, ""},
        {{"test", "a", "=", "b"}, 1, ""},
        {{"test", "a", "!=", "b"}, 0, ""},
        {{"test", "=", "=", "="}, 1, SYNTAX_TEST},  // a binary operator cannot start
        {{"test", "a", "=", "="}, 1, ""},
        {{"test", "a", "="}, 1, SYNTAX_TEST},
        {{"[", "abc", "<", "abd", "]"}, 0, ""},
        {{"[", "abd", "<", "abc", "]"}, 1, ""},
        {{"[", "b", ">", "a", "]"}, 0, ""},
        {{"[", "B", ">", "a", "]"}, 1, ""},  // byte order
        {{"[[", "abc", "=", "a*", "]]"}, 1, ""},  // no patterns
        {{"[[", "a*", "=", "a*", "]]"}, 0, ""},
        {{"test", "!"}, 1, SYNTAX_TEST},
        {{"test", "-a"}, 1, SYNTAX_TEST},
        {{"test", "a", "-a"}, 1, SYNTAX_TEST},
        {{"test", "&&"}, 1, SYNTAX_TEST},
    });
}

// Words that share characters with an operator but are none: each is an
// operand, so "X = X" compares it with itself and a lone word is true.
TEST_F(TestCommandTest, NearOperatorsAreOperands) {
    // A lookup that accepts a prefix of an operator, or an operator with something after it, would
    // take one of these words for an operator and turn its rows into syntax errors.
    for (const char* word : {"-", "-e", "-l", "-eqx", "-lte", "-ltx", "-lz", "-nx", "-on", "-tt", "==", "!==",
                             "!x", "(x", "&", "&&&", "|", "<<", ">=", "-ag", "-L=", "-a-"}) {
        // The word stands alone, then on both sides of = and of !=, so it is tried as the first
        // operand and as the last.
        Check({
            {{"test", word}, 0, ""},
            {{"[", word, "=", word, "]"}, 0, ""},
            {{"[", word, "!=", word, "]"}, 1, ""},
        });
    }
    // And the operators those are near to are still found.
    Check({
        {{"test", "1", "-lt", "2"}, 0, ""},
        {{"test", "1", "-le", "1"}, 0, ""},
        {{"test", "-n", "x"}, 0, ""},
        {{"test", "!", "-n", "x"}, 1, ""},
        {{"test", "new", "-nt", "old"}, 0, ""},
        {{"test", "old", "-ot", "new"}, 0, ""},
        {{"test", "-L", "file"}, 1, ""},
        {{"test", "(", "x", ")"}, 0, ""},
        {{"[", "a", "&&", "", "]"}, 1, ""},
        {{"[", "", "||", "a", "]"}, 0, ""},
    });
}

// An empty operand counts as 0, yet a single blank is an error, as is a sign without digits.
// Blanks and a sign may come before the digits, but nothing may follow them: "  -5" is read and "5
// " is refused. 99999999999 exceeds 32 bits and is held at 2147483647, so it compares equal to
// that limit.
TEST_F(TestCommandTest, Numbers) {
    Check({
        {{"[", "10", "-gt", "9", "]"}, 0, ""},
        {{"[", "9", "-gt", "10", "]"}, 1, ""},
        {{"[", "", "-eq", "0", "]"}, 0, ""},
        {{"[", "1x", "-eq", "1", "]"}, 1, SYNTAX_BRACKET},
        {{"[", "1", "-eq", "x", "]"}, 1, SYNTAX_BRACKET},
        {{"[", "  -5", "-lt", "+3", "]"}, 0, ""},
        {{"[", "5 ", "-eq", "5", "]"}, 1, SYNTAX_BRACKET},
        {{"[", " ", "-eq", "0", "]"}, 1, SYNTAX_BRACKET},
        {{"[", "-", "-eq", "0", "]"}, 1, SYNTAX_BRACKET},
        {{"[", "7", "-ne", "7", "]"}, 1, ""},
        {{"[", "7", "-ge", "7", "]"}, 0, ""},
        {{"[", "7", "-le", "6", "]"}, 1, ""},
        {{"[", "-2147483648", "-lt", "2147483647", "]"}, 0, ""},
        {{"[", "99999999999", "-eq", "2147483647", "]"}, 0, ""},  // kept at the limit
    });
}

// The -x and -w rows ask for no more than existence, so a plain file passes -x. -O and -G are true
// even for a name that does not exist, but still need an operand.
TEST_F(TestCommandTest, Files) {
    Check({
        {{"test", "-f", "file"}, 0, ""},
        {{"test", "-f", "dir"}, 1, ""},
        {{"test", "-f", "nosuch"}, 1, ""},
        {{"test", "-d", "dir"}, 0, ""},
        {{"test", "-d", "file"}, 1, ""},
        {{"test", "-s", "file"}, 0, ""},
        {{"test", "-s", "empty"}, 1, ""},
        {{"test", "-s", "nosuch"}, 1, ""},
        {{"test", "-r", "file"}, 0, ""},
        {{"test", "-r", "dir"}, 0, ""},
        {{"test", "-x", "file"}, 0, ""},  // any existing name
        {{"test", "-x", "nosuch"}, 1, ""},
        {{"test", "-w", "file"}, 0, ""},
        {{"test", "-w", "nosuch"}, 1, ""},
        {{"[[", "-a", "file", "]]"}, 0, ""},
        {{"[[", "-a", "nosuch", "]]"}, 1, ""},
        {{"test", "-f", "dir//../file"}, 0, ""},  // the file-name check folds "//"
        {{"test", "-h", "file"}, 1, ""},
        {{"test", "-L", "file"}, 1, ""},
        {{"test", "-c", "file"}, 1, ""},
        {{"test", "-b", "file"}, 1, ""},
        {{"test", "-p", "file"}, 1, ""},
        {{"test", "-S", "file"}, 1, ""},
        {{"test", "-u", "file"}, 1, ""},
        {{"test", "-g", "file"}, 1, ""},
        {{"test", "-k", "file"}, 1, ""},
        {{"[", "-O", "nosuch", "]"}, 0, ""},
        {{"[", "-G", "nosuch", "]"}, 0, ""},
        {{"test", "-O"}, 1, SYNTAX_TEST},
    });
}

// An absent file counts as now when it is the right operand. On the left it makes both -nt and -ot
// against "old" false, so the two sides are not mirror images. Two absent files are not the same
// file under -ef.
TEST_F(TestCommandTest, FileTimesAndIdentity) {
    Check({
        {{"[", "new", "-nt", "old", "]"}, 0, ""},
        {{"[", "old", "-nt", "new", "]"}, 1, ""},
        {{"[", "old", "-ot", "new", "]"}, 0, ""},
        {{"[", "new", "-ot", "old", "]"}, 1, ""},
        {{"[", "old", "-nt", "nosuch", "]"}, 1, ""},    // nosuch counts as now
        {{"[", "future", "-nt", "nosuch", "]"}, 0, ""},
        {{"[", "old", "-ot", "nosuch", "]"}, 0, ""},
        {{"[", "nosuch", "-ot", "old", "]"}, 1, ""},
        {{"[", "nosuch", "-nt", "old", "]"}, 1, ""},
        {{"[", "file", "-ef", "file", "]"}, 0, ""},
        {{"[", "file", "-ef", "./dir/../file", "]"}, 0, ""},
        {{"[", "file", "-ef", "empty", "]"}, 1, ""},
        {{"[", "nosuch", "-ef", "nosuch", "]"}, 1, ""},
    });
    // The same file named with a drive and a full path must match its relative name.
    std::string absolute = "c:" + root + "/file";
    Check({{{"[", absolute, "-ef", "file", "]"}, 0, ""}});
}

// Descriptor 99 is expected not to be a terminal, which is false without a message. The operand is
// read more strictly than a number in a comparison: empty and negative text are errors here,
// though -eq takes an empty operand as 0.
TEST_F(TestCommandTest, Terminal) {
    Check({
        {{"test", "-t", "99"}, 1, ""},
        {{"test", "-t", "x"}, 1, SYNTAX_TEST},
        {{"test", "-t", ""}, 1, SYNTAX_TEST},
        {{"test", "-t", "-1"}, 1, SYNTAX_TEST},
    });
}

// In the first row ! negates the whole of "-f nosuch -o -d .", which is true, giving 1; bound to
// -f alone it would give 0. Likewise "a -o '' -a ''" gives 0 because the -a pair is joined first;
// reading strictly from left to right would end in 1.
TEST_F(TestCommandTest, ConnectivesNegationAndGroups) {
    Check({
        {{"test", "!", "-f", "nosuch", "-o", "-d", "."}, 1, ""},  // ! covers the rest
        {{"test", "!", "-f", "nosuch"}, 0, ""},
        {{"test", "!", "a", "-a", ""}, 0, ""},
        {{"[", "x", "-a", "-f", "nosuch", "]"}, 1, ""},
        {{"[", "x", "-a", "-f", "file", "]"}, 0, ""},
        {{"[", "", "-o", "x", "]"}, 0, ""},
        {{"[", "", "-o", "", "]"}, 1, ""},
        {{"[", "a", "&&", "b", "]"}, 0, ""},
        {{"[", "a", "&&", "", "]"}, 1, ""},
        {{"[", "", "||", "b", "]"}, 0, ""},
        {{"[[", "a", "&&", "b", "||", "", "]]"}, 0, ""},
        // -a binds tighter than -o: a -o (b -a c)
        {{"[", "a", "-o", "", "-a", "", "]"}, 0, ""},
        {{"[", "(", "a", ")", "]"}, 0, ""},
        {{"[", "(", "", ")", "]"}, 1, ""},
        {{"[", "(", "a", "]"}, 1, SYNTAX_BRACKET},
        {{"[", "(", "", "-o", "a", ")", "-a", "b", "]"}, 0, ""},
        {{"[", "!", "(", "a", ")", "-a", "b", "]"}, 1, ""},
        {{"[", ")", "]"}, 1, SYNTAX_BRACKET},
        {{"[", "a", ")", "]"}, 1, SYNTAX_BRACKET},
        {{"[", "a", "-o", "]"}, 1, SYNTAX_BRACKET},
        // Inside [[, -a and -o are unary, so they do not connect.
        {{"[[", "a", "-a", "b", "]]"}, 1, "[[: syntax error\n"},
        {{"[[", "a", "-o", "b", "]]"}, 1, "[[: syntax error\n"},
    });
}

// Either left side would settle the result by itself, so the message can come only from the 1x on
// the right.
TEST_F(TestCommandTest, NoShortCircuit) {
    // The right side is evaluated (and found faulty) even when the left
    // side already decides.
    Check({
        {{"[", "a", "-o", "1x", "-eq", "1", "]"}, 1, SYNTAX_BRACKET},
        {{"[", "", "-a", "1x", "-eq", "1", "]"}, 1, SYNTAX_BRACKET},
    });
}

// SetUp has reset the options, so known names start out off and give 1 in silence. An unknown name
// also gives 1 but is reported, and names are matched with their case.
TEST_F(TestCommandTest, OptionsInBrackets) {
    Check({
        {{"[[", "-o", "noglob", "]]"}, 1, ""},
        {{"[[", "-o", "markdirs", "]]"}, 1, ""},
        {{"[[", "-o", "nosuch", "]]"}, 1, "[[: unknown option - nosuch\n"},
        {{"[[", "-o", "realpipes", "]]"}, 1, "[[: unknown option - realpipes\n"},  // OS/2 only
        {{"[[", "-o", "NOGLOB", "]]"}, 1, "[[: unknown option - NOGLOB\n"},
    });
    // The two options live in different places: noglob is the letter option f, markdirs a bit in
    // Options.named. xtrace stays off to show that -o looks at the option named.
    SetOption('f');
    Options.named |= NAMED_MARKDIRS;
    Check({
        {{"[[", "-o", "noglob", "]]"}, 0, ""},
        {{"[[", "-o", "markdirs", "]]"}, 0, ""},
        {{"[[", "-o", "xtrace", "]]"}, 1, ""},
        {{"[[", "!", "-o", "xtrace", "]]"}, 0, ""},
    });
}

// The order of the rows is the point. If the unary -a and -o of [[ stayed in force, "x -a y" would
// become a syntax error, as it is inside [[, instead of joining two true words.
TEST_F(TestCommandTest, ModeRowsFollowTheCommandName) {
    // A [[ call must not leave its rows for the next test.
    Check({
        {{"[[", "-a", "file", "]]"}, 0, ""},
        {{"test", "x", "-a", "y"}, 0, ""},
        {{"[[", "-o", "noglob", "]]"}, 1, ""},
        {{"test", "", "-o", "y"}, 0, ""},
    });
}

}  // namespace
