// The system services the shell calls.  Each platform library carries them
// out on its emulated machine (MS-DOS services or OS/2 calls) over the host,
// as the C run-time library of that system would.
//
// Paths are in the machine's form: "x:/a/b", "x:a/b", "/a/b" or "a/b", with
// '/' or '\' as separators; names are found without regard to case.
// Descriptors are the machine's handles, 0 to 19.  Failures give -1 with
// the C library's error number in SysErrno (SYS_ENOENT ...) and the
// system's own code (the DOS error code, the OS/2 return code) in
// SysSystemError.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The C library's error numbers.  The values are those of the host's
// constants of the same names, so either may be used.
constexpr int SYS_ENOENT = 2;
constexpr int SYS_EIO = 5;
constexpr int SYS_E2BIG = 7;
constexpr int SYS_ENOEXEC = 8;
constexpr int SYS_EBADF = 9;
constexpr int SYS_ECHILD = 10;
constexpr int SYS_EAGAIN = 11;
constexpr int SYS_ENOMEM = 12;
constexpr int SYS_EACCES = 13;
constexpr int SYS_EEXIST = 17;
constexpr int SYS_EXDEV = 18;
constexpr int SYS_ENOTDIR = 20;
constexpr int SYS_EINVAL = 22;
constexpr int SYS_EMFILE = 24;
constexpr int SYS_ENOSPC = 28;
constexpr int SYS_EPIPE = 32;
constexpr int SYS_EDOM = 33;
constexpr int SYS_ERANGE = 34;
constexpr int SYS_EDEADLOCK = 36;

extern int SysErrno;
extern int SysSystemError;

// Set while the machine waits in the host for something outside the shell
// (a child to end, bytes to read or to be taken): a signal handler that
// runs then has interrupted no code of the shell nor of the C library.
extern volatile sig_atomic_t SysWaiting;

// The host's signal actions as the shell sets them.  A handler set through
// these is noted, so that a program the shell starts has just the signals
// the shell ever caught put back to their default actions (what is ignored
// stays ignored).  SIG_DFL and SIG_IGN may be set either way.  Both are
// safe in a signal handler.
using SysSignalHandler = void (*)(int);
// As std::signal.
SysSignalHandler SysSetSignalHandler(int signal, SysSignalHandler handler);
// As sigaction.
int SysSetSignalAction(int signal, const struct sigaction* action, struct sigaction* previous);

// Called first by the program: the machine starts (MORVANE_MACHINE is read)
// and takes what its loader handed the program, if the loader started it;
// otherwise the host's arguments give the raw command tail.  The argument
// vector is then built by the support library (support/argument_builder.h).
void SysStartProgram(int argc, char* const* argv);

// What the emulated loader handed a program it started, in this system's
// own form.  Both machines' loaders can start either program: a Morvane
// child of the other machine gets its tail, or its argument text, as the
// real systems would pass it on.
struct SysProgramStart {
    // MS-DOS: the program's full path, the name after the environment
    // strings (empty without an environment).  OS/2: the program path the
    // system places before the argument block.
    std::string programPath;
    // MS-DOS: the command tail (the text at 81h, without the carriage
    // return).
    std::string commandTail;
    // OS/2: the strings of the argument block: the name as the caller
    // wrote it, the argument text, then any further strings up to the
    // empty one that ends the block (which is not included).
    std::vector<std::string> argumentBlock;
};
// Null for a program the host started: it keeps the host's argument
// vector.
const SysProgramStart* SysLoaderStart();
// OS/2: when the process has an entry in the session manager's switch list
// (found by its process identifier), its title becomes title (cut to 60
// characters).  MS-DOS has no switch list: nothing happens.
void SysSetSwitchTitle(const char* title);
// The raw command tail the system passed to the program (the text after the
// program name, without its final carriage return).  For a program started
// by the host: its arguments quoted by the DOS command-line convention and
// joined with blanks.
const char* SysCommandTail();

struct SysVersion {
    int major;
    int minor;
};

// The version the machine reports (DOS 5.0 / OS/2 1.30 unless configured).
SysVersion SysGetVersion();

// Drives: 1 = A, 2 = B, 3 = C ...
int SysCurrentDrive();
int SysSelectDrive(int drive);  // gives the current drive afterwards
bool SysDriveExists(int drive);
// The number of drive letters the system answers for (the count the select
// service reports: the last drive, at least 5).
int SysDriveCount();
// Floppy drives the equipment query reports (0-2).
int SysFloppyDrives();
// The file system of a drive (0 = current drive): "FAT", or on OS/2 "HPFS"
// unless configured otherwise; null when the drive does not exist.
const char* SysFileSystemName(int drive);
// The current directory of a drive (0 = current drive) as "x:/path" in the
// machine's case, '/' separators; empty on failure.
std::string SysCurrentDirectory(int drive);
int SysChangeDirectory(const char* path);
// The check after a program: when path (a full drive path) spells the
// current drive's current directory exactly and the host still has it, the
// process is sent there again and the answer is true, as a change to path
// would answer; false means SysChangeDirectory must decide.
bool SysReturnToCurrentDirectory(const char* path);

// Files.  Flags are the host's O_* flags (O_CLOEXEC: not inherited by child
// programs); mode the permission bits, of which only the owner's write bit
// counts (without it a new file is read-only).
int SysOpen(const char* path, int flags, int mode);
int SysClose(int fd);
long SysRead(int fd, void* buffer, unsigned long count);
long SysWrite(int fd, const void* buffer, unsigned long count);
long SysSeek(int fd, long offset, int whence);
int SysDup(int fd);
int SysDup2(int fd, int target);
// A duplicate of fd on the lowest free descriptor at lowest or above, in
// one call (the run-time library's own, over the machine's handle table).
int SysDupAtLeast(int fd, int lowest);
// The descriptor is the console (the terminal), not just any device.
bool SysIsTerminal(int fd);
int SysUnlink(const char* path);
// The file-creation mask of the process (the permission bits new files do
// not get), as the C library's umask: sets mask and gives the mask before.
int SysSetFileMask(int mask);

struct SysFileInfo {
    bool isDirectory;
    bool isDevice;
    bool readOnly;
    uint32_t size;
    int64_t modified;  // seconds since the epoch
    // Two names of one file have the same device and serial numbers.
    uint64_t device;
    uint64_t serial;
};
int SysStat(const char* path, SysFileInfo* info);

// The machine's text for an error number.
const char* SysErrorText(int error);
// The error number of the last failure of a C library stream (standard
// output and error reach their descriptors without the machine): the one a
// write of the machine would have given, a full disk for a file-size limit.
int SysStreamError();

// The host path a machine path stands for (for the loader and tests): a
// device's host file ("/dev/tty", "/dev/null"), the path a new file would
// get; empty when the drive does not exist or the device is not configured.
std::string SysHostPath(const char* path);

// Directory searches (MS-DOS find-first / find-next, the OS/2 find
// services), for the support library's directory reader.  The pattern is a
// path whose last component may hold '*' and '?' ("c:/dir/*.*" lists every
// entry).  Normal files are always found; directories (0x10), hidden (0x02)
// and system (0x04) entries only when the mask asks for them.  The name is
// spelled as the drive stores it.
struct SysFindData {
    char name[256];
    uint8_t attributes;
    uint32_t size;
    int64_t modified;  // seconds since the epoch
    void* search;      // the machine's search state; null once closed
};
// The machine's own attribute bit: names and the directory bit only (size
// and time 0), which spares a look-up of every entry.
constexpr int SYS_FIND_NAMES_ONLY = 0x8000;
// And another: the pattern's characters compare with the low seven bits of
// each byte of a name.
constexpr int SYS_FIND_SEVEN_BIT = 0x4000;
// 0 with the first entry, or -1 with SysErrno (nothing found, bad path).
int SysFindFirst(const char* pattern, int attributes, SysFindData* data);
// 0 with the next entry, or -1 when there are no more.
int SysFindNext(SysFindData* data);
// Ends the search (closes the OS/2 search handle); harmless when closed.
void SysFindClose(SysFindData* data);

// ---- The program loader ------------------------------------------------
//
// Starts a program the way the system's C library does: MS-DOS hands the
// loader the command line as the command tail (at most 126 characters,
// E2BIG beyond); OS/2 builds the argument block from the name, the command
// line and, unless arguments is null, the pre-split arguments (each word
// as its own string, for programs whose start-up understands them).  path
// is the program file (a machine path); environment holds "name=value"
// strings and ends with a null pointer.
constexpr int SYS_START_WAIT = 0;          // run the program and wait for it
constexpr int SYS_START_BACKGROUND = 1;    // OS/2: run it without waiting, its end kept to be waited for
constexpr int SYS_START_REPLACE = 2;       // the program takes the place of the shell
constexpr int SYS_START_PIPE_SOURCE = 3;   // OS/2: run it without waiting, its end not kept
constexpr int SYS_START_DETACH = 4;        // OS/2: run it detached from the console
// Waiting: the program's exit code (0-255; a host program ended by a signal
// gives 128 plus the signal number), or -1 with SysErrno.  Replacing: comes
// back only when the program could not be started (-1).  The modes that do
// not wait give the process id (MS-DOS has none of them: -1, EINVAL).
int SysExecProgram(int mode, const char* path, const char* name, const char* commandLine,
                   char* const* arguments, char* const* environment);
// Whether the program file (a machine path) builds its arguments itself
// from what the loader hands it, as a Morvane program does, and so sees
// every argument exactly as written; a host program gets them translated
// by the loader (a drive path becomes its host path).  False when the file
// cannot be found.
bool SysIsCooperatingProgram(const char* path);
// The name by which a host program opens the file that path names: empty
// when path itself does (the same file, relative to the host's working
// directory), otherwise the file's host path (a name found in another
// letter case, a drive-relative or drive name).
std::string SysHostOpenName(const char* path);
// The name of the module that made the last start fail (the OS/2 object
// name); empty when there is none.
const char* SysFailedModule();
// The switch character the system reports (MS-DOS service 37h), or 0 when
// it cannot be asked (OS/2).
int SysSwitchCharacter();

// The number the shell gives "$": the OS/2 process identifier; MS-DOS has
// none, so the number is taken once from the time of day and kept.
int32_t SysProcessNumber();

// Memory for the shell's own heap: a chunk of size bytes aligned to size
// (the allocator's 16 KB chunks).  MS-DOS: a piece of conventional memory
// added to the shell's program block, its swappable image; null when
// conventional memory has no room left (the allocator then takes host
// memory).  OS/2: always null.
void* SysHeapChunk(size_t size);

// The environment strings the system passed to the program ("NAME=value",
// null-terminated), after the machine has taken its own start record out.
char** SysEnvironment();

// ---- The console: the keyboard and screen of the line editor ------------
//
// MS-DOS: the resident stub's key wait and the BIOS video services; OS/2:
// KbdCharIn and the Vio calls.  Rows and columns count from 0.

// A key as the line editor matches it: an ordinary character gives its
// code and 0; an extended key 0 and its scan code; a key held with Alt 255
// and the key's code (MS-DOS: any key; OS/2: extended keys only).
struct SysKey {
    uint8_t first;
    uint8_t second;
};
// Waits for a key; false when a signal broke the wait off (the caller sees
// to the signal and asks again).
bool SysReadKey(SysKey* key);
// The editor takes the keyboard for a line (the terminal in raw mode, so
// that nothing typed from now on is echoed or edited by the terminal), and
// gives it back when it has its line: the keyboard goes back to the state
// programs and line reads see.
void SysClaimKeyboard();
void SysReleaseKeyboard();
// The screen's columns and lines.
void SysScreenSize(int* columns, int* lines);
void SysGetCursor(int* row, int* column);
void SysSetCursor(int row, int column);
// The character at (row, column), where the cursor stands, and its colour
// (attribute byte).
void SysReadCell(int row, int column, char* character, uint8_t* colour);
// Tells the console what was written to the terminal through descriptor fd
// outside its own services (nothing when fd is no terminal), so that it
// knows the cells of the cursor's row.
void SysNoteOutput(int fd, const char* text, size_t length);
// Writes count blanks in colour from (row, column) on; the cursor stays.
void SysWriteBlanks(int row, int column, int count, uint8_t colour);
// Blanks the whole screen in colour; the cursor stays.
void SysClearScreen(uint8_t colour);
// The cursor's shape: the normal one, a full block or a half block.
enum SysCursorShape : uint8_t { SYS_CURSOR_NORMAL, SYS_CURSOR_FULL, SYS_CURSOR_HALF };
void SysSetCursorShape(SysCursorShape shape);
