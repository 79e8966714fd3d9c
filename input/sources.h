// The stack of input sources: everything the shell reads goes through it.
//
// Slot 0 of InputStack is the empty-stack marker, slot 1 the base source,
// slots 2 to 8 nested sources.  ShellEnv.inputTop is the current source and
// ShellEnv.inputBase the lowest slot the current environment may read.
// Reading always takes the next character from the top; an exhausted source
// is popped and reading goes on, without a break, from the one below.
#pragma once

#include <cstdint>

struct InputSource;
struct ReadBuffer;

// A reader delivers the next character of its source: the character, 0 at
// the end of the source, or -1 when it has pushed another source.
using SourceReader = int (*)(InputSource* source);

struct SourceDescriptor {
    const char* text = nullptr;     // string readers; null when used up
    char** words = nullptr;         // word-list readers
    int16_t fd = -1;                // file sources
    int16_t serial = -1;            // -1 marks a template (and, in a copy, "unbuffered")
    int32_t offset = 0;             // file position of the buffer contents
    int16_t bufferIndex = 0;        // bytes of the buffer consumed
    ReadBuffer* buffer = nullptr;
    uint8_t console = 0;            // the descriptor is the console (read by lines)
};

// The two read buffers: one for the base slot, one shared by every nested
// file source.  A buffer holds the data of the source whose serial it names.
constexpr int READ_BUFFER_SIZE = 512;
struct ReadBuffer {
    int16_t serial = -1;
    unsigned char* next = nullptr;  // current position
    unsigned char* end = nullptr;   // end of the data read
    unsigned char data[READ_BUFFER_SIZE];
};
extern ReadBuffer BaseBuffer;
extern ReadBuffer NestedBuffer;

// Source kinds (low 4 bits of InputSource::kind) and the deferred marks.
constexpr uint8_t SOURCE_TEXT = 0;
constexpr uint8_t SOURCE_PARAMETER = 1;
constexpr uint8_t SOURCE_CAPTURED = 2;   // no backslash processing
constexpr uint8_t SOURCE_FILE = 3;
constexpr uint8_t SOURCE_KIND_MASK = 0x0f;
constexpr uint8_t SOURCE_MARK_XTRACE = 0x80;
constexpr uint8_t SOURCE_MARK_RESTRICTED = 0x40;

// Private state of the word-list readers (InputSource::readerFlags).  The
// expander sets READER_DOUBLE_QUOTED on a word-list source pushed inside
// double quotes.  Every word after the first then begins with a '"' that
// reopens the quote (READER_QUOTE_REOPEN), every word but the last ends
// with a '"' that closes it (READER_QUOTE_CLOSED) and then an unquoted
// blank; READER_QUOTE_OPENED is set while a reopened quote is open.
constexpr uint8_t READER_DOUBLE_QUOTED = 0x01;
constexpr uint8_t READER_LAST_WORD = 0x02;
constexpr uint8_t READER_QUOTE_OPENED = 0x04;
constexpr uint8_t READER_QUOTE_REOPEN = 0x08;
constexpr uint8_t READER_QUOTE_CLOSED = 0x10;

struct InputSource {
    SourceReader reader = nullptr;
    SourceDescriptor* descriptor = nullptr;
    int32_t lineCount = 0;
    char* sourceName = nullptr;
    // A character put back (UnreadChar), or the byte of a pair whose
    // EIGHT_BIT the reader has just given; when that EIGHT_BIT is put back
    // as well, it is in the low byte and the pair's byte in the high one.
    uint16_t putBack = 0;
    uint8_t lastChar = 0;
    uint32_t pendingNewlines = 0;
    uint8_t pendingChar = 0;
    uint8_t kind = 0;
    uint8_t readerFlags = 0;
};

constexpr int INPUT_SLOTS = 9;  // slot 0 is the empty-stack marker
extern InputSource InputStack[INPUT_SLOTS];
extern SourceDescriptor SourceTemplate;

// The prompt variable in use ("PS1", "PS2"), or null for none.
extern const char* PromptVariable;

// Set when the input of an environment that leaves at its end (a `.`
// script) has ended, just before the reader leaves; the owner of the run
// takes it, to tell the end of its text from a run cut short.
extern uint8_t SourceRunEnded;

// Pushes a source ("Shell input nested too deeply" when slots 1-8 are all
// in use).  A template descriptor (serial -1) is copied into the slot's own
// descriptor; any other descriptor is used as it is.
void PushSource(SourceDescriptor* descriptor, SourceReader reader, const char* name);
void PushStringSource(const char* text, SourceReader reader, const char* name);
// The same for a null-terminated word array (word and word-list readers).
void PushWordSource(char** words, SourceReader reader, const char* name);
// Opens a script file (name, or name with ".sh") and pushes it; false,
// without a message, when it cannot be opened.
bool PushFile(const char* name);
// Closes the source's descriptor (not 0-2 with keepStandard), releases its
// name with the enclosing area and empties it.  Gives 0.
int CloseSource(InputSource* source, bool keepStandard);
int NextInputChar();
// The lexer's character: NextInputChar with the backslash rule (a quoted
// character comes back with bit 7 set) and the word-buffer limit check.
int ReadChar(int quoteContext);
// The quote context of an expanded here-document body: as none, except
// that a backslash before an eight-bit character comes back as a quoted
// backslash, as the body's expansion writes one before a quoted 7-bit
// character.
constexpr int READ_BODY = '<';
void UnreadChar(int c);
// The rest of a comment: characters are read as ReadChar('\'') reads them
// up to a newline or the end of the input, which is given back (and not
// put back).
int SkipToEndOfLine();
// 1 when the top is slot n+1, 2 when it is above it, 4 when below.
int SourceLevel(int n);
// The same relative to ShellEnv.inputBase.
int EnvironmentLevel();
bool CurrentInputIsTerminal();
// False when the top source has a character put back or stopped inside a
// line; true otherwise.
bool LinePending();
void SetLineNumber(int n);
// Whether a word could be read through a source of its own (and a value
// source above it) and popped again with nothing to see but the line number
// that the pops leave: the stack has room, the top carries no deferred
// marks, no compound command is open, no interrupt waits and LINENO may be
// assigned.  LineNumberAfterExpansion then leaves LINENO as those pops do.
bool ExpansionSourcesPlain();
void LineNumberAfterExpansion();
// The innermost file source on the stack (a script, standard input), whose
// name and line count a report made while expanding text of its own names;
// null when there is none.
InputSource* InnermostFileSource();
// Closes descriptors 10 to 19, the shell's private range, except the files
// of the sources on the stack.
void CloseShellDescriptors();
// Pops the top source (closing its file), as error recovery and the command
// loop do.
void PopSource();
// Closes the files of the sources in slot and above, left behind by an
// unwind (only those above the current top, whose descriptors are their
// slots' own).
void CloseSourcesFrom(InputSource* slot);
// Whether the base source can still deliver input after an end of input (a
// file or console source whose descriptor is open).
bool BaseInputReadable();
// "sh: ", or the name and line count of a named current source: what an
// error report starts with.
void WriteReportPrefix();

// Readers.  Every reader but the two of marked text reads plain text and
// gives an eight-bit byte as its pair (EIGHT_BIT, then the byte).
int StringReader(InputSource* s);
int PlainStringReader(InputSource* s);    // marked text (a word) as it is
int QuotingStringReader(InputSource* s);  // marked text, every character quoted
int ValueReader(InputSource* s);          // plain text (a value)
int QuotingValueReader(InputSource* s);   // plain text, every character quoted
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
