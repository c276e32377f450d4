/*
 * Draws the editor's flat item list and its speed label, and asks the user for a name. The combo
 * box treats item data as text pointers and paints its closed field and its drop-down with the
 * same brush, text colour and font. Its window procedure uses the list's colour request to
 * subclass and paint the drop-down. The name dialog writes to a string owned by its caller, and
 * only on OK.
 */
#include "light_editor/small_controls.h"

#include "light_editor/resource.h"

// ---- item list ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFlatComboBox, CComboBox)

BEGIN_MESSAGE_MAP(CFlatComboBox, CComboBox)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CFlatComboBox::CFlatComboBox() { m_brBack.CreateSolidBrush(m_crBack); }

CFlatComboBox::~CFlatComboBox() {
    // Runs this class's own DestroyWindow while the object is still whole; from a base destructor
    // the override would no longer be reached.
    if (m_hWnd) DestroyWindow();
}

BOOL CFlatComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CComboBox::Create(style | CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | WS_VSCROLL, rect, parent, id))
        return FALSE;
    HDC screen = ::GetDC(nullptr);
    m_logFont = LOGFONTW{};
    // Converts 12 points to pixels: at 96 dpi, MulDiv(12, 96, 72) is 16. The minus sign asks for
    // character height rather than cell height.
    m_logFont.lfHeight = -::MulDiv(12, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
    ::ReleaseDC(nullptr, screen);
    m_logFont.lfWeight = FW_NORMAL;
    m_logFont.lfCharSet = ANSI_CHARSET;
    m_logFont.lfOutPrecision = OUT_STROKE_PRECIS;
    m_logFont.lfClipPrecision = CLIP_STROKE_PRECIS;
    m_logFont.lfQuality = DRAFT_QUALITY;
    m_logFont.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    lstrcpynW(m_logFont.lfFaceName, L"Arial", LF_FACESIZE);
    // If no font can be made, the control keeps its default one and creation still succeeds.
    if (m_font.CreateFontIndirect(&m_logFont)) SetFont(&m_font, TRUE);
    return TRUE;
}

BOOL CFlatComboBox::DestroyWindow() {
    m_brBack.DeleteObject();
    // The list is detached before the base call destroys it along with the combo box. The font
    // goes last because the window uses it until then.
    if (m_listBox.m_hWnd) m_listBox.UnsubclassWindow();
    BOOL done = CComboBox::DestroyWindow();
    m_font.DeleteObject();
    return done;
}

COLORREF CFlatComboBox::SetBackColor(COLORREF colour) {
    COLORREF old = m_crBack;
    m_crBack = colour;
    m_brBack.DeleteObject();
    m_brBack.CreateSolidBrush(colour);
    if (m_hWnd) Invalidate(TRUE);
    return old;
}

COLORREF CFlatComboBox::GetBackColor() { return m_crBack; }

COLORREF CFlatComboBox::SetTextColor(COLORREF colour) {
    COLORREF old = m_crText;
    m_crText = colour;
    if (m_hWnd) Invalidate(TRUE);
    return old;
}

COLORREF CFlatComboBox::GetTextColor() { return m_crText; }

LPCWSTR CFlatComboBox::EntryText(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    // Item data is read as a pointer to the text, so the string must outlive its entry.
    DWORD_PTR data = GetItemData(index);
    return data == static_cast<DWORD_PTR>(CB_ERR) ? nullptr : reinterpret_cast<LPCWSTR>(data);
}

void CFlatComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

void CFlatComboBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    const int count = GetCount();
    // An itemID of -1 means nothing is selected. Choosing entry 0 makes the control redraw, and
    // SetCurSel sends the parent no CBN_SELCHANGE.
    if (static_cast<int>(dis->itemID) < 0 && count > 0) {
        SetCurSel(0);
        return;
    }
    HDC dc = dis->hDC;
    HBRUSH focus = ::CreateSolidBrush(0xFF6464);
    ::FillRect(dc, &dis->rcItem, (dis->itemState & ODS_FOCUS) ? focus : static_cast<HBRUSH>(m_brBack));
    ::DeleteObject(focus);
    if (count <= 0) return;
    LPCWSTR text = reinterpret_cast<LPCWSTR>(dis->itemData);
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    COLORREF oldBack = ::SetBkColor(dc, m_crBack);
    COLORREF oldText = ::SetTextColor(dc, m_crText);
    RECT r = dis->rcItem;
    if (text) ::DrawTextW(dc, text, -1, &r, DT_VCENTER);
    ::SetTextColor(dc, oldText);
    ::SetBkColor(dc, oldBack);
    ::SetBkMode(dc, oldMode);
}

void CFlatComboBox::PaintDropDown(HDC dc, HWND list) {
    RECT client;
    ::GetClientRect(list, &client);
    ::FillRect(dc, &client, m_brBack);
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    COLORREF oldBack = ::SetBkColor(dc, m_crBack);
    COLORREF oldText = ::SetTextColor(dc, m_crText);
    HGDIOBJ oldFont = m_font.m_hObject ? ::SelectObject(dc, m_font.m_hObject) : nullptr;
    for (int i = 0, n = GetCount(); i < n; ++i) {
        RECT r;
        // These rectangles follow the scroll position, so rows scrolled out of view fall outside
        // the client area and are clipped.
        if (::SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)) == LB_ERR)
            continue;
        ::OffsetRect(&r, 2, 0);
        if (LPCWSTR text = EntryText(i)) ::DrawTextW(dc, text, -1, &r, DT_VCENTER);
    }
    if (oldFont) ::SelectObject(dc, oldFont);
    ::SetTextColor(dc, oldText);
    ::SetBkColor(dc, oldBack);
    ::SetBkMode(dc, oldMode);
}

LRESULT CFlatComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) {
        // Passed on by hand to the parent, then also given to the base class below.
        if (HWND parent = ::GetParent(m_hWnd)) ::SendMessageW(parent, WM_COMMAND, wParam, lParam);
    } else if (message == WM_CTLCOLORLISTBOX) {
        HWND list = reinterpret_cast<HWND>(lParam);
        if (list && list != m_hWnd) {
            // The drop-down's handle is picked up here; the check keeps it from being subclassed
            // again on later requests.
            if (!m_listBox.m_hWnd) m_listBox.SubclassWindow(list);
            PaintDropDown(reinterpret_cast<HDC>(wParam), list);
        }
    }
    return CComboBox::WindowProc(message, wParam, lParam);
}

// Reports the erase as done, which leaves the background to DrawItem's own fill.
BOOL CFlatComboBox::OnEraseBkgnd(CDC*) { return TRUE; }

HBRUSH CFlatComboBox::CtlColor(CDC*, UINT) { return m_brBack; }

// ---- label ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CStaticLabel, CStatic)

void CStaticLabel::DrawItem(LPDRAWITEMSTRUCT dis) {
    HDC dc = dis->hDC;
    // Moves the item's rectangle to the origin: one from 10 to 70 across gives a right edge of 60.
    RECT r = {0, 0, dis->rcItem.right - dis->rcItem.left, dis->rcItem.bottom - dis->rcItem.top};
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    COLORREF oldText = ::SetTextColor(dc, 0xFAFAFA);
    ::DrawTextW(dc, L"SPEED", -1, &r, DT_CENTER);
    ::SetTextColor(dc, oldText);
    ::SetBkMode(dc, oldMode);
}

// ---- name dialog -----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CInputDialog, CDialog)

BEGIN_MESSAGE_MAP(CInputDialog, CDialog)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CInputDialog::CInputDialog(CWnd* parent, CString* output) : CDialog(IDD_INPUT_DIALOG, parent), m_pOutput(output) {}

BOOL CInputDialog::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches m_edit; until then its m_hWnd is null.
    CDialog::OnInitDialog();
    return TRUE;
}

void CInputDialog::DoDataExchange(CDataExchange* dx) { DDX_Control(dx, IDC_NAME_EDIT, m_edit); }

void CInputDialog::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    if (m_edit.m_hWnd) m_edit.SetFocus();
}

void CInputDialog::OnOK() {
    // The text is passed on as typed, even when empty, so the caller must check it. Cancel leaves
    // the caller's string as it was.
    if (m_pOutput && m_edit.m_hWnd) m_edit.GetWindowText(*m_pOutput);
    EndDialog(IDOK);
}
