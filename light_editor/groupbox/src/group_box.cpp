#include "light_editor/group_box.h"

namespace {

const wchar_t kHeadProp[] = L"FrameSkin.Head";
const wchar_t kBodyProp[] = L"FrameSkin.Body";
const wchar_t kTailProp[] = L"FrameSkin.Tail";

// What DrawBackground made, released in reverse order whatever happened.
struct PaintObjects {
    HDC picture = nullptr;
    HDC source = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldPictureBitmap = nullptr;
    HGDIOBJ oldSourceBitmap = nullptr;
    HGDIOBJ oldBrush = nullptr;
    HGDIOBJ oldPen = nullptr;
    HBRUSH brush = nullptr;
    HPEN outerPen = nullptr;
    HPEN innerPen = nullptr;

    ~PaintObjects() {
        if (picture) {
            if (oldPen) ::SelectObject(picture, oldPen);
            if (oldBrush) ::SelectObject(picture, oldBrush);
            if (oldPictureBitmap) ::SelectObject(picture, oldPictureBitmap);
        }
        if (source && oldSourceBitmap) ::SelectObject(source, oldSourceBitmap);
        if (brush) ::DeleteObject(brush);
        if (outerPen) ::DeleteObject(outerPen);
        if (innerPen) ::DeleteObject(innerPen);
        if (bitmap) ::DeleteObject(bitmap);
        if (source) ::DeleteDC(source);
        if (picture) ::DeleteDC(picture);
    }
};

// Selects a skin bitmap into the source context; false when it cannot.
bool SelectSkin(PaintObjects& p, HBITMAP skin) {
    if (!skin) return false;
    HGDIOBJ old = ::SelectObject(p.source, skin);
    if (!old || old == HGDI_ERROR) return false;
    if (!p.oldSourceBitmap) p.oldSourceBitmap = old;
    return true;
}

}  // namespace

void SetFrameSkin(HWND window, const FrameSkin& skin) {
    ::SetPropW(window, kHeadProp, skin.head);
    ::SetPropW(window, kBodyProp, skin.body);
    ::SetPropW(window, kTailProp, skin.tail);
}

FrameSkin GetFrameSkin(HWND window) {
    FrameSkin skin;
    if (!window) return skin;
    skin.head = static_cast<HBITMAP>(::GetPropW(window, kHeadProp));
    skin.body = static_cast<HBITMAP>(::GetPropW(window, kBodyProp));
    skin.tail = static_cast<HBITMAP>(::GetPropW(window, kTailProp));
    return skin;
}

void RemoveFrameSkin(HWND window) {
    ::RemovePropW(window, kHeadProp);
    ::RemovePropW(window, kBodyProp);
    ::RemovePropW(window, kTailProp);
}

IMPLEMENT_DYNAMIC(C3DGroupBox, CStatic)

BEGIN_MESSAGE_MAP(C3DGroupBox, CStatic)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

C3DGroupBox::C3DGroupBox() = default;

C3DGroupBox::~C3DGroupBox() = default;

BOOL C3DGroupBox::DestroyWindow() { return CStatic::DestroyWindow(); }

BOOL C3DGroupBox::CreateBox(const RECT& rect, CWnd* parent, UINT id) {
    return CStatic::Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, rect, parent, id);
}

void C3DGroupBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* dc = CDC::FromHandle(dis->hDC);
    DrawBackground(dc);
}

void C3DGroupBox::DrawBackground(CDC* dc) {
    if (!dc || !dc->m_hDC || !m_hWnd) return;
    // The skin lies under the whole tool window; the box's place in that
    // window's client area (not in its parent's) picks the part to show.
    HWND frame = ::GetAncestor(m_hWnd, GA_ROOT);
    FrameSkin skin = GetFrameSkin(frame);
    RECT r;
    ::GetWindowRect(m_hWnd, &r);
    ::MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
    const int left = r.left, top = r.top;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;

    PaintObjects p;
    p.picture = ::CreateCompatibleDC(dc->m_hDC);
    p.source = ::CreateCompatibleDC(dc->m_hDC);
    if (!p.picture || !p.source) return;
    p.bitmap = ::CreateCompatibleBitmap(dc->m_hDC, w, h);
    if (!p.bitmap) return;
    p.oldPictureBitmap = ::SelectObject(p.picture, p.bitmap);
    if (!p.oldPictureBitmap || p.oldPictureBitmap == HGDI_ERROR) {
        p.oldPictureBitmap = nullptr;
        return;
    }

    // Head rows above the body, then the body strip stretched down, then the tail.
    if (!SelectSkin(p, skin.head)) return;
    const int headRows = kHeadRows - top < h ? kHeadRows - top : h;
    if (headRows > 0) ::BitBlt(p.picture, 0, 0, w, headRows, p.source, left, top, SRCCOPY);
    if (!SelectSkin(p, skin.body)) return;
    ::SetStretchBltMode(p.picture, COLORONCOLOR);
    if (w <= kSkinWidth)
        ::StretchBlt(p.picture, 0, kBodyTop - top, w, kBodyRows, p.source, left, 0, w, 1, SRCCOPY);
    else
        ::StretchBlt(p.picture, 0, kBodyTop - top, w, 195, p.source, left, 0, kSkinWidth, 1, SRCCOPY);
    if (!SelectSkin(p, skin.tail)) return;
    ::BitBlt(p.picture, 0, kTailTop - top, w, kTailRows, p.source, left, 0, SRCCOPY);

    // The frames are outlines only: the skin stays visible inside them.
    const LOGBRUSH hollow = {BS_NULL, 0, 0};
    p.brush = ::CreateBrushIndirect(&hollow);
    if (!p.brush) return;
    p.oldBrush = ::SelectObject(p.picture, p.brush);
    p.outerPen = ::CreatePen(PS_SOLID, 3, kOuterFrame);
    p.innerPen = ::CreatePen(PS_SOLID, 3, kInnerFrame);
    if (!p.oldBrush || !p.outerPen || !p.innerPen) return;
    p.oldPen = ::SelectObject(p.picture, p.outerPen);
    if (!p.oldPen) return;
    ::RoundRect(p.picture, 3, 3, w - 2, h - 2, 10, 10);
    ::SelectObject(p.picture, p.innerPen);
    ::RoundRect(p.picture, 1, 1, w - 4, h - 4, 10, 10);

    ::BitBlt(dc->m_hDC, 0, 0, w, h, p.picture, 0, 0, SRCCOPY);
}

bool C3DGroupBox::ForwardsCommand(UINT code) {
    return code == BN_CLICKED || code == CBN_SELCHANGE || code == CBN_CLOSEUP || code == CBN_SELENDOK ||
           code == CBN_SELENDCANCEL;
}

LRESULT C3DGroupBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Clicks and selection changes of the controls inside, and the end of a
    // drop-down list's selection (which may change the selection without a
    // change notification), go on to the parent first; the box itself
    // handles no command.
    if (message == WM_COMMAND && ForwardsCommand(HIWORD(wParam))) {
        if (HWND parent = ::GetParent(m_hWnd)) ::SendMessageW(parent, WM_COMMAND, wParam, lParam);
    }
    return CStatic::WindowProc(message, wParam, lParam);
}

BOOL C3DGroupBox::OnEraseBkgnd(CDC*) { return TRUE; }
