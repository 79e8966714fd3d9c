// Here-documents at parse time: registering them, reading their bodies into
// temporary files, and the temporary file names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/system.h"
#include "tests/unit/lexparse_support.h"

namespace fs = std::filesystem;
using lexparse::Outcome;
using lexparse::ParseOnce;
using lexparse::Session;

namespace {

// A scratch directory as TMP, where the body files go.
class HereDocs : public testing::Test {
protected:
    // The scratch directory's host path, filled in by SetUp and deleted with all its contents by
    // TearDown.
    std::string dir;
    // The tests below overwrite these three variables. As a member, the guard is constructed
    // before SetUp first changes TMP and is destroyed only after TearDown.
    lexparse::VariablesGuard saved{"TMP", "HOME", "TMPDIR"};

    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/morvane-heredoc-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        SetValue("TMP", dir.c_str());
    }
    void TearDown() override {
        // With an error code passed in, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Counts the direct entries of the scratch directory without descending, so 0 means that no
    // body file was left behind.
    size_t FilesLeft() const {
        size_t n = 0;
        for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
        return n;
    }
    // A file that cannot be opened gives the same empty string as an empty one, so tests that care
    // about the difference check the name or the file's existence as well.
    static std::string Contents(const char* name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The file's bytes; a byte with the quoting mark shows as '^' and the
    // character.
    static std::string Body(const IoAction* action) {
        // Answered before any file is opened, so a body that got no file cannot pass for an empty
        // body.
        if (!action->name) return "(no file)";
        std::string out;
        for (char c : Contents(action->name)) {
            if (IsQuoted(c)) out += '^';
            out += Unquoted(c);
        }
        return out;
    }
};

// One delimiter as written directly after "<<", with the flags its action must carry. The word
// "-EOF" therefore makes the operator "<<-".
struct Marking {
    const char* word;
    uint16_t flags;
};

TEST_F(HereDocs, QuotingTheDelimiterStopsExpansion) {
    // IO_EXPAND is expected only where no character of the word is quoted; a single quoted one, as
    // in E\OF, is enough to drop it.
    const Marking cases[] = {{"EOF", IO_HERE | IO_EXPAND}, {"'EOF'", IO_HERE},   {"\"EOF\"", IO_HERE},
                             {"\\EOF", IO_HERE},           {"E\\OF", IO_HERE},   {"E'O'F", IO_HERE},
                             {"-EOF", IO_HERE | IO_EXPAND | IO_STRIPTABS}};
    for (const Marking& m : cases) {
        Session session(std::string("cat <<") + m.word + "\nx\nEOF\nafter");
        Outcome o = ParseOnce();
        ASSERT_FALSE(o.unwound) << m.word << ": " << o.errors;
        IoAction* action = o.tree->ioact[0];
        EXPECT_EQ(action->flags, m.flags) << m.word;
        EXPECT_EQ(Body(action), "x\n") << m.word;  // every form ends at a line reading EOF
        // The second parse goes on in the same input. It sees "after" only if the first one
        // consumed the body up to and including the delimiter line, and nothing beyond it.
        EXPECT_EQ(ParseOnce().shape, "cmd[after]") << m.word;
    }
}

TEST_F(HereDocs, DelimiterTextDropsQuotesAndMarksWhatTheyQuoted) {
    Session session("");
    // Show puts a backslash before each marked character. Both kinds of quotes mark what they
    // enclose, but the $ inside the double quotes comes out unmarked.
    EXPECT_EQ(lexparse::Show(DelimiterText("a'b c'\"d$\"e")), "a\\b\\ \\c\\d$e");
    // A character that arrives already marked keeps its mark, although no quote is left in the
    // text.
    char marked[] = {'x', static_cast<char>(Quoted('y')), 0};
    EXPECT_EQ(lexparse::Show(DelimiterText(marked)), "x\\y");
    // A quote that is never closed reaches to the end of the word, and no error is raised.
    EXPECT_EQ(lexparse::Show(DelimiterText("'open")), "\\o\\p\\e\\n");
    FreeArea(1);
}

TEST_F(HereDocs, DelimiterTextIsSubstituted) {
    lexparse::VariablesGuard x{"x"};
    SetValue("x", "END");
    Session session("");
    EXPECT_EQ(lexparse::Show(DelimiterText("$x")), "END");
    // Parameter and arithmetic substitution both take place inside one word: ${x} gives END and
    // $((1+1)) gives 2, while the unquoted angle brackets stay as plain text.
    EXPECT_EQ(lexparse::Show(DelimiterText("<${x}$((1+1))>")), "<END2>");
    EXPECT_EQ(lexparse::Show(DelimiterText("\"$x\"")), "\\E\\N\\D");  // quoted: the body stays as it is
    testing::internal::CaptureStderr();
    // A substitution that cannot be parsed yields a null pointer and a message on standard error,
    // so a caller has to test the result before using it.
    EXPECT_EQ(DelimiterText("${x"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sh: unclosed ${}'s\n");
}

// An expanded body keeps the marks of backslash-quoted characters for the
// expansion at run time; a quoted one is stored as it was typed.
TEST_F(HereDocs, BodiesKeepTheirTextAndMarks) {
    {
        Session session("cat <<EOF\na\n$HOME \\$x a\\b \\\\\njoined \\\nline\nEOF\n");
        Outcome o = ParseOnce();
        ASSERT_FALSE(o.unwound) << o.errors;
        EXPECT_EQ(Body(o.tree->ioact[0]), "a\n$HOME ^$x a^b ^\\\njoined line\n");
    }
    {
        // The last body line ends in a backslash on purpose: if it joined lines here as it does in
        // an expanded body, the EOF line would be swallowed and the delimiter missed.
        Session session("cat <<'EOF'\na\n$HOME \\$x a\\b \\\nEOF\n");
        Outcome o = ParseOnce();
        ASSERT_FALSE(o.unwound) << o.errors;
        EXPECT_EQ(Body(o.tree->ioact[0]), "a\n$HOME \\$x a\\b \\\n");
    }
}

TEST_F(HereDocs, StrippingTabsAppliesToLinesAndTheDelimiter) {
    // Only tabs at the very start of a line go. The one between b and c stays, and so does the one
    // before d, because a space precedes it. The delimiter is recognised behind two tabs.
    Session session("cat <<-EOF\n\t\ta\n\tb\tc\n \td\n\t\tEOF\n");
    Outcome o = ParseOnce();
    ASSERT_FALSE(o.unwound) << o.errors;
    EXPECT_EQ(Body(o.tree->ioact[0]), "a\nb\tc\n \td\n");
}

TEST_F(HereDocs, BodiesAreReadInTheWrittenOrder) {
    // Three bodies are announced on one line by two commands. They follow in the order of their
    // operators, so A and B belong to the first command and C to the second, whatever the shape of
    // the tree.
    Session session("cmd <<A 3<<B; x <<C\none\nA\ntwo\nB\nthree\nC\nnext");
    Outcome o = ParseOnce();
    ASSERT_FALSE(o.unwound) << o.errors;
    TreeNode* first = o.tree->left;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Body(first->ioact[0]), "one\n");
    EXPECT_EQ(first->ioact[1]->unit, 3);
    EXPECT_EQ(Body(first->ioact[1]), "two\n");
    EXPECT_EQ(Body(o.tree->right->ioact[0]), "three\n");
    EXPECT_EQ(ParseOnce().shape, "cmd[next]");
}

// Lines around the length of the delimiter: only the exact line ends the
// body, everything else is written whole.
TEST_F(HereDocs, OnlyTheExactDelimiterLineEndsTheBody) {
    // The near misses are a shorter line, longer ones that begin with the delimiter, a space after
    // or before it, and the delimiter at the end of a line. The 3000 character line must come
    // through in one piece.
    const std::string lines = "EO\nEOFX\nEOFXY\nEOFXYZ\nEOF \n EOF\nxEOF\n" + std::string(3000, 'L') + "\n";
    Session session("cat <<EOF\n" + lines + "EOF\n");
    Outcome o = ParseOnce();
    ASSERT_FALSE(o.unwound) << o.errors;
    EXPECT_EQ(Body(o.tree->ioact[0]), lines);
}

TEST_F(HereDocs, AnEmptyBodyAndAnEmptyDelimiter) {
    {
        Session session("cat <<EOF\nEOF\n");
        Outcome o = ParseOnce();
        // The empty string, and not "(no file)", shows that a body without lines still gets a file
        // of its own.
        EXPECT_EQ(Body(o.tree->ioact[0]), "");
    }
    {
        // With an empty delimiter the first empty line ends the body, so y is no longer part of
        // it.
        Session session("cat <<''\nx\n\ny\n");
        Outcome o = ParseOnce();
        EXPECT_EQ(Body(o.tree->ioact[0]), "x\n");
        EXPECT_EQ(o.tree->ioact[0]->flags, IO_HERE | IO_EXPAND);  // no character was quoted
    }
}

// The input ends before the delimiter: the report is made, the body file
// goes, and the command line is still complete.
TEST_F(HereDocs, AnUnclosedBodyIsReportedAndLeavesNoFile) {
    Session session("cat <<EOF\nabc");
    Outcome o = ParseOnce();
    // Unlike a syntax error, a missing delimiter does not unwind the parse; the tree is returned
    // and can be inspected.
    ASSERT_FALSE(o.unwound);
    EXPECT_EQ(o.errors, "sh: here document `EOF' unclosed\n");
    IoAction* action = o.tree->ioact[0];
    // The name remains in the action after the file is deleted, so a name that is not null does
    // not prove that the file exists.
    ASSERT_NE(action->name, nullptr);
    EXPECT_FALSE(fs::exists(action->name));
    EXPECT_EQ(ShellEnv.previous, nullptr) << "the body's error frame is gone";
    EXPECT_EQ(PendingHereDocuments, nullptr);
}

// Without a file for it the body is still read, so its lines never run.
TEST_F(HereDocs, ABodyWithoutAFileIsStillConsumed) {
    // The directory does not exist, so no body file can be created in it.
    SetValue("TMP", (dir + "/missing").c_str());
    Session session("cat <<EOF\nrm -r everything\nEOF\necho after");
    Outcome o = ParseOnce();
    ASSERT_FALSE(o.unwound) << o.errors;
    EXPECT_EQ(o.tree->ioact[0]->name, nullptr);
    // Had the body been left in the input, its rm line would be the next command instead of echo.
    EXPECT_EQ(ParseOnce().shape, "cmd[echo,after]");
}

TEST_F(HereDocs, FilesGoWithTheirAreaOrTheAbandonedLine) {
    Session session("cat <<EOF\nx\nEOF\n");
    Outcome o = ParseOnce();
    ASSERT_FALSE(o.unwound) << o.errors;
    // Copied, so that the checks after the deletions do not depend on the action's own string.
    std::string name = o.tree->ioact[0]->name;
    ASSERT_TRUE(fs::exists(name));
    ASSERT_NE(CollectedHereDocuments, nullptr);
    DeleteTempFiles(2);  // a nested area's turn leaves it
    EXPECT_TRUE(fs::exists(name));
    // The body belongs to area 1, so this call deletes its file and takes it off the collected
    // list.
    DeleteTempFiles(1);
    EXPECT_FALSE(fs::exists(name));
    EXPECT_EQ(CollectedHereDocuments, nullptr);
}

TEST_F(HereDocs, ASyntaxErrorDropsTheAnnouncedBodies) {
    // The stray parenthesis stands on the command line itself, so the parse fails while the body
    // is announced but not yet read.
    Session session("cat <<EOF )\nx\nEOF\n");
    Outcome o = ParseOnce();
    EXPECT_TRUE(o.unwound);
    EXPECT_EQ(PendingHereDocuments, nullptr);
    EXPECT_EQ(FilesLeft(), 0u);
}

TEST_F(HereDocs, DeletingPendingBodiesRemovesTheirFiles) {
    AreaGuard area(1);
    // The action lives on the stack, so the pending list must be emptied before this test returns.
    IoAction action{-1, IO_HERE, nullptr};
    char word[] = "EOF";
    MarkHereDocument(word, &action);
    ASSERT_NE(PendingHereDocuments, nullptr);
    const char* name = nullptr;
    int fd = CreateTempFile(O_WRONLY, &name);
    ASSERT_GE(fd, 0);
    SysClose(fd);
    // The name is set only after the action was registered. The deletion still finds the file,
    // which shows that the list refers to the action and does not copy it.
    action.name = CopyString(name);
    DeletePendingHereFiles();
    EXPECT_EQ(PendingHereDocuments, nullptr);
    EXPECT_EQ(FilesLeft(), 0u);
    FreeArea(1);
}

TEST_F(HereDocs, TempFileNamesCountUpAndSkipNamesThatExist) {
    // The name holds the counter as five digits padded with zeros, and each call moves the counter
    // on: 41 gives sht00041.tmp and leaves 42 for the next call.
    TempCounter = 41;
    EXPECT_EQ(std::string(TempFileName()), dir + "/sht00041.tmp");
    // Only 43 exists as a file. TempFileName creates nothing itself, so the next two calls give 42
    // and then, stepping over 43, 44.
    std::ofstream(dir + "/sht00043.tmp") << "taken";
    EXPECT_EQ(std::string(TempFileName()), dir + "/sht00042.tmp");
    EXPECT_EQ(std::string(TempFileName()), dir + "/sht00044.tmp");

    SetValue("TMP", (dir + "/").c_str());
    EXPECT_EQ(std::string(TempFileName()), dir + "/sht00045.tmp");  // no second separator
    // An empty value counts as none, and the search goes on from TMP to HOME, then TMPDIR, then
    // the current directory. A backslash at the end serves as a separator just as a slash does.
    SetValue("TMP", "");
    SetValue("HOME", "c:\\home\\");
    EXPECT_EQ(std::string(TempFileName()), "c:\\home\\sht00046.tmp");
    SetValue("HOME", "");
    SetValue("TMPDIR", "c:/td");
    EXPECT_EQ(std::string(TempFileName()), "c:/td/sht00047.tmp");
    SetValue("TMPDIR", "");
    EXPECT_EQ(std::string(TempFileName()), "./sht00048.tmp");
    TempCounter = 65535;
    SetValue("TMP", dir.c_str());
    EXPECT_EQ(std::string(TempFileName()), dir + "/sht65535.tmp");
    EXPECT_EQ(std::string(TempFileName()), dir + "/sht00000.tmp");  // the counter wraps
}

TEST_F(HereDocs, TemporaryFilesAreAlwaysNew) {
    // The counter points at a name that is already taken, so the file must be created as 8, and
    // the contents of 7 must stay as they were.
    TempCounter = 7;
    std::ofstream(dir + "/sht00007.tmp") << "keep";
    const char* name = nullptr;
    int fd = CreateTempFile(O_WRONLY, &name);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(std::string(name), dir + "/sht00008.tmp");
    SysClose(fd);
    EXPECT_TRUE(fs::exists(dir + "/sht00008.tmp"));
    EXPECT_EQ(Contents((dir + "/sht00007.tmp").c_str()), "keep");

    SetValue("TMP", (dir + "/missing").c_str());
    EXPECT_EQ(CreateTempFile(O_WRONLY, &name), -1);
}

}  // namespace

namespace {

// Gives the nine permission bits, or -1 when the file cannot be examined, which no expected mode
// can equal.
int HostPermissions(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

}  // namespace

TEST_F(HereDocs, TemporaryFilesAreTheOwnersAlone) {
    mode_t old = umask(0);  // a permissive mask must not widen them
    const char* name = nullptr;
    int fd = CreateTempFile(O_WRONLY, &name);
    // The mask belongs to the whole process, so it is put back before the first assertion that
    // could leave the test.
    umask(old);
    ASSERT_GE(fd, 0);
    std::string body = name;
    SysWrite(fd, "text\n", 5);
    SysClose(fd);
    EXPECT_EQ(HostPermissions(body.c_str()), 0600);

    // A stored function's own copy of a body: the same bytes, also private.
    char* kept = KeepHereBody(body.c_str());
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(std::string(kept), body);
    EXPECT_EQ(Contents(kept), "text\n");
    EXPECT_EQ(HostPermissions(kept), 0600);
    // The name is copied out because kept is given up to ReleaseHereBody before the file's absence
    // is checked.
    std::string keptName = kept;
    ReleaseHereBody(kept);
    EXPECT_FALSE(fs::exists(keptName));
}
