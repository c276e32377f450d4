// The launcher bar's skin images and the painting of the bar from them.
// Painting is kept apart from the window so the benchmark can time it.
#pragma once

#include "panel/bar_layout.h"

#include <windows.h>

#include <string>

struct PngImage;

struct BarSkins {
    PngImage* head = nullptr;
    PngImage* body = nullptr;
    PngImage* trail = nullptr;
    PngImage* growth[bar::kSlotCount][bar::kFrameCount] = {};
    PngImage* highlight[bar::kSlotCount][bar::kFrameCount] = {};
    PngImage* close[3] = {};

    // Each loads its file of "<panel folder>Skin\..." and tells whether an image resulted.
    bool LoadBackgroundHead(const std::wstring& folder);
    bool LoadBackgroundBody(const std::wstring& folder);
    bool LoadBackgroundTrail(const std::wstring& folder);
    bool LoadItemFrame(const std::wstring& folder, int slot, int index);  // index 0-23
    bool LoadCloseButtonImages(const std::wstring& folder, int index);   // index 0-2

    void FreeCloseButtonImages();
    void FreeItemFrames();
    void FreeBackground();
};

// Skin file of one row frame, "<folder>Skin\hw_00007.kch" and so on.
std::wstring ItemFramePath(const std::wstring& folder, int slot, int index);

// Head, body and foot of a bar of height h.
void PaintBarBackground(HDC dc, int h, const BarSkins& skins);

// Reusable drawing surfaces for PaintBarRows, so a paint allocates nothing
// but what the system needs.
class BarCanvas {
public:
    BarCanvas() = default;
    ~BarCanvas();
    BarCanvas(const BarCanvas&) = delete;
    BarCanvas& operator=(const BarCanvas&) = delete;

    // Row column and caption of a bar of height h onto dc (window coordinates).
    // captions[s] is slot s's caption (may be null); font is the caption font.
    void PaintBarRows(HDC dc, int h, const bool visible[bar::kSlotCount], const bar::HoverView& view,
                      const BarSkins& skins, const wchar_t* const captions[bar::kSlotCount], HFONT font);

private:
    bool Prepare(HDC dc, int h);
    void Release();

    int height_ = 0;
    HDC canvasDc_ = nullptr;
    HDC tileDc_ = nullptr;
    HBITMAP canvas_ = nullptr;
    HBITMAP tile_ = nullptr;
    HGDIOBJ oldCanvas_ = nullptr;
    HGDIOBJ oldTile_ = nullptr;
    HBRUSH grey_ = nullptr;
    HPEN white_ = nullptr;
};

// The caption font: Arial, 12 points, weight 900.
HFONT CreateCaptionFont();
