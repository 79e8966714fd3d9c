// The file and device layer: every file the shell itself opens goes through
// here.  The layer keeps a table of open files recording, for each opened
// path, the descriptors that refer to it (a descriptor and its duplicates)
// and whether the file goes when the last of them is closed; it maps the
// device paths /dev/tty and /dev/null onto the console and null devices; it
// shortens names with more dots than an MS-DOS name can hold; and it keeps a
// small set of attributes per descriptor (text mode, device, append) that the
// redirections carry from one descriptor to another.
#pragma once

#include <cstdint>

// One successful OpenFile.  The record and its descriptor array live in area
// 0, so they survive command turns.
struct OpenFileRecord {
    OpenFileRecord* next;
    char* path;              // the name as opened, in area 0
    uint8_t deleteOnClose;   // delete the file when its last descriptor goes
    uint16_t capacity;       // room in descriptors (grows by 4)
    uint16_t count;          // slots in use, closed ones (-1) included
    int mode;                // the open flags used
    int16_t* descriptors;    // the descriptors referring to the file
    const char* purpose;     // a temporary file's use ("pipe file"), or null
    uint8_t writeFailed;     // a write into the file failed: its data is short
};

// Newest first.
extern OpenFileRecord* OpenFiles;

// The lowest descriptor the shell uses for its own files.
constexpr int DESCRIPTOR_MARK = 10;

// An open flag of this layer, removed before the system sees the flags: the
// descriptor reads in text mode (a carriage return before a newline is
// dropped, a Ctrl-Z ends the file).
constexpr int OPEN_TEXT = 0x40000000;

// Per-descriptor attributes.
constexpr uint8_t FD_OPEN = 0x01;    // opened through this layer
constexpr uint8_t FD_TEXT = 0x02;    // text mode reads
constexpr uint8_t FD_DEVICE = 0x04;  // opened by a "/dev/" name
constexpr uint8_t FD_APPEND = 0x08;  // opened for appending
constexpr uint8_t FD_EOF = 0x10;     // a text-mode read met Ctrl-Z on an unseekable file

uint8_t DescriptorAttributes(int fd);
void SetDescriptorAttributes(int fd, uint8_t attributes);
// Gives target the attributes of fd (after a duplication onto target).
void CopyDescriptorAttributes(int fd, int target);

// Opens path (edited in place: the dot mapping, then the device names).
// mode and permissions are the system's open flags and permission bits,
// plus OPEN_TEXT.  Gives the descriptor or -1 with SysErrno set.
int OpenFile(bool deleteOnClose, char* path, int mode, int permissions);
// The same for a name the caller cannot have edited: works on a copy.
int OpenFile(bool deleteOnClose, const char* path, int mode, int permissions);
// Removes fd from its record (dropping the record, and deleting its file when
// marked, once no descriptor is left); closes fd too when reallyClose.
int CloseFile(int fd, bool reallyClose);
// Duplicates fd; the new descriptor is recorded with fd's file.
int DuplicateFile(int fd);
// Records newFd with fd's file (when fd has a record); gives newFd.
int AddDescriptor(int fd, int newFd);
void MarkDeleteOnClose(int fd);
// On the way out of the shell: closes every descriptor of the files marked to
// be deleted when closed (captured output, pipe files, expanded bodies) and
// deletes them, wherever an unwind left them open.
void CloseDeletableFiles();
// Deletes those files by name, closing nothing: for a terminating signal.
void UnlinkDeletableFiles();
void CloseIfOpen(int fd);
// The record listing fd, or null.
OpenFileRecord* FindOpenFile(int fd);
// Names what the temporary file on fd is for, in reports of failed writes.
void SetFilePurpose(int fd, const char* purpose);
// Whether a write into the file on fd failed (its data is short).
bool WriteFailed(int fd);
// Writes all of data to fd: 0, or the error number of the failure (a full
// disk when the system wrote less without saying why).
int WriteFully(int fd, const void* data, unsigned long count);
// Reports that a write into fd failed with error: "%s: write error: %s\n"
// with who (a command's name, or "sh"), or for a temporary file
// "%s: %s: write error: %s\n" naming its purpose, once per file, so that a
// loop writing on into a full disk reports it once.  Marks the file as
// short; gives 1 (ReportFailure: the status is -1 until the caller's).
int ReportWriteFailure(const char* who, int fd, int error);

// Reads through the descriptor's text mode when it has one.
long ReadFile(int fd, void* buffer, unsigned long count);
// Whether fd is an open descriptor at all.
bool IsOpenDescriptor(int fd);

// In a restricted shell reports "%s: %s\n" with name and "restricted" and
// gives true (when the report returns); otherwise false.
bool CheckRestricted(const char* name);
// Turns the extra dots of the last component into '~' (warning under -w)
// and folds doubled '/'; edits path in place and gives it.
char* FixDosFileName(char* path);
// The path exists (through the dot mapping) and is a directory.
bool IsDirectory(const char* path);
// Whether the path exists, tested through the dot mapping.
bool FileExists(const char* path);
// Converts text as a long in base; true when no character is left over.
bool IsWholeNumber(const char* text, int base, long* value);
int CurrentDrive();              // 1 = A
int SelectDrive(int drive);      // gives the current drive afterwards
