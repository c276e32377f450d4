// The board's start picture, shown while the panel builds its bar. The
// splash window lives on a thread of its own: that thread creates it, runs
// its messages (so a click on it is seen) and destroys it.
#pragma once

#include <windows.h>

#include <string>

class CSplashScreenEx {
public:
    enum Flags : DWORD {
        FadeIn = 0x01,
        FadeOut = 0x02,
        Shadow = 0x04,
        CenterScreen = 0x08,
        CenterParent = 0x10,
        HideOnClick = 0x20,
    };

    CSplashScreenEx();
    virtual ~CSplashScreenEx();
    CSplashScreenEx(const CSplashScreenEx&) = delete;
    CSplashScreenEx& operator=(const CSplashScreenEx&) = delete;

    // Registers the class and creates the hidden window (on the calling thread).
    BOOL Create(HINSTANCE instance, HWND parent, LPCWSTR text, DWORD displayTime, DWORD flags);
    // Loads the picture; a key colour with no component -1 cuts that colour away.
    BOOL SetBitmap(LPCWSTR path, short red, short green, short blue);
    void SetTextFont(LPCWSTR face, int tenthsOfPoint, int style);
    void SetTextDefaultFont();
    void SetText(LPCWSTR text);
    void SetTextColor(COLORREF colour);
    void SetTextRect(const RECT& rect);
    void SetTextFormat(UINT format) { format_ = format; }
    void Show();
    void Hide();  // hides and destroys the window

    HWND Window() const { return window_; }
    SIZE PictureSize() const { return {width_, height_}; }
    DWORD GetFlags() const { return flags_; }

    // Region of the pixels of a bitmap that differ from the key colour.
    static HRGN CreateRegionFromColorKey(HBITMAP bitmap, COLORREF key);

    // The splash thread's message loop; returns when the window is gone.
    void RunMessageLoop();

private:
    static LRESULT CALLBACK SplashWndProc(HWND, UINT, WPARAM, LPARAM);
    void DrawWindow(HDC dc);
    void Redraw();

    using AnimateFn = BOOL(WINAPI*)(HWND, DWORD, DWORD);
    AnimateFn animate_ = nullptr;
    HWND parent_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HFONT font_ = nullptr;
    bool ownFont_ = false;
    DWORD flags_ = 0;
    DWORD displayTime_ = 2000;
    std::wstring text_;
    UINT format_ = 21;
    COLORREF textColour_ = 0;
    RECT textRect_ = {0, 0, 0, 0};
    int width_ = 0, height_ = 0, x_ = 0, y_ = 0;
    HWND window_ = nullptr;
};

// Flags the panel uses: fades on Windows 2000, XP and 2003 (major version 5).
DWORD PanelSplashFlags(DWORD majorVersion);

// Shows (show TRUE) or hides the splash with the picture file of the panel's
// Skin folder. Hiding also ends the splash thread.
void ShowSplash(HINSTANCE instance, HWND parent, BOOL show, const std::wstring& picture, const std::wstring& text);

// Waits (bounded) for the splash thread at exit.
void JoinSplashThread();

// The splash window while it exists (for tests and the panel's checks).
HWND SplashWindow();
