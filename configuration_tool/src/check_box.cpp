/*
 * Draws a check box by hand and turns mouse input into a toggled state plus one posted command. A
 * press sets the pressed and tracking flags and takes the mouse capture, moves switch the pressed
 * look on and off, and a release inside the box flips the checked state before the parent is told.
 * State changes only invalidate the square; the drawing itself happens later in DrawItem, which
 * builds skin, square and label in memory and copies them to the screen in one step.
 */
#include "configuration_tool/check_box.h"

#include <initializer_list>
#include <string>

#include "light_editor/group_box.h"

IMPLEMENT_DYNAMIC(CCheckBox, CButton)

BEGIN_MESSAGE_MAP(CCheckBox, CButton)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDBLCLK()
    ON_MESSAGE(BM_GETCHECK, &CCheckBox::OnGetCheck)
    ON_MESSAGE(BM_SETCHECK, &CCheckBox::OnSetCheck)
END_MESSAGE_MAP()

namespace {

COLORREF Middle(COLORREF face, COLORREF shadow) {
    // The channels are widened to int so that a shadow darker than the face gives a negative
    // difference instead of wrapping. Face 240 and shadow 160 give 240 + (-80 >> 1) = 200.
    auto half = [](int f, int s) { return static_cast<BYTE>(f + ((s - f) >> 1)); };
    return RGB(half(GetRValue(face), GetRValue(shadow)), half(GetGValue(face), GetGValue(shadow)),
               half(GetBValue(face), GetBValue(shadow)));
}

void Fill(HDC dc, int x, int y, int cx, int cy, COLORREF colour) {
    // An opaque ExtTextOutW without text fills the rectangle with the background colour, so no
    // brush has to be made and deleted. The device context keeps that background colour
    // afterwards.
    RECT r = {x, y, x + cx, y + cy};
    ::SetBkColor(dc, colour);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// Top and left edges in one colour, right and bottom in the other.
void Draw3dRect(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    const int cx = r.right - r.left, cy = r.bottom - r.top;
    // The top row and left column stop one pixel short, leaving the top-right and bottom-left
    // corners to the other colour. In a 12 x 12 square the top row covers columns 0 to 10 and the
    // right edge takes column 11.
    Fill(dc, r.left, r.top, cx - 1, 1, topLeft);
    Fill(dc, r.left, r.top, 1, cy - 1, topLeft);
    Fill(dc, r.right - 1, r.top, 1, cy, bottomRight);
    Fill(dc, r.left, r.bottom - 1, cx, 1, bottomRight);
}

void Polyline(HDC dc, COLORREF colour, std::initializer_list<POINT> points) {
    HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = ::SelectObject(dc, pen);
    const POINT* p = points.begin();
    ::MoveToEx(dc, p->x, p->y, nullptr);
    // LineTo leaves out its end point, so the last point given is never drawn. The list must hold
    // at least one point, as the first is read without a test.
    for (++p; p != points.end(); ++p) ::LineTo(dc, p->x, p->y);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
}

}  // namespace

CCheckBox::CCheckBox()
    : m_bPressed(FALSE),
      m_bChecked(FALSE),
      m_crFace(::GetSysColor(COLOR_BTNFACE)),
      m_crShadow(::GetSysColor(COLOR_BTNSHADOW)),
      m_crHighlight(::GetSysColor(COLOR_BTNHIGHLIGHT)),
      m_crDarkShadow(::GetSysColor(COLOR_3DDKSHADOW)),
      m_crMiddle(Middle(m_crFace, m_crShadow)),
      m_tracking(false) {}

CCheckBox::~CCheckBox() = default;

RECT CCheckBox::SquareRectFor(int clientHeight) {
    // Rounds half the height and steps back half a square: a height of 55 gives 28 - 7 = 21, so
    // the square covers rows 21 to 34. Small heights use 0, since 12 would give 6 - 7 = -1.
    const int top = clientHeight > 13 ? static_cast<int>(clientHeight * 0.5 + 0.5) - 7 : 0;
    return {0, top, 14, top + 14};
}

RECT CCheckBox::SquareRect() const {
    RECT client = {};
    if (m_hWnd) ::GetClientRect(m_hWnd, &client);
    return SquareRectFor(client.bottom);
}

void CCheckBox::InvalidateSquare() {
    if (!m_hWnd) return;
    RECT square = SquareRect();
    InvalidateRect(&square, TRUE);
}

void CCheckBox::SetChecked(BOOL checked) {
    // Reduced to TRUE or FALSE first, so that two different non-zero values do not look like a
    // change. The parent is not told, so it can call this from its own click handler without
    // starting another command.
    checked = checked ? TRUE : FALSE;
    if (m_bChecked == checked) return;
    m_bChecked = checked;
    InvalidateSquare();
}

LRESULT CCheckBox::OnGetCheck(WPARAM, LPARAM) { return m_bChecked ? BST_CHECKED : BST_UNCHECKED; }

LRESULT CCheckBox::OnSetCheck(WPARAM check, LPARAM) {
    SetChecked(check == BST_CHECKED);
    return 0;
}

// The button's own mouse handling is left out: it would send a second
// command for the same click.
void CCheckBox::OnLButtonDown(UINT, CPoint) {
    m_bPressed = TRUE;
    m_tracking = true;
    SetFocus();
    // With the capture held, the release arrives here even when the pointer has left the box, and
    // the press can then be ended without a click.
    SetCapture();
    InvalidateSquare();
}

void CCheckBox::OnMouseMove(UINT, CPoint point) {
    if (!m_tracking || ::GetCapture() != m_hWnd) return;
    RECT client;
    GetClientRect(&client);
    const BOOL inside = ::PtInRect(&client, point);
    if (inside != m_bPressed) {
        m_bPressed = inside;
        InvalidateSquare();
    }
}

void CCheckBox::OnLButtonUp(UINT, CPoint point) {
    // Only a release that ends a press on the box counts as a click.
    const bool pressedHere = m_tracking;
    m_tracking = false;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    RECT client;
    GetClientRect(&client);
    if (pressedHere && ::PtInRect(&client, point)) {
        m_bChecked = !m_bChecked;
        // The command is posted, not sent, so the parent's handler runs after this one has
        // finished and reads the new state through GetChecked. Notification 0 equals BN_CLICKED,
        // which ON_BN_CLICKED matches.
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), reinterpret_cast<LPARAM>(m_hWnd));
    }
    m_bPressed = FALSE;
    InvalidateSquare();
}

// A double click is a second press.
void CCheckBox::OnLButtonDblClk(UINT flags, CPoint point) {
    // Windows delivers the second of two quick presses as a double click in place of
    // WM_LBUTTONDOWN. Without this, that press would not start tracking and its release would be
    // ignored.
    SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void CCheckBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* dc = CDC::FromHandle(dis->hDC);
    DrawCheckBox(dc, GetStyle(), dis->itemState);
}

void CCheckBox::DrawSkin(HDC dc, int width, int height) const {
    // The box lies in the band where the window stretches its body strip.
    HWND window = ::GetAncestor(m_hWnd, GA_ROOT);
    // The skin is looked up on the top-level window because the direct parent may be another
    // control. One row of its body bitmap, starting at the box's own column in that window, is
    // stretched over the full height; without a usable bitmap the face colour is used.
    FrameSkin skin = window ? GetFrameSkin(window) : FrameSkin();
    RECT box = {};
    ::GetWindowRect(m_hWnd, &box);
    POINT origin = {box.left, box.top};
    if (window) ::ScreenToClient(window, &origin);
    HDC src = skin.body ? ::CreateCompatibleDC(dc) : nullptr;
    HGDIOBJ old = src ? ::SelectObject(src, skin.body) : nullptr;
    if (old) {
        ::SetStretchBltMode(dc, COLORONCOLOR);
        ::StretchBlt(dc, 0, 0, width, height, src, origin.x, 0, width, 1, SRCCOPY);
        ::SelectObject(src, old);
    } else {
        Fill(dc, 0, 0, width, height, m_crFace);
    }
    if (src) ::DeleteDC(src);
}

void CCheckBox::DrawSquare(HDC dc, RECT r, DWORD style, UINT state) const {
    const bool disabled = (state & ODS_DISABLED) != 0;
    const bool flat = (style & BS_FLAT) == BS_FLAT;
    HBRUSH frame = ::CreateSolidBrush(disabled ? m_crShadow : m_crDarkShadow);
    ::FrameRect(dc, &r, frame);
    ::DeleteObject(frame);
    ::InflateRect(&r, -1, -1);
    if (!flat) {
        if (m_bPressed)
            Draw3dRect(dc, r, m_crMiddle, m_crHighlight);
        else
            Draw3dRect(dc, r, m_crHighlight, m_crMiddle);
        ::SetPixel(dc, r.right - 1, r.top, m_crFace);
        ::SetPixel(dc, r.left, r.bottom - 1, m_crFace);
    }
    if (!m_bChecked) return;
    const int x = r.left, y = r.top;
    const COLORREF ink = disabled ? m_crShadow : RGB(0, 0, 0);
    // The square was shrunk by one pixel, so x and y are its inner corner. This stroke ends before
    // (x + 12, y - 1), making (x + 11, y) its last pixel: the inner top-right corner.
    Polyline(dc, ink, {{x + 1, y + 4}, {x + 4, y + 7}, {x + 12, y - 1}});
    Polyline(dc, ink, {{x + 2, y + 4}, {x + 4, y + 6}, {x + 10, y}});
    if (flat || disabled) return;
    Polyline(dc, m_crShadow, {{x + 4, y + 8}, {x + 9, y + 3}, {x + 9, y + 5}});
    Polyline(dc, m_crMiddle, {{x + 2, y + 6}, {x + 4, y + 8}});
    Polyline(dc, m_crMiddle, {{x + 5, y + 8}, {x + 9, y + 4}});
    ::SetPixel(dc, x + 11, y + 1, m_crFace);
    ::SetPixel(dc, x + 12, y + 1, m_crMiddle);
    ::SetPixel(dc, x + 11, y + 2, m_crMiddle);
}

void CCheckBox::DrawCheckBox(CDC* dc, DWORD style, UINT state) {
    if (!dc || !m_hWnd) return;
    RECT client;
    GetClientRect(&client);
    const int w = client.right, h = client.bottom;
    HDC target = dc->GetSafeHdc();
    HDC mem = ::CreateCompatibleDC(target);
    HBITMAP bitmap = mem ? ::CreateCompatibleBitmap(target, w, h) : nullptr;
    if (!bitmap) {
        if (mem) ::DeleteDC(mem);
        return;
    }
    HGDIOBJ oldBitmap = ::SelectObject(mem, bitmap);
    DrawSkin(mem, w, h);
    DrawSquare(mem, SquareRectFor(h), style, state);
    const int length = GetWindowTextLength();
    // One character more than the text, because GetWindowText also writes a terminating null; the
    // resize below drops it again.
    std::wstring label(static_cast<size_t>(length) + 1, L'\0');
    GetWindowText(&label[0], length + 1);
    label.resize(static_cast<size_t>(length));
    // The label starts 4 pixels to the right of the 14-pixel square.
    RECT text = {18, 0, w, h};
    ::SetBkMode(mem, TRANSPARENT);
    ::SetTextColor(mem, RGB(0xFA, 0xFA, 0xFA));
    ::DrawTextW(mem, label.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER);
    ::BitBlt(target, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(mem);
}
