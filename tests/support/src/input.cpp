#include "test_support/input.h"

#include <cstring>

#include "test_support/process.h"
#include "test_support/x_input.h"

namespace test_support {

void SendMouseMove(int x, int y) {
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>((x * 65535LL + (w - 1) / 2) / (w - 1));
    in.mi.dy = static_cast<LONG>((y * 65535LL + (h - 1) / 2) / (h - 1));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof(in));
}

namespace {

bool CursorAt(int x, int y) {
    POINT p = {};
    return GetCursorPos(&p) && p.x == x && p.y == y;
}

// Wine moves the X pointer under a pointer grab. In its virtual desktop the
// grab's motion and crossing events reach the moving thread and the
// desktop window's thread, which report their position as mouse input when
// they get to them: after a later move, that sends the cursor back. Every
// report carries the spot of the move that made it, so the cursor has
// settled once both threads have handled what they had and it is still at
// the spot.
bool SettledAt(int x, int y) {
    HWND desktop = GetDesktopWindow();
    for (int round = 0; round < 2; ++round) {
        // A peek that finds nothing handles this thread's pointer events;
        // none of its messages is for a window of another thread.
        MSG msg;
        PeekMessageW(&msg, desktop, 0, 0, PM_NOREMOVE);
        // Two calls through the desktop thread's message loop: it has waited
        // for input in between, and handled the events that had come.
        for (int call = 0; call < 2; ++call) {
            DWORD_PTR result = 0;
            if (!SendMessageTimeoutW(desktop, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result)) return false;
        }
        if (!CursorAt(x, y)) return false;
    }
    return true;
}

template <class Move>
bool PlaceCursor(int x, int y, Move move) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        move();
        if (WaitFor([&] { return CursorAt(x, y); }, 500, false, 10) && SettledAt(x, y)) return true;
    }
    return false;
}

}  // namespace

bool MoveCursorTo(int x, int y) {
    return PlaceCursor(x, y, [&] { xinput::MoveTo(x, y); });
}

bool SetCursorAt(int x, int y) {
    return PlaceCursor(x, y, [&] { SetCursorPos(x, y); });
}

bool InjectCursorTo(int x, int y) {
    return PlaceCursor(x, y, [&] { SendMouseMove(x, y); });
}

void SendClick() {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
}

namespace {

void SendButton(DWORD flag) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flag;
    SendInput(1, &in, sizeof(INPUT));
}

}  // namespace

void SendLeftDown() { SendButton(MOUSEEVENTF_LEFTDOWN); }

void SendLeftUp() { SendButton(MOUSEEVENTF_LEFTUP); }

void HoldShift(bool down) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = VK_SHIFT;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(VK_SHIFT, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof(INPUT));
}

void SendKeys(std::initializer_list<WORD> chord) {
    std::vector<INPUT> in;
    for (WORD vk : chord) {
        INPUT k = {};
        k.type = INPUT_KEYBOARD;
        k.ki.wVk = vk;
        in.push_back(k);
    }
    for (auto it = chord.end(); it != chord.begin();) {
        INPUT k = {};
        k.type = INPUT_KEYBOARD;
        k.ki.wVk = *--it;
        k.ki.dwFlags = KEYEVENTF_KEYUP;
        in.push_back(k);
    }
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

std::vector<DWORD> PaintedPixels(int cx, int cy, const std::function<void(HDC)>& paint) {
    std::vector<DWORD> px(static_cast<size_t>(cx) * cy, 0);
    HDC mem = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), cx, -cy, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) {
        DeleteDC(mem);
        return px;
    }
    HGDIOBJ old = SelectObject(mem, dib);
    paint(mem);
    GdiFlush();
    memcpy(px.data(), bits, px.size() * 4);
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    for (DWORD& p : px) p &= 0xFFFFFF;
    return px;
}

std::vector<DWORD> CaptureScreen(int x, int y, int cx, int cy) {
    HDC dc = GetDC(nullptr);
    std::vector<DWORD> px = PaintedPixels(cx, cy, [&](HDC mem) { BitBlt(mem, 0, 0, cx, cy, dc, x, y, SRCCOPY); });
    ReleaseDC(nullptr, dc);
    return px;
}

int CountColour(const RECT& screen, COLORREF c) {
    DWORD want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    int n = 0;
    for (DWORD p : CaptureScreen(screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top))
        if (p == want) ++n;
    return n;
}

bool WaitUntilStill(const RECT& screen, DWORD boundMs, bool pumpMessages, DWORD pollMs) {
    auto grab = [&] {
        return CaptureScreen(screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top);
    };
    std::vector<DWORD> last = grab();
    DWORD start = GetTickCount();
    while (GetTickCount() - start <= boundMs) {
        DWORD until = GetTickCount() + pollMs;
        do {
            if (pumpMessages) {
                MSG msg;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            }
            Sleep(10);
        } while (static_cast<LONG>(until - GetTickCount()) > 0);
        std::vector<DWORD> now = grab();
        if (now == last) return true;
        last.swap(now);
    }
    return false;
}

bool SaveScreen(const std::wstring& path) {
    RECT all = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return SaveScreenRect(all, path);
}

bool SaveScreenRect(const RECT& screen, const std::wstring& path) {
    int w = screen.right - screen.left, h = screen.bottom - screen.top;
    if (w <= 0 || h <= 0) return false;
    std::vector<DWORD> px = CaptureScreen(screen.left, screen.top, w, h);
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {sizeof(ih), w, -h, 1, 32, BI_RGB};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(ih);
    fh.bfSize = fh.bfOffBits + static_cast<DWORD>(px.size() * 4);
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD n;
    WriteFile(f, &fh, sizeof(fh), &n, nullptr);
    WriteFile(f, &ih, sizeof(ih), &n, nullptr);
    WriteFile(f, px.data(), static_cast<DWORD>(px.size() * 4), &n, nullptr);
    CloseHandle(f);
    return true;
}

}  // namespace test_support
