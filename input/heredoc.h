// Here-documents and temporary files.
//
// A << redirection is only registered when the parser meets it; its body is
// read at the next newline token into a temporary file whose name becomes
// the redirection's name.  Bodies of a command line go when its memory area
// goes.
#pragma once

#include <cstdint>

struct IoAction;

struct HereDocument {
    HereDocument* next;
    char* delimiter;   // the delimiter word, quotes removed, marks cleared
    int16_t expand;    // the body is expanded (IO_EXPAND)
    IoAction* action;  // the redirection
};

// Registered, body not read yet, in the written order.
extern HereDocument* PendingHereDocuments;
// Bodies read; their files exist.
extern HereDocument* CollectedHereDocuments;
// Numbers the temporary file names; never reset.
extern uint16_t TempCounter;

// Registers the here-document of action, whose target word is word.
void MarkHereDocument(char* word, IoAction* action);
// Reads the bodies of all pending here-documents from the current input
// (at every newline the lexer reads: mostly there are none).
void ReadPendingBodies();
inline void CollectHereDocuments() {
    if (PendingHereDocuments) ReadPendingBodies();
}
// The delimiter of a here-document word, substituted when the redirection
// is read (parameters, commands, arithmetic): quote characters dropped, the
// characters they quoted carrying the quoting mark, as do those that
// carried it already.  In the current area; null when the substitution
// failed (it has been reported).
char* DelimiterText(const char* word);

// A name for a new temporary file ("%s%ssht%.5u.tmp" in TMP, HOME, TMPDIR
// or "."), in a buffer that the next call overwrites.
const char* TempFileName();
// The name of the counter's number, counting on, without looking whether
// it is taken: for a creation that fails on a name that exists.
const char* NextTempFileName();
// Creates a new temporary file, exclusively and for its owner only, opened
// with accessFlags (O_WRONLY, O_RDWR ...); a name that cannot be created
// (one in use, a dangling link) takes the next number, through the whole
// range of names.  With a purpose the file is opened through the file layer,
// deleted when its last descriptor is closed, and named by its purpose in
// reports of failed writes.  Gives the descriptor and leaves the name in
// *name (TempFileName's buffer), or -1.
int CreateTempFile(int accessFlags, const char** name, const char* purpose = nullptr);

// The body of a here-document for a command: the body file itself, or, when
// expand is set, a copy with its substitutions made (deleted when its last
// descriptor is closed).  -1 when there is no body or it cannot be opened.
int OpenHereDocument(const char* name, bool expand);
// A new temporary file opened for reading and writing in text mode, deleted
// when its last descriptor is closed, for purpose ("pipe file"); -1 after
// "can't create pipe - try again" has been reported.
int OpenTempFile(const char* purpose);

// What the temporary files are for, as write-failure reports name them.
constexpr const char* PIPE_FILE = "pipe file";
constexpr const char* SUBSTITUTION_FILE = "substitution file";
constexpr const char* HERE_DOCUMENT_FILE = "here document";
constexpr const char* RESPONSE_FILE = "response file";
constexpr const char* EDIT_FILE = "edit file";

// Deletes the body files of the collected here-documents of area and above
// (after every command: mostly there are none).
void DeleteCollectedFiles(int area);
inline void DeleteTempFiles(int area) {
    if (CollectedHereDocuments) DeleteCollectedFiles(area);
}
// Deletes the body files of the pending here-documents and forgets them.
void DeletePendingHereFiles();
// Deletes every temporary file the shell has (bodies pending and collected,
// the copies stored functions keep, the files deleted with their last
// descriptor) by name alone, changing no list: for a terminating signal.
void RemoveTempFilesAtOnce();

// A stored function keeps its own copy of each here-document body it names,
// so that the command line's body can go with its area.  KeepHereBody copies
// the body file and gives the copy's name (current area), or null when it
// cannot; ReleaseHereBody deletes such a copy.  Copies left at exit are
// deleted then.
char* KeepHereBody(const char* name);
void ReleaseHereBody(const char* name);
