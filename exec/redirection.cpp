// Redirections, and the saves that make a redirection of a standard
// descriptor last exactly as long as the command that asked for it.
#include "exec/redirection.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "core/streams.h"
#include "exec/executor.h"
#include "expand/expansion.h"
#include "input/files.h"
#include "input/heredoc.h"
#include "input/script_files.h"
#include "parse/tree.h"
#include "platform/system.h"

// Applies a command's redirections to the standard descriptors and takes them back afterwards.
// ApplyRedirection opens or picks a descriptor and passes it to RedirectStandard, which keeps a
// private copy of the old target before replacing it. The copies sit in a stack of entries tagged
// with ExecutionDepth, so UndoSavedRedirections must run while ExecutionDepth is still that of the
// level being ended. Descriptors above 2 are redirected without a save and are not put back.
DescriptorSave* DescriptorSaves = nullptr;
int16_t DescriptorSaveCount = 0;
int16_t DescriptorSaveCapacity = 0;

namespace {

// A saved slot for a standard descriptor that was closed when the level
// first redirected it: undoing the redirection closes it again.
constexpr int16_t SAVED_CLOSED = -2;

void FlushStandardStreams() { FlushStandardOutput(); }

// The entry of the current level, pushed when the topmost one is older.
DescriptorSave* CurrentLevelSave() {
    // Entries are pushed only over a lower level, so levels rise strictly up the stack and each
    // level has at most one entry.
    if (DescriptorSaveCount > 0 && DescriptorSaves[DescriptorSaveCount - 1].level >= ExecutionDepth)
        return &DescriptorSaves[DescriptorSaveCount - 1];
    if (DescriptorSaveCount == DescriptorSaveCapacity) {
        // The table outlives the command being run, so it is allocated in area 0 instead of the
        // current area.
        AreaGuard permanent(0);
        auto* grown = static_cast<DescriptorSave*>(Allocate((DescriptorSaveCapacity + 4) * sizeof(DescriptorSave)));
        if (!grown) return nullptr;
        if (DescriptorSaves) std::memcpy(grown, DescriptorSaves, DescriptorSaveCount * sizeof(DescriptorSave));
        Free(DescriptorSaves);
        DescriptorSaves = grown;
        DescriptorSaveCapacity = static_cast<int16_t>(DescriptorSaveCapacity + 4);
    }
    DescriptorSave* save = &DescriptorSaves[DescriptorSaveCount++];
    save->level = ExecutionDepth;
    // -1 means this level has not touched the descriptor, so undoing leaves it alone.
    save->saved[0] = save->saved[1] = save->saved[2] = -1;
    return save;
}

// Puts the private copy back on the standard descriptor it was taken from.
void RestoreStandard(int target, int copy) {
    if (copy == -1) return;
    // Closing comes first in both cases: for SAVED_CLOSED it is the whole restoration.
    CloseFile(target, true);
    if (copy == SAVED_CLOSED) return;
    if (SysDup2(copy, target) >= 0) {
        CopyDescriptorAttributes(copy, target);
        AddDescriptor(copy, target);
    }
    CloseFile(copy, true);
}

bool BeginsWithDev(const char* word) {
    static const char prefix[] = "/dev/";
    // A word shorter than the prefix stops the loop at its terminating null, so nothing past its
    // end is read.
    for (int i = 0; i < 5; ++i)
        if (ToLowerAscii(word[i]) != prefix[i]) return false;
    return true;
}

}  // namespace

// Makes target refer to what descriptor refers to and gives target, or -1 on failure. With
// descriptor -1 it only makes the save, leaving the closing to the caller.
int RedirectStandard(int descriptor, int target) {
    // Going on with equal numbers would close the source along with the target.
    if (descriptor == target) return target;
    if (target >= 0 && target <= 2) {
        DescriptorSave* save = CurrentLevelSave();
        if (!save) return -1;
        // Only the first redirection at a level saves: with ">a >b" the second must not replace
        // the copy of the original output with one of a.
        if (save->saved[target] == -1) {
            FlushStandardStreams();
            if (!IsOpenDescriptor(target)) {
                save->saved[target] = SAVED_CLOSED;
            } else {
                int copy = MoveAboveMark(target);
                if (copy < 0) return -1;
                save->saved[target] = static_cast<int16_t>(copy);
            }
        }
        // Text still buffered belongs to the old file, so it is written out before the descriptor
        // changes.
        FlushStandardStreams();
    }
    if (descriptor == -1) return target;
    CloseFile(target, false);
    if (SysDup2(descriptor, target) < 0) return -1;
    CopyDescriptorAttributes(descriptor, target);
    AddDescriptor(descriptor, target);
    return target;
}

// Pops the entries of the current level and deeper, newest first. With restore false the current
// level's redirections stay in force and just their copies are closed, while deeper levels are
// still restored: at depth 2, an entry of level 3 is put back and one of level 2 is kept.
int UndoSavedRedirections(int status, bool restore) {
    while (DescriptorSaveCount > 0 && DescriptorSaves[DescriptorSaveCount - 1].level >= ExecutionDepth) {
        DescriptorSave save = DescriptorSaves[--DescriptorSaveCount];
        FlushStandardStreams();
        bool keep = !restore && save.level == ExecutionDepth;
        for (int target = 0; target <= 2; ++target) {
            int copy = save.saved[target];
            if (keep) {
                if (copy >= 0) CloseFile(copy, true);
            } else {
                RestoreStandard(target, copy);
            }
        }
    }
    return status;
}

// Drops the table without restoring anything or closing the copies it lists.
void ReleaseDescriptorSaves() {
    Free(DescriptorSaves);
    DescriptorSaves = nullptr;
    DescriptorSaveCount = 0;
    DescriptorSaveCapacity = 0;
}

// Gives true when the redirection failed, false when it was done or skipped.
bool ApplyRedirection(IoAction* io, int inputFd, int outputFd) {
    uint16_t flags = io->flags;
    // The tree is left as it is: a function's body runs shared by its calls.
    int unit = io->unit == -1 ? ((flags & (IO_READ | IO_HERE)) ? 0 : 1) : io->unit;
    // A descriptor supplied by the caller, such as a pipe's, wins over the redirection. The word
    // is not even expanded, so no file is created.
    if ((inputFd != -1 && unit == 0) || (outputFd != -1 && unit == 1)) return false;
    const char* verb = (flags & (IO_READ | IO_HERE)) ? "open" : "create";

    char* word = nullptr;
    if (!(flags & IO_HERE)) {
        word = ExpandToString(io->name, EXPAND_SINGLE);
        if (!word) return true;
    }

    if (flags & IO_DUP) {
        // Just one digit or "-" is accepted: "2>&1" arrives with unit 2 and word "1".
        bool valid = word[0] != '\0' && word[1] == '\0' && (IsDigit(word[0]) || word[0] == '-');
        if (!valid) {
            ReportError("illegal >& argument (%s)", word);
            return true;
        }
        if (word[0] == '-') flags = IO_CLOSE;
        flags &= static_cast<uint16_t>(~(IO_READ | IO_WRITE));
    }

    // A plain write to a device path first tries to open what exists, without creating or
    // truncating. Here documents, whose word is null, fail the flag test before the word is read.
    if ((flags & ~(IO_EXPAND | IO_STRIPTABS)) == IO_WRITE && BeginsWithDev(word)) flags |= IO_APPEND;

    // The modifiers are masked out so that the switch sees the kind of access alone; flags still
    // holds them for the tests below.
    uint16_t kind = flags & static_cast<uint16_t>(~(IO_EXPAND | IO_STRIPTABS | IO_CLOBBER));
    // The append form of duplication (>>&) is duplication.
    if (kind & IO_DUP) kind = IO_DUP;
    int fd = -1;
    switch (kind) {
    case IO_READ:
        fd = OpenFile(false, word, O_RDONLY | OPEN_TEXT, 0);
        break;
    case IO_HERE:
        fd = OpenHereDocument(io->name, (flags & IO_EXPAND) != 0);
        break;
    case IO_READ | IO_WRITE:
        if (CheckRestricted(word)) return true;
        fd = OpenFile(false, word, O_RDWR | OPEN_TEXT, 0);
        break;
    case IO_WRITE | IO_APPEND:
        if (CheckRestricted(word)) return true;
        fd = OpenFile(false, word, O_WRONLY | O_APPEND | OPEN_TEXT, 0);
        if (fd >= 0) {
            SysSeek(fd, 0, SEEK_END);
            break;
        }
        // The append open does not create, so a failed one goes on to the creating open.
        [[fallthrough]];
    case IO_WRITE:
        if (kind == IO_WRITE && CheckRestricted(word)) return true;
        // Leaving with fd still -1 makes an existing file under noclobber end in the "cannot
        // create" report.
        if (NamedOptionSet(NAMED_NOCLOBBER) && !(flags & IO_CLOBBER) && FileExists(word)) break;
        fd = OpenFile(false, word, O_WRONLY | O_CREAT | O_TRUNC | OPEN_TEXT, 0666);
        break;
    case IO_DUP:
        if (CheckRestricted(word)) return true;
        // Success gives back unit itself, so the move below is skipped.
        fd = RedirectStandard(word[0] - '0', unit);
        break;
    case IO_CLOSE:
        if (unit <= 2) RedirectStandard(-1, unit);
        CloseFile(unit, true);
        return false;
    default:
        return false;
    }

    if (fd < 0) {
        ReportFailure("%s %s%s\n", word ? word : "here file", "cannot ", verb);
        return true;
    }
    if (fd != unit) {
        int result = RedirectStandard(fd, unit);
        CloseFile(fd, true);
        if (result < 0) return true;
    } else if (kind != IO_DUP && unit <= 2) {
        // The standard descriptor was closed and the open took its number:
        // it is closed again when the command is done.
        DescriptorSave* save = CurrentLevelSave();
        if (!save) return true;
        // An earlier redirection at this level may already hold the real original, as in "<&- <f";
        // that copy must survive.
        if (save->saved[unit] == -1) save->saved[unit] = SAVED_CLOSED;
    }
    return false;
}
