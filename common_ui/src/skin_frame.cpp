/*
 * Shapes and paints a skinned tool window made of a head bitmap, a body stretched from a single
 * row, and a tail bitmap. SetSkinFrameRegion cuts the window to that outline, and DrawSkinFrame
 * and DrawSkinFrameText fill it in. PaintClientBuffered runs a caller's paint function on a
 * MemoryCanvas and copies the result to the screen in one step, which avoids flicker. The
 * remaining helpers place the window, paint it while minimized and build its fonts.
 */
#include "common_ui/skin_frame.h"

#include <string>

#include "common_ui/helpers.h"

namespace {

// The body's visible columns, between the frame's metal edges.
constexpr int kBodyLeft = 21;
// Exclusive, as region and text rectangles are: the last visible column is 502.
constexpr int kBodyRight = 503;

// Copies one bitmap (stretched from its first row when rows is not its
// height) into dc; false when it is missing or a step fails.
bool DrawPart(HDC dc, HDC src, HBITMAP bitmap, int top, int width, int rows, bool stretch) {
    if (!bitmap) return false;
    // SelectObject fails if the bitmap is still selected into another DC, so callers must not keep
    // it selected elsewhere.
    HGDIOBJ old = ::SelectObject(src, bitmap);
    if (!old || old == HGDI_ERROR) return false;
    BOOL ok;
    if (stretch) {
        ::SetStretchBltMode(dc, COLORONCOLOR);
        ok = ::StretchBlt(dc, 0, top, width, rows, src, 0, 0, kSkinFrameWidth, 1, SRCCOPY);
    } else {
        ok = ::BitBlt(dc, 0, top, width, rows, src, 0, 0, SRCCOPY);
    }
    ::SelectObject(src, old);
    return ok != FALSE;
}

}  // namespace

// Centres the frame's width, but puts the top a given distance above the middle: height 768 with
// above 200 gives y = 184. On a screen 300 high that would be -50, so it becomes 0 and the top
// stays reachable.
POINT ToolWindowPlace(int screenWidth, int screenHeight, int above) {
    POINT p = {screenWidth / 2 - kSkinFrameWidth / 2, screenHeight / 2 - above};
    if (p.x < 0) p.x = 0;
    if (p.y < 0) p.y = 0;
    return p;
}

void PlaceToolWindow(HWND window, int width, int height, int above) {
    POINT at = ToolWindowPlace(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN), above);
    ::SetWindowPos(window, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The body is a plain rectangle from the head down to tailTop; the head and tail add their own
// shapes. The tail's region starts at row 0 and is moved down by tailTop first. The window owns
// the region once SetWindowRgn succeeds.
bool SetSkinFrameRegion(HWND window, const SkinFrameBitmaps& bitmaps, int tailTop) {
    HRGN region = ::CreateRectRgn(kBodyLeft, kSkinFrameHeadRows, kBodyRight, tailTop);
    if (!region) return false;
    if (HRGN head = BitmapToRegion32(bitmaps.head)) {
        ::CombineRgn(region, region, head, RGN_OR);
        ::DeleteObject(head);
    }
    if (HRGN tail = BitmapToRegion32(bitmaps.tail)) {
        ::OffsetRgn(tail, 0, tailTop);
        ::CombineRgn(region, region, tail, RGN_OR);
        ::DeleteObject(tail);
    }
    if (::SetWindowRgn(window, region, TRUE)) return true;
    ::DeleteObject(region);
    return false;
}

bool DrawSkinFrame(HDC dc, const SkinFrameBitmaps& bitmaps, const SkinFrameLayout& layout, const RECT& client) {
    HDC src = ::CreateCompatibleDC(dc);
    if (!src) return false;
    // With no row count given, the body runs to the client's bottom, so the tail must be drawn
    // after it.
    const int bodyRows = layout.bodyRows > 0 ? layout.bodyRows : client.bottom - kSkinFrameHeadRows;
    bool ok = DrawPart(dc, src, bitmaps.head, 0, kSkinFrameWidth, kSkinFrameHeadRows, false);
    // The call stands before "&& ok" so that a failed part doesn't stop the later ones from being
    // drawn.
    ok = DrawPart(dc, src, bitmaps.body, kSkinFrameHeadRows, client.right, bodyRows, true) && ok;
    ok = DrawPart(dc, src, bitmaps.tail, layout.tailTop, kSkinFrameWidth, kSkinFrameTailRows, false) && ok;
    ::DeleteDC(src);
    return ok;
}

void DrawSkinFrameText(HDC dc, const SkinFrameText& text) {
    ::SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = ::GetCurrentObject(dc, OBJ_FONT);
    if (text.titleFont) ::SelectObject(dc, text.titleFont);
    // The shadow is the face's rectangle moved by 2 pixels right and down, and is drawn first so
    // that the face covers it.
    RECT shadow = {23, 82, 505, 112};
    ::SetTextColor(dc, 0x010101);
    ::DrawTextW(dc, text.title, -1, &shadow, text.titleFormat);
    RECT face = {21, 80, 503, 110};
    ::SetTextColor(dc, 0xFAFAFA);
    ::DrawTextW(dc, text.title, -1, &face, text.titleFormat);
    // Without a version font, the title's font stays selected and is used here too.
    if (text.versionFont) ::SelectObject(dc, text.versionFont);
    std::wstring version = FormatString(L"Version: %s", text.version);
    RECT versionRect = text.versionRect;
    ::DrawTextW(dc, version.c_str(), -1, &versionRect, text.versionFormat);
    ::SelectObject(dc, oldFont);
}

MemoryCanvas::MemoryCanvas(HDC target, int width, int height) : width_(width), height_(height) {
    dc_ = ::CreateCompatibleDC(target);
    if (!dc_) return;
    // Made from target, not dc_: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would have no colours.
    bitmap_ = ::CreateCompatibleBitmap(target, width, height);
    if (bitmap_) old_ = ::SelectObject(dc_, bitmap_);
}

MemoryCanvas::~MemoryCanvas() {
    // A bitmap can't be deleted while selected, so the old one goes back in first.
    if (dc_ && old_) ::SelectObject(dc_, old_);
    if (bitmap_) ::DeleteObject(bitmap_);
    if (dc_) ::DeleteDC(dc_);
}

bool MemoryCanvas::CopyTo(HDC target) const {
    return bitmap_ && ::BitBlt(target, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
}

// On false from paint nothing is copied and dc keeps its old contents, so the caller can still
// draw another way.
bool PaintClientBuffered(HWND window, HDC dc, const std::function<bool(HDC, const RECT&)>& paint) {
    RECT client;
    if (!dc || !::GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return false;
    MemoryCanvas canvas(dc, client.right, client.bottom);
    if (!canvas.ok() || !paint(canvas.dc(), client)) return false;
    return canvas.CopyTo(dc);
}

bool PaintIconicWindow(HWND window, HICON icon) {
    // False comes before BeginPaint, leaving the update region for the caller's normal painting.
    if (!::IsIconic(window)) return false;
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(window, &ps);
    ::SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT r;
    ::GetClientRect(window, &r);
    int cx = ::GetSystemMetrics(SM_CXICON), cy = ::GetSystemMetrics(SM_CYICON);
    ::DrawIcon(dc, (r.right - cx + 1) / 2, (r.bottom - cy + 1) / 2, icon);
    ::EndPaint(window, &ps);
    return true;
}

int ScreenDpiY() {
    HDC screen = ::GetDC(nullptr);
    if (!screen) return 96;
    int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

LOGFONTW ToolFontSpec(int points, BYTE family) {
    LOGFONTW lf = {};
    // A negative height asks for character height without internal leading: 9 points at 96 dpi
    // give -12.
    lf.lfHeight = -::MulDiv(points, ScreenDpiY(), 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    lf.lfPitchAndFamily = static_cast<BYTE>(VARIABLE_PITCH | family);
    lstrcpynW(lf.lfFaceName, L"Verdana", LF_FACESIZE);
    return lf;
}

// The caller owns the font and must delete it once no DC has it selected.
HFONT CreateToolFont(int points, BYTE family) {
    LOGFONTW lf = ToolFontSpec(points, family);
    return ::CreateFontIndirectW(&lf);
}
