// KRMH.dll as the panel uses it: loaded by path, the exports looked up by
// name, reports arriving as WM_COPYDATA while real input moves the cursor.
#include "krmh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/input.h"

namespace {

struct Report {
    HWND to;
    ULONG_PTR tag;
    DWORD size;
    POINT pt;
};
std::vector<Report> g_reports;

LRESULT CALLBACK ReceiverProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        Report r = {h, cds->dwData, cds->cbData, {-1, -1}};
        if (cds->cbData >= sizeof(POINT) && cds->lpData) r.pt = *static_cast<const POINT*>(cds->lpData);
        g_reports.push_back(r);
        return TRUE;
    }
    return DefWindowProcW(h, m, w, l);
}

HWND MakeReceiver() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ReceiverProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KrmhTestReceiver";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"receiver", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           wc.hInstance, nullptr);
}

// Puts the cursor there first (so the display's pointer agrees), then sends
// the input event the hook sees.
void MoveTo(int x, int y) {
    SetCursorPos(x, y);
    test_support::SendMouseMove(x, y);
}

// Pumps messages until pred holds or the bound passes.
template <class Pred>
bool PumpUntil(Pred pred, DWORD boundMs = 10000) {
    DWORD start = GetTickCount();
    while (!pred()) {
        if (GetTickCount() - start > boundMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return true;
}

// The cursor to the right edge at height y until pred holds, as a user
// pushes the mouse against the edge again: a low-level hook call that its
// thread did not take in time (a loaded machine) passes the event unseen.
template <class Pred>
bool AtEdgeUntil(int y, Pred pred) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        MoveTo(GetSystemMetrics(SM_CXSCREEN) - 1, y);
        if (PumpUntil(pred)) return true;
    }
    return false;
}

class KrmhTest : public testing::Test {
protected:
    HMODULE lib = nullptr;
    PFN_SetHook setHook = nullptr;
    PFN_RemoveHook removeHook = nullptr;
    void SetUp() override {
        lib = LoadLibraryW((std::wstring(HP_BUILD_DIR) + L"\\platform\\mouse_hook\\KRMH.dll").c_str());
        ASSERT_NE(lib, nullptr);
        setHook = reinterpret_cast<PFN_SetHook>(reinterpret_cast<void*>(GetProcAddress(lib, "SetHook")));
        removeHook = reinterpret_cast<PFN_RemoveHook>(reinterpret_cast<void*>(GetProcAddress(lib, "RemoveHook")));
        ASSERT_NE(setHook, nullptr);
        ASSERT_NE(removeHook, nullptr);
        g_reports.clear();
    }
    void TearDown() override {
        if (lib) FreeLibrary(lib);
    }
};

TEST_F(KrmhTest, ReportsTheCursorAtTheRightEdge) {
    HWND receiver = MakeReceiver();
    ASSERT_NE(receiver, nullptr);
    ASSERT_TRUE(setHook(receiver));
    int w = GetSystemMetrics(SM_CXSCREEN);

    // Moves away from the edge are not reported; the first report is the edge.
    MoveTo(w / 2, 200);
    MoveTo(w / 3, 250);
    ASSERT_TRUE(AtEdgeUntil(300, [] { return !g_reports.empty(); }));
    const Report& r = g_reports.front();
    EXPECT_EQ(r.tag, KRMH_COPYDATA_CURSOR);
    EXPECT_EQ(r.size, sizeof(POINT));
    EXPECT_EQ(r.pt.x, w - 1);
    EXPECT_NEAR(r.pt.y, 300, 1);

    // Moving along the edge keeps reporting.
    size_t before = g_reports.size();
    ASSERT_TRUE(AtEdgeUntil(500, [&] { return g_reports.size() > before && g_reports.back().pt.y > 450; }));
    for (const Report& each : g_reports) EXPECT_EQ(each.pt.x, w - 1);

    EXPECT_TRUE(removeHook());
    EXPECT_FALSE(removeHook());  // nothing left to remove
    DestroyWindow(receiver);
}

TEST_F(KrmhTest, RefusesAWindowThatDoesNotExist) {
    EXPECT_FALSE(setHook(nullptr));
    HWND gone = MakeReceiver();
    DestroyWindow(gone);
    EXPECT_FALSE(setHook(gone));
    EXPECT_FALSE(removeHook());
}

TEST_F(KrmhTest, SetTwiceMovesReportsAndFreeingTheLibraryIsSafe) {
    HWND first = MakeReceiver();
    HWND second = MakeReceiver();
    ASSERT_TRUE(setHook(first));
    ASSERT_TRUE(setHook(second));
    // The caller frees its reference while the hook still runs.
    FreeLibrary(lib);
    lib = nullptr;
    HMODULE again = GetModuleHandleW(L"KRMH.dll");
    ASSERT_NE(again, nullptr);  // still loaded: the library pins itself while hooking
    auto remove = reinterpret_cast<PFN_RemoveHook>(reinterpret_cast<void*>(GetProcAddress(again, "RemoveHook")));
    int w = GetSystemMetrics(SM_CXSCREEN);
    MoveTo(w / 2, 100);
    MoveTo(w - 1, 120);
    ASSERT_TRUE(PumpUntil([] { return !g_reports.empty(); }));
    for (const Report& r : g_reports) EXPECT_EQ(r.to, second);
    EXPECT_TRUE(remove());
    DestroyWindow(first);
    DestroyWindow(second);
}

}  // namespace
