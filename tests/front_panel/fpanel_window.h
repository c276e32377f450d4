// The front panel tool's window as a user sees it: its keys, its display
// and real mouse clicks on them, for the end-to-end programs.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "front_panel/page_content.h"
#include "front_panel/resource.h"
#include "panel_shared.h"
#include "test_support/fpanel.h"
#include "test_support/input.h"
#include "test_support/msgbox.h"
#include "test_support/process.h"

namespace fptest {

// The tool's main window. FindWindow compares titles without regard to case,
// and the tool's message boxes carry its program name "CxOcPanel".
inline HWND FindToolWindow() {
    for (HWND w = FindWindowExW(nullptr, nullptr, HP_DIALOG_CLASS, nullptr); w;
         w = FindWindowExW(nullptr, w, HP_DIALOG_CLASS, nullptr)) {
        wchar_t title[32] = {};
        GetWindowTextW(w, title, 32);
        if (wcscmp(title, HP_TITLE_CXOCPANEL) == 0) return w;
    }
    return nullptr;
}

// The owned button of key 1-8; its parent is the key's host.
inline HWND KeyButton(HWND dialog, int key) {
    struct Search {
        int id;
        HWND found;
    } search = {IDC_KEY1 + key - 1, nullptr};
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            if (GetDlgCtrlID(child) != s->id || GetParent(child) == GetAncestor(child, GA_ROOT)) return TRUE;
            s->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline HWND KeyHost(HWND dialog, int key) {
    HWND button = KeyButton(dialog, key);
    return button ? GetParent(button) : nullptr;
}

// All eight keys usable (or all not).
inline bool KeysEnabled(HWND dialog, bool enabled = true) {
    for (int key = 1; key <= 8; ++key) {
        HWND host = KeyHost(dialog, key);
        if (!host || (IsWindowEnabled(host) != FALSE) != enabled) return false;
        if ((IsWindowEnabled(KeyButton(dialog, key)) != FALSE) != enabled) return false;
    }
    return true;
}

inline POINT KeyCentre(HWND dialog, int key) {
    RECT r = {};
    GetWindowRect(KeyButton(dialog, key), &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline RECT DisplayOnScreen(HWND dialog) {
    RECT w = {};
    GetWindowRect(dialog, &w);
    RECT d = fpanel::kDisplayArea;
    OffsetRect(&d, w.left, w.top);
    return d;
}

// Pixels of the display's text colour: text is shown.
inline int TextPixels(HWND dialog) { return test_support::CountColour(DisplayOnScreen(dialog), fpanel::kPageTextColour); }

inline std::vector<DWORD> Display(HWND dialog) {
    RECT d = DisplayOnScreen(dialog);
    return test_support::CaptureScreen(d.left, d.top, d.right - d.left, d.bottom - d.top);
}

inline void ClickKey(HWND dialog, int key) {
    POINT c = KeyCentre(dialog, key);
    test_support::MoveCursorTo(c.x - 3, c.y - 3);
    test_support::MoveCursorTo(c.x, c.y);
    Sleep(30);
    test_support::SendClick();
}

// The screen, kept in the build folder as fpanel_<name>.bmp.
inline void Shot(const std::wstring& name) {
    test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\fpanel_" + name + L".bmp");
}

// Entries of the simulated panel's log that begin with `what` ("lose",
// "overrun", ...).
inline int LogEntries(test_support::FpanelClient& panel, const std::string& what) {
    int n = 0;
    for (const test_support::FpanelClient::Entry& e : panel.Log()) n += e.what.compare(0, what.size(), what) == 0;
    return n;
}

template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs = 20000) {
    return test_support::WaitFor(pred, boundMs, true);
}

// A click that the tool sends: exactly that byte reaches the panel (so
// the clicks before it sent nothing), and its echo brings the keys back.
// A click lost on the way is made again: the keys are disabled from the
// send until the echo, so a second click never sends twice.
inline void Sent(test_support::FpanelClient& panel, HWND tool, int key) {
    size_t before = panel.Received().size();
    std::vector<uint8_t> rx;
    bool arrived = false;
    for (int attempt = 0; attempt < 3 && !arrived; ++attempt) {
        ClickKey(tool, key);
        arrived = WaitFor([&] { return (rx = panel.Received()).size() > before; }, 5000);
    }
    ASSERT_TRUE(arrived) << "key " << key << " not sent";
    ASSERT_EQ(before + 1, rx.size()) << "more than key " << key << " was sent";
    ASSERT_EQ(key, rx.back());
    ASSERT_TRUE(WaitFor([&] { return KeysEnabled(tool); })) << "no echo of key " << key;
    Sleep(120);  // the repaint that follows the echo
}

// The tool's box with that text and the tool's caption, as a user sees it
// (kept as fpanel_<shot>.bmp); `whileUp` runs before OK is pressed.
template <class WhileUp>
void ExpectBox(DWORD toolPid, const wchar_t* text, const wchar_t* shot, WhileUp whileUp) {
    std::wstring shown;
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = test_support::FindMessageBox(toolPid, &shown)) != nullptr; }))
        << "no message box";
    EXPECT_EQ(text, shown);
    wchar_t caption[64] = {};
    GetWindowTextW(box, caption, 64);
    EXPECT_STREQ(HP_TITLE_CXOCPANEL, caption);
    Shot(shot);
    whileUp(box);
    ASSERT_TRUE(IsWindow(box)) << "the box went by itself";
    test_support::PressButton(box);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));
}
inline void ExpectBox(DWORD toolPid, const wchar_t* text, const wchar_t* shot) {
    ExpectBox(toolPid, text, shot, [](HWND) {});
}

// A power event as the system broadcasts it; every one is answered TRUE.
inline void PowerEvent(HWND tool, WPARAM event) {
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(tool, WM_POWERBROADCAST, event, 0, SMTO_NORMAL, 10000, &answer));
    EXPECT_EQ(TRUE, static_cast<BOOL>(answer));
}

}  // namespace fptest
