/*
 * Shows light pattern steps as owner-drawn rows and scrolls them with a separate skinned bar that
 * fades in while the mouse is over the list. The list owns the row cells, the range and the scroll
 * position. The bar reads range and position through m_pOwner, stores a new position there and
 * then sends WM_VSCROLL to move the rows. Wheel and arrow keys take the same path by simulating a
 * click on the bar's arrows. Timers drive the repeats, the fade, the hover check and scrolling
 * during a drag.
 */
#include "light_editor/pattern_list.h"

#include "light_editor/led_ring.h"
#include "light_editor/led_views.h"
#include "light_editor/resource.h"

using namespace light;

namespace light {

// Here e is the number of rows that do not fit. With 20 rows of 40 pixels in a client height of
// 200, e is 20 - 5 = 15. A bar of height 226 then moves the thumb (226 - 76) / 15 = 10 pixels per
// row, so position 3 puts it 30 pixels below kThumbTopMin.
int ThumbTop(int rangeCount, int clientHeight, int rowHeight, int position, int h) {
    int e = 0;
    if (rowHeight > 0 && rangeCount * rowHeight >= clientHeight) e = rangeCount - clientHeight / rowHeight;
    // Nothing to scroll: the thumb rests at the top.
    if (e <= 0) return kThumbTopMin;
    const double scale = static_cast<double>(h - 76) / e;
    int top = static_cast<int>(scale * position + 0.5) + kThumbTopMin;
    if (top > h - 51) top = h - 51;
    // This limit comes last, so on a very short bar the top limit wins over the bottom one.
    if (top < kThumbTopMin) top = kThumbTopMin;
    return top;
}

// Turns a pointer height into a scroll position, dropping the fraction. With h 226 and 15 rows the
// scale is 0.1, so y 116 gives 7.5 and thus 7. The test on h also keeps the divisor above zero.
int ThumbDragPosition(int y, int rangeCount, int h) {
    if (y <= 41 || h <= 76) return 0;
    const double scale = static_cast<double>(rangeCount) / (h - 76);
    return static_cast<int>(scale * (y - 41));
}

// Percent counts transparency while alpha counts opacity, so the scale is reversed: 0 gives 255,
// 40 gives 153 and 100 gives 0. Limiting the input first keeps the result within a byte.
BYTE TransparencyAlpha(int percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    return static_cast<BYTE>(255 - static_cast<int>(2.55 * percent + 0.5));
}

// Starting at 100, the value reaches 0 after 25 steps and never goes below it.
int NextFadeStep(int transparency) { return transparency > 4 ? transparency - 4 : 0; }

// The further the pointer is below the list, the shorter the period. At 80 pixels below with rows
// of 40, it is 250 / (2 + 1) = 83 ms.
UINT AutoScrollPeriodBelow(int y, int clientHeight, int rowHeight) {
    return static_cast<UINT>(250 / ((y - clientHeight) / (rowHeight > 0 ? rowHeight : 1) + 1));
}

// The same rule above the list: y at -40 with rows of 40 gives 250 / 2 = 125 ms.
UINT AutoScrollPeriodAbove(int y, int rowHeight) {
    return static_cast<UINT>(250 / ((y < 0 ? -y : y) / (rowHeight > 0 ? rowHeight : 1) + 1));
}

}  // namespace light

namespace {

// Timer ids count per window, so this 1 does not clash with the scrollbar's kArrowRepeat.
const UINT_PTR kHoverTimer = 1;
const UINT_PTR kAutoScrollDown = 100;
const UINT_PTR kAutoScrollUp = 101;
// Scrollbar timers: arrow repeat, arrow delay, page repeat, page delay, fade.
const UINT_PTR kArrowRepeat = 1;
const UINT_PTR kArrowDelay = 2;
const UINT_PTR kPageRepeat = 3;
const UINT_PTR kPageDelay = 4;
const UINT_PTR kFade = 5;
const UINT kListNotice = 0x505;

// Where each mask bit's square sits in a row.
const POINT kDiagram[10] = {{220, 5}, {220, 20}, {220, 30}, {160, 30}, {65, 30},
                            {5, 30},   {5, 20},   {5, 5},    {65, 5},   {160, 5}};

// Stretches the whole bitmap into the given rectangle. The source DC gets its former bitmap back,
// so it can serve the next call and b is not left selected. A null bitmap draws nothing.
void StretchBitmap(HDC dc, HDC source, HBITMAP b, int x, int y, int w, int h) {
    if (!b) return;
    BITMAP bm = {};
    ::GetObjectW(b, sizeof bm, &bm);
    HGDIOBJ old = ::SelectObject(source, b);
    ::StretchBlt(dc, x, y, w, h, source, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    ::SelectObject(source, old);
}

}  // namespace

// ---- scrollbar -------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSkinVerticleScrollbar, CStatic)

BEGIN_MESSAGE_MAP(CSkinVerticleScrollbar, CStatic)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_TIMER()
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CSkinVerticleScrollbar::CSkinVerticleScrollbar() {
    m_blend.BlendOp = AC_SRC_OVER;
    m_blend.BlendFlags = 0;
    // The bar starts invisible, with alpha 0, and the fade timer raises it.
    m_blend.SourceConstantAlpha = TransparencyAlpha(100);
    m_blend.AlphaFormat = 0;
    m_brBack.CreateSolidBrush(kPanelColour);
}

CSkinVerticleScrollbar::~CSkinVerticleScrollbar() {
    for (HBITMAP b : m_bmpParts)
        if (b) ::DeleteObject(b);
}

void CSkinVerticleScrollbar::SetTransparency(int percent) { m_blend.SourceConstantAlpha = TransparencyAlpha(percent); }

HBRUSH CSkinVerticleScrollbar::CtlColor(CDC*, UINT) { return m_brBack; }

void CSkinVerticleScrollbar::ComposePicture(HDC dc, int w, int h) {
    RECT all = {0, 0, w, h};
    ::FillRect(dc, &all, m_brBack);
    // Loaded once, kept for every draw.
    const UINT ids[4] = {IDB_SCROLL_UP, IDB_SCROLL_TRACK, IDB_SCROLL_DOWN, IDB_SCROLL_THUMB};
    for (int i = 0; i < 4; ++i)
        if (!m_bmpParts[i]) m_bmpParts[i] = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(ids[i]));
    HDC source = ::CreateCompatibleDC(dc);
    ::SetStretchBltMode(dc, COLORONCOLOR);
    StretchBitmap(dc, source, m_bmpParts[0], 0, 0, w, 26);
    StretchBitmap(dc, source, m_bmpParts[1], 0, 26, w, h - 26);
    StretchBitmap(dc, source, m_bmpParts[2], 0, h - 26, w, 26);
    // The thumb is drawn last, over the track, and only when the list has rows.
    if (m_pOwner && m_pOwner->GetRangeCount() != 0) StretchBitmap(dc, source, m_bmpParts[3], 0, m_nThumbTop, w, 26);
    ::DeleteDC(source);
}

// The picture is composed in memory and then blended into the window with the current alpha. A bar
// without a window or with an empty client area is skipped.
void CSkinVerticleScrollbar::DrawScrollbar() {
    if (!m_hWnd) return;
    RECT r;
    GetClientRect(&r);
    const int w = r.right, h = r.bottom;
    if (w <= 0 || h <= 0) return;
    HDC dc = ::GetDC(m_hWnd);
    HDC mem = ::CreateCompatibleDC(dc);
    HBITMAP bmp = ::CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = ::SelectObject(mem, bmp);
    ComposePicture(mem, w, h);
    ::GdiAlphaBlend(dc, 0, 0, w, h, mem, 0, 0, w, h, m_blend);
    ::SelectObject(mem, old);
    ::DeleteObject(bmp);
    ::DeleteDC(mem);
    ::ReleaseDC(m_hWnd, dc);
}

// Recomputes the thumb from the list's range and scroll position and redraws the bar. Call it
// after either value changes. Before the owner is attached or the windows exist it does nothing.
void CSkinVerticleScrollbar::UpdateThumb() {
    if (!m_pOwner || !m_pOwner->m_hWnd || !m_hWnd) return;
    RECT list, bar;
    m_pOwner->GetClientRect(&list);
    GetClientRect(&bar);
    const int h = bar.bottom;
    int e = 0;
    const int rows = m_pOwner->GetRangeCount();
    // This is the same count of rows that do not fit as in ThumbTop, so the stored scale agrees
    // with the thumb's place.
    if (rows * kRowHeight >= list.bottom) e = rows - list.bottom / kRowHeight;
    m_dScale = e > 0 ? static_cast<double>(h - 76) / e : 0.0;
    m_nThumbTop = ThumbTop(rows, list.bottom, kRowHeight, m_pOwner->GetScrollPosition(), h);
    DrawScrollbar();
}

void CSkinVerticleScrollbar::OnPaint() {
    // The default handling validates the window, so the skin can then be drawn through a window DC
    // on top of it.
    Default();
    DrawScrollbar();
}

void CSkinVerticleScrollbar::ScrollList(UINT code, int position) {
    if (m_pOwner && m_pOwner->m_hWnd) m_pOwner->SendMessage(WM_VSCROLL, MAKEWPARAM(code, position), 0);
}

// Moves one row in the direction of the pressed arrow, within 0 and kScrollLast. The position is
// stored before the scroll message goes out, so a handler that asks for it gets the new value.
// With neither arrow pressed nothing happens.
void CSkinVerticleScrollbar::ArrowStep() {
    if (!m_pOwner) return;
    const int position = m_pOwner->GetScrollPosition();
    if (m_bDown && position < kScrollLast) {
        m_pOwner->SetScrollPosition(position + 1);
        ScrollList(SB_LINEDOWN);
        UpdateThumb();
    } else if (m_bUp && position > 0) {
        m_pOwner->SetScrollPosition(position - 1);
        ScrollList(SB_LINEUP);
        UpdateThumb();
    }
}

void CSkinVerticleScrollbar::Press(CPoint point) {
    // With the mouse captured, the release reaches this window even when the pointer has left the
    // bar.
    SetCapture();
    RECT r;
    GetClientRect(&r);
    const int h = r.bottom;
    const RECT up = {0, 0, 12, 26}, down = {0, h - 26, 12, h}, thumb = {0, m_nThumbTop, 12, m_nThumbTop + 26};
    // The thumb is tested before the arrows, so it wins where the areas overlap.
    if (::PtInRect(&thumb, point)) {
        m_bThumb = TRUE;
    } else if (::PtInRect(&down, point)) {
        m_bDown = TRUE;
        ArrowStep();
        // The first step is immediate. After 250 ms kArrowDelay starts the repeat, so a short
        // click moves a single row.
        SetTimer(kArrowDelay, 250, nullptr);
    } else if (::PtInRect(&up, point)) {
        m_bUp = TRUE;
        ArrowStep();
        SetTimer(kArrowDelay, 250, nullptr);
    } else {
        if (point.y > m_nThumbTop + 26) {
            m_bPageDown = TRUE;
            // A page click stores a fixed position rather than adding to the current one; the
            // upward case below uses 0.
            if (m_pOwner) m_pOwner->SetScrollPosition(kPageDownPosition);
            ScrollList(SB_PAGEDOWN);
            UpdateThumb();
        } else if (point.y < m_nThumbTop) {
            m_bPageUp = TRUE;
            if (m_pOwner) m_pOwner->SetScrollPosition(0);
            ScrollList(SB_PAGEUP);
            UpdateThumb();
        }
        // A press beside the thumb but past its 12 pixel width sets neither page flag. The delay
        // timer then ends without starting a repeat.
        SetTimer(kPageDelay, 250, nullptr);
    }
}

void CSkinVerticleScrollbar::OnLButtonDown(UINT flags, CPoint point) {
    Press(point);
    CStatic::OnLButtonDown(flags, point);
}

void CSkinVerticleScrollbar::OnLButtonDblClk(UINT flags, CPoint point) {
    Press(point);
    CStatic::OnLButtonDblClk(flags, point);
}

void CSkinVerticleScrollbar::OnLButtonUp(UINT flags, CPoint point) {
    UpdateThumb();
    KillTimer(kArrowRepeat);
    KillTimer(kPageRepeat);
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    // The delay timers are not killed on release. If one is still pending, it finds these flags
    // cleared and starts no repeat.
    m_bUp = m_bDown = m_bPageUp = m_bPageDown = m_bThumb = FALSE;
    CStatic::OnLButtonUp(flags, point);
}

void CSkinVerticleScrollbar::OnMouseMove(UINT flags, CPoint point) {
    if (m_bThumb && m_pOwner) {
        RECT r;
        GetClientRect(&r);
        const int h = r.bottom;
        // The thumb is 26 pixels high, so subtracting 13 centres it on the pointer.
        m_nThumbTop = point.y - 13;
        const int rows = m_pOwner->GetRangeCount();
        m_dScale = h > 76 ? static_cast<double>(rows) / (h - 76) : 0.0;
        const int position = ThumbDragPosition(point.y, rows, h);
        m_pOwner->SetScrollPosition(position);
        ScrollList(SB_THUMBTRACK, position);
        // The limits apply to the drawn thumb only; the scroll position was already worked out
        // from the raw pointer height.
        if (m_nThumbTop > h - 51) m_nThumbTop = h - 51;
        if (m_nThumbTop < kThumbTopMin) m_nThumbTop = kThumbTopMin;
        DrawScrollbar();
    }
    CStatic::OnMouseMove(flags, point);
}

void CSkinVerticleScrollbar::OnTimer(UINT_PTR id) {
    switch (id) {
        case kArrowDelay:
            // Windows timers repeat by themselves, so the delay is stopped at its first tick to
            // act once.
            KillTimer(kArrowDelay);
            if (m_bUp || m_bDown) SetTimer(kArrowRepeat, 50, nullptr);
            return;
        case kArrowRepeat:
            ArrowStep();
            return;
        case kPageDelay:
            KillTimer(kPageDelay);
            if (m_bPageUp || m_bPageDown) SetTimer(kPageRepeat, 100, nullptr);
            return;
        case kPageRepeat: {
            POINT cursor;
            ::GetCursorPos(&cursor);
            ScreenToClient(&cursor);
            // The repeat goes on until the thumb's middle is near the pointer. With the thumb at
            // 100, a pointer from 110 to 115 ends it.
            if (cursor.y < m_nThumbTop + 10 || cursor.y > m_nThumbTop + 15) {
                ScrollList(m_bPageDown ? SB_PAGEDOWN : SB_PAGEUP);
                UpdateThumb();
            } else {
                m_bPageUp = m_bPageDown = FALSE;
                KillTimer(kPageRepeat);
            }
            return;
        }
        case kFade:
            // Fully opaque: the fade is done.
            if (m_nTransparency == 0) {
                // The tick that reaches 0 still draws; the following one arrives here and ends the
                // timer. Clearing m_nFadeTimer lets ShowScrollbar start a new one.
                KillTimer(kFade);
                m_nFadeTimer = 0;
                return;
            }
            m_nTransparency = NextFadeStep(m_nTransparency);
            SetTransparency(m_nTransparency);
            // The new alpha shows only after a redraw, which this call brings about.
            UpdateThumb();
            return;
        default:
            CStatic::OnTimer(id);
    }
}

// ---- the list ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPatternListBox, CListBox)

BEGIN_MESSAGE_MAP(CPatternListBox, CListBox)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSEWHEEL()
    ON_WM_KEYDOWN()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CPatternListBox::CPatternListBox() { ::InitializeCriticalSection(&m_lock); }

// The window goes first, and the lock last, because the scroll position getters and setters enter
// it.
CPatternListBox::~CPatternListBox() {
    if (m_hWnd) DestroyWindow();
    ::DeleteCriticalSection(&m_lock);
}

// MFC calls this for created and for subclassed windows, so the owner-draw style is requested on
// both paths.
void CPatternListBox::PreSubclassWindow() {
    CListBox::PreSubclassWindow();
    ModifyStyle(0, LBS_OWNERDRAWFIXED, SWP_FRAMECHANGED);
}

BOOL CPatternListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CListBox::Create(style, rect, parent, id)) return FALSE;
    Register(this);
    m_cfFormat = static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(LIGHT_PATTERN_FORMAT));
    // The built-in scrollbar has to go because the skinned one takes its place. If the style
    // cannot be removed, creation counts as failed.
    if (GetStyle() & WS_VSCROLL) {
        ModifyStyle(WS_VSCROLL, 0, SWP_FRAMECHANGED);
        if (GetStyle() & WS_VSCROLL) return FALSE;
    }
    CRect bar;
    GetScrollbarRect(&bar);
    // The bar is a child of the list's parent, as it lies beside the list and not inside it. It is
    // created without WS_VISIBLE and stays hidden until hovering shows it. If it cannot be made
    // the list still works, since later uses check its window handle.
    if (m_scrollbar.Create(L"", WS_CHILD | WS_GROUP | SS_NOTIFY, bar, parent, 0)) {
        // UpdateThumb returns early without an owner, so the owner is set first.
        m_scrollbar.m_pOwner = this;
        m_scrollbar.UpdateThumb();
    }
    if (!m_brBack.m_hObject) m_brBack.CreateSolidBrush(kPanelColour);
    return TRUE;
}

// The bar is the list's sibling and would not be destroyed along with it, so it is destroyed here.
// Rows are deleted while the list window can still receive messages.
BOOL CPatternListBox::DestroyWindow() {
    if (m_scrollbar.m_hWnd) m_scrollbar.DestroyWindow();
    if (m_hWnd) DeleteAllItems();
    m_brBack.DeleteObject();
    return CListBox::DestroyWindow();
}

void CPatternListBox::MeasureItem(LPMEASUREITEMSTRUCT mis) { mis->itemHeight = kRowHeight; }

void CPatternListBox::DeleteItem(LPDELETEITEMSTRUCT dis) {
    // However a row goes (deleted, list emptied or destroyed), its cell goes with it.
    delete reinterpret_cast<WORD*>(dis->itemData);
}

void CPatternListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    // An empty owner-drawn list can still ask for drawing with item id -1, and no cell exists
    // then.
    if (GetCount() <= 0 || static_cast<int>(dis->itemID) < 0) return;
    HDC dc = dis->hDC;
    RECT r = dis->rcItem;
    const WORD* cell = reinterpret_cast<const WORD*>(dis->itemData);
    const WORD mask = cell ? *cell : 0;

    HBRUSH back = ::CreateSolidBrush(kPanelColour);
    ::FillRect(dc, &r, back);
    ::DeleteObject(back);

    RECT inner = r;
    ::InflateRect(&inner, -2, -2);
    HBRUSH face = ::CreateSolidBrush(0xB4B4B4);
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    // Colour values hold blue in the high byte and red in the low one, so the selected row gets a
    // thick red edge and the others a thin blue one.
    HPEN edge = selected ? ::CreatePen(PS_SOLID, 3, 0x0000FF) : ::CreatePen(PS_SOLID, 1, 0xE67878);
    HGDIOBJ oldBrush = ::SelectObject(dc, face);
    HGDIOBJ oldPen = ::SelectObject(dc, edge);
    ::RoundRect(dc, inner.left, inner.top, inner.right, inner.bottom, 10, 10);

    // The lower half darkens towards the bottom edge.
    HPEN shade = ::CreatePen(PS_SOLID, 1, 0xAAAAAA);
    ::SelectObject(dc, shade);
    const int height = r.bottom - r.top;
    int inset = 7;
    // In a row 40 pixels high this draws 17 lines, from 5 to 21 pixels above the bottom. The inset
    // shrinks from 7 to 4 over the first lines to follow the rounded corners.
    for (int y = r.bottom - 5; y >= r.bottom - height / 2 - 1; --y) {
        ::MoveToEx(dc, r.left + inset, y, nullptr);
        ::LineTo(dc, r.right - inset, y);
        if (inset > 4) --inset;
    }
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(shade);
    ::DeleteObject(edge);
    ::DeleteObject(face);

    HBRUSH lit = ::CreateSolidBrush(kLedLit);
    // The squares are indexed by mask bit, not by LED, so kLedBit is not needed here. A cell of
    // 0x0003 lights the squares at (220, 5) and (220, 20).
    for (int bit = 0; bit < 10; ++bit) {
        if (!((mask >> bit) & 1)) continue;
        RECT square = {r.left + kDiagram[bit].x, r.top + kDiagram[bit].y, r.left + kDiagram[bit].x + 5,
                       r.top + kDiagram[bit].y + 5};
        ::FillRect(dc, &square, lit);
    }
    ::DeleteObject(lit);
}

BOOL CPatternListBox::OnEraseBkgnd(CDC* dc) {
    RECT r;
    GetClientRect(&r);
    ::FillRect(dc->m_hDC, &r, m_brBack.m_hObject ? static_cast<HBRUSH>(m_brBack) : static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    return TRUE;
}

HBRUSH CPatternListBox::CtlColor(CDC*, UINT) { return m_brBack; }

// ---- rows ------------------------------------------------------------------------------

void CPatternListBox::RowsChanged() {
    // Range and scrollbar need are brought up to date before the notice goes out, so the receiver
    // can query the list and get current values.
    SetRange(0, GetCount(), TRUE);
    SetScrollbarNeeded(NeedsScrollbar() ? 1 : 0);
    if (CWnd* target = NotificationTarget(this)) target->SendMessage(kListNotice, 0, 0);
}

// The pointer itself is stored as the row's data, and the list frees it when the row goes. The
// returned row is negative when the list box could not add it.
int CPatternListBox::AddItem(WORD* cell) {
    int row = static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(cell)));
    RowsChanged();
    return row;
}

int CPatternListBox::DeleteItem(int row) {
    int left = static_cast<int>(SendMessage(LB_DELETESTRING, static_cast<WPARAM>(row)));
    RowsChanged();
    return left;
}

// A row of -1 appends at the end, as LB_INSERTSTRING defines it.
int CPatternListBox::InsertItem(int row, WORD* cell) {
    int at = static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(cell)));
    RowsChanged();
    return at;
}

void CPatternListBox::DeleteAllItems() {
    // Going from the last row to the first keeps the remaining indexes valid. Each deletion sends
    // its own change notice, so the receiver must cope with a partly emptied list.
    for (int row = GetCount() - 1; row >= 0; --row) DeleteItem(row);
    SendMessage(LB_RESETCONTENT);
}

int CPatternListBox::GetRangeCount() { return m_nRangeCount; }

void CPatternListBox::GetRange(int* first, int* count) {
    if (first) *first = m_nRangeFirst;
    if (count) *count = m_nRangeCount;
}

// Stores only what the bar is to show; no rows are added or removed.
void CPatternListBox::SetRange(int first, int count, BOOL erase) {
    m_nRangeFirst = first;
    m_nRangeCount = count;
    Invalidate(erase);
}

BOOL CPatternListBox::NeedsScrollbar() {
    RECT r;
    GetClientRect(&r);
    int total = 0;
    for (int i = 0, n = GetCount(); i < n; ++i) total += GetItemHeight(i);
    // Rows that fill the client height exactly still need no bar.
    return r.bottom < total;
}

void CPatternListBox::SetScrollbarNeeded(int value) { m_bScrollbarNeeded = value == 1; }

// This position is kept apart from the list box's own top index. The lock guards only this one
// value, so reading it and then setting it is not a single step.
int CPatternListBox::GetScrollPosition() {
    ::EnterCriticalSection(&m_lock);
    int p = m_nScrollPos;
    ::LeaveCriticalSection(&m_lock);
    return p;
}

// Returns the former position. The value is stored as given, without a range check, and nothing is
// scrolled or redrawn.
int CPatternListBox::SetScrollPosition(int position) {
    ::EnterCriticalSection(&m_lock);
    int previous = m_nScrollPos;
    m_nScrollPos = position;
    ::LeaveCriticalSection(&m_lock);
    return previous;
}

CRect CPatternListBox::GetScrollbarRect(CRect* rect) {
    CRect r;
    GetWindowRect(&r);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
    // The bar starts where the list ends, in the parent's client coordinates: a list reaching to x
    // 200 gets a bar with its left edge at 200.
    r.left = r.right;
    r.right = r.left + ::GetSystemMetrics(SM_CXHTHUMB);
    if (rect) *rect = r;
    return r;
}

void CPatternListBox::ShowScrollbar(BOOL show) {
    if (!m_scrollbar.m_hWnd) return;
    if (show) {
        // Showing again while the fade runs must not restart the timer, so it is started only when
        // none is recorded.
        if (!m_scrollbar.m_nFadeTimer) m_scrollbar.m_nFadeTimer = m_scrollbar.SetTimer(kFade, 250, nullptr);
        m_scrollbar.ShowWindow(SW_SHOW);
    } else {
        // Hidden, it starts from invisible again next time.
        if (m_scrollbar.m_nFadeTimer) m_scrollbar.KillTimer(m_scrollbar.m_nFadeTimer);
        m_scrollbar.m_nFadeTimer = 0;
        m_scrollbar.m_nTransparency = 100;
        m_scrollbar.ShowWindow(SW_HIDE);
        m_scrollbar.SetTransparency(100);
    }
    // The area under the bar is repainted by the frame, converted to its coordinates, so that
    // hiding leaves no trace.
    CWnd* main = AfxGetMainWnd();
    HWND frame = main && ::IsWindow(main->m_hWnd) ? main->m_hWnd : ::GetAncestor(m_hWnd, GA_ROOT);
    RECT r;
    m_scrollbar.GetWindowRect(&r);
    ::MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
    ::InvalidateRect(frame, &r, TRUE);
}

void CPatternListBox::StartHoverTracking() {
    ShowScrollbar(m_bScrollbarNeeded);
    // The timer polls for the pointer leaving; its id also tells OnMouseMove that tracking is on.
    m_nHoverTimer = SetTimer(kHoverTimer, 100, nullptr);
}

void CPatternListBox::StopHoverTracking() {
    ShowScrollbar(FALSE);
    KillTimer(kHoverTimer);
    // Once this is zero, the next mouse move starts tracking again.
    m_nHoverTimer = 0;
}

// ---- mouse and keys ------------------------------------------------------------------------

int CPatternListBox::ItemFromPoint(CPoint point) {
    BOOL outside = TRUE;
    UINT row = CListBox::ItemFromPoint(point, outside);
    // The base class gives the nearest row even for a point outside, so that case is turned into
    // -1.
    return outside ? -1 : static_cast<int>(row);
}

void CPatternListBox::OnLButtonDown(UINT, CPoint point) {
    // The list box does its own press handling first. The drag state is reset afterwards and the
    // row under the pointer selected.
    Default();
    m_nAutoScrollPeriod = 0;
    m_nDropLine = -1;
    m_nDragSource = -1;
    int row = ItemFromPoint(point);
    if (row >= 0) {
        m_nDragSource = row;
        SetCurSel(row);
    }
}

void CPatternListBox::OnLButtonUp(UINT flags, CPoint point) {
    KillTimer(kAutoScrollDown);
    KillTimer(kAutoScrollUp);
    m_nAutoScrollPeriod = 0;
    m_nDropLine = -1;
    // A press that ended started no drag.
    m_nDragSource = -1;
    Invalidate(TRUE);
    CListBox::OnLButtonUp(flags, point);
}

// Reports a double click only when it hits a row, so the empty space below the last one does
// nothing. The message goes to the direct parent, without passing over group boxes.
void CPatternListBox::OnLButtonDblClk(UINT, CPoint point) {
    for (int row = 0, n = GetCount(); row < n; ++row) {
        RECT r;
        if (GetItemRect(row, &r) != LB_ERR && ::PtInRect(&r, point))
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_COMMAND, IDC_CONFIG_PATTERN, reinterpret_cast<LPARAM>(m_hWnd));
    }
}

void CPatternListBox::OnMouseMove(UINT flags, CPoint point) {
    if (!m_nHoverTimer) StartHoverTracking();
    // Wheel and key messages go to the window with the focus, so hovering takes it.
    if (::GetFocus() != m_hWnd) SetFocus();
    if (m_nDragSource >= 0 && (flags & MK_LBUTTON)) GetDragData(m_nDragSource);  // no row is ever dragged
    CListBox::OnMouseMove(flags, point);
}

// Simulates a full click on one arrow. The press makes one step at once, and the release clears
// the flags before the 250 ms delay ends, so no repeat follows. The points lie one pixel inside
// the bar's top and bottom edges.
void CPatternListBox::PressArrow(bool up, UINT flags) {
    if (!m_scrollbar.m_hWnd) return;
    RECT r;
    m_scrollbar.GetClientRect(&r);
    const LPARAM at = up ? MAKELPARAM(1, 1) : MAKELPARAM(1, r.bottom - 1);
    m_scrollbar.SendMessage(WM_LBUTTONDOWN, flags, at);
    m_scrollbar.SendMessage(WM_LBUTTONUP, flags, at);
}

BOOL CPatternListBox::OnMouseWheel(UINT flags, short delta, CPoint point) {
    // Only the sign of the delta counts, so each wheel message moves one row whatever its size.
    PressArrow(delta > 0, flags);
    return CListBox::OnMouseWheel(flags, delta, point);
}

void CPatternListBox::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    if (m_scrollbar.m_hWnd && (ch == VK_LEFT || ch == VK_UP || ch == VK_RIGHT || ch == VK_DOWN)) {
        RECT r;
        m_scrollbar.GetClientRect(&r);
        const bool up = ch == VK_LEFT || ch == VK_UP;
        m_scrollbar.SendMessage(WM_LBUTTONDOWN, 0, up ? MAKELPARAM(1, 1) : MAKELPARAM(1, r.bottom - 1));
        // The release handler does not look at the point, so the same one serves both directions.
        m_scrollbar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    }
    CListBox::OnKeyDown(ch, repeat, flags);
}

void CPatternListBox::OnTimer(UINT_PTR id) {
    switch (id) {
        case kHoverTimer: {
            POINT cursor;
            ::GetCursorPos(&cursor);
            HWND under = ::WindowFromPoint(cursor);
            // Moving onto the scrollbar still counts as hovering, as otherwise it would vanish
            // before it could be used.
            if (under != m_hWnd && under != m_scrollbar.m_hWnd) StopHoverTracking();
            return;
        }
        case kAutoScrollDown:
            AutoScrollDown();
            return;
        case kAutoScrollUp:
            AutoScrollUp();
            return;
        default:
            CListBox::OnTimer(id);
    }
}

// ---- dropping ------------------------------------------------------------------------------

HGLOBAL CPatternListBox::GetDragData(int) { return nullptr; }
BOOL CPatternListBox::AcceptDrop(int, COleDataObject*) { return TRUE; }
DROPEFFECT CPatternListBox::GetDragEffects(int) { return DROPEFFECT_COPY | DROPEFFECT_MOVE; }
void CPatternListBox::RemoveDraggedItem(int row) { DeleteItem(row); }

// A source of -1 means the drag did not start in this list. Such data is copied unless Shift asks
// for a move, while a row of the list's own is moved unless Ctrl asks for a copy.
DROPEFFECT CPatternListBox::GetDropEffect(COleDataObject*, DWORD keyState) {
    if (m_nDragSource == -1) return (keyState & MK_SHIFT) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    return (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

void CPatternListBox::ActivateParent() {
    CWnd* parent = GetParent();
    if (!parent) return;
    parent->SetForegroundWindow();
    parent->BringWindowToTop();
    parent->SetActiveWindow();
}

DROPEFFECT CPatternListBox::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
    if ((m_nDragSource != -1 && !m_bAllowDropOnSelf) || !data->IsDataAvailable(m_cfFormat)) return DROPEFFECT_NONE;
    // The parent comes to the front once on entry, not on each move that follows.
    ActivateParent();
    return OnDragOver(wnd, data, keyState, point);
}

DROPEFFECT CPatternListBox::OnDragOver(CWnd*, COleDataObject* data, DWORD keyState, CPoint point) {
    if ((m_nDragSource != -1 && !m_bAllowDropOnSelf) || !data->IsDataAvailable(m_cfFormat)) return DROPEFFECT_NONE;
    // The drop line is set before AutoScroll, because scrolling down reads it to decide whether to
    // go on.
    UpdateDropLine(ItemFromPoint(point));
    AutoScroll(point.y);
    return GetDropEffect(data, keyState);
}

// Draws the mark for an insertion place: along the top of the given row, or below the last row
// when row is negative. Nothing is drawn for an empty list, an invalid row or a place outside the
// client area.
void CPatternListBox::DrawDropLine(HDC dc, int row, COLORREF colour) {
    RECT client;
    GetClientRect(&client);
    RECT r;
    int y;
    if (row >= 0) {
        if (GetItemRect(row, &r) == LB_ERR) return;
        POINT corner = {r.left, r.top};
        if (!::PtInRect(&client, corner)) return;
        y = r.top + 1;
    } else {
        const int last = GetCount() - 1;
        if (last < 0 || GetItemRect(last, &r) == LB_ERR) return;
        POINT edge = {0, r.bottom};
        if (!::PtInRect(&client, edge)) return;
        y = r.bottom;
    }
    HPEN pen = ::CreatePen(PS_SOLID, 2, colour);
    HGDIOBJ old = ::SelectObject(dc, pen);
    ::MoveToEx(dc, r.left, y, nullptr);
    ::LineTo(dc, r.right - 1, y);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
}

void CPatternListBox::UpdateDropLine(int row) {
    HDC dc = ::GetDC(m_hWnd);
    // The old line is painted over in white at its old place before m_nDropLine changes, since
    // that place is derived from it.
    DrawDropLine(dc, m_nDropLine, RGB(255, 255, 255));
    m_nDropLine = row;
    DrawDropLine(dc, m_nDropLine, RGB(0, 0, 0));
    ::ReleaseDC(m_hWnd, dc);
}

// The end of the list is stored as -1 but counts as the row after the last. With 5 rows, one up
// from -1 gives 4, and one down from 4 gives -1 again. Moving above the first row stays at 0.
void CPatternListBox::MoveDropLine(int rows) {
    const int count = GetCount();
    int row = (m_nDropLine == -1 ? count : m_nDropLine) + rows;
    if (row < 0) row = 0;
    if (row >= count) row = -1;
    UpdateDropLine(row);
}

// The lowest and topmost 10 pixels, and all beyond them, scroll the list; between them both timers
// are stopped. The first step is made at once and the timer makes the rest.
void CPatternListBox::AutoScroll(int y) {
    RECT client;
    GetClientRect(&client);
    const int h = client.bottom;
    if (y > h - 10) {
        UINT period = AutoScrollPeriodBelow(y, h, GetItemHeight(0));
        // Setting a timer again restarts its wait. Returning while the period is unchanged keeps
        // constant mouse moves from holding back the next tick.
        if (period == m_nAutoScrollPeriod) return;
        m_nAutoScrollPeriod = period;
        SetTimer(kAutoScrollDown, period, nullptr);
        AutoScrollDown();
    } else if (y >= 10) {
        KillTimer(kAutoScrollDown);
        KillTimer(kAutoScrollUp);
        m_nAutoScrollPeriod = 0;
    } else {
        UINT period = AutoScrollPeriodAbove(y, GetItemHeight(1));
        if (period == m_nAutoScrollPeriod) return;
        m_nAutoScrollPeriod = period;
        SetTimer(kAutoScrollUp, period, nullptr);
        AutoScrollUp();
    }
}

void CPatternListBox::AutoScrollDown() {
    if (m_nDropLine == -1) {
        KillTimer(kAutoScrollDown);
        // With the period back at 0, a later AutoScroll call sees a change and can start the timer
        // again.
        m_nAutoScrollPeriod = 0;
        return;
    }
    // The line moves along with the rows. When it passes the last one it becomes -1, and the next
    // tick ends the scrolling.
    MoveDropLine(+1);
    SetTopIndex(GetTopIndex() + 1);
}

void CPatternListBox::AutoScrollUp() {
    const int top = GetTopIndex();
    // With the first row already on top there is nothing left to scroll, so the timer ends.
    if (top == 0) {
        KillTimer(kAutoScrollUp);
        m_nAutoScrollPeriod = 0;
        return;
    }
    // The line goes up with the rows.
    MoveDropLine(-1);
    SetTopIndex(top - 1);
}
