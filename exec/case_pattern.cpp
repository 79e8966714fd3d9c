// The match of a case pattern against the case word.
#include "exec/executor.h"
#include "support/match.h"

// The pattern carries its quoting marks (a quoted character matches only
// itself); letter case counts, as case words are not file names.
bool MatchCasePattern(const char* pattern, const char* word) { return MatchPattern(word, pattern, false); }
