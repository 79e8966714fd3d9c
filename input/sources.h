// The stack of input sources: everything the shell reads goes through it.
#pragma once

#include <cstdint>

struct InputSource;

// A reader delivers the next character of its source: the character, 0 at
// the end of the source, or -1 when it has pushed another source.
using SourceReader = int (*)(InputSource* source);

struct SourceDescriptor {
    const char* text = nullptr;     // string readers; null when used up
    char** words = nullptr;         // word-list readers
    int16_t fd = -1;                // file sources
    int16_t serial = -1;            // -1 marks a template
    int32_t offset = 0;             // file position of the buffer contents
    int16_t bufferIndex = 0;        // bytes of the buffer consumed
    struct ReadBuffer* buffer = nullptr;
};

// Source kinds (low 4 bits of InputSource::kind) and the deferred marks.
constexpr uint8_t SOURCE_TEXT = 0;
constexpr uint8_t SOURCE_PARAMETER = 1;
constexpr uint8_t SOURCE_CAPTURED = 2;   // no backslash processing
constexpr uint8_t SOURCE_FILE = 3;
constexpr uint8_t SOURCE_MARK_XTRACE = 0x80;
constexpr uint8_t SOURCE_MARK_RESTRICTED = 0x40;

// Private state of the word-list readers (InputSource::readerFlags).
constexpr uint8_t READER_DOUBLE_QUOTED = 0x01;
constexpr uint8_t READER_LAST_WORD = 0x02;
constexpr uint8_t READER_QUOTE_OPENED = 0x04;
constexpr uint8_t READER_QUOTE_REOPEN = 0x08;
constexpr uint8_t READER_QUOTE_CLOSED = 0x10;

struct InputSource {
    SourceReader reader = nullptr;
    SourceDescriptor* descriptor = nullptr;
    int16_t lineCount = 0;
    char* sourceName = nullptr;
    int16_t putBack = 0;
    uint8_t lastChar = 0;
    uint8_t pendingNewlines = 0;
    uint8_t pendingChar = 0;
    uint8_t kind = 0;
    uint8_t readerFlags = 0;
};

constexpr int INPUT_SLOTS = 9;  // slot 0 is the empty-stack marker
extern InputSource InputStack[INPUT_SLOTS];
extern SourceDescriptor SourceTemplate;

// The prompt variable the line editor shows ("PS1", "PS2"), or null.
extern const char* PromptVariable;

void PushSource(SourceDescriptor* descriptor, SourceReader reader, const char* name);
void PushStringSource(const char* text, SourceReader reader, const char* name);
bool PushFile(const char* name);
int CloseSource(InputSource* source, bool keepStandard);
int NextInputChar();
int ReadChar(int quoteContext);
void UnreadChar(int c);
int SourceLevel(int n);
int EnvironmentLevel();
bool CurrentInputIsTerminal();
bool LinePending();
void SetLineNumber(int n);
void CloseShellDescriptors();
// Pops the top source (closing its file), as error recovery and the command
// loop do.
void PopSource();

// Readers.
int StringReader(InputSource* s);
int PlainStringReader(InputSource* s);
int QuotingStringReader(InputSource* s);
int AliasReader(InputSource* s);
int WordReader(InputSource* s);
int WordListReader(InputSource* s);
int ListWordReader(InputSource* s);
int FileReader(InputSource* s);
int OneLineReader(InputSource* s);
int SubstitutionReader(InputSource* s);        // characters unmarked
int SubstitutionBlankReader(InputSource* s);   // unmarked, newlines as blanks
int SubstitutionMarkedReader(InputSource* s);  // characters marked
int RawReader(InputSource* s);
