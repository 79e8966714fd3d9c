// The swap as the machine sees it: the shell's heap lives in conventional
// memory, a program start writes it out to the storage of each method,
// the child overwrites the memory the shell released, and the image comes
// back intact; the swap file is rewritten in part by the next start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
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

}  // namespace
