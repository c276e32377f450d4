/*
 * Builds dialog fonts at a point size and paints window backgrounds from the shared body bitmap.
 * Both font functions return a new HFONT that the caller must delete, and both take their height
 * from one conversion.
 */
#include "oc_tool/paint_util.h"

#include "oc_tool/tool_state.h"

namespace octool {

namespace {

void DialogFontFields(LOGFONTW* lf, HDC dc, int points) {
    // A negative height asks GDI for character height, not cell height: 9 points at 96 dpi gives
    // -12.
    lf->lfHeight = -MulDiv(points, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
}

}  // namespace

HFONT CreateVerdana(HDC dc, int points) {
    LOGFONTW lf = {};
    DialogFontFields(&lf, dc, points);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    lf.lfPitchAndFamily = VARIABLE_PITCH;
    lstrcpynW(lf.lfFaceName, L"Verdana", LF_FACESIZE);
    return ::CreateFontIndirectW(&lf);
}

HFONT ResizedFont(const CFont& base, HDC dc, int points) {
    LOGFONTW lf = {};
    if (!base.GetSafeHandle() || !base.GetLogFont(&lf)) return CreateVerdana(dc, points);
    DialogFontFields(&lf, dc, points);
    return ::CreateFontIndirectW(&lf);
}

bool DrawBodyStrip(HDC dc, HWND wnd, int width, int height) {
    HBITMAP body = Tool().frameBody;
    if (!body) {
        RECT r = {0, 0, width, height};
        HBRUSH dark = ::CreateSolidBrush(RGB(26, 28, 33));
        ::FillRect(dc, &r, dark);
        ::DeleteObject(dark);
        return true;
    }
    // The child's left edge in root coordinates picks the bitmap column, so a child 30 pixels in
    // starts at column 30 and joins its surroundings without a seam.
    POINT origin = {0, 0};
    ::MapWindowPoints(wnd, ::GetAncestor(wnd, GA_ROOT), &origin, 1);
    HDC src = ::CreateCompatibleDC(dc);
    if (!src) return false;
    HGDIOBJ old = ::SelectObject(src, body);
    ::SetStretchBltMode(dc, COLORONCOLOR);
    BOOL ok = ::StretchBlt(dc, 0, 0, width, height, src, origin.x, 0, width, 1, SRCCOPY);
    ::SelectObject(src, old);
    ::DeleteDC(src);
    return ok != FALSE;
}

}  // namespace octool
