// Bad input never crashes or hangs the lexer and parser: random token soup,
// truncated and mutated scripts and deep nesting, each parsed line by line
// to its end.  Errors must unwind cleanly, leave no error frame behind and
// leave no temporary file behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/lexparse_support.h"

namespace fs = std::filesystem;
using lexparse::Session;

namespace {

// The texts serve as raw material for Mutated and Truncated and are also parsed unchanged. A new
// entry must be valid as it stands, because TheCorpusParses expects no report for it.
const std::vector<std::string> Corpus = {
    "a b c\n",
    "a | b | c && d || e &\n",
    "if a; then b; elif c; then d; else e; fi\n",
    "while a; do b; done >f 2>&1\n",
    "until a\ndo\n  b\ndone\n",
    "for x in a b; do c $x; done | y\n",
    "for x do c; done\n",
    "select x in a; do b; done\n",
    "case $w in a|b) c;; d) ;; *) e\nesac\n",
    "f() { a; }\n",
    "function g { b; }\n",
    "(( a+1 )) && [[ -f x ]]\n",
    "{ a; b; } <f >>g\n",
    "(a; b) &\n",
    "cat <<EOF\nline $x \\$y\nEOF\n",
    "cat <<-'E' 3<<F\n\tq\n\tE\nr\nF\n",
    "echo \"a $(b \"c\") ${d:-e} $((1+2))\" 'x' `y`\n",
    "a >|f >>g <>h <&0 >&- 2>e\n",
    "x=~ ~/a ~+ ~- a~\n",
    "a # comment\nb\\\nc\n",
    "echo $( ((b)) ) $( $(c) ) $(d (e)\n",
    "a^b;c&d\n",
};

// Openers such as "$(", "${" and the quotes stand without their closing partners, so random text
// often leaves a construct open at the end of input.
const std::vector<std::string> Pieces = {
    "if",  "then", "else", "elif", "fi", "case", "esac", "for", "while", "until", "do", "done", "in",
    "select", "function", "{", "}", "(", ")", "((", "))", "[[", "]]", "|", "||", "&", "&&", ";", ";;",
    "<", "<<", "<<-", ">", ">>", ">&", "<&", "<>", ">|", "2>", "\n", " ", "\t", "'", "\"", "`", "$",
    "$(", "${", "$((", "\\", "\\\n", "#", "~", "a", "b", "x=1", "EOF", "^", "f()", "*", "-",
};

std::string RandomSoup(std::mt19937& rng) {
    std::string text;
    int n = std::uniform_int_distribution<int>(1, 60)(rng);
    for (int i = 0; i < n; ++i) {
        // About one piece in five is a single character from 1 to 127, which keeps NUL and
        // characters with bit 7 set out of the text.
        if (rng() % 5 == 0)
            text += static_cast<char>(std::uniform_int_distribution<int>(1, 127)(rng));
        else
            text += Pieces[rng() % Pieces.size()];
        // A space follows only about a third of the pieces, so neighbours often run together: "<"
        // and "<" become "<<", which asks for a here document.
        if (rng() % 3 == 0) text += ' ';
    }
    return text;
}

std::string Mutated(std::mt19937& rng) {
    std::string text = Corpus[rng() % Corpus.size()];
    if (rng() % 2) text += Corpus[rng() % Corpus.size()];
    int edits = std::uniform_int_distribution<int>(1, 4)(rng);
    // An erase can empty the text, and the remainder by its size would then divide by zero. An
    // erase near the end is cut off at the last character.
    for (int i = 0; i < edits && !text.empty(); ++i) {
        size_t at = rng() % text.size();
        switch (rng() % 3) {
        case 0: text.erase(at, 1 + rng() % 3); break;
        case 1: text.insert(at, Pieces[rng() % Pieces.size()]); break;
        default: text[at] = static_cast<char>(std::uniform_int_distribution<int>(1, 127)(rng)); break;
        }
    }
    return text;
}

std::string Truncated(std::mt19937& rng) {
    std::string text = Corpus[rng() % Corpus.size()];
    // The added 1 lets the cut fall anywhere from the empty text to the whole one.
    return text.substr(0, rng() % (text.size() + 1));
}

std::string DeepNesting(std::mt19937& rng) {
    static const std::vector<std::string> openers = {"{ ", "( ", "if a; then ", "while ", "$(", "((", "[[ ",
                                                     "\"", "${", "for x in a; do ", "case a in a) "};
    std::string opener = openers[rng() % openers.size()];
    // One opener is repeated up to 1500 times and never closed, which tests how deep the parser
    // can nest as well as how it unwinds.
    int depth = std::uniform_int_distribution<int>(1, 1500)(rng);
    std::string text;
    for (int i = 0; i < depth; ++i) text += opener;
    if (rng() % 2) text += "a";
    return text;
}

// Parses the whole text, line after line, in one of the two settings in
// which a report does not end the process: noexec (the report returns) or
// inside an error frame (the report unwinds to it).
void ParseToTheEnd(const std::string& text, bool noexec) {
    Session session(text);
    if (noexec) SetOption('n');
    UnwindPoint point = NewUnwindPoint();
    ShellEnv.errorPoint = noexec ? NO_UNWIND_POINT : point;
    // The limit turns a parser that stops consuming input into a failure. Random soup has at most
    // 60 pieces with no more than one newline in each, so it stays far below 200 lines.
    for (int line = 0; line < 200; ++line) {
        try {
            ParseCommandLine();
        } catch (const CommandLoopUnwind&) {
        } catch (const FrameUnwind& unwind) {
            // The unwind must carry the point made above; any other value would mean it was aimed
            // at a different frame.
            ASSERT_EQ(unwind.point, point) << text;
        }
        // Checked after good and bad lines alike, since a frame left behind by one line would
        // catch the errors of the next.
        ASSERT_EQ(ShellEnv.previous, nullptr) << "an error frame was left behind: " << text;
        ASSERT_EQ(ShellEnv.errorPoint, noexec ? NO_UNWIND_POINT : point) << text;
        // Files belonging to this line are cleared before the next is read; leftovers would be
        // counted in the directory check of BadInputUnwindsCleanly.
        DeletePendingHereFiles();
        DeleteTempFiles(1);
        if (lexparse::InputUsedUp()) return;
    }
    FAIL() << "no end of input after 200 lines: " << text;
}

TEST(ParseFuzz, BadInputUnwindsCleanly) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/morvane-fuzz-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    lexparse::VariablesGuard saved{"TMP"};
    SetValue("TMP", dir.c_str());

    // The reports are many; they go nowhere.
    fflush(stderr);
    // The real stderr is kept in a second descriptor so that it can be put back before the final
    // checks.
    int savedStderr = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);

    std::mt19937 rng(20240611u);
    int count = 0;
    // An ASSERT inside ParseToTheEnd returns only from that function, so the loop has to look for
    // the failure itself.
    for (int i = 0; i < 6000 && !HasFatalFailure(); ++i, ++count) {
        std::string text;
        // Of 6000 texts, 2400 are soup, 2100 mutated, 1200 truncated and 300 deeply nested.
        switch (i % 5) {
        case 0:
        case 1: text = RandomSoup(rng); break;
        case 2: text = Mutated(rng); break;
        case 3: text = Truncated(rng); break;
        default: text = i % 20 == 4 ? DeepNesting(rng) : Mutated(rng); break;
        }
        ParseToTheEnd(text, rng() % 2 == 0);
    }
    for (const std::string& text : Corpus) ParseToTheEnd(text, false);

    // Flushed while descriptor 2 still leads to /dev/null, so that buffered reports do not appear
    // on the restored stderr.
    fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    EXPECT_EQ(count, 6000);
    size_t left = 0;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++left;
    EXPECT_EQ(left, 0u) << "temporary files were left in " << dir;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The corpus itself is valid: every line parses without a report.
TEST(ParseFuzz, TheCorpusParses) {
    lexparse::VariablesGuard saved{"TMP"};
    SetValue("TMP", "/tmp");
    for (const std::string& text : Corpus) {
        Session session(text);
        // An entry can hold several command lines, as the one with the comment does, so parsing
        // goes on until the input is used up.
        for (int line = 0; line < 20; ++line) {
            lexparse::Outcome o = lexparse::ParseOnce();
            ASSERT_FALSE(o.unwound) << text << o.errors;
            ASSERT_EQ(o.errors, "") << text;
            if (lexparse::InputUsedUp()) break;
        }
    }
}

}  // namespace
