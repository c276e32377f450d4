/*
 * Shows a skin picture with a line of text in a topmost window that lives on its own thread, so it
 * keeps painting while the caller is busy. ShowSplash starts that thread and blocks on an event
 * until SplashThreadProc has built, filled and shown the window, after which the thread runs the
 * message loop. Other threads close the splash by posting kHideMessage to the handle in g_window,
 * because a window must be destroyed by the thread that created it. Its destruction ends the loop
 * and the thread. JoinSplashThread then releases g_thread, and until it has done so a further
 * ShowSplash starts nothing.
 */
#include "panel/splash.h"

#include <atomic>
#include <vector>

namespace {

const wchar_t kClassName[] = L"SplashScreenExClass";
constexpr UINT kHideMessage = WM_APP + 0x40;

// The splash thread and the window it owns.
HANDLE g_thread = nullptr;
// Written by the splash thread and read by callers on other threads, hence atomic. It is null
// before the window is ready and again once the message loop has ended.
std::atomic<HWND> g_window{nullptr};

// Lives on the stack of ShowSplash, so the thread may read it only until it signals ready.
struct SplashStart {
    HINSTANCE instance;
    HWND parent;
    std::wstring picture;
    std::wstring text;
    HANDLE ready;
};

// Cuts the program's path after its last backslash, turns it into the short form if there is one,
// and appends the skin folder: C:\Panel\panel.exe gives C:\Panel\Skin\. If the module name cannot
// be read, n is 0 and the result is the relative Skin\.
std::wstring SkinFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    DWORD n;
    // A result equal to the buffer size means the path was cut off, so the buffer doubles (260,
    // 520, ...) until it fits.
    while ((n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) >= path.size())
        path.resize(path.size() * 2);
    std::wstring folder(path.data(), n);
    folder.erase(folder.find_last_of(L'\\') + 1);
    std::vector<wchar_t> shortPath(folder.size() + 1);
    DWORD s = GetShortPathNameW(folder.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
    // When the buffer is too small the call returns the size needed, terminator included; on
    // success it returns the length without it. A result of 0 is a failure and leaves the long
    // path in use.
    if (s > shortPath.size()) {
        shortPath.resize(s);
        s = GetShortPathNameW(folder.c_str(), shortPath.data(), s);
    }
    if (s > 0 && s < shortPath.size()) folder.assign(shortPath.data(), s);
    return folder + L"Skin\\";
}

DWORD WINAPI SplashThreadProc(void* param) {
    auto* start = static_cast<SplashStart*>(param);
    CSplashScreenEx splash;
    OSVERSIONINFOW v = {sizeof(v)};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&v);
#pragma GCC diagnostic pop
    bool created = splash.Create(start->instance, start->parent, nullptr, 0, PanelSplashFlags(v.dwMajorVersion));
    if (created) {
        // Must come after Create, which makes the window to be shaped, and before SetTextRect,
        // because SetBitmap resets the text rectangle to the whole picture. Pixels of colour 255,
        // 0, 255 are cut out of the window.
        splash.SetBitmap((SkinFolder() + start->picture).c_str(), 255, 0, 255);
        splash.SetTextFont(L"Arial", 100, 1);
        splash.SetTextRect({29, 24, 269, 55});
        splash.SetTextColor(0xFFFFFF);
        splash.SetTextFormat(37);
        splash.SetText(L"");
        if (!start->text.empty()) splash.SetText(start->text.c_str());
        // Set before the ready event, so a hide request made right after ShowSplash returns finds
        // the window. The posted message waits in the queue until the loop runs.
        g_window = splash.Window();
        splash.Show();
    }
    // Signalled after a failed Create too, otherwise ShowSplash would wait forever.
    SetEvent(start->ready);  // start is gone after this
    if (!created) return 0;
    splash.RunMessageLoop();
    g_window = nullptr;
    return 0;
}

}  // namespace

CSplashScreenEx::CSplashScreenEx() {
    // Looked up at run time; if the function is absent, animate_ stays unset and Show and Hide
    // fall back to ShowWindow.
    if (HMODULE user = GetModuleHandleW(L"USER32.DLL"))
        animate_ = reinterpret_cast<AnimateFn>(reinterpret_cast<void*>(GetProcAddress(user, "AnimateWindow")));
    font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Must run on the thread that called Create. After Hide, window_ is already null. The font is
// deleted only if SetTextFont made it, as the default one is a stock object.
CSplashScreenEx::~CSplashScreenEx() {
    if (window_) DestroyWindow(window_);
    if (bitmap_) DeleteObject(bitmap_);
    if (ownFont_) DeleteObject(font_);
}

BOOL CSplashScreenEx::Create(HINSTANCE instance, HWND parent, LPCWSTR text, DWORD displayTime, DWORD flags) {
    parent_ = parent;
    flags_ = flags;
    displayTime_ = displayTime;
    if (text) text_ = text;
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.style = CS_SAVEBITS | CS_DBLCLKS | ((flags & Shadow) ? CS_DROPSHADOW : 0);
    wc.lpfnWndProc = SplashWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClassName;
    // The class stays registered after a splash closes, so a second splash in the same process
    // finds it there, which counts as success. Any other failure is retried once without the
    // shadow, if one was asked for.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        if (!(flags & Shadow)) return FALSE;
        wc.style &= ~CS_DROPSHADOW;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return FALSE;
    }
    // Not owned by the panel's window: an owner on another thread would tie
    // this thread's input to the panel's, which is busy while the splash shows.
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, L"SplashScreenEx", 0, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
    return window_ != nullptr;
}

// Loads the picture, then derives size, position and window shape from it. If loading fails, the
// previous picture and layout stay. Passing -1 for any colour part leaves the window rectangular.
BOOL CSplashScreenEx::SetBitmap(LPCWSTR path, short red, short green, short blue) {
    HBITMAP bmp = static_cast<HBITMAP>(LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!bmp) return FALSE;
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = bmp;
    BITMAP info = {};
    GetObjectW(bitmap_, sizeof(info), &info);
    width_ = info.bmWidth;
    height_ = info.bmHeight;
    textRect_ = {0, 0, width_, height_};
    // CenterScreen is tested first, so it decides when both flags are set. A 400 pixel wide
    // picture on a 1920 wide area gets x = (1920 - 400) / 2 = 760. With neither flag, x_ and y_
    // keep their values.
    if (flags_ & CenterScreen) {
        x_ = (GetSystemMetrics(SM_CXFULLSCREEN) - width_) / 2;
        y_ = (GetSystemMetrics(SM_CYFULLSCREEN) - height_) / 2;
    } else if ((flags_ & CenterParent) && parent_) {
        RECT p;
        GetWindowRect(parent_, &p);
        x_ = p.left + (p.right - p.left - width_) / 2;
        y_ = p.top + (p.bottom - p.top - height_) / 2;
    }
    if (red != -1 && green != -1 && blue != -1 && window_) {
        HRGN region = CreateRegionFromColorKey(bitmap_, RGB(red, green, blue));
        // After a successful call the system owns the region; only on failure is it still ours to
        // delete.
        if (region && !SetWindowRgn(window_, region, TRUE)) DeleteObject(region);
    }
    return TRUE;
}

// Style is a bit set: 1 bold, 2 italic, 4 underlined. The size is in tenths of a point, so 100 at
// 96 dpi gives 100 * 96 / 720, rounded to 13 pixels. The minus sign asks for character height
// rather than cell height. If creation fails, the old font stays.
void CSplashScreenEx::SetTextFont(LPCWSTR face, int tenthsOfPoint, int style) {
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    HFONT f = CreateFontW(-MulDiv(tenthsOfPoint, dpi, 720), 0, 0, 0, (style & 1) ? FW_BOLD : FW_NORMAL,
                          (style & 2) != 0, (style & 4) != 0, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
    if (!f) return;
    if (ownFont_) DeleteObject(font_);
    font_ = f;
    ownFont_ = true;
    Redraw();
}

void CSplashScreenEx::SetTextDefaultFont() {
    if (ownFont_) DeleteObject(font_);
    font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    ownFont_ = false;
    Redraw();
}

void CSplashScreenEx::SetText(LPCWSTR text) {
    text_ = text ? text : L"";
    Redraw();
}

void CSplashScreenEx::SetTextColor(COLORREF colour) {
    textColour_ = colour;
    Redraw();
}

void CSplashScreenEx::SetTextRect(const RECT& rect) {
    textRect_ = rect;
    Redraw();
}

// Repaints before returning, so a new text shows even if the thread handles no messages for a
// while.
void CSplashScreenEx::Redraw() {
    if (window_) RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

void CSplashScreenEx::Show() {
    // Without a picture there is nothing to see.
    if (!window_ || !bitmap_) return;
    // The window was created with default place and size, so it gets its real ones here, without
    // taking the focus from the panel.
    SetWindowPos(window_, nullptr, x_, y_, width_, height_, SWP_NOACTIVATE | SWP_NOZORDER);
    if ((flags_ & FadeIn) && animate_) {
        animate_(window_, 500, AW_BLEND);
    } else {
        ShowWindow(window_, SW_SHOWNOACTIVATE);
        UpdateWindow(window_);
    }
    // A display time of 0 means no timer: the splash stays until it is hidden.
    if (displayTime_) SetTimer(window_, 0, displayTime_, nullptr);
}

void CSplashScreenEx::Hide() {
    if (!window_) return;
    if ((flags_ & FadeOut) && animate_)
        animate_(window_, 200, AW_BLEND | AW_HIDE);
    else
        ShowWindow(window_, SW_HIDE);
    // window_ is cleared before the window is destroyed, so a second Hide or the destructor finds
    // null and does not destroy it again.
    HWND w = window_;
    window_ = nullptr;
    DestroyWindow(w);
}

// Serves both WM_PAINT and WM_PRINTCLIENT, and puts back each DC setting it changes because the DC
// belongs to the caller.
void CSplashScreenEx::DrawWindow(HDC dc) {
    if (bitmap_) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, bitmap_);
        BitBlt(dc, 0, 0, width_, height_, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    HGDIOBJ oldFont = SelectObject(dc, font_);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = ::SetTextColor(dc, textColour_);
    RECT r = textRect_;
    DrawTextW(dc, text_.c_str(), -1, &r, format_);
    ::SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

// Turns each horizontal run of pixels that differ from the key into a rectangle one pixel high,
// and builds one region from them all. In row 3, the pixels key, key, A, B, key give {2, 3, 4, 4},
// right and bottom exclusive. Returns null if the bitmap cannot be read; otherwise the caller owns
// the region.
HRGN CSplashScreenEx::CreateRegionFromColorKey(HBITMAP bitmap, COLORREF key) {
    BITMAP info = {};
    if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return nullptr;
    const int w = info.bmWidth, h = info.bmHeight;
    // One read of the pixels as 32-bit top-down rows instead of a call per pixel.
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    // A negative height asks for the top row first, matching the region's coordinates.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(static_cast<size_t>(w) * h);
    HDC dc = CreateCompatibleDC(nullptr);
    int lines = GetDIBits(dc, bitmap, 0, h, pixels.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines != h) return nullptr;
    // Pixels hold red in the high byte and COLORREF holds it in the low one, so the parts are
    // swapped: RGB(1, 2, 3) is 0x030201 and becomes 0x010203. The comparisons mask off the unused
    // top byte.
    const DWORD keyBgr = (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
    std::vector<RECT> rects;
    for (int y = 0; y < h; ++y) {
        const DWORD* row = &pixels[static_cast<size_t>(y) * w];
        int x = 0;
        while (x < w) {
            while (x < w && (row[x] & 0xFFFFFF) == keyBgr) ++x;
            int x0 = x;
            while (x < w && (row[x] & 0xFFFFFF) != keyBgr) ++x;
            if (x > x0) rects.push_back({x0, y, x, y + 1});
        }
    }
    std::vector<BYTE> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* rd = reinterpret_cast<RGNDATA*>(data.data());
    rd->rdh.dwSize = sizeof(RGNDATAHEADER);
    rd->rdh.iType = RDH_RECTANGLES;
    rd->rdh.nCount = static_cast<DWORD>(rects.size());
    rd->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    rd->rdh.rcBound = {0, 0, w, h};
    if (!rects.empty()) memcpy(rd->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), rd);
}

LRESULT CALLBACK CSplashScreenEx::SplashWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null until WM_NCCREATE has stored the pointer, so each use below checks it.
    auto* self = reinterpret_cast<CSplashScreenEx*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        break;
    }
    case WM_CREATE:
        SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) & ~static_cast<LONG_PTR>(0x00C00000));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (self) self->DrawWindow(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Claims the erase as done, so the class brush is not painted under the picture, which
        // would flicker.
        return TRUE;
    case WM_TIMER:
        // Window timers repeat, so this one is stopped at its first tick.
        KillTimer(hwnd, 0);
        if (self) self->Hide();
        return 0;
    // AnimateWindow may ask for the contents this way instead of through WM_PAINT.
    case WM_PRINTCLIENT:
        if (self) self->DrawWindow(reinterpret_cast<HDC>(wParam));
        return 0;
    case kHideMessage:
        if (self) self->Hide();
        return 0;
    case WM_DESTROY:
        // Ends RunMessageLoop, and with it the splash thread.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void CSplashScreenEx::RunMessageLoop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (flags_ & HideOnClick) {
            switch (msg.message) {
            case WM_NCLBUTTONDOWN:
            case WM_NCRBUTTONDOWN:
            case WM_NCMBUTTONDOWN:
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
                // Hide destroys the window, so the message is not dispatched; the loop goes on
                // until it meets the quit message.
                Hide();
                continue;
            }
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

DWORD PanelSplashFlags(DWORD majorVersion) {
    using F = CSplashScreenEx;
    return majorVersion == 5 ? (F::FadeIn | F::FadeOut | F::Shadow | F::CenterScreen)
                             : (F::Shadow | F::CenterScreen | F::CenterParent | F::HideOnClick);
}

// Hiding only posts a request and returns at once; the thread handle is kept for JoinSplashThread.
void ShowSplash(HINSTANCE instance, HWND parent, BOOL show, const std::wstring& picture, const std::wstring& text) {
    if (!show) {
        if (HWND w = g_window) PostMessageW(w, kHideMessage, 0, 0);
        return;
    }
    if (g_thread) return;  // already shown
    SplashStart start = {instance, parent, picture, text, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    if (!start.ready) return;
    g_thread = CreateThread(nullptr, 0, SplashThreadProc, &start, 0, nullptr);
    // This wait keeps start alive while the thread reads it. If the thread could not be created,
    // g_thread is null and a later call can try again.
    if (g_thread) WaitForSingleObject(start.ready, INFINITE);
    CloseHandle(start.ready);
}

void JoinSplashThread() {
    if (!g_thread) return;
    if (HWND w = g_window) PostMessageW(w, kHideMessage, 0, 0);
    // If the thread has not ended within 5 seconds, the handle is kept, so the join can be
    // repeated and ShowSplash still starts no second thread.
    if (WaitForSingleObject(g_thread, 5000) == WAIT_OBJECT_0) {
        CloseHandle(g_thread);
        g_thread = nullptr;
    }
}

HWND SplashWindow() { return g_window; }
