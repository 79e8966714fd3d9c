// The file and device layer.
#include "input/files.h"

#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "core/streams.h"
#include "platform/system.h"

// Opens, duplicates, reads and closes files while keeping two pieces of shared state: this linked
// list of records and a table of attributes indexed by descriptor. OpenFile fixes the name, opens
// it, then links a record and sets attributes; DuplicateFile copies both kinds of bookkeeping to
// the new descriptor. ReadFile consults only the attributes, while write-failure reports and
// deletion consult the records. CloseFile undoes both, so a recorded descriptor has to be closed
// through it, or its number stays listed and a later file given the same number would be confused
// with the old one.
OpenFileRecord* OpenFiles = nullptr;

namespace {

constexpr int ATTRIBUTE_SLOTS = 256;
// Zero means no attributes. Descriptors outside 0 to 255 have no slot: setting them does nothing
// and reading them gives 0, so ReadFile takes them as raw.
uint8_t Attributes[ATTRIBUTE_SLOTS];

constexpr char CTRL_Z = 26;

// Holds the interrupt signal off while the open-file list changes, and puts
// the previous handling back.
bool StartsWithDev(const char* path) {
    static const char prefix[] = "/dev/";
    // The comparison stops at the first mismatch, so a path shorter than the prefix ends the loop
    // at its terminating null and nothing beyond it is read.
    for (int i = 0; i < 5; ++i)
        if (ToLowerAscii(path[i]) != prefix[i]) return false;
    return true;
}

bool EqualIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (ToLowerAscii(*a) != ToLowerAscii(*b)) return false;
    // The loop ends when either string does; the two are equal only if both ended together, so
    // "tt" does not match "tty".
    return *a == *b;
}

// Overwrites /dev/tty with /dev/con and /dev/null with /dev/nul; gives true
// for every "/dev/" path.
bool MapDeviceName(char* path) {
    if (!StartsWithDev(path)) return false;
    // The replacements fit in place: "con" is as long as "tty" and keeps its terminator, while the
    // four bytes of "nul" include the null that shortens "null" by one.
    char* device = path + 5;
    if (EqualIgnoringCase(device, "tty"))
        std::memcpy(device, "con", 3);
    else if (EqualIgnoringCase(device, "null"))
        std::memcpy(device, "nul", 4);
    return true;
}

}  // namespace

uint8_t DescriptorAttributes(int fd) { return fd >= 0 && fd < ATTRIBUTE_SLOTS ? Attributes[fd] : 0; }

void SetDescriptorAttributes(int fd, uint8_t attributes) {
    if (fd >= 0 && fd < ATTRIBUTE_SLOTS) Attributes[fd] = attributes;
}

// A source without attributes clears the target's, so nothing is left over from what the target
// referred to before.
void CopyDescriptorAttributes(int fd, int target) { SetDescriptorAttributes(target, DescriptorAttributes(fd)); }

OpenFileRecord* FindOpenFile(int fd) {
    for (OpenFileRecord* r = OpenFiles; r; r = r->next)
        for (int i = 0; i < r->count; ++i)
            if (r->descriptors[i] == fd) return r;
    return nullptr;
}

// Only the pointer is stored, so the text must live as long as the record; a string literal does.
void SetFilePurpose(int fd, const char* purpose) {
    if (OpenFileRecord* r = FindOpenFile(fd)) r->purpose = purpose;
}

bool WriteFailed(int fd) {
    OpenFileRecord* r = FindOpenFile(fd);
    return r && r->writeFailed;
}

int WriteFully(int fd, const void* data, unsigned long count) {
    const char* p = static_cast<const char*>(data);
    while (count) {
        // Cleared first, so that an error number left by an earlier call is not taken for this
        // write's failure.
        SysErrno = 0;
        // A short write is continued from where it stopped: if 6 of 10 bytes go out, the next
        // round offers the remaining 4.
        long done = SysWrite(fd, p, count);
        if (done <= 0) return done < 0 && SysErrno ? SysErrno : SYS_ENOSPC;
        p += done;
        count -= static_cast<unsigned long>(done);
    }
    return 0;
}

int ReportWriteFailure(const char* who, int fd, int error) {
    OpenFileRecord* r = FindOpenFile(fd);
    // Without a record or a purpose there is nowhere to note the failure, so such a descriptor is
    // reported each time and WriteFailed stays false for it.
    if (!r || !r->purpose) return ReportFailure("%s: write error: %s\n", who, SysErrorText(error));
    if (r->writeFailed) return 1;
    r->writeFailed = 1;
    return ReportFailure("%s: %s: write error: %s\n", who, r->purpose, SysErrorText(error));
}

int OpenFile(bool deleteOnClose, char* path, int mode, int permissions) {
    // Doubled slashes are folded before the device test, so "//dev/tty" becomes "/dev/tty" and is
    // then recognised as a device.
    FixDosFileName(path);
    auto* record = static_cast<OpenFileRecord*>(AllocOrReport(sizeof(OpenFileRecord)));
    auto* slots = record ? static_cast<int16_t*>(AllocOrReport(4 * sizeof(int16_t))) : nullptr;
    if (!record || !slots) {
        Free(record);
        SysErrno = SYS_ENOMEM;
        return -1;
    }

    // Held until return, so an interrupt cannot come between the open and the linking of the
    // record and leave a descriptor nobody tracks.
    InterruptGuard held;
    bool device = MapDeviceName(path);
    // A device is neither created nor truncated, even when an output redirection asks for both.
    if (device) mode &= ~(O_CREAT | O_TRUNC);
    char* copy = static_cast<char*>(Allocate(std::strlen(path) + 1));
    if (!copy) {
        Free(slots);
        Free(record);
        SysErrno = SYS_ENOMEM;
        return -1;
    }
    std::strcpy(copy, path);
    record->path = copy;
    record->deleteOnClose = deleteOnClose;
    record->capacity = 4;
    record->count = 1;
    record->mode = mode;
    record->descriptors = slots;
    record->purpose = nullptr;
    record->writeFailed = 0;

    int fd = SysOpen(path, mode & ~OPEN_TEXT, permissions);
    if (fd < 0) {
        // The open's error number is kept across the frees, since the caller reads SysErrno to
        // learn why the result is -1.
        int error = SysErrno;
        Free(copy);
        Free(slots);
        Free(record);
        SysErrno = error;
        return -1;
    }
    slots[0] = static_cast<int16_t>(fd);
    // The three blocks move to area 0 only once the open has succeeded; the failure paths above
    // free them explicitly instead.
    SetArea(record, 0);
    SetArea(slots, 0);
    SetArea(copy, 0);
    record->next = OpenFiles;
    OpenFiles = record;

    uint8_t attributes = FD_OPEN;
    if (mode & OPEN_TEXT) attributes |= FD_TEXT;
    if (mode & O_APPEND) attributes |= FD_APPEND;
    if (device) attributes |= FD_DEVICE;
    SetDescriptorAttributes(fd, attributes);
    return fd;
}

int OpenFile(bool deleteOnClose, const char* path, int mode, int permissions) {
    // The non-const data() selects the overload that edits its argument. The record keeps its own
    // copy of the path, so this string may go at return.
    std::string copy = path;
    return OpenFile(deleteOnClose, copy.data(), mode, permissions);
}

void UnlinkDeletableFiles() {
    for (OpenFileRecord* record = OpenFiles; record; record = record->next)
        if (record->deleteOnClose) SysUnlink(record->path);
}

void CloseDeletableFiles() {
    for (OpenFileRecord* record = OpenFiles; record;) {
        // Taken before any closing, because CloseFile frees the record once its last descriptor is
        // gone.
        OpenFileRecord* next = record->next;
        if (record->deleteOnClose) {
            // Closing the last descriptor drops the record and deletes the file.
            for (int i = record->count - 1; i >= 0; --i) {
                int fd = record->descriptors[i];
                if (fd == -1) continue;
                // Slots are closed from the top down, so fd is the last one when every lower slot
                // is -1. With {5, -1, 9}, closing 9 still leaves 5; closing 5 then frees the
                // record, and the loop must stop before touching it again.
                bool last = true;
                for (int j = 0; j < i; ++j)
                    if (record->descriptors[j] != -1) last = false;
                CloseFile(fd, true);
                if (last) break;
            }
        }
        record = next;
    }
}

// Without reallyClose only the record is updated: the descriptor stays open and keeps its
// attributes, yet the file is still deleted if it was marked and no other descriptor is listed.
int CloseFile(int fd, bool reallyClose) {
    OpenFileRecord* record = FindOpenFile(fd);
    InterruptGuard held;
    char* dropped = nullptr;
    bool deleteIt = false;
    if (record) {
        bool anyLeft = false;
        for (int i = 0; i < record->count; ++i) {
            // The slot is emptied rather than removed, so count does not shrink; AddDescriptor
            // fills such holes first.
            if (record->descriptors[i] == fd) record->descriptors[i] = -1;
            if (record->descriptors[i] != -1) anyLeft = true;
        }
        if (!anyLeft) {
            // The path outlives the record because it is still needed for the deletion after the
            // close.
            dropped = record->path;
            deleteIt = record->deleteOnClose;
            Free(record->descriptors);
            // Walking the links rather than the records lets the head of the list and a middle
            // entry be removed the same way.
            OpenFileRecord** link = &OpenFiles;
            while (*link != record) link = &(*link)->next;
            *link = record->next;
            Free(record);
        }
    }
    FlushStandardOutput();
    int result = 0;
    // Saved here and again after the close, so that the deletion below cannot replace the error
    // the caller sees.
    int error = SysErrno;
    if (reallyClose) {
        result = SysClose(fd);
        error = SysErrno;
        SetDescriptorAttributes(fd, 0);
    }
    if (dropped) {
        if (deleteIt) SysUnlink(dropped);
        Free(dropped);
    }
    SysErrno = error;
    return result;
}

int AddDescriptor(int fd, int newFd) {
    OpenFileRecord* record = FindOpenFile(fd);
    // A negative newFd, as from a failed duplication, passes straight through and is not recorded.
    if (!record || newFd < 0) return newFd;
    for (int i = 0; i < record->count; ++i) {
        if (record->descriptors[i] == -1) {
            record->descriptors[i] = static_cast<int16_t>(newFd);
            return newFd;
        }
    }
    if (record->count == record->capacity) {
        // The larger array must be allocated in area 0 like the one it replaces, since the record
        // outlives the command that caused the growth.
        AreaGuard permanent(0);
        auto* grown = static_cast<int16_t*>(Allocate((record->capacity + 4) * sizeof(int16_t)));
        if (!grown) return newFd;
        std::memcpy(grown, record->descriptors, record->count * sizeof(int16_t));
        // An interrupt between the free and the assignment would find the record pointing at
        // released memory.
        InterruptGuard held;
        Free(record->descriptors);
        record->descriptors = grown;
        record->capacity = static_cast<uint16_t>(record->capacity + 4);
    }
    record->descriptors[record->count++] = static_cast<int16_t>(newFd);
    return newFd;
}

int DuplicateFile(int fd) {
    int newFd = SysDup(fd);
    if (newFd < 0) return -1;
    CopyDescriptorAttributes(fd, newFd);
    return AddDescriptor(fd, newFd);
}

void MarkDeleteOnClose(int fd) {
    if (OpenFileRecord* record = FindOpenFile(fd)) record->deleteOnClose = 1;
}

void CloseIfOpen(int fd) {
    if (fd != -1) CloseFile(fd, true);
}

long ReadFile(int fd, void* buffer, unsigned long count) {
    uint8_t attributes = DescriptorAttributes(fd);
    if (!(attributes & FD_TEXT)) return SysRead(fd, buffer, count);
    // Once Ctrl-Z was met on a file that cannot be positioned, later reads end at once without
    // asking the system; closing the descriptor clears the mark.
    if (attributes & FD_EOF) return 0;
    char* text = static_cast<char*>(buffer);
    for (;;) {
        long got = SysRead(fd, text, count);
        if (got <= 0) return got;
        // The text is compacted in place: out never passes i, so no unread byte is overwritten.
        // "a\r\nb" comes back as the three characters "a\nb".
        long out = 0;
        for (long i = 0; i < got; ++i) {
            char c = text[i];
            if (c == CTRL_Z) {
                // Leave the file positioned at the Ctrl-Z, so that every later
                // read ends there too; a file that cannot be positioned keeps
                // the end in its attributes.
                if (SysSeek(fd, i - got, SEEK_CUR) < 0) SetDescriptorAttributes(fd, attributes | FD_EOF);
                return out;
            }
            if (c == '\r') {
                if (i + 1 < got) {
                    if (text[i + 1] == '\n') continue;
                } else {
                    // A carriage return that ends the buffer: look at the next byte.
                    char next;
                    long more = SysRead(fd, &next, 1);
                    if (more == 1) {
                        if (next == '\n') {
                            text[out++] = '\n';
                            continue;
                        }
                        SysSeek(fd, -1, SEEK_CUR);
                    }
                }
            }
            text[out++] = c;
        }
        if (out > 0) return out;
        // Only carriage returns that vanished: read on.
    }
}

bool IsOpenDescriptor(int fd) {
    if (fd < 0) return false;
    // A duplication succeeds only for an open descriptor. The probe is closed directly because it
    // never entered the records or attributes.
    int probe = SysDup(fd);
    if (probe < 0) return false;
    SysClose(probe);
    return true;
}

bool CheckRestricted(const char* name) {
    if (!State.restricted) return false;
    ReportAndRecover("%s: %s\n", name, "restricted");
    return true;
}

// The first dot of the last component survives and later ones become '~': "a.b.c" gives "a.b~c". A
// leading dot is replaced first, so ".profile" gives "~profile" and ".a.b" gives "~a.b". The
// result is never longer than the input, which is why editing in place works.
char* FixDosFileName(char* path) {
    char* last = std::strrchr(path, '/');
    char* component = last ? last + 1 : path;
    int dots = 0;
    if (std::strcmp(component, ".") == 0 || std::strcmp(component, "..") == 0)
        dots = 0;
    else if (component[0] == '.')
        dots = 2;
    else
        for (const char* p = component; *p; ++p)
            if (*p == '.') ++dots;

    if (dots > 1) {
        bool warn = OptionSet('w');
        if (warn) std::fprintf(stderr, "sh: File <%s> has too many dots, changed to ", path);
        if (component[0] == '.') component[0] = '~';
        bool kept = false;
        for (char* p = component; *p; ++p) {
            if (*p != '.') continue;
            if (kept)
                *p = '~';
            else
                kept = true;
        }
        if (warn) ReportFailure("<%s>\n", path);
    }

    char* out = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' && p[1] == '/') continue;
        *out++ = *p;
    }
    *out = '\0';
    return path;
}

// The fix is applied to a copy, so "a.b.c" is looked up as "a.b~c", the name OpenFile would use,
// and the caller's text stays as it was. Device names are not mapped here.
bool FileExists(const char* path) {
    std::string name = path;
    FixDosFileName(name.data());
    SysFileInfo info;
    return SysStat(name.c_str(), &info) == 0;
}

bool IsDirectory(const char* path) {
    std::string name = path;
    FixDosFileName(name.data());
    SysFileInfo info;
    return SysStat(name.c_str(), &info) == 0 && info.isDirectory;
}

// Empty text counts as a number with value 0. For "12x" in base 10 the result is false, but value
// has already been set to 12; a number too large is clamped by strtol and still gives true.
bool IsWholeNumber(const char* text, int base, long* value) {
    char* end = nullptr;
    *value = std::strtol(text, &end, base);
    return *end == '\0';
}

int CurrentDrive() { return SysCurrentDrive(); }

int SelectDrive(int drive) { return SysSelectDrive(drive); }
