// kvcpuid.dll as the overclocking tool uses it: loaded by path, the exports
// looked up by name, the object made with the driver's handle and queried
// on each board model of the stand-in driver.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "kvcpuid.h"
#include "test_support/driver.h"

using namespace drvtest;

namespace {

// Shared by the whole suite: the library is loaded and the driver started once, and the tests
// reuse the same device handle.
HMODULE gLib = nullptr;
PFN_CreateCpuInfo gCreate = nullptr;
PFN_DestroyCpuInfo gDestroy = nullptr;
HANDLE gDevice = INVALID_HANDLE_VALUE;

std::string Text(KvCpuInfo* info, unsigned id, int* result) {
    char text[KVCPUID_TEXT_SIZE] = "stale";
    *result = info->ops->QueryText(info, id, text);
    return text;
}

// The driver keeps its selected board and register values from one test to the next, so a test
// that depends on a model selects it first.
class Kvcpuid : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gLib = LoadLibraryW((std::wstring(HP_BUILD_DIR) + L"\\platform\\cpu_info\\" KVCPUID_DLL_NAME).c_str());
        ASSERT_NE(nullptr, gLib) << GetLastError();
        // The step through void* avoids compiler warnings about casting between unrelated function
        // types.
        gCreate = reinterpret_cast<PFN_CreateCpuInfo>(reinterpret_cast<void*>(GetProcAddress(gLib, "CreateCpuInfo")));
        gDestroy = reinterpret_cast<PFN_DestroyCpuInfo>(reinterpret_cast<void*>(GetProcAddress(gLib, "DestroyCpuInfo")));
        // The driver reads its configured board type when it starts, so the old service and the
        // registry value are dealt with before the install.
        RemoveService();
        RemoveBoardTypeValue();
        ASSERT_EQ(0u, InstallAndStart(DriverPath()));
        gDevice = OpenDevice();
    }
    static void TearDownTestSuite() {
        // Closed before the service is removed, because a driver cannot unload while a handle to
        // its device is open.
        if (gDevice != INVALID_HANDLE_VALUE) CloseHandle(gDevice);
        gDevice = INVALID_HANDLE_VALUE;
        RemoveService();
        if (gLib) FreeLibrary(gLib);
    }
    // SetUpTestSuite does not assert the export lookups or the device handle. A fatal failure here
    // skips the test body, which would otherwise call through null pointers.
    void SetUp() override {
        ASSERT_NE(nullptr, gCreate);
        ASSERT_NE(nullptr, gDestroy);
        ASSERT_NE(INVALID_HANDLE_VALUE, gDevice);
    }
};

}  // namespace

TEST_F(Kvcpuid, RatiosOfEachBoardModel) {
    struct Case {
        uint32_t type;
        const char* reference;
        const char* current;
    } cases[] = {{1, "9", "9"}, {2, "9", "9"}, {3, "10.5", "10.5"}, {4, "20", "20"}};
    for (const Case& c : cases) {
        // Switches the model behind the open handle, with no driver restart.
        ASSERT_TRUE(BoardOp(gDevice, BOARD_OP_SELECT, 0, 0, 0, c.type).ok);
        KvCpuInfo* info = gCreate(gDevice);
        ASSERT_NE(nullptr, info) << c.type;
        int r = 0;
        EXPECT_EQ(c.reference, Text(info, KVCPUID_REFERENCE_RATIO, &r)) << c.type;
        EXPECT_EQ(1, r);
        EXPECT_EQ(c.current, Text(info, KVCPUID_CURRENT_RATIO, &r)) << c.type;
        EXPECT_EQ(1, r);
        int value = 0;
        EXPECT_EQ(1, info->ops->QueryNumber(info, KVCPUID_TSC_AT_REFERENCE, &value));
        EXPECT_EQ(1, value);
        // The brand comes from CPUID directly, not through the driver, so it varies by machine and
        // only its presence can be checked.
        EXPECT_FALSE(Text(info, KVCPUID_NAME, &r).empty()) << "the host processor's brand";
        EXPECT_EQ(1, r);
        gDestroy(info);
    }
}

TEST_F(Kvcpuid, CurrentRatioFollowsTheProcessor) {
    ASSERT_TRUE(BoardOp(gDevice, BOARD_OP_SELECT, 0, 0, 0, 3).ok);
    // Made before the register changes, so the new ratio below shows that each query reads the
    // registers again. The reference stays at 10.5 because the upper half, 0x4A22, is unchanged.
    KvCpuInfo* info = gCreate(gDevice);
    ASSERT_NE(nullptr, info);
    // The E7400 steps down to ratio 6: PERF_STATUS bits 12:8 and no half.
    ASSERT_TRUE(BoardOp(gDevice, BOARD_OP_REG_SET, BOARD_DEV_MSR, 0x198, 0, 0x00000622, 0x00004A22).ok);
    int r = 0;
    EXPECT_EQ("6", Text(info, KVCPUID_CURRENT_RATIO, &r));
    EXPECT_EQ("10.5", Text(info, KVCPUID_REFERENCE_RATIO, &r));
    // The registers come from the driver: its log shows the reads.
    std::vector<BoardLogEntry> log = ReadLog(gDevice, true);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(uint32_t(BOARD_LOG_MSR_READ), log.back().kind);
    // The reference query ran last, and on this model it ends with PERF_STATUS after trying
    // platform info.
    EXPECT_EQ(0x198u, log.back().address);
    gDestroy(info);
}

TEST_F(Kvcpuid, WithoutTheDriverEveryQueryFails) {
    EXPECT_EQ(nullptr, gCreate(nullptr));
    EXPECT_EQ(nullptr, gCreate(INVALID_HANDLE_VALUE));
    gDestroy(nullptr);
    // A handle that is not the driver's: the registers cannot be read.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Creation rejects only null and INVALID_HANDLE_VALUE and does not probe the handle, so a
    // wrong one shows up at the first register query.
    KvCpuInfo* info = gCreate(event);
    ASSERT_NE(nullptr, info);
    int r = 1;
    EXPECT_EQ("", Text(info, KVCPUID_REFERENCE_RATIO, &r));
    EXPECT_EQ(0, r);
    EXPECT_EQ("", Text(info, KVCPUID_CURRENT_RATIO, &r));
    EXPECT_EQ(0, r);
    gDestroy(info);
    // The object only borrows its handle; destroying it leaves the closing to the caller.
    CloseHandle(event);
}
