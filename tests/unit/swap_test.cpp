// The swap as the machine sees it: the shell's heap lives in conventional
// memory, a program start writes it out to the storage of each method,
// the child overwrites the memory the shell released, and the image comes
// back intact; the swap file is rewritten in part by the next start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/memory.h"
#include "platform/build.h"
#include "platform/dos/machine/dos_memory.h"
#include "platform/dos/machine/loader.h"
#include "platform/dos/machine/memory_drivers.h"
#include "platform/dos/resident.h"
#include "platform/dos/swap_settings.h"
#include "platform/host/machine_config.h"

namespace {

constexpr const char* SENTINEL = "the shell's own bytes, swapped out and back";

struct SwapImageTest : testing::Test {
    SwapSettings saved = Swapping;
    std::string dir, program;
    char* kept = nullptr;

    void SetUp() override {
        char pattern[] = "/tmp/msw-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // A host program longer than conventional memory: its load module
        // covers all the memory the shell releases.
        program = dir + "/big";
        {
            std::ifstream in("/bin/true", std::ios::binary);
            std::ofstream out(program, std::ios::binary);
            out << in.rdbuf();
            out << std::string(700 * 1024, '\0');
        }
        chmod(program.c_str(), 0755);
        setenv("TMP", ("c:" + dir).c_str(), 1);
        AreaGuard permanent(0);
        kept = CopyString(SENTINEL);
    }
    void TearDown() override {
        Free(kept);
        ReleaseSwapFile(Swapping);
        Swapping = saved;
        unsetenv("TMP");
        unlink(program.c_str());
        rmdir(dir.c_str());
        ConfigureMachine(nullptr);
    }

    int Run(const char* machine, uint16_t methods) {
        ConfigureMachine(machine);
        Swapping.methods = methods;
        std::string path = "C:" + program;
        for (char& c : path)
            if (c == '/') c = '\\';
        uint8_t tail[128] = {0, '\r'};
        char variable[] = "A=b";
        char* environment[] = {variable, nullptr};
        return PlatformSwapAndRun(path.c_str(), tail, environment);
    }

    static bool InConventionalMemory(const void* p) {
        auto* b = static_cast<const uint8_t*>(p);
        return b >= DosAddress(DOS_HEAP_START) && b < DosAddress(DOS_MEMORY_TOP);
    }
    // The first byte past the image: what the child left there stays.
    static uint8_t* PastImage() {
        return DosAddress(static_cast<uint16_t>(GetControl(SC_IMAGE_SEGMENT) + GetControl(SC_BLOCK_COUNT) * 1024));
    }
};

TEST_F(SwapImageTest, TheHeapLivesInConventionalMemory) { EXPECT_TRUE(InConventionalMemory(kept)); }

struct MethodCase {
    const char* machine;
    uint16_t methods;
    uint16_t method;
};

TEST_F(SwapImageTest, EveryMethodTakesTheImageOutAndBack) {
    const MethodCase cases[] = {
        {nullptr, SWAP_DISK | SWAP_EXPAND, SWAP_METHOD_EMS},
        {"ems=none", SWAP_DISK | SWAP_EXPAND, SWAP_METHOD_DISK},
        {nullptr, SWAP_EXTEND, SWAP_METHOD_XMS},
        {"xms=none", SWAP_EXTEND, SWAP_METHOD_BIOS},
    };
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(c.machine ? c.machine : "default");
        ASSERT_EQ(Run(c.machine, c.methods), 0);
        EXPECT_EQ(GetControl(SC_METHOD), c.method);
        EXPECT_STREQ(kept, SENTINEL);
        EXPECT_TRUE(IsLiveBlock(kept));
        // The child's load module ran over the whole of the memory the
        // shell had released, beyond the image as well.
        uint8_t* past = PastImage();
        uint8_t* top = DosAddress(DOS_MEMORY_TOP);
        ASSERT_LT(past, top) << "the heap fills conventional memory";
        EXPECT_EQ(*past, CHILD_MEMORY_FILL);
        EXPECT_EQ(top[-1], CHILD_MEMORY_FILL);
    }
}

TEST_F(SwapImageTest, TheImageReallyLeavesConventionalMemory) {
    // The EMS pages hold the shell's bytes after the run.
    ASSERT_EQ(Run(nullptr, SWAP_EXPAND), 0);
    uint16_t handle;
    ASSERT_EQ(EmsAllocatePages(GetControl(SC_BLOCK_COUNT), &handle), 0);
    uint16_t frame;
    EmsGetPageFrame(&frame);
    bool found = false;
    for (uint16_t page = 0; page < GetControl(SC_BLOCK_COUNT) && !found; ++page) {
        ASSERT_EQ(EmsMapPage(0, page, handle), 0);
        const uint8_t* p = DosAddress(frame);
        found = memmem(p, EMS_PAGE, SENTINEL, std::strlen(SENTINEL)) != nullptr;
    }
    EmsFreePages(handle);
    EXPECT_TRUE(found);
}

TEST_F(SwapImageTest, TheSwapFileIsRewrittenInPart) {
    ASSERT_EQ(Run("ems=none", SWAP_DISK), 0);
    EXPECT_EQ(GetControl(SC_REUSE_FILE), 0);
    std::string host = Swapping.fileName + 2;
    struct stat st;
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_GE(st.st_size, GetControl(SC_BLOCK_COUNT) * 16384);
    // Below data start lies the program's code, its file's bytes: the
    // later swaps skip all of it but what block 0 holds.
    EXPECT_GE((GetControl(SC_DATA_START) - GetControl(SC_IMAGE_SEGMENT)) * 16, 8 * 16384);
    {
        std::ifstream image(host, std::ios::binary), program("/proc/self/exe", std::ios::binary);
        std::string a(4096, '\0'), b(4096, '\0');
        image.seekg((DOS_SHELL_CODE - GetControl(SC_IMAGE_SEGMENT)) * 16);
        image.read(a.data(), 4096);
        program.read(b.data(), 4096);
        EXPECT_EQ(a, b);
    }
    // The code below data start is not written again: a mark there stays.
    {
        std::fstream f(host, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(20000);
        f.put('\x5A');
    }
    ASSERT_EQ(Run("ems=none", SWAP_DISK), 0);
    EXPECT_EQ(GetControl(SC_REUSE_FILE), 1);
    EXPECT_STREQ(kept, SENTINEL);
    std::ifstream f(host, std::ios::binary);
    f.seekg(20000);
    EXPECT_EQ(f.get(), 0x5A);
}

TEST_F(SwapImageTest, ABreakSeenBeforeTheProgramSkipsIt) {
    ConfigureMachine(nullptr);
    // A break counted while the image went out: the stub yields 0 without
    // running the program (which would have made the marker).
    std::string marker = dir + "/marker";
    std::string path = "C:\\USR\\BIN\\TOUCH";
    std::memcpy(ResidentArea(RESIDENT_PATH), path.c_str(), path.size() + 1);
    std::string text = " C:" + marker;
    uint8_t* tail = ResidentArea(RESIDENT_TAIL);
    tail[0] = static_cast<uint8_t>(text.size());
    std::memcpy(tail + 1, text.data(), text.size());
    tail[text.size() + 1] = '\r';
    uint16_t image = static_cast<uint16_t>(DosGetPsp() - 1);
    uint16_t blocks = static_cast<uint16_t>((DosReadBlock(image).size + 1) / 1024 + 1);
    uint16_t handle, frame;
    ASSERT_EQ(EmsAllocatePages(blocks, &handle), 0);
    EmsGetPageFrame(&frame);
    SetControl(SC_BLOCK_COUNT, blocks);
    SetControl(SC_METHOD, SWAP_METHOD_EMS);
    SetControl(SC_HANDLE, handle);
    SetControl(SC_EMS_FRAME, frame);
    SetControl(SC_INTERRUPT_FLAG, 1);
    char* environment[] = {nullptr};
    EXPECT_EQ(SwapOutRunSwapIn(environment), 0);
    EXPECT_EQ(GetControl(SC_INTERRUPT_FLAG), 1);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    EXPECT_STREQ(kept, SENTINEL);
    // Without the break the same program runs.
    SetControl(SC_INTERRUPT_FLAG, 0);
    EXPECT_EQ(SwapOutRunSwapIn(environment), 0);
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
    unlink(marker.c_str());
    EmsFreePages(handle);
}

// The copy of the swap gives what memcpy gives, whichever pages it leaves
// untouched, skips as holding the bytes already or hands back to the host:
// a page that held the bytes of an earlier image and now gets a page of
// zeros reads zero, one that differs in its last byte only is written.
TEST(MachineCopy, GivesWhatACopyGives) {
    constexpr size_t PAGE = 4096;
    enum Fill { ZERO, BYTES, OTHER, NEARLY };
    struct Case {
        const char* name;
        Fill from[4], to[4];
    };
    const Case cases[] = {
        {"bytes over zeros", {BYTES, BYTES, BYTES, BYTES}, {ZERO, ZERO, ZERO, ZERO}},
        {"zeros over bytes", {ZERO, ZERO, ZERO, ZERO}, {OTHER, OTHER, ZERO, OTHER}},
        {"zeros over zeros", {ZERO, ZERO, ZERO, ZERO}, {ZERO, ZERO, ZERO, ZERO}},
        {"mixed", {ZERO, BYTES, ZERO, ZERO}, {OTHER, OTHER, ZERO, OTHER}},
        {"a byte at a page's end", {OTHER, ZERO, ZERO, ZERO}, {ZERO, BYTES, BYTES, ZERO}},
        {"the same bytes", {BYTES, BYTES, OTHER, BYTES}, {BYTES, BYTES, OTHER, NEARLY}},
        {"all but the last byte the same", {BYTES, BYTES, BYTES, BYTES}, {NEARLY, NEARLY, BYTES, NEARLY}},
    };
    auto* from = static_cast<uint8_t*>(std::aligned_alloc(PAGE, 4 * PAGE));
    auto* to = static_cast<uint8_t*>(std::aligned_alloc(PAGE, 4 * PAGE));
    ASSERT_TRUE(from && to);
    auto fill = [](uint8_t* page, Fill f) {
        std::memset(page, 0, PAGE);
        if (f == BYTES) std::memset(page, 0xA5, PAGE);
        if (f == OTHER) page[PAGE - 1] = 1;
        if (f == NEARLY) {
            std::memset(page, 0xA5, PAGE);
            page[PAGE - 1] = 0;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 4; ++i) {
            fill(from + i * PAGE, c.from[i]);
            fill(to + i * PAGE, c.to[i]);
        }
        DosCopyMemory(to, from, 4 * PAGE);
        EXPECT_EQ(std::memcmp(to, from, 4 * PAGE), 0);
        // Not whole pages: a plain copy.
        fill(to, OTHER);
        DosCopyMemory(to + 1, from + 1, PAGE - 2);
        EXPECT_EQ(std::memcmp(to + 1, from + 1, PAGE - 2), 0);
        EXPECT_EQ(to[PAGE - 1], 1);
    }
    std::free(from);
    std::free(to);
}

// The same through the EMS page frame, with a page the driver hands out
// again: what an earlier handle left in it never comes back as the image.
TEST(MachineCopy, AnEmsPageHandedOutAgainTakesTheNewBytes) {
    ConfigureMachine(nullptr);
    uint16_t frame = 0, handle = 0;
    ASSERT_EQ(EmsGetPageFrame(&frame), 0);
    ASSERT_EQ(EmsAllocatePages(1, &handle), 0);
    ASSERT_EQ(EmsMapPage(0, 0, handle), 0);
    std::memset(DosAddress(frame), 0x5A, EMS_PAGE);
    ASSERT_EQ(EmsFreePages(handle), 0);
    ASSERT_EQ(EmsAllocatePages(1, &handle), 0);
    ASSERT_EQ(EmsMapPage(0, 0, handle), 0);
    auto* zeros = static_cast<uint8_t*>(std::aligned_alloc(4096, EMS_PAGE));
    ASSERT_TRUE(zeros);
    std::memset(zeros, 0, EMS_PAGE);
    DosCopyMemory(DosAddress(frame), zeros, EMS_PAGE);
    const uint8_t* page = DosAddress(frame);
    EXPECT_TRUE(std::all_of(page, page + EMS_PAGE, [](uint8_t b) { return b == 0; }));
    std::free(zeros);
    EmsFreePages(handle);
}

}  // namespace
