/*
 * Wraps GDI objects and device contexts in C++ objects that track who frees the handle. Create
 * functions go through Attach, which takes ownership, while FromHandle returns borrowed wrappers
 * cached per thread in GetThreadState. Selecting a pen, brush, font or bitmap returns such a
 * wrapper for the previous object, so callers can select it back. The paint, client and window DCs
 * acquire their handle in the constructor and give it back in the destructor.
 */
#include "fx/gdi.h"

#include "fx/wnd.h"
#include "module.h"
#include "state.h"

using fx::detail::GetThreadState;

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

// ---- CGdiObject ------------------------------------------------------------

CGdiObject::~CGdiObject() {
    // A temporary wrapper merely borrows its handle, so the handle outlives it.
    if (!m_bTemporary) DeleteObject();
}

HGDIOBJ CGdiObject::GetSafeHandle() const { return this ? m_hObject : nullptr; }

BOOL CGdiObject::Attach(HGDIOBJ handle) {
    // A failed create call passes null here: the caller gets FALSE and the object keeps its
    // previous handle.
    if (!handle) return FALSE;
    // Replacing a handle frees the old one if owned; attaching the same handle again must not
    // delete it.
    if (m_hObject && m_hObject != handle && !m_bTemporary) ::DeleteObject(m_hObject);
    m_hObject = handle;
    return TRUE;
}

// Ownership passes to the caller, who must now delete the handle.
HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    BOOL ok = m_bTemporary ? TRUE : ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return ok;
}

// Returns the cached wrapper or makes one that matches the handle's real type. The thread's map
// owns it and idle processing purges it, so callers must not delete it or keep the pointer across
// messages.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ handle) {
    if (!handle) return nullptr;
    auto& temps = GetThreadState()->tempGdi;
    auto it = temps.find(handle);
    if (it != temps.end()) return it->second;
    CGdiObject* object;
    switch (::GetObjectType(handle)) {
    case OBJ_PEN:
    case OBJ_EXTPEN: object = new CPen; break;
    case OBJ_BRUSH: object = new CBrush; break;
    case OBJ_FONT: object = new CFont; break;
    case OBJ_BITMAP: object = new CBitmap; break;
    case OBJ_REGION: object = new CRgn; break;
    default: object = new CGdiObject; break;
    }
    object->m_bTemporary = TRUE;
    object->m_hObject = handle;
    temps.emplace(handle, object);
    return object;
}

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
    return Attach(::CreatePatternBrush(bitmap ? static_cast<HBITMAP>(*bitmap) : nullptr));
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCWSTR faceName) {
    return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                charSet, outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
}

BOOL CFont::CreatePointFont(int pointSize, LPCWSTR faceName, CDC* dc) {
    LOGFONTW lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    // pointSize is in tenths of a point, so 90 means 9 points.
    lf.lfHeight = pointSize;
    if (faceName) lstrcpynW(lf.lfFaceName, faceName, LF_FACESIZE);
    return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTW* logFont, CDC* dc) {
    LOGFONTW lf = *logFont;
    HDC hdc = dc ? dc->m_hDC : ::GetDC(nullptr);
    // lfHeight is in tenths of a point: convert to a character height in pixels.
    POINT pt = {0, ::MulDiv(::GetDeviceCaps(hdc, LOGPIXELSY), lf.lfHeight, 720)};
    POINT origin = {0, 0};
    if (dc) {
        ::DPtoLP(hdc, &pt, 1);
        ::DPtoLP(hdc, &origin, 1);
    }
    // Subtracting the converted origin removes any viewport or window offset. The negative sign
    // asks for character height instead of cell height, which would include internal leading.
    lf.lfHeight = -abs(pt.y - origin.y);
    if (!dc) ::ReleaseDC(nullptr, hdc);
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::LoadBitmap(UINT id) { return Attach(::LoadBitmapW(fx::detail::ThisModule(), MAKEINTRESOURCEW(id))); }
BOOL CBitmap::LoadBitmap(LPCWSTR name) { return Attach(::LoadBitmapW(fx::detail::ThisModule(), name)); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Attach(::CreateCompatibleBitmap(dc->m_hDC, width, height));
}

// Gives the size stored earlier with SetBitmapDimensionEx, not the pixel size; it is 0 by 0 if
// none was set.
CSize CBitmap::GetBitmapDimension() const {
    SIZE s = {0, 0};
    ::GetBitmapDimensionEx(*this, &s);
    return s;
}

// ---- CDC -----------------------------------------------------------------------

CDC::~CDC() {
    if (m_bOwned && m_hDC) ::DeleteDC(m_hDC);
}

HDC CDC::GetSafeHdc() const { return this ? m_hDC : nullptr; }

CDC* CDC::FromHandle(HDC dc) {
    if (!dc) return nullptr;
    auto& temps = GetThreadState()->tempDCs;
    auto it = temps.find(dc);
    if (it != temps.end()) return it->second;
    CDC* wrapper = new CDC;
    // The handles are set directly because Attach would take ownership of a DC that belongs to
    // someone else.
    wrapper->m_hDC = wrapper->m_hAttribDC = dc;
    temps.emplace(dc, wrapper);
    return wrapper;
}

BOOL CDC::Attach(HDC dc) {
    if (!dc) return FALSE;
    if (m_bOwned && m_hDC) ::DeleteDC(m_hDC);
    m_hDC = m_hAttribDC = dc;
    m_bOwned = TRUE;
    return TRUE;
}

HDC CDC::Detach() {
    HDC dc = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    m_bOwned = FALSE;
    return dc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

BOOL CDC::CreateDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* init) {
    return Attach(::CreateDCW(driver, device, output, init));
}

BOOL CDC::CreateIC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* init) {
    return Attach(::CreateICW(driver, device, output, init));
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    // A DC that is not owned is just forgotten, and the result is FALSE.
    BOOL ok = m_bOwned ? ::DeleteDC(m_hDC) : FALSE;
    m_hDC = m_hAttribDC = nullptr;
    m_bOwned = FALSE;
    return ok;
}

// Returns the previously selected pen. Select it back before deleting the new one, since GDI
// objects should not be deleted while selected into a DC.
CPen* CDC::SelectObject(CPen* pen) {
    return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* brush) {
    return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* font) {
    return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr)));
}
int CDC::SelectObject(CRgn* rgn) {
    // For a region GDI returns a complexity code, not a handle, so there is nothing to wrap. The
    // DC uses a copy of the region, and the caller keeps its own.
    return static_cast<int>(reinterpret_cast<INT_PTR>(::SelectObject(m_hDC, rgn ? rgn->m_hObject : nullptr)));
}
CGdiObject* CDC::SelectObject(CGdiObject* object) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, object ? object->m_hObject : nullptr));
}
CGdiObject* CDC::SelectStockObject(int index) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}

CWnd* CDC::GetWindow() const { return CWnd::FromHandle(::WindowFromDC(m_hDC)); }

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
    // Opaque text output of zero characters fills the rectangle with the background colour, so no
    // brush is needed. The old colour is put back afterwards.
    COLORREF old = ::SetBkColor(m_hDC, color);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, color);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
    Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    // A negative size reaches back from the far edge. With x 10, y 20, cx 5 and cy 4, this fills
    // column 14 and the next call row 23. The top and left lines stop one pixel short, so the top
    // right and bottom left corners take the bottomRight colour.
    FillSolidRect(x + cx, y, -1, cy, bottomRight);
    FillSolidRect(x, y + cy, cx, -1, bottomRight);
}

BOOL CDC::TransparentBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc, UINT key) {
    return ::TransparentBlt(m_hDC, x, y, w, h, src->m_hDC, xSrc, ySrc, wSrc, hSrc, key);
}

BOOL CDC::AlphaBlend(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc,
                     BLENDFUNCTION blend) {
    return ::AlphaBlend(m_hDC, x, y, w, h, src->m_hDC, xSrc, ySrc, wSrc, hSrc, blend);
}

CSize CDC::GetTextExtent(LPCWSTR text, int count) const {
    SIZE s = {0, 0};
    ::GetTextExtentPoint32W(m_hDC, text, count, &s);
    return s;
}

int CDC::GetTextFace(CString& face) const {
    wchar_t buffer[LF_FACESIZE] = {};
    int n = ::GetTextFaceW(m_hDC, LF_FACESIZE, buffer);
    // The buffer starts zeroed, so a failed call yields an empty name.
    face = buffer;
    return n;
}

// For use while handling WM_PAINT: BeginPaint validates the update region, and EndPaint in the
// destructor must match it. Unlike the client and window DCs, wnd must not be null.
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) {
    HDC dc = ::BeginPaint(m_hWnd, &m_ps);
    m_hDC = m_hAttribDC = dc;
}

CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWnd, &m_ps);
    // Clears the handle so that the base destructor finds nothing to delete; a DC from BeginPaint
    // must not go to DeleteDC.
    Detach();
}

// A null window gives a DC for the whole screen.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { m_hDC = m_hAttribDC = ::GetDC(m_hWnd); }

CClientDC::~CClientDC() {
    ::ReleaseDC(m_hWnd, m_hDC);
    Detach();
}

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    // Covers the whole window, including its frame and caption, with the origin at the window's
    // top left corner.
    m_hDC = m_hAttribDC = ::GetWindowDC(m_hWnd);
}

CWindowDC::~CWindowDC() {
    ::ReleaseDC(m_hWnd, m_hDC);
    Detach();
}
