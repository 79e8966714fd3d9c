// The swap manager: where the shell's image goes while a child runs.
//
// SwapAndRun walks the memory chain to size the image, then tries the
// methods enabled in the swap settings in a fixed order: expanded memory,
// extended memory (the XMS driver, or the BIOS block move without one),
// the swap file.  A method whose set-up meets a problem reports it as a
// warning and is removed from the settings (four warnings only under -w;
// without it the method is just skipped for this command); a swap-out to
// memory that fails moves on to the next method; a failing swap file is
// failure path F: the file goes, the disk method goes, and the recovery
// runs.  The stub (resident_stub.cpp) does the moving.
#include <fcntl.h>

#include <csignal>
#include <cstring>

#include "core/errors.h"
#include "core/options.h"
#include "input/heredoc.h"
#include "platform/build.h"
#include "platform/dos/machine/dos_interrupts.h"
#include "platform/dos/machine/dos_machine.h"
#include "platform/dos/machine/dos_memory.h"
#include "platform/dos/machine/memory_drivers.h"
#include "platform/dos/resident.h"
#include "platform/dos/swap_settings.h"
#include "platform/system.h"

namespace {

constexpr uint16_t CHAIN_END = 0x9FFE;
constexpr int NOT_TRIED = -2;

// Warnings of the set-up.  Those that depend on -w are reported (and the
// method removed) only when it is set.
enum WarningKind { ALWAYS, UNDER_W };

// Reports a set-up problem of the method bit (label "EMS" or "XMS");
// gives false, the set-up's failure.
bool Warn(uint16_t bit, WarningKind kind, const char* format, unsigned value = 0) {
    if (kind == UNDER_W && !OptionSet('w')) return false;
    ReportFailure(format, bit == SWAP_EXPAND ? "EMS" : "XMS", value);
    Swapping.methods &= static_cast<uint16_t>(~bit);
    return false;
}

// ---- Expanded memory --------------------------------------------------------

bool ReleaseEms() {
    uint16_t handle = GetControl(SC_HANDLE);
    if (handle == SWAP_NO_HANDLE) return true;
    SetControl(SC_HANDLE, SWAP_NO_HANDLE);
    uint8_t restore = EmsRestorePageMap(handle);
    uint8_t freed = EmsFreePages(handle);
    SysErrno = restore ? restore : freed;
    return restore == 0 && freed == 0;
}

bool SetUpExpanded() {
    SetControl(SC_HANDLE, SWAP_NO_HANDLE);
    uint8_t* vector = DosLinear(0x67 * 4);
    const uint8_t* device = DosAddress(DosPeek16(vector + 2), 10);
    if (std::memcmp(device, "EMMXXXX0", 8) != 0) return Warn(SWAP_EXPAND, UNDER_W, "Warning: %s not available\n");
    if (uint8_t status = EmsGetStatus()) return Warn(SWAP_EXPAND, ALWAYS, "Warning: %s Error (%x)\n", status);
    uint8_t version = 0;
    if (EmsGetVersion(&version) || version < 0x32) return Warn(SWAP_EXPAND, UNDER_W, "Warning: %s Version < 3.2\n");
    uint16_t frame = 0;
    if (uint8_t status = EmsGetPageFrame(&frame)) return Warn(SWAP_EXPAND, ALWAYS, "Warning: %s Error (%x)\n", status);
    SetControl(SC_EMS_FRAME, frame);
    uint16_t handle = 0;
    if (uint8_t status = EmsAllocatePages(GetControl(SC_BLOCK_COUNT), &handle)) {
        if (status == EMS_OUT_OF_PAGES) return Warn(SWAP_EXPAND, ALWAYS, "Warning: %s out of space\n");
        return Warn(SWAP_EXPAND, ALWAYS, "Warning: %s Error (%x)\n", status);
    }
    SetControl(SC_HANDLE, handle);
    if (uint8_t status = EmsSavePageMap(handle)) {
        // The map was not saved: the pages go without a restore.
        SetControl(SC_HANDLE, SWAP_NO_HANDLE);
        EmsFreePages(handle);
        return Warn(SWAP_EXPAND, ALWAYS, "Warning: %s Error (%x)\n", status);
    }
    return true;
}

// ---- Extended memory ----------------------------------------------------------

bool ReleaseXms() {
    uint16_t handle = GetControl(SC_HANDLE);
    if (handle == SWAP_NO_HANDLE) return true;
    SetControl(SC_HANDLE, SWAP_NO_HANDLE);
    uint8_t status = XmsFree(handle);
    SysErrno = status;
    return status == 0;
}

bool SetUpExtended() {
    SetControl(SC_HANDLE, SWAP_NO_HANDLE);
    uint32_t needed = uint32_t{GetControl(SC_BLOCK_COUNT)} * 16;  // KB
    if (XmsInstalledCheck() == 0x80) {
        uint16_t segment, offset;
        XmsGetEntry(&segment, &offset);
        SetControl(SC_XMS_ENTRY, offset);
        SetControl(SC_XMS_ENTRY_SEGMENT, segment);
        if (XmsGetVersion() < 0x0200) return Warn(SWAP_EXTEND, UNDER_W, "Warning: %s Version < 2\n");
        uint16_t largest = 0, total = 0;
        XmsQueryFree(&largest, &total);
        if (largest < needed) return Warn(SWAP_EXTEND, UNDER_W, "Warning: %s out of space\n");
        uint16_t handle = 0;
        if (uint8_t error = XmsAllocate(static_cast<uint16_t>(needed), &handle))
            return Warn(SWAP_EXTEND, ALWAYS, "Warning: %s Error (%x)\n", error);
        SetControl(SC_HANDLE, handle);
        return true;
    }
    if (GetControl(SC_BLOCK_COUNT) >= BiosExtendedMemorySize() / 16)
        return Warn(SWAP_EXTEND, ALWAYS, "Warning: %s out of space\n");
    return true;
}

// ---- Around the stub ------------------------------------------------------------

// The stub's interrupt handlers for the length of one swap.
struct StubVectors {
    DosInterruptHandler savedDivide, savedBreak;
    StubVectors() : savedDivide(DosGetVector(DOS_VECTOR_DIVIDE)), savedBreak(DosGetVector(DOS_VECTOR_BREAK)) {
        SetControl(SC_IN_PROGRAM, 0);
        SetControl(SC_INTERRUPT_FLAG, 0);
        // A break the shell ignores stays ignored, for the child too.
        if (savedBreak != SIG_IGN) DosSetVector(DOS_VECTOR_BREAK, StubKeyboardBreak);
        DosSetVector(DOS_VECTOR_DIVIDE, StubDivideError);
    }
    ~StubVectors() {
        DosSetVector(DOS_VECTOR_DIVIDE, savedDivide);
        DosSetVector(DOS_VECTOR_BREAK, savedBreak);
    }
    StubVectors(const StubVectors&) = delete;
    StubVectors& operator=(const StubVectors&) = delete;
};

int RunStub(char* const* environment) {
    int status;
    {
        StubVectors vectors;
        status = SwapOutRunSwapIn(environment);
    }
    if (GetControl(SC_INTERRUPT_FLAG)) {
        int error = SysErrno;
        std::raise(SIGINT);
        SysErrno = error;
    }
    return status;
}

// Running through expanded or extended memory (method bit).
int RunInMemory(uint16_t bit, char* const* environment) {
    int status = RunStub(environment);
    int error = SysErrno;
    bool released = bit == SWAP_EXPAND ? ReleaseEms() : ReleaseXms();
    const char* label = bit == SWAP_EXPAND ? "EMS" : "XMS";
    if (status == -2) {
        ReportFailure("%s swap failed (%x)\n", label, static_cast<unsigned>(error));
        Swapping.methods &= static_cast<uint16_t>(~bit);
        return NOT_TRIED;
    }
    if (!released) {
        ReportFailure("%s swap failed (%x)\n", label, static_cast<unsigned>(SysErrno));
        Swapping.methods &= static_cast<uint16_t>(~bit);
        SysErrno = error;
        return status;
    }
    SysErrno = error;
    return status;
}

// ---- The swap file ----------------------------------------------------------------

// Failure path F.
int DiskFailure(const char* message, int error) {
    uint16_t handle = GetControl(SC_HANDLE);
    if (handle != SWAP_NO_HANDLE) SysClose(handle);
    SetControl(SC_HANDLE, SWAP_NO_HANDLE);
    ReleaseSwapFile(Swapping);
    Swapping.methods &= static_cast<uint16_t>(~SWAP_DISK);
    ReportAndRecover("%s", message);
    SysErrno = error;
    ExitStatus = -1;
    return -1;
}

int RunThroughDisk(char* const* environment) {
    SetControl(SC_REUSE_FILE, 0);
    int fd;
    if (!Swapping.fileName[0]) {
        const char* name = nullptr;
        fd = CreateTempFile(O_RDWR | O_CLOEXEC, &name);
        if (fd >= 0) {
            std::strncpy(Swapping.fileName, name, sizeof Swapping.fileName - 1);
            Swapping.fileName[sizeof Swapping.fileName - 1] = '\0';
        }
    } else {
        fd = SysOpen(Swapping.fileName, O_RDWR | O_CLOEXEC, 0);
        SetControl(SC_REUSE_FILE, 1);
    }
    if (fd < 0) return DiskFailure("No Swap files\n", SYS_ENOSPC);
    SetControl(SC_HANDLE, static_cast<uint16_t>(fd));
    SetControl(SC_METHOD, SWAP_METHOD_DISK);
    if (GetControl(SC_REUSE_FILE)) {
        long offset = (long{GetControl(SC_DATA_START)} - GetControl(SC_IMAGE_SEGMENT)) * 16;
        if (SysSeek(fd, offset, SEEK_SET) != offset) return DiskFailure("No Swap files\n", SYS_ENOSPC);
    }
    int status = RunStub(environment);
    if (status == -2) return DiskFailure("Swap file write failed\n", SysErrno);
    int error = SysErrno;
    SysClose(fd);
    SetControl(SC_HANDLE, SWAP_NO_HANDLE);
    SysErrno = error;
    return status;
}

}  // namespace

int PlatformSwapAndRun(const char* path, const uint8_t* tail, char* const* environment) {
    DosStartMemory();
    size_t length = std::strlen(path);
    if (length >= RESIDENT_PATH_SIZE) {
        SysErrno = SYS_EINVAL;
        return -1;
    }
    std::memcpy(ResidentArea(RESIDENT_PATH), path, length + 1);
    std::memcpy(ResidentArea(RESIDENT_TAIL), tail, 128);

    // 1. The length of the image in paragraphs: the shell's blocks and the
    // free ones among them.
    uint16_t psp = DosGetPsp();
    uint16_t image = static_cast<uint16_t>(psp - 1);
    uint32_t g = 0;
    uint16_t s = image;
    for (DosMemoryBlock b = DosReadBlock(s); b.kind == 'M' && s < CHAIN_END; b = DosReadBlock(s)) {
        if (b.owner != psp && b.owner != 0) {
            ReportAndRecover("Fatal: Memory chain corrupt\n");
            return -1;
        }
        g += b.size + 1u;
        s = static_cast<uint16_t>(s + b.size + 1);
    }
    if (g == 0) g = DosReadBlock(image).size + 1u;

    // 2.
    SetControl(SC_IMAGE_SEGMENT, image);
    SetControl(SC_DATA_START, DOS_HEAP_START);
    SetControl(SC_BLOCK_COUNT, static_cast<uint16_t>(g / 1024 + 1));
    SetControl(SC_DATA_BLOCK_COUNT, static_cast<uint16_t>((image + g - DOS_HEAP_START) / 1024 + 1));
    SetControl24(SC_EXTENDED_START, Swapping.extendedStart);

    // 3. Expanded memory.
    if ((Swapping.methods & SWAP_EXPAND) && SetUpExpanded()) {
        SetControl(SC_METHOD, SWAP_METHOD_EMS);
        int status = RunInMemory(SWAP_EXPAND, environment);
        if (status != NOT_TRIED) return status;
    }
    // 4. Extended memory.
    if ((Swapping.methods & SWAP_EXTEND) && SetUpExtended()) {
        SetControl(SC_METHOD, GetControl(SC_HANDLE) != SWAP_NO_HANDLE ? SWAP_METHOD_XMS : SWAP_METHOD_BIOS);
        int status = RunInMemory(SWAP_EXTEND, environment);
        if (status != NOT_TRIED) return status;
    }
    // 5. The swap file.
    if (Swapping.methods & SWAP_DISK) return RunThroughDisk(environment);
    // 6.
    ReportAndRecover("All Swapping methods failed\n");
    SysErrno = SYS_ENOSPC;
    return -1;
}

void PlatformBeforeExit() {
    ReleaseSwapFile(Swapping);
}

void PlatformInterrupted() { ReleaseSwapFile(Swapping); }
