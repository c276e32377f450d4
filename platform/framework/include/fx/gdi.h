// GDI objects and device contexts. Each object owns its handle and deletes it
// when it is destroyed (DeleteObject / DeleteDC / ReleaseDC / EndPaint); Attach
// takes ownership of a handle, Detach gives it back. FromHandle gives a
// temporary wrapper that owns nothing (freed when the thread's message loop
// runs idle); SelectObject gives back the previously selected object that way.
#pragma once
#include <windows.h>

#include "fx/geometry.h"
#include "fx/object.h"
#include "fx/string.h"

// Wraps GDI handles in C++ classes whose inline methods mostly forward to the Win32 function of
// the same name. The inline creation methods of pens, brushes, fonts, bitmaps and regions pass the
// new handle to Attach, so the base class holds it whatever its kind, and typed conversion
// operators hand it back to Win32 calls. A CDC draws with these objects once they are selected
// into it or passed as arguments. The usual order is create, select, draw, then select the
// previous object back before the new one is destroyed, because GDI does not delete a pen or brush
// that is still selected.
class CDC;
class CWnd;

class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    // Untyped, so one base class serves all kinds. The typed operators of the derived classes cast
    // it without a check, so a CPen must only ever be given a pen handle.
    HGDIOBJ m_hObject = nullptr;

    CGdiObject() = default;
    ~CGdiObject() override;
    // Copying is disabled because two objects holding the same handle would each try to delete it.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    // Lets an object stand where Win32 expects a handle. It reads the member directly, so the
    // object pointer behind it must not be null; GetSafeHandle covers that case.
    operator HGDIOBJ() const { return m_hObject; }
    // Also answers null for a null object pointer (checked out of line).
    HGDIOBJ GetSafeHandle() const;
    // The inline creation methods hand over the GDI result without checking it. A null from a
    // failed creation therefore arrives here, and the answer of Attach becomes the answer of the
    // creation method.
    BOOL Attach(HGDIOBJ handle);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    // Answers the number of bytes written to buffer, 0 on failure. With a null buffer GDI answers
    // the size needed instead.
    int GetObject(int size, LPVOID buffer) const { return ::GetObjectW(m_hObject, size, buffer); }
    // The leading :: is required here and in the other forwarding methods: inside the class the
    // plain name finds the method itself, not the Win32 function.
    UINT GetObjectType() const { return ::GetObjectType(m_hObject); }
    // Nothing new is made: the system hands out a shared handle, which goes through Attach like a
    // created one. Win32 does not require stock objects to be deleted, but permits it.
    BOOL CreateStockObject(int index) { return Attach(::GetStockObject(index)); }
    BOOL UnrealizeObject() { return ::UnrealizeObject(m_hObject); }

    // The derived versions cast this result to their own class without a run-time check; their
    // typed handle parameter is what ties the handle to the right kind.
    static CGdiObject* FromHandle(HGDIOBJ handle);

    // Internal: set on the temporary wrappers of FromHandle (never deleted).
    BOOL m_bTemporary = FALSE;
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    // The result of CreatePen is dropped here. Code that must know whether the pen was made uses
    // the default constructor and calls CreatePen itself.
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    // A width of 0 gives a one-pixel line in any mapping mode. GDI draws the dashed and dotted
    // styles only up to width 1: PS_DASH with width 3 comes out solid.
    BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
    BOOL CreatePenIndirect(LPLOGPEN logPen) { return Attach(::CreatePenIndirect(logPen)); }
    int GetLogPen(LOGPEN* logPen) const { return GetObject(sizeof(LOGPEN), logPen); }
    static CPen* FromHandle(HPEN handle) { return static_cast<CPen*>(CGdiObject::FromHandle(handle)); }
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    BOOL CreateHatchBrush(int index, COLORREF color) { return Attach(::CreateHatchBrush(index, color)); }
    BOOL CreateBrushIndirect(const LOGBRUSH* logBrush) { return Attach(::CreateBrushIndirect(logBrush)); }
    // The word class declares CBitmap on the spot, since its definition comes further down.
    BOOL CreatePatternBrush(class CBitmap* bitmap);
    // The system owns and caches these brushes, so as with a stock object this attaches a shared
    // handle instead of making a new one.
    BOOL CreateSysColorBrush(int index) { return Attach(::GetSysColorBrush(index)); }
    int GetLogBrush(LOGBRUSH* logBrush) const { return GetObject(sizeof(LOGBRUSH), logBrush); }
    static CBrush* FromHandle(HBRUSH handle) { return static_cast<CBrush*>(CGdiObject::FromHandle(handle)); }
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    // As in Win32, a negative height asks for a character height and a positive one for a cell
    // height that includes internal leading.
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, LPCWSTR faceName);
    BOOL CreateFontIndirect(const LOGFONTW* logFont) { return Attach(::CreateFontIndirectW(logFont)); }
    // Size in tenths of a point, converted with the given context (the screen
    // when none): height = -(pointSize * LOGPIXELSY / 720).
    BOOL CreatePointFont(int pointSize, LPCWSTR faceName, CDC* dc = nullptr);
    // There is no separate size parameter, so the size can only travel in the lfHeight of logFont.
    // By the formula above, 90 at 96 pixels per inch is 90 * 96 / 720 = 12, giving a height of
    // -12.
    BOOL CreatePointFontIndirect(const LOGFONTW* logFont, CDC* dc = nullptr);
    int GetLogFont(LOGFONTW* logFont) const { return GetObject(sizeof(LOGFONTW), logFont); }
    static CFont* FromHandle(HFONT handle) { return static_cast<CFont*>(CGdiObject::FromHandle(handle)); }
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    // From the resources of the calling module (EXE or DLL).
    BOOL LoadBitmap(UINT id);
    BOOL LoadBitmap(LPCWSTR name);
    // The null module makes Windows look among its own predefined bitmaps (the OBM_ values), not
    // in the program's resources.
    BOOL LoadOEMBitmap(UINT id) { return Attach(::LoadBitmapW(nullptr, MAKEINTRESOURCEW(id))); }
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
        // Rows in bits are padded to 16-bit boundaries: a 1-bit row of 20 pixels takes 4 bytes,
        // not 3. With null bits the contents start undefined.
        return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
    }
    BOOL CreateBitmapIndirect(LPBITMAP bitmap) { return Attach(::CreateBitmapIndirect(bitmap)); }
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // Makes an ordinary compatible bitmap, so its contents are not discarded by the system and the
    // rules of CreateCompatibleBitmap apply.
    BOOL CreateDiscardableBitmap(CDC* dc, int width, int height) { return CreateCompatibleBitmap(dc, width, height); }
    int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
    // The size needed is bmWidthBytes * bmHeight from GetBitmap: 20 by 10 pixels at 32 bits take
    // 80 * 10 = 800 bytes.
    DWORD GetBitmapBits(DWORD count, LPVOID bits) const { return ::GetBitmapBits(*this, count, bits); }
    DWORD SetBitmapBits(DWORD count, const void* bits) { return ::SetBitmapBits(*this, count, bits); }
    CSize GetBitmapDimension() const;
    static CBitmap* FromHandle(HBITMAP handle) { return static_cast<CBitmap*>(CGdiObject::FromHandle(handle)); }
};

class CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    // The right and bottom edges lie outside the region: (0, 0, 10, 10) covers pixels 0 to 9 each
    // way.
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateRectRgn(x1, y1, x2, y2)); }
    BOOL CreateRectRgnIndirect(LPCRECT rect) { return Attach(::CreateRectRgnIndirect(rect)); }
    BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateEllipticRgn(x1, y1, x2, y2)); }
    BOOL CreateEllipticRgnIndirect(LPCRECT rect) { return Attach(::CreateEllipticRgnIndirect(rect)); }
    // x3 and y3 are the width and height of the ellipse that rounds the corners, not a third
    // point.
    BOOL CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3) {
        return Attach(::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3));
    }
    BOOL CreatePolygonRgn(const POINT* points, int count, int mode) {
        // GDI closes the polygon itself, so the first point need not be repeated. mode (ALTERNATE
        // or WINDING) decides which parts of a self-crossing outline count as inside.
        return Attach(::CreatePolygonRgn(points, count, mode));
    }
    // From region data (GetRegionData's format); xform may be null.
    BOOL CreateFromData(const XFORM* xform, int count, const RGNDATA* data) {
        // count is the size of data in bytes, not the number of rectangles in it.
        return Attach(::ExtCreateRegion(xform, static_cast<DWORD>(count), data));
    }
    // Reshapes the existing region and keeps its handle, so a region must have been created or
    // attached first.
    void SetRectRgn(int x1, int y1, int x2, int y2) { ::SetRectRgn(*this, x1, y1, x2, y2); }
    void SetRectRgn(LPCRECT rect) { ::SetRectRgn(*this, rect->left, rect->top, rect->right, rect->bottom); }
    // The result region must exist already (e.g. CreateRectRgn(0, 0, 0, 0)).
    int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
        // Only b may be null, and that suits only RGN_COPY, which ignores it. The answer is the
        // type of the result, with ERROR (0) for failure and NULLREGION for an empty result.
        return ::CombineRgn(*this, *a, b ? static_cast<HRGN>(*b) : nullptr, mode);
    }
    // Copies the shape into this object's own region, which must exist already; the two handles
    // stay separate.
    int CopyRgn(const CRgn* src) { return ::CombineRgn(*this, *src, nullptr, RGN_COPY); }
    BOOL EqualRgn(const CRgn* other) const { return ::EqualRgn(*this, *other); }
    int OffsetRgn(int x, int y) { return ::OffsetRgn(*this, x, y); }
    int OffsetRgn(POINT pt) { return ::OffsetRgn(*this, pt.x, pt.y); }
    int GetRgnBox(LPRECT rect) const { return ::GetRgnBox(*this, rect); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
    BOOL PtInRegion(POINT pt) const { return ::PtInRegion(*this, pt.x, pt.y); }
    BOOL RectInRegion(LPCRECT rect) const { return ::RectInRegion(*this, rect); }
    int GetRegionData(LPRGNDATA data, int count) const {
        // Call it first with null data and count 0 to learn the number of bytes needed, then again
        // with a buffer of that size. The filled buffer suits CreateFromData.
        return static_cast<int>(::GetRegionData(*this, static_cast<DWORD>(count), data));
    }
    static CRgn* FromHandle(HRGN handle) { return static_cast<CRgn*>(CGdiObject::FromHandle(handle)); }
};

class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    // The inline drawing calls and the inline queries all work on this handle; setting m_hAttribDC
    // alone does not change what they answer.
    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;

    CDC() = default;
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const;  // null for a null object pointer too
    static CDC* FromHandle(HDC dc);

    // A CDC that Attach()es a handle or creates one deletes it (DeleteDC).
    BOOL Attach(HDC dc);
    HDC Detach();
    // A new memory context holds a 1 by 1 monochrome bitmap, so a real one must be selected before
    // drawing. Make that bitmap compatible with a window's context: one made from the fresh memory
    // context would be monochrome too.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL CreateDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* init);
    BOOL CreateIC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* init);
    BOOL DeleteDC();

    // Selection: the previous object comes back as a temporary wrapper.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    // GDI copies the region into the context, so no previous object comes back and rgn may be
    // changed or destroyed afterwards.
    int SelectObject(CRgn* rgn);  // region type (SIMPLEREGION, ...)
    CGdiObject* SelectObject(CGdiObject* object);
    // HGDIOBJ is void*, so raw handles such as HPEN land here and the previous one comes back raw.
    // Object pointers choose the overloads above, because conversion to a base class ranks before
    // conversion to void*.
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
    CBrush* GetCurrentBrush() const {
        return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
    }
    CFont* GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
    CBitmap* GetCurrentBitmap() const {
        return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
    }
    // Answers the saved level, 0 on failure. The saved state includes the selected objects,
    // attributes, origins and clipping.
    int SaveDC() { return ::SaveDC(m_hDC); }
    // A positive value names a level from SaveDC and a negative one counts back, -1 being the
    // latest. Levels saved after the restored one are dropped: after levels 1, 2 and 3,
    // RestoreDC(2) leaves only level 1.
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
    CWnd* GetWindow() const;

    // Attributes.
    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    // Answers the previous color, as SetTextColor does, so a caller can put it back. The color
    // fills behind text and in the gaps of styled lines while the background mode is OPAQUE.
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
    // After choosing HALFTONE, Win32 expects the brush origin to be set again with SetBrushOrg, or
    // brush patterns can be misaligned.
    int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
    UINT SetTextAlign(UINT flags) { return ::SetTextAlign(m_hDC, flags); }
    int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
    // Moves logical (0, 0) to device point (x, y) and answers the old origin. p starts as (0, 0),
    // so a failed call looks like an old origin of (0, 0).
    CPoint SetViewportOrg(int x, int y) { CPoint p; ::SetViewportOrgEx(m_hDC, x, y, &p); return p; }
    CPoint SetViewportOrg(POINT pt) { return SetViewportOrg(pt.x, pt.y); }
    CPoint OffsetViewportOrg(int dx, int dy) { CPoint p; ::OffsetViewportOrgEx(m_hDC, dx, dy, &p); return p; }
    CPoint GetViewportOrg() const { CPoint p; ::GetViewportOrgEx(m_hDC, &p); return p; }
    // Works the opposite way to SetViewportOrg: SetWindowOrg(10, 20) brings logical (10, 20) to
    // the viewport origin, which shifts drawing left and up.
    CPoint SetWindowOrg(int x, int y) { CPoint p; ::SetWindowOrgEx(m_hDC, x, y, &p); return p; }
    CPoint SetBrushOrg(int x, int y) { CPoint p; ::SetBrushOrgEx(m_hDC, x, y, &p); return p; }
    void LPtoDP(LPPOINT pts, int count = 1) const { ::LPtoDP(m_hDC, pts, count); }
    // A RECT is four LONGs in a row, so it is converted as two points: left/top, then
    // right/bottom.
    void LPtoDP(LPRECT rect) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(rect), 2); }
    void DPtoLP(LPPOINT pts, int count = 1) const { ::DPtoLP(m_hDC, pts, count); }
    void DPtoLP(LPRECT rect) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(rect), 2); }

    // Clipping.
    int SelectClipRgn(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(*rgn) : nullptr); }
    int SelectClipRgn(CRgn* rgn, int mode) {
        // A null region is valid only with RGN_COPY, where it removes the clipping. Region
        // coordinates are device units, unlike those of IntersectClipRect.
        return ::ExtSelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(*rgn) : nullptr, mode);
    }
    // This can only shrink the clipping area. To widen it again, bracket the work with SaveDC and
    // RestoreDC or select another region.
    int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    int IntersectClipRect(LPCRECT r) { return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
    int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    int ExcludeClipRect(LPCRECT r) { return ::ExcludeClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
    int GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }
    BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
    BOOL RectVisible(LPCRECT rect) const { return ::RectVisible(m_hDC, rect); }

    // Lines and shapes.
    CPoint MoveTo(int x, int y) { CPoint p; ::MoveToEx(m_hDC, x, y, &p); return p; }
    CPoint MoveTo(POINT pt) { return MoveTo(pt.x, pt.y); }
    // The end point itself is not drawn, but becomes the current position: MoveTo(0, 0) and
    // LineTo(10, 0) with a one-pixel pen paint x 0 to 9.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT pt) { return LineTo(pt.x, pt.y); }
    CPoint GetCurrentPosition() const { CPoint p; ::GetCurrentPositionEx(m_hDC, &p); return p; }
    BOOL Polyline(const POINT* pts, int count) { return ::Polyline(m_hDC, pts, count); }
    // Closes the outline and fills it with the current brush, whereas Polyline only draws the
    // given segments.
    BOOL Polygon(const POINT* pts, int count) { return ::Polygon(m_hDC, pts, count); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
    BOOL RoundRect(LPCRECT r, POINT pt) { return ::RoundRect(m_hDC, r->left, r->top, r->right, r->bottom, pt.x, pt.y); }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Ellipse(LPCRECT r) { return ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom); }
    BOOL Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
        // The first four values bound the ellipse; (x3, y3) and (x4, y4) set the directions from
        // its center where the arc starts and ends, so they need not lie on the curve.
        return ::Arc(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
    }
    BOOL Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
        return ::Pie(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
    }
    // Uses the given brush, not the selected one, and leaves out the right and bottom edges. brush
    // is dereferenced, so it must not be null.
    void FillRect(LPCRECT rect, CBrush* brush) { ::FillRect(m_hDC, rect, *brush); }
    // Win32 also accepts a system color index plus one cast to HBRUSH here, such as COLOR_WINDOW +
    // 1.
    void FillRect(LPCRECT rect, HBRUSH brush) { ::FillRect(m_hDC, rect, brush); }
    void FrameRect(LPCRECT rect, CBrush* brush) { ::FrameRect(m_hDC, rect, *brush); }
    void InvertRect(LPCRECT rect) { ::InvertRect(m_hDC, rect); }
    void FillSolidRect(LPCRECT rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    // rect is not const because BF_ADJUST makes Windows shrink it to the area inside the edge.
    BOOL DrawEdge(LPRECT rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }
    // Drawn by XOR, so a second call with the same rectangle erases it.
    BOOL DrawFocusRect(LPCRECT rect) { return ::DrawFocusRect(m_hDC, rect); }
    BOOL DrawFrameControl(LPRECT rect, UINT type, UINT state) { return ::DrawFrameControl(m_hDC, rect, type, state); }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    BOOL DrawIcon(POINT pt, HICON icon) { return ::DrawIcon(m_hDC, pt.x, pt.y, icon); }
    BOOL FillRgn(CRgn* rgn, CBrush* brush) { return ::FillRgn(m_hDC, *rgn, *brush); }
    BOOL FrameRgn(CRgn* rgn, CBrush* brush, int w, int h) { return ::FrameRgn(m_hDC, *rgn, *brush, w, h); }
    BOOL PaintRgn(CRgn* rgn) { return ::PaintRgn(m_hDC, *rgn); }
    BOOL InvertRgn(CRgn* rgn) { return ::InvertRgn(m_hDC, *rgn); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT pt) const { return ::GetPixel(m_hDC, pt.x, pt.y); }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF SetPixel(POINT pt, COLORREF c) { return ::SetPixel(m_hDC, pt.x, pt.y, c); }

    // Bitmaps.
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, DWORD rop) {
        // src may be null for operations that read no source, such as BLACKNESS or PATCOPY.
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, rop);
    }
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop) {
        // Scaling follows the stretch mode of this context, the destination, so set it here and
        // not on src.
        return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, wSrc, hSrc, rop);
    }
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
    BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc, UINT key);
    // With AC_SRC_ALPHA, GDI expects source colors already multiplied by their alpha: 200 at alpha
    // 128 must be stored as 200 * 128 / 255 = 100.
    BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc, BLENDFUNCTION blend);

    // Text.
    int DrawText(LPCWSTR text, int count, LPRECT rect, UINT format) {
        // A count of -1 means the text ends at its null character. With DT_CALCRECT nothing is
        // drawn and rect receives the measured size.
        return ::DrawTextW(m_hDC, text, count, rect, format);
    }
    int DrawText(const CString& text, LPRECT rect, UINT format) {
        return ::DrawTextW(m_hDC, text, text.GetLength(), rect, format);
    }
    BOOL TextOut(int x, int y, LPCWSTR text, int count) { return ::TextOutW(m_hDC, x, y, text, count); }
    BOOL TextOut(int x, int y, const CString& text) { return ::TextOutW(m_hDC, x, y, text, text.GetLength()); }
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, LPCWSTR text, UINT count, LPINT dx) {
        // With ETO_OPAQUE the rectangle is filled with the background color even when count is 0.
        // dx, if given, sets the distance between character cells.
        return ::ExtTextOutW(m_hDC, x, y, options, rect, text, count, dx);
    }
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, const CString& text, LPINT dx) {
        return ::ExtTextOutW(m_hDC, x, y, options, rect, text, static_cast<UINT>(text.GetLength()), dx);
    }
    CSize GetTextExtent(LPCWSTR text, int count) const;
    CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
    // Describes the font selected at the moment, so select the font first.
    BOOL GetTextMetrics(LPTEXTMETRICW metrics) const { return ::GetTextMetricsW(m_hDC, metrics); }
    int GetTextFace(CString& face) const;

private:
    BOOL m_bOwned = FALSE;  // DeleteDC on destruction
};

// BeginPaint / EndPaint for a window, in OnPaint.
class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    // Belongs in a WM_PAINT handler: BeginPaint marks the area as painted, and without it Windows
    // keeps sending WM_PAINT.
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    // Filled in by BeginPaint; rcPaint bounds the area that needs drawing. EndPaint needs the same
    // structure, so it lives as long as the object.
    PAINTSTRUCT m_ps;

protected:
    // Kept because EndPaint takes the window as well as the paint structure; the window must still
    // exist when this object is destroyed.
    HWND m_hWnd;
};

// GetDC / ReleaseDC of a window's client area.
class CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    // ReleaseDC takes the window as well as the context.
    HWND m_hWnd;
};

// GetWindowDC / ReleaseDC: the whole window, frame included.
class CWindowDC : public CDC {
    DECLARE_DYNAMIC(CWindowDC)
public:
    // The origin is the corner of the whole window, so (0, 0) lies on the frame and client
    // coordinates do not fit here.
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd;
};
