// The main window of a tool while message boxes with its caption are up:
// the lookup gives the main window, and a request sent to what it gives is
// answered by the main window. This program is none of the system's, so
// its windows stand for a tool by their caption alone (a caption of its
// own, so that no other test's search meets them).
#include "common_ui/tool_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

const wchar_t kCaption[] = L"Lookup Probe Tool";
const UINT kAsk = WM_USER + 7;
const LRESULT kMainAnswer = 1234;

INT_PTR CALLBACK MainProc(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    return FALSE;
}

LRESULT CALLBACK AnswerProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kAsk) return kMainAnswer;
    return DefDlgProcW(w, message, wParam, lParam);
}

// A dialog in memory: caption, style, and a static and a button inside
// when asked (a main window has controls of its own).
HWND MakeDialog(const wchar_t* caption, HWND owner, bool controls) {
    std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* d = reinterpret_cast<DLGTEMPLATE*>(t.data());
    d->style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    d->cx = 120;
    d->cy = 60;
    t.push_back(0);  // menu
    t.push_back(0);  // class
    for (const wchar_t* p = caption; *p; ++p) t.push_back(*p);
    t.push_back(0);
    HWND w = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(t.data()), owner,
                                        MainProc, 0);
    if (w && controls) {
        CreateWindowExW(0, L"Static", L"text", WS_CHILD | WS_VISIBLE, 0, 0, 50, 12, w,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(0xFFFF)), nullptr, nullptr);
        CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, 0, 20, 80, 14, w,
                        reinterpret_cast<HMENU>(1001), nullptr, nullptr);
        CreateWindowExW(0, L"Button", L"Apply", WS_CHILD | WS_VISIBLE, 0, 40, 50, 14, w,
                        reinterpret_cast<HMENU>(1002), nullptr, nullptr);
    }
    if (w) SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AnswerProc));
    return w;
}

// A message box with the caption on a thread of its own (it is modal),
// owned by `owner` or by no window.
class BoxUp {
public:
    explicit BoxUp(HWND owner)
        : m_thread([this, owner] {
              MessageBoxW(owner, L"Cannot find it", kCaption, MB_OK);
              m_done = true;
          }) {
        for (int i = 0; i < 500 && !m_box; ++i) {
            EnumWindows(
                [](HWND w, LPARAM p) -> BOOL {
                    wchar_t text[64] = {};
                    GetWindowTextW(w, text, 64);
                    if (wcscmp(text, kCaption) == 0 && IsMessageBoxWindow(w)) {
                        *reinterpret_cast<HWND*>(p) = w;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&m_box));
            Pump();
            if (!m_box) Sleep(10);
        }
    }
    ~BoxUp() {
        if (m_box) PostMessageW(m_box, WM_COMMAND, IDOK, 0);
        // The box gives its owner back its input: that owner is this thread's.
        while (!m_done) {
            Pump();
            Sleep(5);
        }
        m_thread.join();
    }
    HWND Box() const { return m_box; }

    static void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }

private:
    HWND m_box = nullptr;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

TEST(ToolMainWindow, FoundWhatEverBoxWithItsCaptionIsUp) {
    EXPECT_EQ(nullptr, FindToolMainWindow(kCaption)) << "nothing yet";
    {
        BoxUp alone(nullptr);
        ASSERT_NE(nullptr, alone.Box());
        EXPECT_EQ(nullptr, FindToolMainWindow(kCaption)) << "a box is no main window";
    }

    HWND main = MakeDialog(kCaption, nullptr, true);
    ASSERT_NE(nullptr, main);
    EXPECT_FALSE(IsMessageBoxWindow(main));
    EXPECT_EQ(main, FindToolMainWindow(kCaption)) << "hidden";
    ShowWindow(main, SW_SHOW);
    EXPECT_EQ(main, FindToolMainWindow(L"LOOKUP probe TOOL")) << "the caption compared without regard to case";

    struct Case {
        const char* what;
        bool owned;
    } cases[] = {{"a box the main window owns", true}, {"a box of no owner, above it", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxUp box(c.owned ? main : nullptr);
        ASSERT_NE(nullptr, box.Box());
        EXPECT_TRUE(IsMessageBoxWindow(box.Box()));
        // The search by caption alone meets the box first.
        EXPECT_EQ(box.Box(), FindWindowW(L"#32770", kCaption));
        HWND found = FindToolMainWindow(kCaption);
        EXPECT_EQ(main, found);
        DWORD_PTR answer = 0;
        ASSERT_TRUE(SendMessageTimeoutW(found, kAsk, 0, 0x000C0000, SMTO_NORMAL, 5000, &answer));
        EXPECT_EQ(kMainAnswer, static_cast<LRESULT>(answer)) << "the request did not reach the main window";
    }

    // Another dialog of the tool with its caption, owned by the main window.
    HWND other = MakeDialog(kCaption, main, true);
    ASSERT_NE(nullptr, other);
    ShowWindow(other, SW_SHOW);
    EXPECT_EQ(main, FindToolMainWindow(kCaption));
    DestroyWindow(other);
    DestroyWindow(main);
    EXPECT_EQ(nullptr, FindToolMainWindow(kCaption));
    EXPECT_EQ(nullptr, FindToolMainWindow(nullptr));
}

TEST(ToolMainWindow, MessageBoxIsItsTextIconAndButtons) {
    HWND bare = MakeDialog(L"Lookup Probe Bare", nullptr, false);
    ASSERT_NE(nullptr, bare);
    EXPECT_FALSE(IsMessageBoxWindow(bare)) << "a dialog with nothing in it";
    CreateWindowExW(0, L"Button", L"OK", WS_CHILD, 0, 0, 40, 14, bare, reinterpret_cast<HMENU>(IDOK), nullptr,
                    nullptr);
    EXPECT_FALSE(IsMessageBoxWindow(bare)) << "buttons without the box's text";
    CreateWindowExW(0, L"Static", L"text", WS_CHILD, 0, 20, 40, 14, bare,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(0xFFFF)), nullptr, nullptr);
    EXPECT_TRUE(IsMessageBoxWindow(bare)) << "the text and a button";
    DestroyWindow(bare);
    EXPECT_FALSE(IsMessageBoxWindow(GetDesktopWindow()));
}

}  // namespace
