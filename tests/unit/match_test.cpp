// The pattern matcher: whole matches, prefixes, suffixes, classes, quoting.
#include <gtest/gtest.h>

#include <string>

#include "support/match.h"

namespace {

// A pattern with the characters between { and } quoted (bit 7 set).
std::string Q(const char* text) {
    // The braces only switch quoting on and off and are not copied, so "x{*}*" becomes x, a star
    // with bit 7 set and a plain star. A pattern written this way therefore cannot contain a brace
    // of its own.
    std::string out;
    bool quoted = false;
    for (const char* p = text; *p; ++p) {
        if (*p == '{') quoted = true;
        else if (*p == '}') quoted = false;
        else out += quoted ? static_cast<char>(*p | 0x80) : *p;
    }
    return out;
}

// One row for a call without an end pointer, where the pattern has to account for the text up to
// its last character: "abc" fails against "abcd" as well as against "ab".
struct WholeCase {
    const char* pattern;
    const char* text;
    bool fold;
    bool matches;
};

TEST(MatchPattern, WholeText) {
    // The rows with several stars check how the pieces between them are placed. For "*aa*a" on
    // "aaa" both stars take nothing, "aa" takes the first two characters and "a" the third; on
    // "aa" the pieces need three characters and only two exist, so there is no match.
    const WholeCase cases[] = {
        {"", "", false, true},
        {"", "a", false, false},
        {"abc", "abc", false, true},
        {"abc", "abcd", false, false},
        {"abc", "ab", false, false},
        {"*", "", false, true},
        {"*", "anything", false, true},
        {"a*", "a", false, true},
        {"a*c", "abbbc", false, true},
        {"a*c", "abbbcd", false, false},
        {"*.c", "main.c", false, true},
        {"*.c", "main.cc", false, false},
        {"**a**", "xxaxx", false, true},
        {"*a*b*c", "aXbXcXc", false, true},
        {"*aa*a", "aaa", false, true},
        {"*aa*a", "aa", false, false},
        {"?", "", false, false},
        {"?", "x", false, true},
        {"??", "x", false, false},
        {"a?c", "abc", false, true},
        {"*?", "", false, false},
        {"*?", "q", false, true},
        // classes
        {"[abc]", "b", false, true},
        {"[abc]", "d", false, false},
        {"[a-c]x", "bx", false, true},
        {"[c-a]", "b", false, false},
        {"[^a-c]", "d", false, true},
        {"[^a-c]", "b", false, false},
        {"[]]", "]", false, true},
        {"[]a]", "a", false, true},
        {"[^]]", "]", false, false},
        {"[^]]", "x", false, true},
        {"[a-]", "-", false, true},
        {"[!a]", "!", false, true},   // "!" is a member, not a negation
        {"[\\]", "\\", false, true},  // no escapes inside a class
        {"[abc", "[abc", false, false},  // a class without "]" matches nothing
        {"*[abc", "x[abc", false, false},
        {"[", "[", false, false},
        // escapes
        {"\\*", "*", false, true},
        {"\\*", "a", false, false},
        {"a\\?", "a?", false, true},
        {"a\\?", "ab", false, false},
        {"\\[a]", "[a]", false, true},
        {"a\\", "a\\", false, true},  // a final backslash stands for itself
        // case folding
        {"*.C", "a.c", true, true},
        {"*.C", "a.c", false, false},
        {"ABC", "abc", true, true},
        {"abc", "ABC", true, true},
        {"[A-C]x", "bx", true, true},
        {"[A-C]x", "Bx", true, true},
        {"[a-c]", "B", false, false},
    };
    for (const WholeCase& c : cases) {
        // The text comes before the pattern in the call, the reverse of the order in a row. Both
        // are plain character pointers, so the compiler would accept them swapped.
        EXPECT_EQ(MatchPattern(c.text, c.pattern, c.fold), c.matches)
            << "pattern '" << c.pattern << "' text '" << c.text << "' fold " << c.fold;
    }
}

TEST(MatchPattern, QuotedCharactersAreLiterals) {
    // Quoting has to work outside a class and inside one. In "x{*}*" on "x*yz" the quoted star
    // must meet a real star and the plain star then takes "yz"; on "xyz" the match already fails
    // at the y.
    struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"{*}", "*", true},
        {"{*}", "abc", false},
        {"{?}", "?", true},
        {"{?}", "x", false},
        {"{[a]}", "[a]", true},
        {"{[a]}", "a", false},
        {"{abc}*", "abcdef", true},
        {"x{*}*", "x*yz", true},
        {"x{*}*", "xyz", false},
        {"[{^}a]", "^", true},       // a quoted "^" does not negate
        {"[a{-}c]", "b", false},     // nor does a quoted "-" make a range
        {"[a{-}c]", "-", true},
        {"[a{]}b]", "b", true},      // nor does a quoted "]" close the class
        {"{\\}*", "\\x", true},      // a quoted backslash escapes nothing
    };
    for (const auto& c : cases) {
        // The string made by Q lives until the call has returned, which keeps its c_str pointer
        // valid for the matcher. The message prints the brace notation, since characters with bit
        // 7 set would be hard to read.
        EXPECT_EQ(MatchPattern(c.text, Q(c.pattern).c_str(), false), c.matches)
            << "pattern " << c.pattern << " text " << c.text;
    }
}

// An eight-bit character is its pair (EIGHT_BIT and the byte) in the
// pattern, the byte itself in the text: one element, matched by "?" and by a
// class, never folded, never the character in its low seven bits.
TEST(MatchPattern, EightBitCharacters) {
    struct {
        std::string pattern;
        const char* text;
        bool fold;
        bool matches;
    } cases[] = {
        {"\x80\xe9", "\xe9", false, true},
        {"\x80\xe9", "i", false, false},         // not its low seven bits
        {"i", "\xe9", false, false},
        {Q("{i}"), "\xe9", false, false},          // nor a quoted 7-bit character
        {"\x80\xe9", "\xc9", true, false},       // case folding is ASCII only
        {"?", "\xe9", false, true},
        {"??", "\xc3\xa9", false, true},          // UTF-8: one byte each
        {"caf\x80\xc3\x80\xa9", "caf\xc3\xa9", false, true},
        {"\x80\xaa", "*", false, false},         // 0xaa is no star
        {"\x80\xaa", "\xaa", false, true},
        {"*\x80\xbb", "a;\xbb", false, true},
        {"[\x80\xe9]", "\xe9", false, true},
        {"[\x80\xe9]", "i", false, false},
        {"[\x80\xe0-\x80\xff]", "\xe9", false, true},
        {"[\x80\xe0-\x80\xef]", "\xff", false, false},
        {"[a-\x80\xff]", "\x80", false, true},
        {"[^\x80\xe9]", "\xe9", false, false},
        {"[\x80\xdd]", "\xdd", false, true},     // 0xdd is no closing "]"
        {"\\\x80\xe9", "\xe9", false, true},    // "\" before a pair
        {"\\\x80\xe9*", "\xe9x", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchPattern(c.text, c.pattern.c_str(), c.fold), c.matches)
            << "pattern " << testing::PrintToString(c.pattern) << " text " << testing::PrintToString(c.text);
    }
    const char* end = nullptr;
    ASSERT_TRUE(MatchPattern("\xe9\xe9x", "\x80\xe9*", false, &end, MATCH_LONGEST));
    EXPECT_STREQ(end, "");
    ASSERT_TRUE(MatchPattern("\xe9\xe9x", "*\x80\xe9", false, &end, MATCH_LONGEST));
    EXPECT_STREQ(end, "x");
    const char* start = nullptr;
    ASSERT_TRUE(MatchSuffix("a\xe9" "b\xe9", "\x80\xe9*", &start, MATCH_LONGEST));
    EXPECT_STREQ(start, "\xe9" "b\xe9");
}

// One row for a match that may stop before the end of the text. A length of 0 is a successful
// empty match and differs from -1. For "*b" on "abcabc" the shortest prefix ends after the first
// b, at 2, and the longest after the second, at 5.
struct PrefixCase {
    const char* pattern;
    const char* text;
    int shortest;  // length of the matched prefix, -1 for no match
    int longest;
};

TEST(MatchPattern, Prefixes) {
    const PrefixCase cases[] = {
        {"", "abc", 0, 0},
        {"a", "abc", 1, 1},
        {"b", "abc", -1, -1},
        {"*", "abc", 0, 3},
        {"*", "", 0, 0},
        {"a*", "abcabc", 1, 6},
        {"*b", "abcabc", 2, 5},
        {"*c", "abcabc", 3, 6},
        {"a*c", "abcabc", 3, 6},
        {"*b*", "abcabc", 2, 6},
        {"?", "abc", 1, 1},
        {"??*", "abc", 2, 3},
        {"*/", "a/b/c", 2, 4},
        {"*[0-9]", "x1y22z", 2, 5},
        {"*a*b", "ab", 2, 2},
        {"*x", "abc", -1, -1},
        {"*aa*a", "aaaa", 3, 4},
        {"*ab*ab", "abab", 4, 4},
        {"abc", "ab", -1, -1},
    };
    for (const PrefixCase& c : cases) {
        const char* end = nullptr;
        bool found = MatchPattern(c.text, c.pattern, false, &end, MATCH_SHORTEST);
        // The subtraction is done only after a match, because end is still null or meaningless
        // otherwise.
        EXPECT_EQ(found ? static_cast<int>(end - c.text) : -1, c.shortest)
            << "shortest: pattern '" << c.pattern << "' text '" << c.text << "'";
        // Cleared again so that the end found by the shortest match cannot pass for the answer of
        // the longest one.
        end = nullptr;
        found = MatchPattern(c.text, c.pattern, false, &end, MATCH_LONGEST);
        EXPECT_EQ(found ? static_cast<int>(end - c.text) : -1, c.longest)
            << "longest: pattern '" << c.pattern << "' text '" << c.text << "'";
    }
}

TEST(MatchPattern, AnyModeButTwoIsShortest) {
    // The text holds two places where "*X" can end, 2 and 4, so the length tells the two modes
    // apart. Modes 0 and 7 must both give 2.
    const char* text = "aXbXc";
    const char* end = nullptr;
    ASSERT_TRUE(MatchPattern(text, "*X", false, &end, 0));
    EXPECT_EQ(end - text, 2);
    ASSERT_TRUE(MatchPattern(text, "*X", false, &end, 7));
    EXPECT_EQ(end - text, 2);
}

// Results are start positions, so a shorter suffix has the larger number. For ".*" on "a.tar.gz"
// the shortest is ".gz" at 5 and the longest ".tar.gz" at 1.
struct SuffixCase {
    const char* pattern;
    const char* text;
    int shortest;  // start index of the matched suffix, -1 for no match
    int longest;
};

TEST(MatchSuffix, ShortestAndLongest) {
    // An empty pattern could match only the empty suffix, which is why its row expects -1 even
    // though the same pattern succeeds as a prefix.
    const SuffixCase cases[] = {
        {"*", "abc", 2, 0},       // the empty suffix is never tried
        {"*", "", -1, -1},
        {"c", "abc", 2, 2},
        {"x", "abc", -1, -1},
        {".*", "a.tar.gz", 5, 1},
        {"/*", "a/b/c", 3, 1},
        {"?", "abc", 2, 2},
        {"b*", "abcabc", 4, 1},
        {"abc", "abc", 0, 0},
        {"", "abc", -1, -1},
    };
    for (const SuffixCase& c : cases) {
        const char* start = nullptr;
        bool found = MatchSuffix(c.text, c.pattern, &start, MATCH_SHORTEST);
        EXPECT_EQ(found ? static_cast<int>(start - c.text) : -1, c.shortest)
            << "shortest: pattern '" << c.pattern << "' text '" << c.text << "'";
        found = MatchSuffix(c.text, c.pattern, &start, MATCH_LONGEST);
        EXPECT_EQ(found ? static_cast<int>(start - c.text) : -1, c.longest)
            << "longest: pattern '" << c.pattern << "' text '" << c.text << "'";
    }
}

TEST(MatchSuffix, DoesNotFoldCase) {
    const char* start = nullptr;
    // There is no fold argument here. Each suffix of the text ends in a capital C, so the
    // lower-case pattern finds none.
    EXPECT_FALSE(MatchSuffix("FILE.C", "*.c", &start, MATCH_SHORTEST));
}

// Many stars against a text that almost matches must not take exponential
// time; this finishes at once with the segment matcher.
TEST(MatchPattern, ManyStarsStayFast) {
    std::string text(2000, 'a');
    std::string pattern;
    // Thirty "*a" pieces all fit into the 2000 letters, and only the final "*b" fails. A matcher
    // that backtracks through every star would try a huge number of placements before giving up.
    for (int i = 0; i < 30; ++i) pattern += "*a";
    pattern += "*b";
    EXPECT_FALSE(MatchPattern(text.c_str(), pattern.c_str(), false));
    const char* end = nullptr;
    EXPECT_FALSE(MatchPattern(text.c_str(), pattern.c_str(), false, &end, MATCH_LONGEST));
    // One b at the end makes the same pattern match, which shows that the quick refusal above is a
    // real answer and not an early surrender.
    text += 'b';
    EXPECT_TRUE(MatchPattern(text.c_str(), pattern.c_str(), false));
}

}  // namespace
