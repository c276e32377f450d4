/*
 * Drives the panel's bar with real cursor moves and clicks, as a user would. The bar can be off
 * the screen, so each action first brings it back from the right edge, then reads its rectangle
 * again and waits for a visible sign before it clicks. Actions return an empty string on success
 * and otherwise the reason.
 */
#include "test_support/panel_bar.h"

#include "test_support/input.h"
#include "test_support/msgbox.h"
#include "test_support/process.h"

namespace test_support {

namespace {

RECT RectOf(HWND w) {
    RECT r = {};
    GetWindowRect(w, &r);
    return r;
}

int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }

// The cursor at the screen's right edge at height y brings the bar back.
bool BringBack(HWND bar, int y) {
    MoveCursorTo(ScreenWidth() - 1, y);
    return WaitFor([&] { return RectOf(bar).right == ScreenWidth(); }, 15000, false);
}

}  // namespace

HWND FindPanelBar(DWORD panelPid) { return FindOwnedDialog(panelPid, L"HaldenPanel2Class"); }

int BarCaptionPixels(HWND bar) {
    RECT r = RectOf(bar);
    int n = 0;
    // Counts yellow pixels in the caption area: ffff00 passes, while white fails on its blue of
    // 255.
    for (DWORD p : CaptureScreen(r.left + 10, r.top + 5, 136, 75)) {
        int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
        if (red > 150 && green > 150 && blue < 90) ++n;
    }
    return n;
}

std::string HoverBarRow(HWND bar, int k) {
    const DWORD start = GetTickCount();
    int attempts = 0;
    while (GetTickCount() - start < 60000) {
        ++attempts;
        // Rows are 75 pixels high: for k = 2 the point lies 88 + 150 + 64 = 302 pixels below the
        // bar's top.
        if (!BringBack(bar, RectOf(bar).top + 88 + 75 * k + 64)) return "the bar stays off the edge";
        RECT r = RectOf(bar);
        POINT row = {r.left + 76, r.top + 88 + 75 * k + 64};
        // Coming from 30 pixels above makes the cursor move onto the row even if it already stood
        // there.
        MoveCursorTo(row.x, row.y - 30);
        MoveCursorTo(row.x, row.y);
        if (WaitFor([&] { return BarCaptionPixels(bar) > 20; }, 5000, false)) return "";
    }
    return "row " + std::to_string(k) + " does not show as hovered after " + std::to_string(attempts) + " approaches";
}

std::string ClickBarRow(HWND bar, int k) {
    std::string failed = HoverBarRow(bar, k);
    if (failed.empty()) SendClick();
    return failed;
}

std::string ClickBarCloseButton(HWND bar) {
    if (!BringBack(bar, RectOf(bar).bottom - 18)) return "the bar stays off the edge";
    RECT r = RectOf(bar);
    POINT close = {r.left + 122 + 12, r.bottom - 30 + 12};
    HWND button = GetDlgItem(bar, 0x501);
    MoveCursorTo(close.x, close.y);
    // Until the button is the window under the point, a click could land on something else.
    if (!WaitFor([&] { return WindowFromPoint(close) == button; }, 10000, false)) return "no close button there";
    SendClick();
    return "";
}

}  // namespace test_support
