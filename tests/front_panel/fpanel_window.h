// The front panel tool's window as a user sees it: its keys, its display
// and real mouse clicks on them, for the end-to-end programs.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common_ui/skin_frame.h"
#include "front_panel/board_ctrl.h"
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

// The page a menu state shows, drawn here as the tool draws it, in the
// page's text colour on black: 0x00RRGGBB pixels of the display area.
inline std::vector<DWORD> DrawnPage(const fpanel::PageView& view) {
    const RECT& area = fpanel::kDisplayArea;
    LOGFONTW lf = ToolFontSpec(12, FF_SWISS);
    HFONT font = CreateFontIndirectW(&lf);
    std::vector<DWORD> px =
        test_support::PaintedPixels(area.right - area.left, area.bottom - area.top, [&](HDC mem) {
            SetViewportOrgEx(mem, -area.left, -area.top, nullptr);
            fpanel::PaintView(mem, font, nullptr, nullptr, view);
        });
    DeleteObject(font);
    return px;
}

// The menu state the simulated panel reports.
inline PanelMenuState PanelState(test_support::FpanelClient& panel) {
    std::map<std::string, std::string> st = panel.Status();
    PanelMenuState s = {};
    s.level = std::atoi(st["level"].c_str());
    s.sel[0] = std::atoi(st["page"].c_str());
    s.sel[1] = std::atoi(st["sel1"].c_str());
    s.sel[2] = std::atoi(st["sel2"].c_str());
    s.sel[3] = std::atoi(st["sel3"].c_str());
    return s;
}

inline std::string StateText(const PanelMenuState& s) {
    std::ostringstream out;
    out << "level " << s.level << " page " << s.sel[0] << " sel " << s.sel[1] << "," << s.sel[2] << "," << s.sel[3];
    return out.str();
}

// The page of a menu state without its value line, if it has one: the
// bottom line when it shows a value (a reading, a voltage, the time, "Save
// OK"), as the tool may hold other values than any given here.
inline fpanel::PageView PageOf(const PanelMenuState& state, bool* valueBelow = nullptr) {
    fpanel::PanelValues a, b;
    b.clockMHz = 123.4;
    b.cpuVolts = b.dramVolts = b.vttVolts = b.iohVolts = b.qpiVolts = 1.234;
    b.duty = 99;
    PanelMenuState marked = state;
    marked.mark = 1;
    fpanel::PageView view = fpanel::ViewOf(state, a, nullptr, {1, 2, 3});
    fpanel::PageView other = fpanel::ViewOf(marked, b, nullptr, {4, 5, 6});
    const bool value = view.bottom != other.bottom || (state.sel[0] == fpanel::kPageMonitor && state.level == 1);
    if (value) view.bottom.clear();
    if (valueBelow) *valueBelow = value;
    return view;
}

// Empty when the tool's display shows the page of this menu state as a
// user sees it: its pixels in the page's text colour against the page
// drawn here. A value line is compared only beside it (PageOf); the glyphs
// are pictures, not text.
inline std::string DisplayDiffers(HWND tool, const PanelMenuState& state) {
    bool valueBelow = false;
    fpanel::PageView view = PageOf(state, &valueBelow);
    const std::vector<DWORD> want = DrawnPage(view);
    const std::vector<DWORD> shown = Display(tool);
    const RECT& area = fpanel::kDisplayArea;
    const int w = area.right - area.left, h = area.bottom - area.top;
    const DWORD text = (GetRValue(fpanel::kPageTextColour) << 16) | (GetGValue(fpanel::kPageTextColour) << 8) |
                       GetBValue(fpanel::kPageTextColour);
    auto inGlyph = [](int x, int y) {
        const POINT at[] = {fpanel::kEnterGlyphAt, fpanel::kBackGlyphAt, fpanel::kSaveEnterAt};
        const SIZE size[] = {{13, 9}, {14, 14}, {13, 9}};
        for (int g = 0; g < 3; ++g)
            if (x >= at[g].x && x < at[g].x + size[g].cx && y >= at[g].y && y < at[g].y + size[g].cy) return true;
        return false;
    };
    int differ = 0, compared = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx = x + area.left, sy = y + area.top;
            if (inGlyph(sx, sy)) continue;
            if (valueBelow && sy >= area.bottom - 20 && sx < fpanel::kAdjustPlus.left - 1) continue;
            const size_t i = static_cast<size_t>(y) * w + x;
            ++compared;
            differ += (want[i] == text) != (shown[i] == text);
        }
    if (shown.size() != want.size() || differ == 0) return "";
    std::ostringstream out;
    out << differ << " of " << compared << " pixels differ from the page of " << StateText(state)
        << " (top \"" << std::string(view.top.begin(), view.top.end()) << "\")";
    return out.str();
}

// Waits (bounded) until the tool shows the page the simulated panel is on.
inline std::string InStepWithPanel(HWND tool, test_support::FpanelClient& panel, DWORD boundMs = 20000) {
    std::string why;
    test_support::WaitFor([&] { return (why = DisplayDiffers(tool, PanelState(panel))).empty(); }, boundMs, false);
    return why;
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

// The keys usable and the window showing the page the panel is on
// (kept as fpanel_board2_not_in_step.bmp when not).
inline void ExpectInStep(test_support::FpanelClient& panel, HWND tool, const std::string& when) {
    ASSERT_TRUE(WaitFor([&] { return KeysEnabled(tool); })) << when << ": the keys stay disabled";
    std::string why = InStepWithPanel(tool, panel);
    EXPECT_EQ("", why) << when;
    if (!why.empty()) Shot(L"board2_not_in_step");
}

// Keys pressed at the panel, each followed by the window.
inline void PressAll(test_support::FpanelClient& panel, HWND tool, std::initializer_list<int> keys) {
    for (int key : keys) {
        ASSERT_TRUE(panel.Press(key));
        ASSERT_NO_FATAL_FAILURE(ExpectInStep(panel, tool, "key " + std::to_string(key) + " at the panel"));
    }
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
