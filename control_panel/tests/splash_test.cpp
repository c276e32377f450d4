// The board splash: its colour-key region, and a window that lives and dies on
// its own thread.
#include "panel/splash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Folder of the running test program, with its trailing backslash.
std::wstring ModuleFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

// A 4 x 3 bitmap; magenta where mask has a 1.
HBITMAP MakeBitmap(const char* mask) {
    BITMAPINFO bi = {};
    // The negative height stores the top row first, so pixel (x, y) is mask[y * 4 + x]. At 32 bits
    // per pixel the rows have no padding.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -3, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<DWORD*>(bits);
    // A 32-bit pixel holds red and blue in the opposite order to a COLORREF. Magenta has both at
    // 255, so it is the same number either way.
    for (int i = 0; i < 12; ++i) px[i] = mask[i] == '1' ? 0xFF00FF : 0x102030;
    return bmp;
}

TEST(Splash, RegionCutsTheKeyColour) {
    const char* mask = "1001"
                       "0000"
                       "1111";
    HBITMAP bmp = MakeBitmap(mask);
    HRGN rgn = CSplashScreenEx::CreateRegionFromColorKey(bmp, RGB(255, 0, 255));
    ASSERT_NE(rgn, nullptr);
    // A point must lie in the region exactly where the mask has a 0: two pixels in the top row,
    // four in the middle, none in the bottom.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(PtInRegion(rgn, x, y) != FALSE, mask[y * 4 + x] == '0') << x << "," << y;
    DeleteObject(rgn);
    DeleteObject(bmp);

    // Without the key colour the region is the whole picture; all key gives an empty one.
    bmp = MakeBitmap("000000000000");
    rgn = CSplashScreenEx::CreateRegionFromColorKey(bmp, RGB(255, 0, 255));
    RECT box;
    // SIMPLEREGION means one single rectangle, and its right and bottom edges lie one past the
    // last pixel.
    EXPECT_EQ(GetRgnBox(rgn, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 4);
    EXPECT_EQ(box.bottom, 3);
    DeleteObject(rgn);
    DeleteObject(bmp);
    bmp = MakeBitmap("111111111111");
    rgn = CSplashScreenEx::CreateRegionFromColorKey(bmp, RGB(255, 0, 255));
    EXPECT_EQ(GetRgnBox(rgn, &box), NULLREGION);
    DeleteObject(rgn);
    DeleteObject(bmp);
    EXPECT_EQ(CSplashScreenEx::CreateRegionFromColorKey(nullptr, 0), nullptr);
}

// 4 and 6 give the same flags, so only 5 itself is special, not a range above or below it.
TEST(Splash, FadesOnlyOnVersionFive) {
    EXPECT_EQ(PanelSplashFlags(5), 0x0Fu);
    EXPECT_EQ(PanelSplashFlags(6), 0x3Cu);
    EXPECT_EQ(PanelSplashFlags(4), 0x3Cu);
}

class SplashWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // The splash reads "<program folder>Skin\<picture>".
        std::wstring skin = ModuleFolder() + L"Skin";
        CreateDirectoryW(skin.c_str(), nullptr);
        ASSERT_TRUE(CopyFileW((std::wstring(HP_BUILD_DIR) + L"\\assets\\panel\\Skin\\TR1101.kch").c_str(),
                              (skin + L"\\TR1101.kch").c_str(), FALSE));
    }
    // The window ends on another thread, so this polls for up to about five seconds. Both the
    // window and the pointer behind SplashWindow() must be gone.
    static bool WaitGone(HWND w) {
        for (int i = 0; i < 500; ++i) {
            if (!IsWindow(w) && !SplashWindow()) return true;
            Sleep(10);
        }
        return false;
    }
};

TEST_F(SplashWindowTest, ShownAndDestroyedOnItsOwnThread) {
    ShowSplash(GetModuleHandleW(nullptr), nullptr, TRUE, L"TR1101.kch", L"");
    // Read without waiting, so the window must exist by the time ShowSplash returns.
    HWND w = SplashWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_NE(GetWindowThreadProcessId(w, nullptr), GetCurrentThreadId());
    EXPECT_TRUE(IsWindowVisible(w));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 190);
    // Centred on the screen's work area; the magenta corners are cut away.
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXFULLSCREEN) - 300) / 2);
    // GetWindowRgn copies into a region that must already exist, hence the empty one.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(w, rgn), ERROR);
    EXPECT_FALSE(PtInRegion(rgn, 0, 0));
    EXPECT_TRUE(PtInRegion(rgn, 150, 95));
    DeleteObject(rgn);

    ShowSplash(GetModuleHandleW(nullptr), nullptr, FALSE, L"TR1101.kch", L"");
    EXPECT_TRUE(WaitGone(w));
    // Waits for the thread itself, so that the next test does not start beside it.
    JoinSplashThread();
}

TEST_F(SplashWindowTest, AClickHidesIt) {
    ShowSplash(GetModuleHandleW(nullptr), nullptr, TRUE, L"TR1101.kch", L"");
    HWND w = SplashWindow();
    ASSERT_NE(w, nullptr);
    // Posted, not sent, so the click goes through the splash thread's own message queue.
    ASSERT_TRUE(PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 95)));
    EXPECT_TRUE(WaitGone(w));
    JoinSplashThread();
}

TEST_F(SplashWindowTest, MissingPictureShowsNothingAndEnds) {
    ShowSplash(GetModuleHandleW(nullptr), nullptr, TRUE, L"NoSuchPicture.kch", L"");
    HWND w = SplashWindow();
    ASSERT_NE(w, nullptr);
    // The window is created but stays hidden, so it still has to be closed through ShowSplash with
    // FALSE.
    EXPECT_FALSE(IsWindowVisible(w));
    ShowSplash(GetModuleHandleW(nullptr), nullptr, FALSE, L"", L"");
    EXPECT_TRUE(WaitGone(w));
    JoinSplashThread();
}

}  // namespace
