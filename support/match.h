// The pattern matcher: "*", "?", bracketed classes and "\" escapes.
#pragma once

// Mode for the prefix and suffix forms: the longest match, else the shortest.
constexpr int MATCH_SHORTEST = 1;
constexpr int MATCH_LONGEST = 2;

// Without an end pointer the whole text must match.  With one the pattern
// must match a prefix of the text, and *end is set to the end of the matched
// prefix (mode MATCH_LONGEST: the longest prefix, otherwise the shortest).
// With foldCase, upper-case letters in the pattern and the text compare as
// lower case.  A pattern byte with bit 7 set is never a pattern character.
bool MatchPattern(const char* text, const char* pattern, bool foldCase,
                  const char** end = nullptr, int mode = MATCH_SHORTEST);

// Finds a suffix of the text that the pattern matches completely and sets
// *start to its first character (mode MATCH_LONGEST: the longest suffix,
// otherwise the shortest).  The empty suffix at the end of the text is not
// tried.
bool MatchSuffix(const char* text, const char* pattern, const char** start,
                 int mode = MATCH_SHORTEST);
