// The lexer: characters of the current input source into tokens.
#pragma once

#include <cstdint>

constexpr int16_t TOKEN_END = 0;
constexpr int16_t TOKEN_WORD = 256;
constexpr int16_t TOKEN_AND = 257;    // &&
constexpr int16_t TOKEN_OR = 258;     // ||
constexpr int16_t TOKEN_BREAK = 259;  // ;;
constexpr int16_t TOKEN_IF = 260;
constexpr int16_t TOKEN_THEN = 261;
constexpr int16_t TOKEN_ELSE = 262;
constexpr int16_t TOKEN_ELIF = 263;
constexpr int16_t TOKEN_FI = 264;
constexpr int16_t TOKEN_CASE = 265;
constexpr int16_t TOKEN_ESAC = 266;
constexpr int16_t TOKEN_FOR = 267;
constexpr int16_t TOKEN_WHILE = 268;
constexpr int16_t TOKEN_UNTIL = 269;
constexpr int16_t TOKEN_DO = 270;
constexpr int16_t TOKEN_DONE = 271;
constexpr int16_t TOKEN_IN = 272;
constexpr int16_t TOKEN_SELECT = 273;
constexpr int16_t TOKEN_FUNCTION = 274;
constexpr int16_t TOKEN_LET = 275;    // ((
constexpr int16_t TOKEN_TEST = 276;   // [[
constexpr int16_t TOKEN_ERROR = 300;

struct KeywordRow {
    const char* text;
    int16_t token;
};
extern const KeywordRow KeywordTable[];

struct BracketRow {
    char open;
    char close;
    bool doubled;
};
extern const BracketRow BracketTable[5];

constexpr int WORD_BUFFER_SIZE = 1000;
constexpr int WORD_TEXT_LIMIT = 995;

// Lexer state shared with the parser.
extern int16_t PeekedToken;
union TokenValueType {
    char* word;
    uint16_t ioFlags;
};
extern TokenValueType TokenValue;
extern uint8_t AtCommandStart;
extern int16_t IoUnit;
extern uint8_t AliasActive;
extern uint8_t AliasAfterBlank;

int16_t NextToken(bool continuation);
void CollectQuoted(int quote);
int CollectBracketed(int first, int kind);
void ScanRedirection(int c);
int16_t LookupKeyword(const char* text);
