// The skinned frame of the tool windows: a head bitmap (532 x 113) at the
// top, a body bitmap of one row stretched below it and a tail bitmap
// (532 x 91), cut to a window region by their white pixels, with the title
// over its shadow in the head and a "Version: %s" line. Each tool passes its
// own sizes, texts, fonts and text formats. Plain Win32, window thread only.
#pragma once

#include <windows.h>

#include <functional>

constexpr int kSkinFrameWidth = 532;
constexpr int kSkinFrameHeadRows = 113;
constexpr int kSkinFrameTailRows = 91;

struct SkinFrameBitmaps {
    HBITMAP head = nullptr;
    HBITMAP body = nullptr;
    HBITMAP tail = nullptr;
};

struct SkinFrameLayout {
    int bodyRows = 0;  // rows the body row is stretched over below the head; 0: to the client's bottom
    int tailTop = 0;   // the tail's first row
};

// Where a tool window goes so that the tools line up: its left at half the
// screen's width less 266, its top `above` rows over the screen's middle,
// neither less than 0.
POINT ToolWindowPlace(int screenWidth, int screenHeight, int above = 360);
// Moves and sizes the window there, keeping its z-order and activation.
void PlaceToolWindow(HWND window, int width, int height, int above = 360);

// The frame's window region: the head's and the tail's non-white pixels and
// columns 21 to 502 of the body between them. The window owns it once set;
// false, and the region deleted, when the window refuses it.
bool SetSkinFrameRegion(HWND window, const SkinFrameBitmaps& bitmaps, int tailTop);

// Draws the head at (0, 0), the body row stretched over the client's width
// below it and the tail at its top into dc. A missing bitmap is left out;
// false when one is missing or a drawing step fails.
bool DrawSkinFrame(HDC dc, const SkinFrameBitmaps& bitmaps, const SkinFrameLayout& layout, const RECT& client);

struct SkinFrameText {
    LPCWSTR title = L"";
    HFONT titleFont = nullptr;
    // Without DT_SINGLELINE, DT_BOTTOM has no effect: the title starts at the
    // rectangle's top, and its descenders stay clear of what lies below.
    UINT titleFormat = DT_CENTER | DT_BOTTOM;
    LPCWSTR version = L"";  // the product version shown as "Version: %s"
    HFONT versionFont = nullptr;  // null: the title's font
    RECT versionRect = {};
    UINT versionFormat = DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX;
};

// The title in 0x010101 in (23, 82, 505, 112), then in 0xFAFAFA in
// (21, 80, 503, 110), and the version line in 0xFAFAFA, all with a
// transparent background. dc keeps that colour and mode; its font is put back.
// A null font leaves the one selected before in place.
void DrawSkinFrameText(HDC dc, const SkinFrameText& text);

// A memory device context with a bitmap compatible with target, to draw into
// before one copy to the window.
class MemoryCanvas {
public:
    MemoryCanvas(HDC target, int width, int height);
    ~MemoryCanvas();
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    bool ok() const { return bitmap_ != nullptr; }
    HDC dc() const { return dc_; }
    bool CopyTo(HDC target) const;

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// Paints the window's client area through a memory canvas: paint draws into
// it and says whether it did, and only then is the picture copied to dc.
// False when dc is null, the client area empty, the canvas cannot be made or
// paint fails.
bool PaintClientBuffered(HWND window, HDC dc, const std::function<bool(HDC, const RECT&)>& paint);

// WM_PAINT of a minimised window: the background erased as for an icon and
// the icon centred in the client area. False, and nothing painted, when the
// window is not minimised.
bool PaintIconicWindow(HWND window, HICON icon);

// Vertical pixels per inch of the screen; 96 when it cannot be asked.
int ScreenDpiY();
// The tools' dialog font: "Verdana" of `points` at the screen's resolution
// (height rounded), weight 400, default character set, stroke output and clip
// precision, draft quality, variable pitch and the given family.
LOGFONTW ToolFontSpec(int points, BYTE family = FF_DONTCARE);
HFONT CreateToolFont(int points, BYTE family = FF_DONTCARE);
