// KvIoDll as its callers meet it: every export found by its plain name, and
// the answers of a process that never started the driver.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "kvio_exports.h"
#include "smbus_types.h"

namespace {

// Loads the built DLL once for the suite and looks its exports up by name, as a client program
// would. The tests share the module handle, which is released after the last of them.
// InitialDriver is looked up but not called, so the answers checked are those of a library with no
// wizard and no device.
class DllExports : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::wstring path = std::wstring(HP_BUILD_DIR) + L"\\io_library\\" KVIO_DLL_NAME;
        // A failed load is not reported here; it leaves lib_ null for a test's own ASSERT_NE to
        // catch.
        lib_ = LoadLibraryW(path.c_str());
    }
    static void TearDownTestSuite() {
        if (lib_) FreeLibrary(lib_);
        lib_ = nullptr;
    }
    template <typename T>
    static T Get(const char* name) {
        // The step through void* avoids compiler warnings about casting between unrelated function
        // pointer types.
        return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(lib_, name)));
    }
    static inline HMODULE lib_ = nullptr;
};

TEST_F(DllExports, EveryExportHasItsPlainName) {
    ASSERT_NE(lib_, nullptr);
    const char* names[] = {"InitialDriver", "GetDriverHandle", "UninstallDriver", "IoProtocol", "IsaProtocol",
                           "PciProtocol", "PciProtocol2", "MemoryProtocol", "MsrProtocol", "SMBusProtocol",
                           "ECProtocol", "ECOCDeck", "CopyBiosIdSection", "GetSMBusBaseAddress", "GetSMBusType"};
    for (const char* name : names) EXPECT_NE(GetProcAddress(lib_, name), nullptr) << name;
}

TEST_F(DllExports, WithoutInitialDriverNothingIsThere) {
    ASSERT_NE(lib_, nullptr);
    EXPECT_EQ(Get<PFN_GetDriverHandle>("GetDriverHandle")(), nullptr);
    EXPECT_EQ(Get<PFN_UninstallDriver>("UninstallDriver")(), 0);
    EXPECT_EQ(Get<PFN_GetSMBusBaseAddress>("GetSMBusBaseAddress")(0), 0);
    EXPECT_EQ(Get<PFN_GetSMBusBaseAddress>("GetSMBusBaseAddress")(1), 0);
    EXPECT_EQ(Get<PFN_GetSMBusType>("GetSMBusType")(), static_cast<DWORD>(SMBUS_TYPE_NONE));
    BYTE b = 0;
    DWORD d = 0, lo = 1, hi = 1;
    // With a null device these calls have to fail by themselves, without a driver to refuse them.
    EXPECT_EQ(Get<PFN_IsaProtocol>("IsaProtocol")(nullptr, 1, 0x2E, 0x2F, 0x20, &b), FALSE);
    EXPECT_EQ(Get<PFN_PciProtocol2>("PciProtocol2")(nullptr, 1, 0x80000000, &d), FALSE);
    EXPECT_EQ(Get<PFN_MsrProtocol>("MsrProtocol")(nullptr, 1, 0x10, &lo, &hi), FALSE);
}

TEST_F(DllExports, CarriesItsVersionResource) {
    wchar_t path[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(lib_, path, MAX_PATH), 0u);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
    wchar_t* text = nullptr;
    UINT len = 0;
    // 0409 is US English and 04b0 is code page 1200, Unicode. The returned text points into block,
    // which must therefore outlive the comparison.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\InternalName",
                               reinterpret_cast<void**>(&text), &len));
    EXPECT_STREQ(text, L"KvIoCmd");
}

}  // namespace
