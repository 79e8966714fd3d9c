// The resident stub: the image out, the child run, the image back.
//
// SwapOutRunSwapIn works on the emulated memory alone: it writes the
// image (the conventional memory from the shell's first control block, in
// 16 KB blocks) to the storage SwapControl names, builds the child's
// environment over the non-resident code, shrinks the shell's memory to
// the resident segment and that environment, runs the child through the
// loader (which loads it into the memory just released), and reads the
// image back, block 0 last because block 0 holds the stub's own record.
// Between the write and the read nothing may touch the shell's heap: it is
// not there.  The only host state used meanwhile lies outside the image.
#include <csignal>
#include <cstring>

#include "platform/dos/machine/bios.h"
#include "platform/dos/machine/dos_interrupts.h"
#include "platform/dos/machine/dos_machine.h"
#include "platform/dos/machine/dos_memory.h"
#include "platform/dos/machine/loader.h"
#include "platform/dos/machine/memory_drivers.h"
#include "platform/dos/resident.h"
#include "platform/dos/swap_settings.h"
#include "platform/host/runtime_errors.h"
#include "platform/system.h"

namespace {

constexpr uint16_t BLOCK_PARAGRAPHS = SWAP_BLOCK / 16;
constexpr char RELOAD_PANIC[] = "PANIC: Swap file re-load error - REBOOT\n\r$";
constexpr char DIVIDE_PANIC[] = "PANIC: Divide by zero\n\r$";

uint8_t* Block(uint16_t segment) { return DosAddress(segment); }

// A failure of the write: the error number from the system's code.
int WriteFailed(uint16_t code) {
    SysSystemError = code;
    SysErrno = RuntimeErrnoFor(code);
    return -2;
}

int WriteFailedWith(int error, uint16_t status) {
    SysSystemError = status;
    SysErrno = error;
    return -2;
}

// ---- Disk ---------------------------------------------------------------

int WriteFileBlocks(uint16_t handle, uint16_t segment, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t done;
        if (uint16_t e = DosWriteFile(handle, Block(static_cast<uint16_t>(segment + i * BLOCK_PARAGRAPHS)),
                                      SWAP_BLOCK, &done))
            return WriteFailed(e);
        if (done != SWAP_BLOCK) return WriteFailedWith(SYS_ENOSPC, 0);
    }
    return 0;
}

bool ReadFileBlocks(uint16_t handle, uint16_t segment, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t done;
        if (DosReadFile(handle, Block(static_cast<uint16_t>(segment + i * BLOCK_PARAGRAPHS)), SWAP_BLOCK, &done) ||
            done != SWAP_BLOCK)
            return false;
    }
    return true;
}

bool SeekFile(uint16_t handle, uint32_t offset) {
    uint32_t at;
    return DosMoveFilePointer(handle, static_cast<int32_t>(offset), 0, &at) == DOS_OK && at == offset;
}

// ---- The BIOS block move ------------------------------------------------

void SetDescriptor(uint8_t* d, uint32_t base) {
    DosPoke16(d, 0x4000);
    DosPoke16(d + 2, static_cast<uint16_t>(base));
    d[4] = static_cast<uint8_t>(base >> 16);
    d[5] = 0x93;
    DosPoke16(d + 6, 0);
}

// Moves count blocks from one linear address to another.
uint8_t BiosMove(uint32_t from, uint32_t to, uint16_t count) {
    uint8_t* table = ResidentArea(RESIDENT_MOVE_TABLE);
    std::memset(table, 0, 48);
    for (uint16_t i = 0; i < count; ++i) {
        SetDescriptor(table + 0x10, from + i * SWAP_BLOCK);
        SetDescriptor(table + 0x18, to + i * SWAP_BLOCK);
        if (uint8_t status = BiosBlockMove(SWAP_BLOCK / 2, RESIDENT_SEGMENT, RESIDENT_MOVE_TABLE)) return status;
    }
    return 0;
}

// ---- XMS --------------------------------------------------------------------

uint8_t XmsTransfer(uint32_t length, uint16_t fromHandle, uint32_t fromOffset, uint16_t toHandle,
                    uint32_t toOffset) {
    uint8_t* record = ResidentArea(RESIDENT_MOVE_TABLE);
    DosPoke32(record, length);
    DosPoke16(record + 4, fromHandle);
    DosPoke32(record + 6, fromOffset);
    DosPoke16(record + 10, toHandle);
    DosPoke32(record + 12, toOffset);
    return XmsMove(RESIDENT_SEGMENT, RESIDENT_MOVE_TABLE);
}

uint32_t FarPointer(uint16_t segment) { return static_cast<uint32_t>(segment) << 16; }

// ---- EMS ----------------------------------------------------------------------

uint8_t EmsBlock(uint16_t handle, uint16_t logical, uint16_t segment, bool out) {
    if (uint8_t status = EmsMapPage(0, logical, handle)) return status;
    uint8_t* frame = DosAddress(GetControl(SC_EMS_FRAME));
    if (out)
        DosCopyMemory(frame, Block(segment), SWAP_BLOCK);
    else
        DosCopyMemory(Block(segment), frame, SWAP_BLOCK);
    return 0;
}

// Writes the image out.  0, or -2 with the error number set.
int WriteImage() {
    uint16_t method = GetControl(SC_METHOD);
    uint16_t image = GetControl(SC_IMAGE_SEGMENT);
    uint16_t count = GetControl(SC_BLOCK_COUNT);
    uint16_t handle = GetControl(SC_HANDLE);
    switch (method) {
    case SWAP_METHOD_DISK:
        if (GetControl(SC_REUSE_FILE)) {
            // The code below data start is in the file already.
            if (int r = WriteFileBlocks(handle, GetControl(SC_DATA_START), GetControl(SC_DATA_BLOCK_COUNT))) return r;
            if (!SeekFile(handle, 0)) return WriteFailedWith(SYS_ENOSPC, 0);
            return WriteFileBlocks(handle, image, 1);
        }
        return WriteFileBlocks(handle, image, count);
    case SWAP_METHOD_BIOS:
        if (uint8_t status = BiosMove(GetControl24(SC_IMAGE_START), GetControl24(SC_EXTENDED_START), count))
            return WriteFailedWith(status, status);
        return 0;
    case SWAP_METHOD_EMS:
        for (uint16_t i = 0; i < count; ++i)
            if (uint8_t status = EmsBlock(handle, i, static_cast<uint16_t>(image + i * BLOCK_PARAGRAPHS), true))
                return WriteFailedWith(status, status);
        return 0;
    case SWAP_METHOD_XMS:
        if (uint8_t status = XmsTransfer(uint32_t{count} * SWAP_BLOCK, 0, FarPointer(image), handle, 0))
            return WriteFailedWith(status, status);
        return 0;
    default: return WriteFailedWith(SYS_EINVAL, 0);
    }
}

// Reads the image back: blocks 1 to n - 1 (first), or block 0 (last).
bool ReadImage(bool blockZero) {
    uint16_t method = GetControl(SC_METHOD);
    uint16_t image = GetControl(SC_IMAGE_SEGMENT);
    uint16_t count = GetControl(SC_BLOCK_COUNT);
    uint16_t handle = GetControl(SC_HANDLE);
    uint16_t first = blockZero ? 0 : 1;
    uint16_t n = blockZero ? 1 : static_cast<uint16_t>(count - 1);
    uint16_t segment = static_cast<uint16_t>(image + first * BLOCK_PARAGRAPHS);
    if (n == 0) return true;
    switch (method) {
    case SWAP_METHOD_DISK: return SeekFile(handle, first * SWAP_BLOCK) && ReadFileBlocks(handle, segment, n);
    case SWAP_METHOD_BIOS:
        return BiosMove(GetControl24(SC_EXTENDED_START) + first * SWAP_BLOCK, GetControl24(SC_IMAGE_START) + first * SWAP_BLOCK,
                        n) == 0;
    case SWAP_METHOD_EMS:
        for (uint16_t i = 0; i < n; ++i)
            if (EmsBlock(handle, static_cast<uint16_t>(first + i), static_cast<uint16_t>(segment + i * BLOCK_PARAGRAPHS),
                         false))
                return false;
        return true;
    case SWAP_METHOD_XMS:
        return XmsTransfer(uint32_t{n} * SWAP_BLOCK, handle, first * SWAP_BLOCK, 0, FarPointer(segment)) == 0;
    default: return false;
    }
}

[[noreturn]] void ReloadPanic() {
    uint8_t character, attribute;
    BiosReadCharacter(0, &character, &attribute);
    uint8_t colour = attribute & 0x0F;
    for (uint16_t at = RESIDENT_RELOAD_PANIC; at < RESIDENT_DIVIDE_PANIC && *ResidentArea(at) != '$'; ++at)
        BiosTeletype(*ResidentArea(at), 0, colour);
    // The shell's memory is no longer usable: the process ends at once,
    // taking only its swap file with it (its name lies outside the image).
    if (GetControl(SC_METHOD) == SWAP_METHOD_DISK) DosCloseFile(GetControl(SC_HANDLE));
    ReleaseSwapFile(Swapping);
    DosTerminate(255);
}

// Puts the environment strings over the non-resident code; gives the
// paragraph after its final zero word.
uint16_t BuildEnvironmentBlock(char* const* environment) {
    uint8_t* out = DosAddress(NON_RESIDENT_SEGMENT);
    size_t n = 0;
    for (char* const* e = environment; e && *e; ++e) {
        size_t length = std::strlen(*e) + 1;
        std::memcpy(out + n, *e, length);
        n += length;
    }
    out[n++] = 0;
    out[n++] = 0;
    return static_cast<uint16_t>(NON_RESIDENT_SEGMENT + (n + 15) / 16);
}

// Frees every block after the shell's first up to the last, and ends the
// first with the environment.
void ShrinkShell(uint16_t image, uint16_t end) {
    DosMemoryBlock first = DosReadBlock(image);
    if (first.kind == 'M') {
        uint16_t s = static_cast<uint16_t>(image + first.size + 1);
        for (DosMemoryBlock b = DosReadBlock(s); b.kind == 'M'; b = DosReadBlock(s)) {
            DosFreeMemory(static_cast<uint16_t>(s + 1));
            s = static_cast<uint16_t>(s + b.size + 1);
        }
    }
    uint16_t largest;
    DosResizeMemory(static_cast<uint16_t>(image + 1), static_cast<uint16_t>(end - image - 1), &largest);
}

// Puts the first two names of the tail into the file control blocks.
void ParseControlBlocks() {
    const uint8_t* tail = ResidentArea(RESIDENT_TAIL);
    char text[128];
    std::memcpy(text, tail + 1, tail[0]);
    text[tail[0]] = '\0';
    const char* rest = DosParseFileName(text, ResidentArea(RESIDENT_FCB1));
    DosParseFileName(rest, ResidentArea(RESIDENT_FCB2));
}

}  // namespace

uint8_t* ResidentArea(uint16_t offset) { return DosAddress(RESIDENT_SEGMENT, offset); }

uint16_t GetControl(SwapControlField field) { return DosPeek16(ResidentArea(RESIDENT_CONTROL + field)); }
void SetControl(SwapControlField field, uint16_t value) {
    if (field == SC_IN_PROGRAM)
        *ResidentArea(RESIDENT_CONTROL + field) = static_cast<uint8_t>(value);
    else
        DosPoke16(ResidentArea(RESIDENT_CONTROL + field), value);
}
uint32_t GetControl24(SwapControlField field) {
    const uint8_t* p = ResidentArea(RESIDENT_CONTROL + field);
    return DosPeek16(p) | static_cast<uint32_t>(p[2]) << 16;
}
void SetControl24(SwapControlField field, uint32_t value) {
    uint8_t* p = ResidentArea(RESIDENT_CONTROL + field);
    DosPoke16(p, static_cast<uint16_t>(value));
    p[2] = static_cast<uint8_t>(value >> 16);
}

int SwapOutRunSwapIn(char* const* environment) {
    // 1. The image and the loader's block.
    uint16_t image = static_cast<uint16_t>(DosGetPsp() - 1);
    SetControl(SC_IMAGE_SEGMENT, image);
    SetControl24(SC_IMAGE_START, uint32_t{image} * 16);
    uint8_t* block = ResidentArea(RESIDENT_LOADER_BLOCK);
    DosPoke16(block, NON_RESIDENT_SEGMENT);
    DosPoke16(block + 2, RESIDENT_TAIL);
    DosPoke16(block + 4, RESIDENT_SEGMENT);
    DosPoke16(block + 6, RESIDENT_FCB1);
    DosPoke16(block + 8, RESIDENT_SEGMENT);
    DosPoke16(block + 10, RESIDENT_FCB2);
    DosPoke16(block + 12, RESIDENT_SEGMENT);
    PlaceResidentTexts();
    // 2.
    ParseControlBlocks();

    // 3. The image out, with the program's code in it.
    DosLoadProgramCode();
    uint16_t count = GetControl(SC_BLOCK_COUNT);
    DosPoisonGuard poison(DosAddress(image), size_t{count} * SWAP_BLOCK);
    if (int r = WriteImage()) return r;

    // 4, 5. Only the resident part is left.
    uint16_t end = BuildEnvironmentBlock(environment);
    ShrinkShell(image, end);

    // 6, 7. The program, unless a break came first.
    DosCheckInputStatus();
    int status = 0;
    if (!GetControl(SC_INTERRUPT_FLAG)) {
        SetControl(SC_IN_PROGRAM, 1);
        uint16_t e = DosExecute(reinterpret_cast<const char*>(ResidentArea(RESIDENT_PATH)), RESIDENT_SEGMENT,
                                RESIDENT_LOADER_BLOCK);
        SetControl(SC_IN_PROGRAM, 0);
        if (e) {
            status = -1;
            SysSystemError = e;
            SysErrno = RuntimeErrnoFor(e);
        } else {
            // A child ended by a keyboard break (termination type 1) needs
            // no count of its own here: the terminal gives the break to the
            // shell as well, and the keyboard-break handler has counted it.
            // A child that raised the signal itself was not interrupted by
            // the user, and the shell does not take it as an interrupt.
            status = DosGetReturnCode() & 0xFF;
        }
    }

    // 8, 9. The image back, block 0 (the stub itself) last.
    if (!ReadImage(false)) ReloadPanic();
    uint16_t interrupted = GetControl(SC_INTERRUPT_FLAG);
    if (!ReadImage(true)) ReloadPanic();
    SetControl(SC_INTERRUPT_FLAG, interrupted);
    SetControl(SC_EXIT_CODE, static_cast<uint16_t>(status));
    return status;
}

void StubKeyboardBreak(int) {
    uint8_t* flag = ResidentArea(RESIDENT_CONTROL + SC_INTERRUPT_FLAG);
    DosPoke16(flag, static_cast<uint16_t>(DosPeek16(flag) + 1));
    // With the in-program flag set DOS would end the child now; here the
    // child has the break from the terminal itself.
}

void PlaceResidentTexts() {
    static_assert(sizeof RELOAD_PANIC - 1 == RESIDENT_DIVIDE_PANIC - RESIDENT_RELOAD_PANIC);
    static_assert(sizeof DIVIDE_PANIC - 1 == RESIDENT_STACK - RESIDENT_DIVIDE_PANIC);
    std::memcpy(ResidentArea(RESIDENT_RELOAD_PANIC), RELOAD_PANIC, sizeof RELOAD_PANIC - 1);
    std::memcpy(ResidentArea(RESIDENT_DIVIDE_PANIC), DIVIDE_PANIC, sizeof DIVIDE_PANIC - 1);
}

void StubDivideError(int) {
    DosPrintString(reinterpret_cast<const char*>(ResidentArea(RESIDENT_DIVIDE_PANIC)));
    DosTerminate(255);
}
