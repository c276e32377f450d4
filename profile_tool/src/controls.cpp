/*
 * Draws radio buttons with coloured labels and the framed boxes that hold lists of them, and turns
 * a click into a slot choice. SetMode fills a box with slot or description buttons. A click is
 * reflected back to the button, which hands itself to its box; a slot box passes the button's
 * index to ApplyChoice together with its page. Both classes own the fonts and brushes that their
 * painting uses, so Create has to succeed before anything is drawn.
 */
#include "profile_tool/controls.h"

#include "profile_tool/pages.h"
#include "profile_tool/slots.h"

using namespace deck;

// ---- CColorRadioButton -------------------------------------------------------------

BEGIN_MESSAGE_MAP(CColorRadioButton, CButton)
    ON_WM_PAINT()
    ON_CONTROL_REFLECT(BN_CLICKED, &CColorRadioButton::OnClicked)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CColorRadioButton::CColorRadioButton() = default;
CColorRadioButton::~CColorRadioButton() = default;

// The handle test lets this be called for a button that was not created or is already gone; it
// then just releases the GDI objects.
BOOL CColorRadioButton::DestroyWindow() {
    m_backgroundBrush.DeleteObject();
    m_labelFont.DeleteObject();
    return m_hWnd ? CButton::DestroyWindow() : TRUE;
}

BOOL CColorRadioButton::Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CButton::Create(caption, style, rect, parent, id)) return FALSE;
    COLORREF background = kPageColour;
    if (HDC dc = ::GetDC(m_hWnd)) {
        // The button's own DC supplies the background; kPageColour remains if no DC can be had.
        background = ::GetBkColor(dc);
        ::ReleaseDC(m_hWnd, dc);
    }
    SetBackgroundColor(background);
    m_labelFont.CreatePointFont(100, L"Arial");
    SetLabelColor(kInitialLabel);
    // OnPaint draws this copy of the caption, not the live window text.
    GetWindowText(m_label);
    return TRUE;
}

void CColorRadioButton::SetBackgroundColor(COLORREF colour) {
    // The handle test matters on the first call: even if the colour equals the member's initial
    // value, the brush must still be made.
    if (colour == m_backgroundColor && m_backgroundBrush.GetSafeHandle()) return;
    m_backgroundColor = colour;
    m_backgroundBrush.DeleteObject();
    m_backgroundBrush.CreateSolidBrush(colour);
}

void CColorRadioButton::SetLabelColor(COLORREF colour) {
    // An unchanged colour costs no repaint, which matters because the pages reset whole lists of
    // labels on each choice.
    if (colour == m_labelColor) return;
    m_labelColor = colour;
    if (m_hWnd) Invalidate(FALSE);
}

// A button paints a new check, push or focus state at once, past WM_PAINT:
// paint the whole button again so that the coloured label stays on top.
LRESULT CColorRadioButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The base call goes first: it changes the state and may paint directly, and the repaint
    // queued below must come after that.
    LRESULT result = CButton::WindowProc(message, wParam, lParam);
    switch (message) {
        case BM_SETCHECK:
        case BM_SETSTATE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            if (m_hWnd) Invalidate(FALSE);
            break;
        default:
            break;
    }
    return result;
}

// The button draws itself; the label goes over its own text in the label colour.
void CColorRadioButton::OnPaint() {
    // The default handler paints and validates the window, so the label is drawn through a client
    // DC; a paint DC opened now would have nothing left to clip to.
    Default();
    CClientDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The left 16 pixels stay uncovered because the radio circle is drawn there.
    CRect label(16, 0, client.right, client.bottom);
    // Cover the default text so that only the coloured label shows.
    dc.FillRect(&label, &m_backgroundBrush);
    CFont* oldFont = dc.SelectObject(&m_labelFont);
    dc.SetTextColor(m_labelColor);
    dc.SetBkMode(TRANSPARENT);
    CRect text(16, 2, client.right, 20);
    dc.DrawText(m_label, &text, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
    // The fill above also covered the default focus mark, so it is drawn again around the measured
    // text, one pixel larger and cut at the right edge.
    if (::GetFocus() == m_hWnd) {
        CRect extent(text);
        dc.DrawText(m_label, &extent, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX | DT_CALCRECT);
        extent.InflateRect(1, 1);
        if (extent.right > client.right) extent.right = client.right;
        dc.DrawFocusRect(&extent);
    }
    dc.SelectObject(oldFont);
}

// Keyboard and mouse both end here, once the button's check has changed; a
// notification for a button that is not checked (focus arriving) changes nothing.
void CColorRadioButton::OnClicked() {
    if (GetCheck() != BST_CHECKED) return;
    if (auto* box = dynamic_cast<COCDeckGroupBox*>(GetParent())) box->OnItemClicked(this);
}

// The returned brush still belongs to the button, so it must outlive the drawing that uses it.
HBRUSH CColorRadioButton::CtlColor(CDC* dc, UINT) {
    dc->SetBkColor(m_backgroundColor);
    return static_cast<HBRUSH>(m_backgroundBrush.GetSafeHandle());
}

// ---- COCDeckGroupBox ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(COCDeckGroupBox, CStatic)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

COCDeckGroupBox::COCDeckGroupBox() = default;
COCDeckGroupBox::~COCDeckGroupBox() = default;

BOOL COCDeckGroupBox::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // A control parent, so that the dialog keyboard reaches the buttons inside.
    if (!CreateEx(WS_EX_CONTROLPARENT, L"STATIC", text, style | WS_CHILD, rect, parent, id)) return FALSE;
    // The title is drawn from m_title, and SetupButtons lends m_font to the buttons, so this must
    // run before SetMode.
    m_pen.CreatePen(PS_SOLID, 1, kFrameColour);
    m_font.CreatePointFont(100, L"Arial");
    m_brush.CreateSolidBrush(kPageColour);
    GetWindowText(m_title);
    return TRUE;
}

BOOL COCDeckGroupBox::DestroyWindow() {
    // Buttons go first: they were given m_font, and their own DestroyWindow frees their brushes
    // and fonts.
    for (CColorRadioButton& b : m_buttons) b.DestroyWindow();
    m_pen.DeleteObject();
    m_font.DeleteObject();
    m_brush.DeleteObject();
    return m_hWnd ? CStatic::DestroyWindow() : TRUE;
}

// Makes one button per row, 20 pixels high and 24 apart: i = 2 spans y 68 to 88. WS_GROUP on the
// first button alone makes the list one radio group, so a click unchecks the others. Description
// buttons are disabled because they show a slot's text and are not for choosing. An unknown mode
// makes no buttons.
void COCDeckGroupBox::SetupButtons(int mode) {
    if (mode != kSlotList && mode != kDescriptionList) return;
    int right = mode == kSlotList ? 175 : 185;
    for (int i = 0; i < kButtonsPerList; ++i) {
        const wchar_t* label = mode == kSlotList ? kSlotLabels[i] : kDescriptionTexts[i];
        CRect r(30, 20 + 24 * i, right, 40 + 24 * i);
        // The buttons all get id 0, so a click is traced by the button's address in IndexOf, not
        // by id.
        m_buttons[i].Create(label, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_NOTIFY | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0),
                            r, this, 0);
        m_buttons[i].SetFont(&m_font, FALSE);
        if (mode == kDescriptionList) m_buttons[i].EnableWindow(FALSE);
    }
    m_buttons[0].SetCheck(BST_CHECKED);
}

// Call once, after Create: the buttons become children of this box's window.
void COCDeckGroupBox::SetMode(int mode) {
    m_mode = mode;
    SetupButtons(mode);
}

int COCDeckGroupBox::IndexOf(const CColorRadioButton* button) const {
    for (int i = 0; i < kButtonsPerList; ++i)
        if (&m_buttons[i] == button) return i;
    return -1;
}

// Returns -1 when nothing is checked or the buttons do not exist yet.
int COCDeckGroupBox::CheckedIndex() const {
    for (int i = 0; i < kButtonsPerList; ++i)
        if (m_buttons[i].m_hWnd && m_buttons[i].GetCheck() == BST_CHECKED) return i;
    return -1;
}

// Clicks count in a slot list alone, and a box whose parent is not a COCDeckPage ignores them.
void COCDeckGroupBox::OnItemClicked(CColorRadioButton* button) {
    auto* page = dynamic_cast<COCDeckPage*>(GetParent());
    int k = IndexOf(button);
    if (m_mode != kSlotList || !page || k < 0) return;
    deck::ApplyChoice(*page, k);
}

// The frame's top edge runs at y = 7, behind the title. The title is drawn later with an opaque
// page-coloured background, which breaks the line where the text stands. CLR_INVALID leaves the
// DC's text colour as it is.
void COCDeckGroupBox::Paint(CDC& dc, COLORREF titleColour) {
    CRect client;
    GetClientRect(&client);
    dc.FillRect(&client, &m_brush);
    CPen* oldPen = dc.SelectObject(&m_pen);
    CBrush* oldBrush = dc.SelectObject(&m_brush);
    dc.RoundRect(1, 7, client.right - 1, client.bottom - 1, 10, 10);
    CFont* oldFont = dc.SelectObject(&m_font);
    CRect title(8, 0, client.right - 8, 20);
    if (titleColour != CLR_INVALID) dc.SetTextColor(titleColour);
    dc.SetBkColor(kPageColour);
    dc.DrawText(m_title, &title, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
    // The old objects go back in so that pen, brush and font are not still selected when
    // DestroyWindow deletes them.
    dc.SelectObject(oldFont);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

BOOL COCDeckGroupBox::OnEraseBkgnd(CDC* dc) {
    Paint(*dc, CLR_INVALID);
    return TRUE;
}

void COCDeckGroupBox::OnPaint() {
    CPaintDC dc(this);
    Paint(dc, kTitleColour);
}

HBRUSH COCDeckGroupBox::CtlColor(CDC* dc, UINT) {
    dc->SetBkColor(kPageColour);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}
