// Placeholder expansion: quote removal only.  Replaced by the expander.
#include "expand/expansion.h"

#include <cstring>

#include "core/memory.h"
#include "parse/tree.h"
#include "vars/variables.h"

namespace {
char* Unquote(const char* word) {
    size_t n = std::strlen(word);
    char* out = static_cast<char*>(AllocOrReport(n + 1));
    if (!out) return nullptr;
    size_t j = 0;
    char quote = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = word[i];
        if (!quote && (c == '\'' || c == '"')) {
            quote = c;
            continue;
        }
        if (quote && c == quote) {
            quote = 0;
            continue;
        }
        out[j++] = static_cast<char>(c & 0x7f);
    }
    out[j] = '\0';
    return out;
}
}  // namespace

bool ExpandWord(const char* word, WordBlock** block, uint16_t) {
    char* w = Unquote(word);
    if (!w) return false;
    *block = AddWord(w, *block);
    return true;
}

char** ExpandCommand(char** words, uint16_t flags, CommandInfo*) {
    WordBlock* block = nullptr;
    size_t i = 0;
    for (; words[i] && *ScanName(words[i]) == '=' && ScanName(words[i]) != words[i]; ++i)
        ExpandWord(words[i], &block, flags);
    block = AddWord(nullptr, block);
    for (; words[i]; ++i) ExpandWord(words[i], &block, flags);
    block = AddWord(nullptr, block);
    return reinterpret_cast<char**>(FinishWordBlock(block));
}

char* ExpandToString(const char* word, uint16_t) { return Unquote(word); }

void RemoveQuoteMarks(char* text, bool) {
    for (; *text; ++text) *text = static_cast<char>(*text & 0x7f);
}
