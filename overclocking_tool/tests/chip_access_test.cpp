// The product's access object without a usable hardware I/O library: every
// call answers 0, touches no buffer and leaves no handle behind.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/chip_access.h"

using namespace oc;

namespace {

void ExpectAllFail(ChipAccess& io) {
    BYTE b[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    DWORD d = 0x5A5A5A5A, lo = 0x5A5A5A5A, hi = 0x5A5A5A5A;
    EXPECT_FALSE(io.CallSMBusProtocol(1, 8, 0x400, 0xD2, 0, 4, b));
    EXPECT_FALSE(io.CallIsaProtocol(1, 0x2E, 0x2F, 0x20, b));
    EXPECT_FALSE(io.CallIoProtocol(1, 0x2E, 0, b));
    EXPECT_FALSE(io.CallECProtocol(1, 0xC40, b));
    EXPECT_FALSE(io.CallPciProtocol(1, 0, 0, 0, 0, &d));
    EXPECT_FALSE(io.CallMemoryProtocol(1, 0xFED14C00, 1, 1, b));
    EXPECT_FALSE(io.CallMsrProtocol(1, 0x10, &lo, &hi));
    const BYTE untouched[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    EXPECT_EQ(0, memcmp(untouched, b, 4));
    EXPECT_EQ(0x5A5A5A5Au, d);
    EXPECT_EQ(0x5A5A5A5Au, lo);
    EXPECT_EQ(0x5A5A5A5Au, hi);
}

TEST(KvIoChipAccess, MissingLibraryHandleOrExport) {
    KvIoChipAccess noLibrary(nullptr, reinterpret_cast<HANDLE>(0x44), 1);
    ExpectAllFail(noLibrary);
    // A library without the exports (this program's own module).
    KvIoChipAccess noExports(GetModuleHandleW(nullptr), reinterpret_cast<HANDLE>(0x44), 1);
    ExpectAllFail(noExports);
    // The right library but a driver handle of 0: nothing is called.
    HMODULE self = GetModuleHandleW(L"kernel32.dll");
    KvIoChipAccess noHandle(self, nullptr, 1);
    ExpectAllFail(noHandle);

    HANDLE overclocking = CreateMutexW(nullptr, FALSE, L"KR_OVERCLOCKING");
    DWORD before = 0, after = 0;
    GetProcessHandleCount(GetCurrentProcess(), &before);
    for (int i = 0; i < 100; ++i) ExpectAllFail(noExports);
    GetProcessHandleCount(GetCurrentProcess(), &after);
    EXPECT_EQ(before, after);
    CloseHandle(overclocking);
}

}  // namespace
