// Placeholder lexer; replaced by the full lexer.
#include "input/lexer.h"

#include <cstring>

const KeywordRow KeywordTable[] = {
    {"for", TOKEN_FOR},     {"case", TOKEN_CASE},   {"esac", TOKEN_ESAC},     {"while", TOKEN_WHILE},
    {"do", TOKEN_DO},       {"done", TOKEN_DONE},   {"if", TOKEN_IF},         {"in", TOKEN_IN},
    {"then", TOKEN_THEN},   {"else", TOKEN_ELSE},   {"elif", TOKEN_ELIF},     {"until", TOKEN_UNTIL},
    {"fi", TOKEN_FI},       {"select", TOKEN_SELECT}, {"||", TOKEN_OR},       {";;", TOKEN_BREAK},
    {"&&", TOKEN_AND},      {"{", '{'},             {"}", '}'},               {"function", TOKEN_FUNCTION},
    {"((", TOKEN_LET},      {"[[", TOKEN_TEST},     {"", 0},
};

const BracketRow BracketTable[5] = {
    {'(', ')', false}, {'{', '}', false}, {'(', ')', true}, {'[', ']', true}, {'(', ')', true},
};

int16_t PeekedToken = 0;
TokenValueType TokenValue = {nullptr};
uint8_t AtCommandStart = 0;
int16_t IoUnit = -1;
uint8_t AliasActive = 0;
uint8_t AliasAfterBlank = 0;

int16_t LookupKeyword(const char* text) {
    for (const KeywordRow* row = KeywordTable; row->text[0]; ++row)
        if (std::strcmp(row->text, text) == 0) return row->token;
    return 0;
}

int16_t NextToken(bool) { return TOKEN_END; }
void CollectQuoted(int) {}
int CollectBracketed(int, int) { return 0; }
void ScanRedirection(int) {}
