/*
 * Draws the LED ring over a board picture in two controls, one that plays a pattern's steps and
 * one that toggles LEDs, and adds a selector for the step speed. The steps live in a list box
 * whose rows carry pointers to cells. The player copies those cells when it starts, while the
 * editor keeps the list pointer and writes toggles straight into the selected row. Both ring
 * controls load their picture at creation, erase with it and unlit LEDs, then paint the current
 * LEDs on top. User changes are reported upwards as WM_COMMAND messages.
 */
#include "light_editor/led_views.h"

#include "common_ui/helpers.h"
#include "light_editor/group_box.h"
#include "light_editor/led_ring.h"
#include "light_editor/resource.h"

using namespace light;

namespace {

const UINT_PTR kStepTimer = 1;

// The step cell a list row carries.
WORD CellOf(CListBox* steps, int row) {
    const WORD* cell = static_cast<const WORD*>(steps->GetItemDataPtr(row));
    // GetItemDataPtr reports a bad row as LB_ERR cast to a pointer, so that value must be ruled
    // out before reading through it.
    return cell && cell != reinterpret_cast<const WORD*>(LB_ERR) ? *cell : 0;
}

// Where the notification of an LED toggle goes: the program's main window
// (the top-level window that holds the control when there is none).
HWND MainWindowOf(HWND control) {
    CWnd* main = AfxGetMainWnd();
    if (main && ::IsWindow(main->m_hWnd)) return main->m_hWnd;
    return ::GetAncestor(control, GA_ROOT);
}

}  // namespace

// Climbs from the control's parent past group boxes to the first other window, so a control inside
// a frame still reaches the dialog. A window without a permanent MFC object ends the climb too, as
// its class name cannot be told. The result may be a temporary object, to be used at once and not
// stored. Null comes back for a null control or when no parent is left.
CWnd* NotificationTarget(CWnd* control) {
    for (HWND h = control ? ::GetParent(control->m_hWnd) : nullptr; h; h = ::GetParent(h)) {
        CWnd* wnd = CWnd::FromHandlePermanent(h);
        if (!wnd || lstrcmpiA(wnd->GetRuntimeClass()->m_lpszClassName, "C3DGroupBox") != 0) return CWnd::FromHandle(h);
    }
    return nullptr;
}

// ---- the picture ---------------------------------------------------------------

void CRingPicture::Load(const std::wstring& path) {
    // The former bitmap is released first, so loading again does not leak it.
    Free();
    m_bitmap = static_cast<HBITMAP>(::LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    BITMAP bm = {};
    if (m_bitmap && ::GetObjectW(m_bitmap, sizeof bm, &bm)) {
        m_width = bm.bmWidth;
        m_height = bm.bmHeight;
    } else {
        // A failed load leaves no bitmap and a zero size, which makes Paint fall back to the plain
        // colour.
        Free();
    }
}

void CRingPicture::Free() {
    if (m_bitmap) ::DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    m_width = m_height = 0;
}

void CRingPicture::Paint(HDC dc, int width, int height) const {
    if (m_bitmap) {
        HDC mem = ::CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(mem, m_bitmap);
        ::SetStretchBltMode(dc, COLORONCOLOR);
        ::StretchBlt(dc, 0, 0, width, height, mem, 0, 0, m_width, m_height, SRCCOPY);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
        return;
    }
    // Without the board's picture the ring still shows, on the panel colour.
    HBRUSH fill = ::CreateSolidBrush(kPanelColour);
    RECT all = {0, 0, width, height};
    ::FillRect(dc, &all, fill);
    ::DeleteObject(fill);
}

// ---- simulation view -------------------------------------------------------------

IMPLEMENT_DYNAMIC(CKRLightDemorunView, CStatic)

BEGIN_MESSAGE_MAP(CKRLightDemorunView, CStatic)
    ON_WM_CREATE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CKRLightDemorunView::CKRLightDemorunView() = default;

int CKRLightDemorunView::OnCreate(LPCREATESTRUCT cs) {
    int r = CStatic::OnCreate(cs);
    if (r == -1) return r;
    // The path must be set before the window is created, as the picture is loaded only here.
    m_picture.Load(m_strPicture);
    m_nWidth = cs->cx;
    m_nHeight = cs->cy;
    for (WORD& s : m_wSteps) s = 0;
    return r;
}

BOOL CKRLightDemorunView::DestroyWindow() {
    // The timer is stopped while the window that owns it still exists.
    if (m_nTimer) KillTimer(m_nTimer);
    m_nTimer = 0;
    m_picture.Free();
    return CStatic::DestroyWindow();
}

BOOL CKRLightDemorunView::OnEraseBkgnd(CDC* dc) {
    m_picture.Paint(dc->m_hDC, m_nWidth, m_nHeight);
    // With mask 0 all ten LEDs are drawn unlit, which is what stays visible while no simulation
    // runs.
    PaintLeds(dc->m_hDC, kDemoLedRects, 0);
    return TRUE;
}

void CKRLightDemorunView::OnPaint() {
    // CPaintDC validates the window even when nothing more is drawn; without it WM_PAINT would
    // keep coming. The LEDs then go through a plain window DC, which is not clipped to the update
    // region.
    CPaintDC paint(this);
    if (!m_nTimer) return;
    HDC dc = ::GetDC(m_hWnd);
    PaintLeds(dc, kDemoLedRects, m_nCurrentStep >= 0 && m_nCurrentStep < 10 ? m_wSteps[m_nCurrentStep] : 0);
    ::ReleaseDC(m_hWnd, dc);
}

void CKRLightDemorunView::OnTimer(UINT_PTR id) {
    if (id != kStepTimer) {
        CStatic::OnTimer(id);
        return;
    }
    // The step wraps after the last one: with m_nLastStep at 2 the order is 0, 1, 2, 0. With no
    // rows m_nLastStep is -1, so the step stays at 0 and nothing is redrawn.
    if (m_nCurrentStep < m_nLastStep)
        ++m_nCurrentStep;
    else
        m_nCurrentStep = 0;
    if (m_nLastStep >= 0) Invalidate(FALSE);
}

// Takes at most ten rows and copies their cells, so later edits in the list do not change a
// running simulation. Unused steps are set to 0. A speed code outside 1 to 5 has period 0 and
// starts no timer.
void CKRLightDemorunView::Start(CListBox* steps, int speedCode) {
    int rows = steps && steps->m_hWnd ? steps->GetCount() : 0;
    if (rows > 10) rows = 10;
    m_nLastStep = rows - 1;
    for (int i = 0; i < 10; ++i) m_wSteps[i] = i < rows ? CellOf(steps, i) : 0;
    UINT period = SpeedPeriodMs(speedCode);
    if (period) m_nTimer = SetTimer(kStepTimer, period, nullptr);
}

void CKRLightDemorunView::Stop() {
    if (m_nTimer) KillTimer(m_nTimer);
    // OnPaint takes a zero m_nTimer as not running and draws no step.
    m_nTimer = 0;
    for (WORD& s : m_wSteps) s = 0;
}

void StartSimulation(CListBox* steps, CKRLightDemorunView* view, int speedCode) {
    if (view) view->Start(steps, speedCode);
}

// ---- LED editor ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CKrltConfig, CStatic)

BEGIN_MESSAGE_MAP(CKrltConfig, CStatic)
    ON_WM_CREATE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CKrltConfig::CKrltConfig() = default;

int CKrltConfig::OnCreate(LPCREATESTRUCT cs) {
    int r = CStatic::OnCreate(cs);
    if (r == -1) return r;
    m_picture.Load(m_strPicture);
    m_nWidth = cs->cx;
    m_nHeight = cs->cy;
    for (BOOL& on : m_bOn) on = FALSE;
    return r;
}

BOOL CKrltConfig::DestroyWindow() {
    m_picture.Free();
    return CStatic::DestroyWindow();
}

BOOL CKrltConfig::OnEraseBkgnd(CDC* dc) {
    m_picture.Paint(dc->m_hDC, m_nWidth, m_nHeight);
    PaintLeds(dc->m_hDC, kEditorLedRects, 0);
    return TRUE;
}

void CKrltConfig::OnPaint() {
    CPaintDC paint(this);
    WORD mask = 0;
    for (int i = 0; i < 10; ++i)
        if (m_bOn[i]) mask = static_cast<WORD>(mask | (1u << kLedBit[i]));
    HDC dc = ::GetDC(m_hWnd);
    PaintLeds(dc, kEditorLedRects, mask);
    ::ReleaseDC(m_hWnd, dc);
}

void CKrltConfig::LoadPattern(CListBox* steps) {
    // The list is kept for later clicks, so it must outlive its use here or be replaced by another
    // call.
    m_pSteps = steps;
    WORD cell = 0;
    if (steps && steps->m_hWnd && steps->GetCount() > 0) {
        int row = steps->GetCurSel();
        // Without a selection the first row is shown. A cell of 0x0201 has bits 0 and 9 set and
        // lights LEDs 3 and 2.
        cell = CellOf(steps, row < 0 ? 0 : row);
    }
    for (int i = 0; i < 10; ++i) m_bOn[i] = (cell >> kLedBit[i]) & 1;
    if (m_hWnd) Invalidate(FALSE);
}

// Toggles the LED under the pointer, if there is one. The selected row's cell is changed before
// the main window is told, so a handler that reads the list sees the new state. With no row
// selected only the editor's own picture changes.
void CKrltConfig::OnLButtonDown(UINT flags, CPoint point) {
    int led = -1;
    for (int i = 0; i < 10 && led < 0; ++i)
        if (::PtInRect(&kEditorLedRects[i], point)) led = i;
    if (led >= 0) {
        m_bOn[led] = !m_bOn[led];
        if (m_pSteps && m_pSteps->m_hWnd) {
            int row = m_pSteps->GetCurSel();
            WORD* cell = row >= 0 ? static_cast<WORD*>(m_pSteps->GetItemDataPtr(row)) : nullptr;
            if (cell && cell != reinterpret_cast<WORD*>(LB_ERR)) {
                *cell = SetLedInCell(*cell, led, m_bOn[led] != FALSE);
                m_pSteps->InvalidateRect(nullptr, FALSE);
            }
        }
        InvalidateRect(&kEditorLedRects[led], FALSE);
        ::SendMessageW(MainWindowOf(m_hWnd), WM_COMMAND, IDC_PATTERN_EDITED, reinterpret_cast<LPARAM>(m_hWnd));
    }
    CStatic::OnLButtonDown(flags, point);
}

// The second press of a quick pair arrives as a double click. Passing it on as a plain press makes
// each click toggle.
void CKrltConfig::OnLButtonDblClk(UINT flags, CPoint point) {
    SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

// ---- speed selector --------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CKRLightDelayTimeController, CStatic)

BEGIN_MESSAGE_MAP(CKRLightDelayTimeController, CStatic)
    ON_WM_CREATE()
    ON_WM_ENABLE()
    ON_BN_CLICKED(IDC_SPEED_LEFT, &CKRLightDelayTimeController::OnSlower)
    ON_BN_CLICKED(IDC_SPEED_RIGHT, &CKRLightDelayTimeController::OnFaster)
END_MESSAGE_MAP()

CKRLightDelayTimeController::CKRLightDelayTimeController() {
    m_bmpShape.LoadBitmap(IDB_SPEED_SHAPE);
    // This region stays with the object for masking in ComposePicture.
    if (m_bmpShape.m_hObject) m_rgnShape.Attach(BitmapToRegion(m_bmpShape));
}

// DestroyWindow sets both pointers to null after deleting, so this frees only buttons that are
// still left.
CKRLightDelayTimeController::~CKRLightDelayTimeController() {
    delete m_pLeft;
    delete m_pRight;
}

int CKRLightDelayTimeController::OnCreate(LPCREATESTRUCT cs) {
    int r = CStatic::OnCreate(cs);
    if (r == -1) return r;
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
    m_pLeft = new CGraphicButton;
    if (m_pLeft->Create(L"LeftButton", style, CRect(10, 3, 61, 28), this, IDC_SPEED_LEFT))
        m_pLeft->SetBitmaps(IDB_LEFT_NORMAL, IDB_LEFT_HOVER, IDB_LEFT_PRESSED, IDB_LEFT_DISABLED, IDB_LEFT_MASK);
    m_pRight = new CGraphicButton;
    if (m_pRight->Create(L"RightButton", style, CRect(273, 3, 324, 28), this, IDC_SPEED_RIGHT))
        m_pRight->SetBitmaps(IDB_RIGHT_NORMAL, IDB_RIGHT_HOVER, IDB_RIGHT_PRESSED, IDB_RIGHT_DISABLED,
                             IDB_RIGHT_MASK);
    if (m_bmpShape.m_hObject) {
        // SetWindowRgn takes over the region it is given, so the window gets one of its own. If
        // the call fails, ownership stays here and the region is deleted.
        if (HRGN own = BitmapToRegion(m_bmpShape))
            if (!SetWindowRgn(own, TRUE)) ::DeleteObject(own);
    }
    return r;
}

BOOL CKRLightDelayTimeController::DestroyWindow() {
    // Going through the addresses of the members lets the loop clear them, so OnEnable and the
    // destructor find null instead of freed buttons.
    for (CGraphicButton** b : {&m_pLeft, &m_pRight}) {
        if (*b) {
            if ((*b)->m_hWnd) (*b)->DestroyWindow();
            delete *b;
            *b = nullptr;
        }
    }
    return CStatic::DestroyWindow();
}

void CKRLightDelayTimeController::OnEnable(BOOL enable) {
    // The arrows look and act as their selector does.
    if (m_pLeft && m_pLeft->m_hWnd) m_pLeft->EnableWindow(enable);
    if (m_pRight && m_pRight->m_hWnd) m_pRight->EnableWindow(enable);
    Invalidate(FALSE);
    CStatic::OnEnable(enable);
}

// SendMessage returns only after the handler has run, so m_nSpeed must hold its new value before
// this is called.
void CKRLightDelayTimeController::Changed() {
    Invalidate(FALSE);
    if (CWnd* target = NotificationTarget(this))
        target->SendMessage(WM_COMMAND, IDC_SPEED_CHANGED, reinterpret_cast<LPARAM>(m_hWnd));
}

void CKRLightDelayTimeController::OnSlower() {
    // Higher codes mean longer periods: going from 3 to 4 changes 136 ms to 200 ms. At code 5 the
    // value stays, but the notification still goes out.
    m_nSpeed = StepSpeedCode(m_nSpeed, +1);
    Changed();
}

void CKRLightDelayTimeController::OnFaster() {
    m_nSpeed = StepSpeedCode(m_nSpeed, -1);
    Changed();
}

// Builds the whole selector off screen and copies it to the target in one go, which avoids
// flicker. The skin shows outside the shape and the shape picture inside it. Each part is first
// masked to black where the other belongs, so a final OR joins them. Without a region the first
// mask keeps all of the skin and the second removes all of the shape picture.
void CKRLightDelayTimeController::ComposePicture(HDC target, int w, int h, bool enabled) {
    HWND frame = ::GetAncestor(m_hWnd, GA_ROOT);
    RECT place;
    ::GetWindowRect(m_hWnd, &place);
    ::MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&place), 2);
    // The position is now relative to the frame's client area, and place.left later picks the
    // matching columns of the skin strip.
    const FrameSkin skin = GetFrameSkin(frame);

    HDC picture = ::CreateCompatibleDC(target);
    HDC work = ::CreateCompatibleDC(target);
    HDC source = ::CreateCompatibleDC(target);
    HBITMAP back = ::CreateCompatibleBitmap(target, w, h);
    // A bitmap can be selected into only one memory DC at a time. The shape therefore replaces the
    // background in the picture DC before the work DC takes the background for the final OR.
    HBITMAP shape = ::CreateCompatibleBitmap(target, w, h);
    HBITMAP mask = ::CreateCompatibleBitmap(target, w, h);
    // The original bitmaps are kept and put back at the end, as a bitmap that is still selected
    // cannot be deleted.
    HGDIOBJ oldPicture = ::SelectObject(picture, back);
    HGDIOBJ oldWork = ::SelectObject(work, mask);
    // Each source bitmap is deselected again before anything deletes it.
    HGDIOBJ sourceDefault = ::GetCurrentObject(source, OBJ_BITMAP);
    HRGN region = static_cast<HRGN>(m_rgnShape.m_hObject);
    const RECT all = {0, 0, w, h};
    HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));

    // 1-2. The skin's body strip under the selector, outside the shape.
    ::FillRect(picture, &all, black);
    if (skin.body) {
        ::SelectObject(source, skin.body);
        ::SetStretchBltMode(picture, COLORONCOLOR);
        ::StretchBlt(picture, 0, 0, w, h, source, place.left, 0, w, 1, SRCCOPY);
        ::SelectObject(source, sourceDefault);
    }
    ::FillRect(work, &all, white);
    // Black clears the inside of the shape in the AND that follows, and white keeps the rest.
    if (region) ::FillRgn(work, region, black);
    ::BitBlt(picture, 0, 0, w, h, work, 0, 0, SRCAND);
    // 3. The shape picture inside the shape.
    ::SelectObject(picture, shape);
    ::FillRect(picture, &all, black);
    if (m_bmpShape.m_hObject) {
        ::SelectObject(source, m_bmpShape.m_hObject);
        ::BitBlt(picture, 0, 0, w, h, source, 0, 0, SRCCOPY);
        ::SelectObject(source, sourceDefault);
    }
    ::FillRect(work, &all, black);
    // The mask is now reversed: the inside is kept and the outside turns black.
    if (region) ::FillRgn(work, region, white);
    ::BitBlt(picture, 0, 0, w, h, work, 0, 0, SRCAND);
    // 4. Both together.
    ::SelectObject(work, back);
    ::BitBlt(picture, 0, 0, w, h, work, 0, 0, SRCPAINT);

    // 5-6. The speed picture and its text, or the disabled arrows.
    auto copyResource = [&](UINT id, int x, int y, int cx, int cy) {
        HBITMAP b = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
        // A missing resource is skipped and leaves the background as it is.
        if (!b) return;
        ::SelectObject(source, b);
        ::BitBlt(picture, x, y, cx, cy, source, 0, 0, SRCCOPY);
        ::SelectObject(source, sourceDefault);
        ::DeleteObject(b);
    };
    copyResource(SpeedImageId(m_nSpeed, enabled), 67, 5, 201, 22);
    if (enabled) {
        RECT text = {63, 5, 271, 26};
        int oldMode = ::SetBkMode(picture, TRANSPARENT);
        COLORREF oldColour = ::SetTextColor(picture, RGB(255, 255, 255));
        ::DrawTextW(picture, SpeedText(m_nSpeed), -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        ::SetTextColor(picture, oldColour);
        ::SetBkMode(picture, oldMode);
    } else {
        // The positions and the 51 by 25 size match the button rectangles in OnCreate: 10 to 61
        // and 273 to 324 across, 3 to 28 down.
        copyResource(IDB_LEFT_DISABLED, 10, 3, 51, 25);
        copyResource(IDB_RIGHT_DISABLED, 273, 3, 51, 25);
    }
    // 7.
    ::BitBlt(target, 0, 0, w, h, picture, 0, 0, SRCCOPY);

    ::SelectObject(work, oldWork);
    ::SelectObject(picture, oldPicture);
    ::DeleteObject(mask);
    ::DeleteObject(shape);
    ::DeleteObject(back);
    ::DeleteDC(source);
    ::DeleteDC(work);
    ::DeleteDC(picture);
}

void CKRLightDelayTimeController::DrawItem(LPDRAWITEMSTRUCT dis) {
    const RECT& r = dis->rcItem;
    ComposePicture(dis->hDC, r.right - r.left, r.bottom - r.top, IsWindowEnabled() != FALSE);
}
