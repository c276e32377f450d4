// The test environment itself: a window on the display, the registry, a
// named mapping shared with a child process, and libpng.
#include <windows.h>
#include <png.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Both sides of the sharing test use this name: the parent creates the mapping, and main opens it
// in the child.
const wchar_t kMappingName[] = L"HpSmokeTestMapping";
const DWORD kChildMark = 0x5EC0DE42;

std::wstring SelfPath() {
    wchar_t buf[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return buf;
}

// DefWindowProcW returns 0 for WM_USER + 1, so an answer of 77 proves that the message reached
// this procedure.
LRESULT CALLBACK SmokeWndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 1) return 77;
    return DefWindowProcW(h, m, w, l);
}

TEST(Smoke, WindowOnDisplay) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = SmokeWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"HpSmokeWindow";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND h = CreateWindowExW(0, L"HpSmokeWindow", L"smoke", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             10, 10, 200, 100, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(IsWindowVisible(h));
    // The window belongs to this thread, so SendMessageW calls the procedure directly and no
    // message loop is needed.
    EXPECT_EQ(SendMessageW(h, WM_USER + 1, 0, 0), 77);
    EXPECT_EQ(FindWindowW(L"HpSmokeWindow", L"smoke"), h);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    HDC dc = GetDC(h);
    ASSERT_NE(dc, nullptr);
    ReleaseDC(h, dc);
    EXPECT_TRUE(DestroyWindow(h));
}

TEST(Smoke, RegistryRoundTrip) {
    const wchar_t* path = L"Software\\Korvane\\HpSmokeTest";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t text[] = L"12";
    // The size is in bytes and includes the terminator: three wchar_t of 2 bytes, so 6.
    ASSERT_EQ(RegSetValueExW(key, L"VALUE", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    RegCloseKey(key);

    wchar_t back[16] = {};
    DWORD size = sizeof back, type = 0;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, path, L"VALUE", RRF_RT_ANY, &type, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_STREQ(back, L"12");
    // Removes only the last key of the path; parent keys that the creation may have added stay.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
}

TEST(Smoke, MappingSharedWithChild) {
    // INVALID_HANDLE_VALUE backs the 64 bytes with the paging file. The handle must stay open
    // until the child has opened the name, which goes away with the last reference.
    HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, kMappingName);
    ASSERT_NE(map, nullptr);
    // volatile makes the check after the wait read memory again instead of reusing the 0 stored
    // below, since another process changes it.
    auto* view = static_cast<volatile DWORD*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    view[0] = 0;

    std::wstring exe = SelfPath();
    std::wstring cmd = L"\"" + exe + L"\" --child";
    // CreateProcessW may write into its command line, so it gets a mutable copy; the iterators
    // leave out the terminator, which is added by hand.
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << "CreateProcessW failed with error " << GetLastError();
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    // Starts as a failure, so the check below cannot pass if the exit code is not fetched. The
    // child returns 2 when it cannot open the mapping and 3 when it cannot map it.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(view[0], kChildMark);
    UnmapViewOfFile(const_cast<DWORD*>(view));
    CloseHandle(map);
}

TEST(Smoke, PngDecodesThroughLibpng) {
    std::wstring path = std::wstring(HP_BUILD_DIR) + L"\\assets\\fixtures\\smoke.png";
    FILE* f = _wfopen(path.c_str(), L"rb");
    ASSERT_NE(f, nullptr) << "missing " << std::string(path.begin(), path.end());
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    ASSERT_NE(png, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_NE(info, nullptr);
    // With no error handler given, libpng reports errors by jumping back here, so this must
    // precede the reading calls.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        FAIL() << "libpng reported an error";
    }
    png_init_io(png, f);
    // Expansion turns palette entries into RGB and transparency data into alpha. The whole image
    // is read here, so the file can be closed next.
    png_read_png(png, info, PNG_TRANSFORM_EXPAND, nullptr);
    fclose(f);
    EXPECT_EQ(png_get_image_width(png, info), 4u);
    EXPECT_EQ(png_get_image_height(png, info), 3u);
    EXPECT_EQ(png_get_channels(png, info), 4);
    // The rows belong to the libpng structures and are valid only until these are destroyed.
    png_bytepp rows = png_get_rows(png, info);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[0][0], 255);  // R of the opaque red corner
    EXPECT_EQ(rows[0][1], 0);
    EXPECT_EQ(rows[0][3], 255);  // its alpha
    // Row 2, pixel 3, alpha: 3 * 4 + 3 = 15, the last byte of a 16-byte row.
    EXPECT_LT(rows[2][3 * 4 + 3], 255);  // the far corner fades
    png_destroy_read_struct(&png, &info, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before GoogleTest starts, so the child runs no tests and starts no further child.
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
        HANDLE map = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kMappingName);
        if (!map) return 2;
        auto* view = static_cast<DWORD*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (!view) return 3;
        view[0] = kChildMark;
        UnmapViewOfFile(view);
        CloseHandle(map);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
