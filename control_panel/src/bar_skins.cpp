/*
 * Loads the bar's skin images and paints the bar from them. PaintBarBackground draws head,
 * stretched body and trail straight onto the window; PaintBarRows builds the row column on an
 * off-screen canvas, in the order bar::PlanRows gives, copies it over in one go and then draws the
 * caption box over the head. An image that is not loaded is skipped by both. BarSkins has no
 * destructor, so its owner must call the Free functions before dropping it.
 */
#include "panel/bar_skins.h"

#include <common_ui/png_image.h>

namespace {

// Indexed by slot, so the order must follow the slot numbers.
const wchar_t* const kFramePrefix[bar::kSlotCount] = {L"hw", L"over", L"led", L"cx", L"vt", L"cfg"};

// The old image goes before the new one is loaded: after a failed reload the slot is null and the
// old picture is gone.
bool LoadInto(PngImage** slot, const std::wstring& path) {
    if (*slot) FreePngImage(*slot);
    *slot = LoadPngImage(path.c_str());
    return *slot != nullptr;
}

// Clearing the pointer makes a second call do nothing and lets the painting skip the image.
void FreeOne(PngImage** slot) {
    if (*slot) FreePngImage(*slot);
    *slot = nullptr;
}

// The body's one-pixel row stretched over a block.
void DrawBody(HDC dc, int x, int y, int w, int h, const PngImage* body, int sx, int sw) {
    if (body && w > 0 && h > 0) StretchDrawPngImage(dc, x, y, w, h, body, sx, 0, sw, 1);
}

// A caption too long for its place shows its beginning: one line cut with
// an ellipsis, or the lines that fit whole; the centred overhang would hide
// the start. Cut, it keeps inside the black box, so that no part of it is
// left on the skin around the box when another row's caption follows.
void DrawCaption(HDC dc, const wchar_t* caption, RECT area, UINT format) {
    // DT_CALCRECT overwrites the rectangle with the measured size, so it works on a copy and area
    // keeps the real limits.
    RECT need = area;
    DrawTextW(dc, caption, -1, &need, format | DT_CALCRECT);
    if (need.right - need.left > area.right - area.left || need.bottom - need.top > area.bottom - area.top) {
        area.left = 14;
        area.right = 142;
    }
    // The wrapped format carries DT_EDITCONTROL, which leaves out a last line that is only partly
    // visible.
    DrawTextW(dc, caption, -1, &area, format & DT_SINGLELINE ? format | DT_END_ELLIPSIS : format);
}

}  // namespace

// The slot is not checked here and must lie below kSlotCount. Slot 5 with index 23 gives
// "cfg_00023.kch".
std::wstring ItemFramePath(const std::wstring& folder, int slot, int index) {
    wchar_t name[32];
    swprintf(name, 32, L"%ls_000%02d.kch", kFramePrefix[slot], index);
    return folder + L"Skin\\" + name;
}

bool BarSkins::LoadBackgroundHead(const std::wstring& folder) {
    return LoadInto(&head, folder + L"Skin\\HaldenPanel2BkgndHead.kch");
}
bool BarSkins::LoadBackgroundBody(const std::wstring& folder) {
    return LoadInto(&body, folder + L"Skin\\HaldenPanel2BkgndBady.kch");
}
bool BarSkins::LoadBackgroundTrail(const std::wstring& folder) {
    return LoadInto(&trail, folder + L"Skin\\HaldenPanel2BkgndTrail.kch");
}
bool BarSkins::LoadItemFrame(const std::wstring& folder, int slot, int index) {
    if (slot < 0 || slot >= bar::kSlotCount || index < 0 || index >= 2 * bar::kFrameCount) return false;
    // The file numbers run on through both sets: index kFrameCount is highlight frame 0.
    PngImage** target = index < bar::kFrameCount ? &growth[slot][index] : &highlight[slot][index - bar::kFrameCount];
    return LoadInto(target, ItemFramePath(folder, slot, index));
}
bool BarSkins::LoadCloseButtonImages(const std::wstring& folder, int index) {
    if (index < 0 || index > 2) return false;
    // The files count from 1, so index 0 loads "btn_close_1.kch".
    return LoadInto(&close[index], folder + L"Skin\\btn_close_" + std::to_wstring(index + 1) + L".kch");
}

void BarSkins::FreeCloseButtonImages() {
    for (PngImage*& p : close) FreeOne(&p);
}
void BarSkins::FreeItemFrames() {
    for (int s = 0; s < bar::kSlotCount; ++s)
        for (int i = 0; i < bar::kFrameCount; ++i) {
            FreeOne(&growth[s][i]);
            FreeOne(&highlight[s][i]);
        }
}
void BarSkins::FreeBackground() {
    FreeOne(&head);
    FreeOne(&body);
    FreeOne(&trail);
}

void PaintBarBackground(HDC dc, int h, const BarSkins& skins) {
    if (skins.head) DrawPngImage(dc, 0, 0, bar::kWidth, bar::kHeadHeight, skins.head, 0, 0);
    DrawBody(dc, 0, bar::kHeadHeight, bar::kWidth, h - bar::kHeadHeight - bar::kTrailHeight, skins.body, 0,
             bar::kWidth);
    if (skins.trail) DrawPngImage(dc, 0, h - bar::kTrailHeight, bar::kWidth, bar::kTrailHeight, skins.trail, 0, 0);
}

BarCanvas::~BarCanvas() { Release(); }

// Each bitmap must leave its DC before it can be deleted, hence the old one is selected back
// first. Pen and brush stay selected until DeleteDC, so they are deleted after it.
void BarCanvas::Release() {
    if (canvasDc_) {
        SelectObject(canvasDc_, oldCanvas_);
        DeleteDC(canvasDc_);
    }
    if (tileDc_) {
        SelectObject(tileDc_, oldTile_);
        DeleteDC(tileDc_);
    }
    if (canvas_) DeleteObject(canvas_);
    if (tile_) DeleteObject(tile_);
    if (grey_) DeleteObject(grey_);
    if (white_) DeleteObject(white_);
    canvasDc_ = tileDc_ = nullptr;
    canvas_ = tile_ = nullptr;
    grey_ = nullptr;
    white_ = nullptr;
    height_ = 0;
}

bool BarCanvas::Prepare(HDC dc, int h) {
    // The canvas size depends only on h, so the surfaces are rebuilt only when the height changes.
    if (canvasDc_ && height_ == h) return true;
    Release();
    const int rowsHeight = h - bar::kHeadHeight - bar::kTrailHeight;
    canvasDc_ = CreateCompatibleDC(dc);
    tileDc_ = CreateCompatibleDC(dc);
    // Made from dc, not from canvasDc_: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would be monochrome too.
    canvas_ = CreateCompatibleBitmap(dc, bar::kWidth, rowsHeight);
    tile_ = CreateCompatibleBitmap(dc, bar::kRowSize, bar::kRowSize);
    grey_ = CreateSolidBrush(RGB(200, 200, 200));
    white_ = CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
    if (!canvasDc_ || !tileDc_ || !canvas_ || !tile_ || !grey_ || !white_) {
        Release();
        return false;
    }
    oldCanvas_ = SelectObject(canvasDc_, canvas_);
    oldTile_ = SelectObject(tileDc_, tile_);
    // Pen and brush stay selected for the RoundRect of every later tile.
    SelectObject(tileDc_, white_);
    SelectObject(tileDc_, grey_);
    height_ = h;
    return true;
}

void BarCanvas::PaintBarRows(HDC dc, int h, const bool visible[bar::kSlotCount], const bar::HoverView& view,
                             const BarSkins& skins, const wchar_t* const captions[bar::kSlotCount], HFONT font) {
    if (!Prepare(dc, h)) return;
    const int rowsHeight = h - bar::kHeadHeight - bar::kTrailHeight;
    const int x = bar::RowLeft();
    // Covers the previous paint's rows, which are still on the reused canvas.
    DrawBody(canvasDc_, 0, 0, bar::kWidth, rowsHeight, skins.body, 0, bar::kWidth);

    const bool hovered = view.hoveredSlot >= 0 && view.hoveredSlot < bar::kSlotCount;
    // Later operations cover earlier ones, so the planned order must be kept. PlanRows passes
    // growthCount and highlightIndex on unchecked as frame numbers; both must stay below
    // kFrameCount.
    for (const bar::DrawOp& op : bar::PlanRows(visible, view)) {
        switch (op.kind) {
        case bar::DrawOp::Growth:
            if (const PngImage* img = skins.growth[op.slot][op.frame])
                DrawPngImage(canvasDc_, x, op.y, bar::kRowSize, bar::kRowSize, img, 0, 0);
            break;
        case bar::DrawOp::Highlight:
            if (const PngImage* img = skins.highlight[op.slot][op.frame])
                DrawPngImage(canvasDc_, x, op.y, bar::kRowSize, bar::kRowSize, img, 0, 0);
            break;
        case bar::DrawOp::Tile: {
            // A translucent rounded tile behind the hovered row.
            DrawBody(tileDc_, 0, 0, bar::kRowSize, bar::kRowSize, skins.body, x, bar::kRowSize);
            // Covers the body strip except at the corners, where the skin shows through and makes
            // the tile look round.
            RoundRect(tileDc_, 0, 0, bar::kRowSize, bar::kRowSize, 20, 20);
            // Constant alpha 160 of 255, without per-pixel alpha: a tile value of 200 over a
            // canvas value of 100 gives about 163.
            BLENDFUNCTION blend = {AC_SRC_OVER, 0, 160, 0};
            AlphaBlend(canvasDc_, x, op.y, bar::kRowSize, bar::kRowSize, tileDc_, 0, 0, bar::kRowSize,
                       bar::kRowSize, blend);
            break;
        }
        }
    }
    // Canvas y 0 is window y kHeadHeight, so the row positions of PlanRows count from below the
    // head.
    BitBlt(dc, 0, bar::kHeadHeight, bar::kWidth, rowsHeight, canvasDc_, 0, 0, SRCCOPY);

    if (hovered) {
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        RoundRect(dc, 10, 5, 146, 80, 20, 20);
        SelectObject(dc, oldBrush);
        const wchar_t* caption = captions ? captions[view.hoveredSlot] : nullptr;
        if (caption) {
            // The caption is centred in a rectangle wider than its black box:
            // what lies beyond the box would stay on the skin when the next
            // row's caption paints only the box again.
            const int saved = SaveDC(dc);
            // RestoreDC below undoes this clip along with the text mode, colour and font.
            IntersectClipRect(dc, 10, 5, 146, 80);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(200, 200, 0));
            if (font) SelectObject(dc, font);
            // DT_VCENTER works only on single lines, so this wrapped caption is placed by its
            // rectangle, which starts at 20 instead of 5.
            if (view.hoveredSlot == 4)
                DrawCaption(dc, caption, {4, 20, 148, 65}, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
            else
                DrawCaption(dc, caption, {4, 5, 148, 80}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            RestoreDC(dc, saved);
        }
    } else if (skins.head) {
        // Puts the head back over the last caption.
        DrawPngImage(dc, 0, 0, bar::kWidth, bar::kHeadHeight, skins.head, 0, 0);
    }
}

HFONT CreateCaptionFont() {
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    // A negative height asks for the character height without internal leading. At 96 dpi it is 12
    // * 96 / 72 = 16 pixels. The caller owns the font and must delete it.
    return CreateFontW(-(12 * dpi / 72), 0, 0, 0, 900, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_STROKE_PRECIS,
                       CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH, L"Arial");
}
