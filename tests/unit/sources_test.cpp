// Tests of the input stack: string, file and pushed sources.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "expand/expansion_state.h"
#include "input/files.h"
#include "input/lexer.h"
#include "input/prompt.h"
#include "input/script_files.h"
#include "input/sources.h"
#include "vars/variables.h"

namespace {

namespace fs = std::filesystem;

// An input environment of its own: slot 1 holds a base source that is never
// read, and the environment starts at slot 2, so a test source that ends
// gives end of input instead of ending the shell.
class InputStackTest : public testing::Test {
protected:
    // These copies hold the globals that SetUp changes or the tests touch, and TearDown puts them
    // back. AliasAfterBlank, PromptVariable and the shell variables are not among them, so a test
    // that alters one of those has to deal with it itself.
    ErrorFrame savedEnv;
    ShellOptions savedOptions;
    ShellState savedState;
    uint8_t savedSpecials = 0;
    fs::path dir;

    void SetUp() override {
        savedEnv = ShellEnv;
        savedOptions = Options;
        savedState = State;
        savedSpecials = SpecialsOff;
        ShellEnv = ErrorFrame{};
        // A push fills the slot above inputTop, so starting at slot 0 puts the unread base source
        // in slot 1 and the first source of a test in slot 2.
        ShellEnv.inputTop = &InputStack[0];
        ShellEnv.inputBase = &InputStack[1];
        PushStringSource("", PlainStringReader, "");
        ShellEnv.inputBase = &InputStack[2];
        // This global outlives a test and several cases set it to 1, so it is cleared here rather
        // than restored afterwards.
        ExpansionError = 0;
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/morvane-input-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }

    // The sources are popped before ShellEnv is restored, because the pops work on the stack that
    // the test's own frame points to. The directory goes last, when no source reads from it any
    // more.
    void TearDown() override {
        while (ShellEnv.inputTop > &InputStack[0]) PopSource();
        ShellEnv = savedEnv;
        Options = savedOptions;
        State = savedState;
        SpecialsOff = savedSpecials;
        fs::remove_all(dir);
    }

    // The file is written in binary, so carriage returns and bytes above 0x7f reach the disk
    // exactly as given. The stream is a temporary that closes at the end of its statement, so the
    // content is complete before the path is returned.
    std::string WriteFile(const std::string& name, const std::string& content) {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

    // Everything up to the end of the environment's input.
    static std::string ReadAll() {
        std::string s;
        // A result of 0 marks the end of input. The cast folds other results to single bytes, so
        // that marked and eight-bit characters can be compared as plain strings.
        for (int c; (c = NextInputChar()) != 0;) s += static_cast<char>(c);
        return s;
    }
    static std::string Read(int n) {
        std::string s;
        // The count is not cut short at the end of input: a source that runs out early adds NUL
        // characters, and the comparison in the test then fails.
        for (int i = 0; i < n; ++i) s += static_cast<char>(NextInputChar());
        return s;
    }
    // Gives the text a quoting reader is expected to deliver, with every character passed through
    // Quoted.
    static std::string Marked(const std::string& text) {
        std::string s;
        for (char c : text) s += Quoted(c);
        return s;
    }
};

TEST_F(InputStackTest, StringReaderEndsWithOneNewline) {
    PushStringSource("ab", StringReader, "");
    EXPECT_EQ(ReadAll(), "ab\n");
    // The end is not reported just once: a further read gives 0 again.
    EXPECT_EQ(NextInputChar(), 0);
    EXPECT_EQ(EnvironmentLevel(), 4);
    EXPECT_EQ(SourceLevel(0), 1);
}

TEST_F(InputStackTest, APushedSourceIsReadInPlace) {
    PushStringSource("1 2", PlainStringReader, "");
    EXPECT_EQ(NextInputChar(), '1');
    PushStringSource("xy", QuotingStringReader, "");
    EXPECT_EQ(SourceLevel(0), 2);
    EXPECT_EQ(SourceLevel(2), 1);
    EXPECT_EQ(EnvironmentLevel(), 2);
    // The inner source ends without any sign to the caller, and the outer one goes on at its
    // blank, the first character not yet read. Only the inner text is marked, since the reader
    // belongs to the source and not to the stack.
    EXPECT_EQ(ReadAll(), Marked("xy") + " 2");
}

TEST_F(InputStackTest, AFileWithoutAFinalNewlineGetsOne) {
    ASSERT_TRUE(PushFile(WriteFile("s", "echo a\necho b").c_str()));
    // The file was not left on the low number that opening it gives; descriptors of sources live
    // at 10 and above, out of the way of the numbers a script uses itself.
    EXPECT_GE(ShellEnv.inputTop->descriptor->fd, 10);
    EXPECT_EQ(ReadAll(), "echo a\necho b\n");
}

TEST_F(InputStackTest, FilesAreReadInTextMode) {
    // A carriage return is dropped before a newline but kept before "c", and the byte 0x1a ends
    // the file. The literal is split there because the "a" and "f" of "after" would otherwise be
    // read as more hex digits.
    ASSERT_TRUE(PushFile(WriteFile("s", "a\r\nb\rc\r\n\x1a" "after the end\n").c_str()));
    EXPECT_EQ(ReadAll(), "a\nb\rc\n");
}

TEST_F(InputStackTest, ACarriageReturnAtTheEndOfABufferIsStillDropped) {
    // With a buffer of N bytes the letters fill positions 0 to N-2, the carriage return takes N-1,
    // and its newline is the first byte of the next fill. The reader therefore has to decide about
    // the return across two reads.
    std::string text(READ_BUFFER_SIZE - 1, 'x');
    text += "\r\nyz\n";
    ASSERT_TRUE(PushFile(WriteFile("s", text).c_str()));
    EXPECT_EQ(ReadAll(), std::string(READ_BUFFER_SIZE - 1, 'x') + "\nyz\n");
}

TEST_F(InputStackTest, NewlinesAreCountedIntoLineno) {
    ASSERT_TRUE(PushFile(WriteFile("s", "a\nb\nc\n").c_str()));
    // Kept because inputTop moves to the nested source further down, while the count belongs to
    // the file.
    InputSource* file = ShellEnv.inputTop;
    EXPECT_EQ(Read(4), "a\nb\n");
    EXPECT_EQ(file->lineCount, 2);
    EXPECT_EQ(GetIntegerValue("LINENO"), 2);
    // A nested string source leaves LINENO alone: only files count lines.
    PushStringSource("x", PlainStringReader, "");
    EXPECT_EQ(GetIntegerValue("LINENO"), 2);
    // The "x" comes from the string and the "c" from the file's third line, whose newline is still
    // unread, so the count stays at 2.
    EXPECT_EQ(Read(2), "xc");
    EXPECT_EQ(GetIntegerValue("LINENO"), 2);
    // Without its special meaning LINENO is left alone.
    SpecialsOff |= SPECIAL_LINENO;
    // The newline still raises the file's own count to 3, but the variable keeps 2.
    EXPECT_EQ(Read(1), "\n");
    EXPECT_EQ(file->lineCount, 3);
    EXPECT_EQ(GetIntegerValue("LINENO"), 2);
}

// Two nested file sources share one buffer: the outer one reads its chunk
// again from its own offset when the inner one has ended.
TEST_F(InputStackTest, NestedFileSourcesShareTheirBuffer) {
    // An outer line has 11 characters, so reading 700 of them stops inside the 64th line (63 lines
    // make 693). The inner file is 70 lines of 10, also 700 characters. The number in each line
    // makes a lost or repeated piece show up in the comparison.
    std::string outer, inner;
    for (int i = 0; i < 150; ++i) outer += "outer " + std::to_string(1000 + i) + "\n";
    for (int i = 0; i < 70; ++i) inner += "in " + std::to_string(100000 + i) + "\n";
    ASSERT_TRUE(PushFile(WriteFile("outer", outer).c_str()));
    EXPECT_EQ(ShellEnv.inputTop->descriptor->buffer, &NestedBuffer);
    ASSERT_EQ(Read(700), outer.substr(0, 700));
    ASSERT_TRUE(PushFile(WriteFile("inner", inner).c_str()));
    EXPECT_EQ(ShellEnv.inputTop->descriptor->buffer, &NestedBuffer);
    EXPECT_EQ(ReadAll(), inner + outer.substr(700));
}

TEST_F(InputStackTest, TheBaseSlotHasABufferOfItsOwn) {
    // A file pushed at slot 1 (as start-up pushes a script) takes the base buffer.
    PopSource();
    ShellEnv.inputBase = &InputStack[1];
    ASSERT_TRUE(PushFile(WriteFile("s", "x\n").c_str()));
    EXPECT_EQ(ShellEnv.inputTop, &InputStack[1]);
    EXPECT_EQ(ShellEnv.inputTop->descriptor->buffer, &BaseBuffer);
    // Exactly the two characters of the file are read: with the environment starting at slot 1,
    // reading past the end would end the test program.
    EXPECT_EQ(Read(2), "x\n");
}

TEST_F(InputStackTest, ANinthSourceIsNestedTooDeeply) {
    // Seven pushes fill slots 2 to 8; with the fixture's base in slot 1 that makes eight sources.
    for (int slot = 2; slot <= 8; ++slot) PushStringSource("x", PlainStringReader, "");
    ASSERT_EQ(ShellEnv.inputTop, &InputStack[8]);
    SetOption('n');  // the report comes back instead of ending the shell
    testing::internal::CaptureStderr();
    PushStringSource("y", PlainStringReader, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sh: Shell input nested too deeply\n");
    EXPECT_EQ(ShellEnv.inputTop, &InputStack[8]);
    EXPECT_EQ(ExpansionError, 1);
    EXPECT_EQ(ExitStatus, -1);
    // Seven letters and no "y": the refused push neither took a slot nor overwrote the one on top.
    EXPECT_EQ(ReadAll(), "xxxxxxx");
}

TEST_F(InputStackTest, PushFileTriesTheShSuffixAndTheScriptTest) {
    WriteFile("script.sh", "echo\n");
    // The length counts a, b, the control byte, c, d and the newline. The literal is split after
    // the control byte because "c" and "d" are hex digits too.
    WriteFile("binary", std::string("ab\x01" "cd\n", 6));
    WriteFile("empty", "");
    std::string base = (dir / "script").string();
    ASSERT_TRUE(PushFile(base.c_str()));
    // The source goes by the name that was asked for, not by the one with the suffix that was
    // opened.
    EXPECT_STREQ(ShellEnv.inputTop->sourceName, base.c_str());
    EXPECT_EQ(ReadAll(), "echo\n");
    // Each refused push below has to leave the stack as it was, so the top is noted for
    // comparison.
    InputSource* top = ShellEnv.inputTop;
    EXPECT_FALSE(PushFile((dir / "binary").string().c_str()));
    EXPECT_FALSE(PushFile((dir / "empty").string().c_str()));
    EXPECT_FALSE(PushFile((dir / "missing").string().c_str()));
    EXPECT_EQ(ShellEnv.inputTop, top);
}

TEST_F(InputStackTest, TheInterpreterLineOfAScript) {
    char* interpreter = nullptr;
    // Starts at a value the call cannot mean as a count, so that the checks show it was written.
    int words = -1;
    int fd = OpenScriptFile(WriteFile("s", "#!c:/tools/interp -x\r\necho\n").c_str(), &interpreter, &words);
    ASSERT_GE(fd, 0);
    // The text after "#!" comes back whole, argument included and without the line's end; the
    // count of 2 covers the path and its argument.
    EXPECT_STREQ(interpreter, "c:/tools/interp -x");
    EXPECT_EQ(words, 2);
    char first;
    EXPECT_EQ(ReadFile(fd, &first, 1), 1);  // positioned at the start again
    EXPECT_EQ(first, '#');
    CloseFile(fd, true);
    // The same two variables are passed again, still holding the first script's results, so the
    // checks show that a file without such a line resets both.
    fd = OpenScriptFile(WriteFile("t", "echo\n").c_str(), &interpreter, &words);
    ASSERT_GE(fd, 0);
    EXPECT_STREQ(interpreter, "");
    EXPECT_EQ(words, 0);
    CloseFile(fd, true);
}

TEST_F(InputStackTest, MoveAboveMarkKeepsTheFileAndItsTextMode) {
    int fd = OpenFile(false, WriteFile("s", "a\r\n").c_str(), O_RDONLY | OPEN_TEXT, 0);
    ASSERT_GE(fd, 0);
    // The move is only a real one if the file was opened below 10.
    ASSERT_LT(fd, 10);
    int moved = MoveAboveMark(fd);
    ASSERT_GE(moved, 10);
    EXPECT_NE(FindOpenFile(moved), nullptr);
    EXPECT_EQ(FindOpenFile(fd), nullptr);
    char text[4];
    // Three bytes are on disk and two arrive: the new number still drops the carriage return, so
    // the text mode moved along with the file.
    EXPECT_EQ(ReadFile(moved, text, sizeof text), 2);
    EXPECT_EQ(std::string(text, 2), "a\n");
    CloseFile(moved, true);
}

TEST_F(InputStackTest, ClosingTheShellDescriptorsSparesTheSourcesFiles) {
    ASSERT_TRUE(PushFile(WriteFile("s", "abc\n").c_str()));
    int fd = ShellEnv.inputTop->descriptor->fd;
    int stray = OpenFile(false, WriteFile("t", "x").c_str(), O_RDONLY, 0);
    // Moved into the shell's own range, the stray file differs from the source's only in that no
    // source on the stack uses it, which is what the call below has to tell apart.
    int strayAbove = MoveAboveMark(stray);
    ASSERT_GE(strayAbove, 10);
    ASSERT_LT(strayAbove, 20);
    CloseShellDescriptors();
    EXPECT_EQ(FindOpenFile(strayAbove), nullptr);
    EXPECT_NE(FindOpenFile(fd), nullptr);
    EXPECT_EQ(ReadAll(), "abc\n");
}

TEST_F(InputStackTest, TheOneLineReaderEndsAfterTheFirstLine) {
    int fd = OpenFile(false, WriteFile("s", "a\nb\n").c_str(), O_RDONLY | OPEN_TEXT, 0);
    ASSERT_GE(fd, 0);
    // The template is a global shared by these tests, so it is emptied before the descriptor is
    // set; otherwise fields from an earlier push would carry over.
    SourceTemplate = SourceDescriptor{};
    SourceTemplate.fd = static_cast<int16_t>(fd);
    PushSource(&SourceTemplate, OneLineReader, "");
    EXPECT_EQ(ShellEnv.inputTop->kind, SOURCE_FILE);
    // The file's second line is never delivered: the reader reports the end after the first
    // newline.
    EXPECT_EQ(ReadAll(), "a\n");
}

struct SubstitutionCase {
    SourceReader reader;
    std::string expected;
};

TEST_F(InputStackTest, SubstitutionReadersDropTrailingNewlines) {
    // The empty line in the middle stays, while all three newlines at the end go, and text mode
    // removes the carriage return. The blank reader turns the two inner newlines into two blanks.
    std::string path = WriteFile("out", "a\n\nb\r\n\n\n");
    const SubstitutionCase cases[] = {
        {SubstitutionReader, "a\n\nb"},
        {SubstitutionBlankReader, "a  b"},
        {SubstitutionMarkedReader, Marked("a\n\nb")},
    };
    for (const auto& c : cases) {
        int fd = OpenFile(false, path.c_str(), O_RDONLY | OPEN_TEXT, 0);
        ASSERT_GE(fd, 0);
        SourceTemplate = SourceDescriptor{};
        SourceTemplate.fd = static_cast<int16_t>(fd);
        PushSource(&SourceTemplate, c.reader, "");
        // The kind follows from the reader: the same kind of push with OneLineReader gives
        // SOURCE_FILE.
        EXPECT_EQ(ShellEnv.inputTop->kind, SOURCE_CAPTURED);
        EXPECT_EQ(ReadAll(), c.expected);
    }
}

// The words are plain text: a byte with bit 7 set is an eight-bit
// character, read as its pair.
TEST_F(InputStackTest, TheWordReaderJoinsWordsWithBlanks) {
    // The second word is "a" and the byte 0xe2 ('b' with bit 7 set), which is expected back as
    // 0x80 0xe2.
    char w1[] = "echo", w2[] = {'a', static_cast<char>('b' | QUOTE_MARK), 0};
    char* words[] = {w1, w2, nullptr};
    PushWordSource(words, WordReader, "");
    // A blank follows each word, the last one included, and then comes the newline.
    EXPECT_EQ(ReadAll(), "echo a\x80\xe2 \n");
}

// Every reader of plain text gives an eight-bit byte as its pair; the two
// readers of marked text give their bytes as they are.
TEST_F(InputStackTest, EightBitBytesComeAsTheirPairs) {
    // The byte 0x80 is itself an eight-bit character, so it has to become the pair 0x80 0x80 and
    // not be mistaken for the first half of one.
    const char* text = "a\xe9\x80;";
    struct {
        SourceReader reader;
        std::string expected;
    } cases[] = {
        {StringReader, "a\x80\xe9\x80\x80;\n"},
        {ValueReader, "a\x80\xe9\x80\x80;"},
        {QuotingValueReader, Marked("a") + "\x80\xe9\x80\x80" + Marked(";")},
        {AliasReader, "a\x80\xe9\x80\x80;"},
        {ListWordReader, Marked("a") + "\x80\xe9\x80\x80" + Marked(";")},
        {PlainStringReader, "a\xe9\x80;"},
        {QuotingStringReader, Marked("a") + "\xe9\x80" + Marked(";")},
    };
    for (const auto& c : cases) {
        PushStringSource(text, c.reader, "");
        // The flag is set by hand because the word is pushed alone, not out of a list. The
        // expected text ends with the word itself, with no separator after it.
        if (c.reader == ListWordReader) ShellEnv.inputTop->readerFlags = READER_LAST_WORD;
        EXPECT_EQ(ReadAll(), c.expected);
    }
    std::string path = WriteFile("eight", "a\xe9\n\xbb\n\n");
    struct {
        SourceReader reader;
        std::string expected;
    } files[] = {
        {FileReader, "a\x80\xe9\n\x80\xbb\n\n"},
        {SubstitutionReader, "a\x80\xe9\n\x80\xbb"},
        {SubstitutionBlankReader, "a\x80\xe9 \x80\xbb"},
        {SubstitutionMarkedReader, Marked("a") + "\x80\xe9" + Marked("\n") + "\x80\xbb"},
    };
    for (const auto& c : files) {
        int fd = OpenFile(false, path.c_str(), O_RDONLY | OPEN_TEXT, 0);
        ASSERT_GE(fd, 0);
        SourceTemplate = SourceDescriptor{};
        SourceTemplate.fd = static_cast<int16_t>(fd);
        PushSource(&SourceTemplate, c.reader, "");
        EXPECT_EQ(ReadAll(), c.expected);
    }
}

// A pair's EIGHT_BIT put back is read again before its byte; a backslash
// before a pair quotes it as a whole (both bytes carry bit 7 already), or,
// in an expanded here-document body, stands for itself.
TEST_F(InputStackTest, APairSurvivesPutBackAndTheBackslashRule) {
    PushStringSource("\xe9x", ValueReader, "");
    int c = NextInputChar();
    EXPECT_EQ(c, EIGHT_BIT);
    // Only the first half of the pair is put back; the source still holds the second, so both must
    // come out in order, followed by "x".
    UnreadChar(c);
    EXPECT_FALSE(LinePending());
    EXPECT_EQ(ReadAll(), "\x80\xe9x");
    const struct {
        int quote;
        std::string expected;
    } cases[] = {
        {0, "\x80\xe9"},
        {'"', "\x80\xe9"},
        {'\'', "\\\x80\xe9"},
        {READ_BODY, std::string(1, Quoted('\\')) + "\x80\xe9"},
    };
    for (const auto& k : cases) {
        // The source is a backslash and one eight-bit byte. Outside quotes and in double quotes
        // the backslash disappears, in single quotes it stays plain, and in a here-document body
        // it stays but marked.
        PushStringSource("\\\xe9", ValueReader, "");
        std::string got;
        for (int ch; (ch = ReadChar(k.quote)) != 0;) got += static_cast<char>(ch);
        EXPECT_EQ(got, k.expected) << k.quote;
    }
}

// "$@" pushes each parameter as its own source; the reader flags pass from
// one word's source to the next and finally to the source below.
TEST_F(InputStackTest, WordListReadersCarryTheirFlags) {
    char a[] = "a", bc[] = "b c";
    char* words[] = {a, bc, nullptr};

    PushStringSource("z", PlainStringReader, "");
    // The pointer is to a slot of the stack's array, so its flags can still be read after ReadAll
    // has used up and popped the source.
    InputSource* below = ShellEnv.inputTop;
    PushWordSource(words, WordListReader, "");
    // The blank between the two words is plain while the one inside "b c" is marked, which keeps
    // the parameters apart from the blanks they contain.
    EXPECT_EQ(ReadAll(), Marked("a") + " " + Marked("b c") + "z");
    EXPECT_EQ(below->readerFlags, 0);

    PushStringSource("z", PlainStringReader, "");
    below = ShellEnv.inputTop;
    PushWordSource(words, WordListReader, "");
    ShellEnv.inputTop->readerFlags = READER_DOUBLE_QUOTED;
    // Inside double quotes the separator is written as a closing quote, a plain blank and an
    // opening quote, so the blank stands outside the quotation and still separates the words.
    EXPECT_EQ(ReadAll(), Marked("a") + "\" \"" + Marked("b c") + "z");
    EXPECT_EQ(below->readerFlags, READER_DOUBLE_QUOTED | READER_QUOTE_OPENED);
}

TEST_F(InputStackTest, TheAliasReaderNotesATrailingBlank) {
    AliasActive = 1;
    AliasAfterBlank = 0;
    PushStringSource("ls ", AliasReader, "");
    EXPECT_EQ(ReadAll(), "ls ");
    EXPECT_EQ(AliasAfterBlank, 1);
    // Reaching the end of the alias text also clears the active mark that was set by hand above.
    EXPECT_EQ(AliasActive, 0);
    AliasAfterBlank = 0;
}

struct BackslashCase {
    const char* text;
    int quote;
    std::string expected;
};

// Outside quotes the backslash goes and the next character is marked, or both vanish before a
// newline. In single quotes and backquotes both characters stay as they are. A backslash that is
// the last character of the input stands for itself, marked.
TEST_F(InputStackTest, ReadCharAppliesTheBackslashRule) {
    const BackslashCase cases[] = {
        {"a\\bc", 0, std::string("a") + Quoted('b') + "c"},
        {"a\\\nb", 0, "ab"},
        {"a\\\nb", '"', std::string("a") + Quoted('\n') + "b"},
        {"a\\'b", '\'', "a\\'b"},
        {"a\\`b", '`', "a\\`b"},
        {"a\\\\", 0, std::string("a") + Quoted('\\')},
        {"a\\", 0, std::string("a") + Quoted('\\')},
    };
    for (const auto& c : cases) {
        PushStringSource(c.text, PlainStringReader, "");
        std::string got;
        for (int ch; (ch = ReadChar(c.quote)) != 0;) got += static_cast<char>(ch);
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST_F(InputStackTest, CapturedOutputHasNoBackslashRule) {
    int fd = OpenFile(false, WriteFile("out", "a\\b\n").c_str(), O_RDONLY | OPEN_TEXT, 0);
    SourceTemplate = SourceDescriptor{};
    SourceTemplate.fd = static_cast<int16_t>(fd);
    // ReadChar(0) would turn a backslash and "b" from a string into a marked "b"; from a captured
    // source both characters come through unchanged.
    PushSource(&SourceTemplate, SubstitutionReader, "");
    std::string got;
    for (int ch; (ch = ReadChar(0)) != 0;) got += static_cast<char>(ch);
    EXPECT_EQ(got, "a\\b");
}

TEST_F(InputStackTest, AnOverfullWordBufferDropsTheRestOfTheLine) {
    char buffer[32];
    ShellEnv.wordStart = buffer;
    ShellEnv.wordLimit = buffer + 10;
    // The next position is one past the limit but well inside the array, so the first ReadChar
    // finds the word too long without anything being written outside.
    ShellEnv.wordNext = buffer + 11;
    SetOption('n');
    PushStringSource("abc\ndef", PlainStringReader, "");
    testing::internal::CaptureStderr();
    // The rest of the line, "abc", is skipped and its newline returned. The word starts again at
    // the buffer's beginning, and the next line is read normally.
    EXPECT_EQ(ReadChar(0), '\n');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sh: input line too long\n");
    EXPECT_EQ(ExpansionError, 1);
    EXPECT_EQ(ShellEnv.wordNext, buffer);
    EXPECT_EQ(ReadChar(0), 'd');
}

TEST_F(InputStackTest, PutBackAndLinePending) {
    PushStringSource("ab\n", PlainStringReader, "");
    EXPECT_FALSE(LinePending());  // nothing of the line read yet
    EXPECT_EQ(NextInputChar(), 'a');
    EXPECT_FALSE(LinePending());
    UnreadChar('a');
    EXPECT_FALSE(LinePending());
    EXPECT_EQ(Read(3), "ab\n");
    // The answer changes only once the newline has been read; one character read, or put back,
    // still gave false.
    EXPECT_TRUE(LinePending());
    // Putting back twice keeps the last one.
    UnreadChar('x');
    UnreadChar('y');
    EXPECT_EQ(NextInputChar(), 'y');
    EXPECT_EQ(NextInputChar(), 0);
    UnreadChar('q');  // no source left in the environment: nothing is kept
    EXPECT_EQ(NextInputChar(), 0);
}

TEST_F(InputStackTest, WhenTheFirstNestedSourceEndsTheEnvFileFollows) {
    State.interactive = 1;
    State.envPending = 1;
    // Starts at PS2 so that the change to PS1, made when the input moves on to the ENV file, can
    // be seen.
    PromptVariable = "PS2";
    SetValue("ENV", WriteFile("env", "from env\n").c_str());
    ASSERT_TRUE(PushFile(WriteFile("profile", "from profile\n").c_str()));
    ASSERT_EQ(ShellEnv.inputTop, &InputStack[2]);
    // The second file follows without an end of input in between. The pending mark is cleared by
    // then, so the file is not pushed a second time.
    EXPECT_EQ(ReadAll(), "from profile\nfrom env\n");
    EXPECT_EQ(State.envPending, 0);
    EXPECT_STREQ(PromptVariable, "PS1");
    // The fixture does not restore variables, and the file that ENV names is about to be deleted.
    UnsetVariable("ENV", true);
}

TEST_F(InputStackTest, TheBaseMarksAreCarriedOutWhenTheBaseIsReachedAgain) {
    // Both settings are off beforehand, so that only the marks on slot 1 can have turned them on.
    ClearOption('x');
    State.restricted = 0;
    InputStack[1].kind |= SOURCE_MARK_XTRACE | SOURCE_MARK_RESTRICTED;
    PushStringSource("a", PlainStringReader, "");
    EXPECT_EQ(ReadAll(), "a");
    EXPECT_TRUE(OptionSet('x'));
    EXPECT_EQ(State.restricted, 1);
    // The marks are used up when they are carried out, so reaching the base again does not repeat
    // them.
    EXPECT_EQ(InputStack[1].kind & (SOURCE_MARK_XTRACE | SOURCE_MARK_RESTRICTED), 0);
}

TEST_F(InputStackTest, VerboseEchoesWhatTheBaseSourceDelivers) {
    PopSource();
    ShellEnv.inputBase = &InputStack[1];
    PushStringSource("ab\n", PlainStringReader, "");
    PushStringSource("n", PlainStringReader, "");  // nested: not echoed
    SetOption('v');
    testing::internal::CaptureStderr();
    // Stops exactly at the end of the base source, because one more read would end the shell.
    EXPECT_EQ(Read(4), "nab\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ab\n");
}

TEST_F(InputStackTest, TheEndOfTheBaseSourceEndsTheShell) {
    // The statement runs in a child process, so the emptied stack and the exit status set in it do
    // not affect the test program.
    EXPECT_EXIT(
        {
            PopSource();
            ShellEnv.inputBase = &InputStack[1];
            PushStringSource("", PlainStringReader, "");
            ExitStatus = 3;
            NextInputChar();
        },
        testing::ExitedWithCode(3), "");
}

TEST_F(InputStackTest, AnInteractiveShellWithIgnoreeofReadsItsBaseAgain) {
    PopSource();
    ShellEnv.inputBase = &InputStack[1];
    ASSERT_TRUE(PushFile(WriteFile("s", "a\n").c_str()));
    State.interactive = 1;
    Options.named |= NAMED_IGNOREEOF;
    EXPECT_EQ(Read(2), "a\n");
    // The file is closed at its end, so there is nothing to read again: the
    // shell ends instead of reading empty lines for ever.
    EXPECT_EXIT(NextInputChar(), testing::ExitedWithCode(ExitStatus & 0xff), "");
}

// The lowest-level shell at a terminal: the end-of-input key is refused, and
// the terminal is read again for the next command instead of counting as
// another end for ever.
TEST_F(InputStackTest, TheLowestLevelShellReadsItsTerminalAgainAfterTheEndKey) {
    // A pseudo-terminal stands in for the user: what the test writes to the master side arrives as
    // typed input on the other. O_NOCTTY keeps it from becoming the test program's controlling
    // terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int terminal = OpenFile(false, ptsname(master), O_RDWR | O_NOCTTY, 0);
    ASSERT_GE(terminal, 0);
    PopSource();
    ShellEnv.inputBase = &InputStack[1];
    SourceTemplate = SourceDescriptor{};
    SourceTemplate.fd = static_cast<int16_t>(terminal);
    PushSource(&SourceTemplate, FileReader, "");
    State.lowestLevel = 1;
    PromptVariable = nullptr;
    // The terminal's line discipline hands "\x04" over as an end of input.
    ASSERT_EQ(write(master, "\x04", 1), 1);
    testing::internal::CaptureStderr();
    // The loop has no exit of its own. The call returns because the refusal jumps back to the
    // command loop point, so a shell that merely went on reading would hang here.
    EXPECT_FALSE(RunWithCommandLoopPoint([] {
        for (;;) NextInputChar();
    }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sh: ignoring attempt to leave lowest level shell\n");
    // The newline is needed for the read below, since the terminal hands input over a line at a
    // time.
    ASSERT_EQ(write(master, "ab\n", 3), 3);
    EXPECT_EQ(Read(3), "ab\n");
    CloseFile(terminal, true);
    close(master);
}

// ---- Prompts ----------------------------------------------------------------

void FixedClock(std::tm* now) {
    *now = std::tm{};
    now->tm_wday = 1;  // Monday
    now->tm_mday = 21;
    // Months count from 0 and years from 1900, so 11 and 92 are the "12-92" of the expected texts.
    now->tm_mon = 11;
    now->tm_year = 92;
    now->tm_hour = 14;
    now->tm_min = 5;
}

struct PromptCase {
    const char* ps1;
    std::string expected;
};

// There is no fixture here, so the test saves and restores by hand. Its checks are EXPECTs, which
// do not leave the function on a failure, so the restoring lines are still reached.
TEST(Prompt, EscapesOfThePromptVariable) {
    PromptClockFunction savedClock = PromptClock;
    uint8_t savedEditor = State.editorActive;
    PromptClock = FixedClock;
    std::string savedDirectory = GetValue("~", false);
    std::string savedPs1 = GetValue("PS1", false);
    SetValue("~", "c:/work");
    // An unknown letter after "%" and a "%" at the very end print nothing, while "%" before a
    // digit stays. So "%%x%q%" gives "%", "x" and no more. "\c" prints a NUL, which is why that
    // expected text carries its length, and "\101" is octal for "A".
    const PromptCase cases[] = {
        {"%d %t> ", "Mon 21-12-92 14:05> "},
        {"%D", "Mon 21-12-92"},
        {"%T", "14:05"},
        {"%v", "MS-DOS 05:00"},
        {"%p|%n", "c:/work|c"},
        {"abc%", "abc"},
        {"%%x%q%", "%x"},
        {"5%5", "5%5"},
        {"a\\tb\\\\", "a\tb\\"},
        {"x\\cy", std::string("x\0y", 3)},
        {"\\101\\q", "A\\q"},
    };
    for (const auto& c : cases) {
        SetValue("PS1", c.ps1);
        testing::internal::CaptureStdout();
        PrintPrompt("PS1");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.ps1;
    }
    // "%e" prints 1 while the editor flag is set and nothing at all while it is clear.
    SetValue("PS1", "%e$ ");
    for (uint8_t editor : {0, 1}) {
        State.editorActive = editor;
        testing::internal::CaptureStdout();
        PrintPrompt("PS1");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), editor ? "1$ " : "$ ");
    }
    testing::internal::CaptureStdout();
    PrintPrompt(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    State.editorActive = savedEditor;
    PromptClock = savedClock;
    SetValue("~", savedDirectory.c_str());
    SetValue("PS1", savedPs1.c_str());
}

}  // namespace
