/*
 * Wraps the standard Windows controls as CWnd classes. Each Create passes the system's window
 * class name to CWnd::Create, after loading the common controls where the class comes from there.
 * Owner-draw messages reach a control through OnChildNotify, which clears m_bReflectNotHandled,
 * calls the matching handler such as DrawItem and then reads the flag. The default handlers do
 * nothing but set that flag, so a control whose class overrides none of them reports the message
 * as unhandled.
 */
#include "fx/controls.h"

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

namespace {

// The common control classes must be registered before a window of them can be created. Repeated
// calls do no harm, so each Create simply calls this first.
void InitCommon(DWORD classes) {
    INITCOMMONCONTROLSEX icc = {sizeof icc, classes};
    ::InitCommonControlsEx(&icc);
}

}  // namespace

// ---- CButton ---------------------------------------------------------------

BOOL CButton::Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"BUTTON", caption, style, rect, parent, id);
}

// An override that draws the item must not call this version, or its work is reported as not done.
void CButton::DrawItem(LPDRAWITEMSTRUCT) { m_bReflectNotHandled = TRUE; }

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
    // The flag keeps its value between messages, so an earlier refusal would otherwise spoil this
    // one.
    m_bReflectNotHandled = FALSE;
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    // On refusal *result is left as it was, and FALSE tells the caller that the message still
    // needs handling.
    if (m_bReflectNotHandled) return FALSE;
    *result = TRUE;
    return TRUE;
}

// ---- CStatic ---------------------------------------------------------------

BOOL CStatic::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"STATIC", text, style, rect, parent, id);
}

void CStatic::DrawItem(LPDRAWITEMSTRUCT) { m_bReflectNotHandled = TRUE; }

// Works as in CButton: just WM_DRAWITEM is taken here, and other messages go to CWnd.
BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
    m_bReflectNotHandled = FALSE;
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (m_bReflectNotHandled) return FALSE;
    *result = TRUE;
    return TRUE;
}

// ---- lists and combo boxes ---------------------------------------------------

namespace {

// The owner-draw notifications of lists and combo boxes, to the virtuals.
template <typename Ctrl>
BOOL ListChildNotify(Ctrl* ctrl, BOOL& notHandled, UINT message, LPARAM lParam, LRESULT* result) {
    // notHandled refers to the control's own m_bReflectNotHandled, so a default handler called
    // below changes the very value that the last line returns.
    notHandled = FALSE;
    switch (message) {
    case WM_DRAWITEM:
        ctrl->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *result = TRUE;
        break;
    case WM_MEASUREITEM:
        ctrl->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        *result = TRUE;
        break;
    // The handler's answer is the sort order itself (negative, zero or positive), so it is passed
    // on instead of TRUE. Since *result is written even when the handler refuses, it counts only
    // if this function returns TRUE.
    case WM_COMPAREITEM:
        *result = ctrl->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        break;
    case WM_DELETEITEM:
        ctrl->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
        *result = TRUE;
        break;
    default:
        // FALSE here means "not an owner-draw message", the same value as a refusal, which is why
        // callers look at the message again.
        return FALSE;
    }
    return !notHandled;
}

}  // namespace

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"LISTBOX", nullptr, style, rect, parent, id);
}

// A negative length is the list's error answer for a bad index, and text then comes back empty.
void CListBox::GetText(int index, CString& text) const {
    int n = GetTextLen(index);
    if (n < 0) {
        text.Empty();
        return;
    }
    // The length leaves out the terminator, so "Open" (4) needs 5 characters. ReleaseBuffer then
    // sets the string's length back to 4 by finding the terminator.
    GetText(index, text.GetBufferSetLength(n + 1));
    text.ReleaseBuffer();
}

// The answer packs two values: 0x00010007 means item 7 is nearest, with the point outside the
// client area.
UINT CListBox::ItemFromPoint(CPoint pt, BOOL& outside) const {
    DWORD r = static_cast<DWORD>(SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
    outside = HIWORD(r) != 0;
    return LOWORD(r);
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) { m_bReflectNotHandled = TRUE; }
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) { m_bReflectNotHandled = TRUE; }
int CListBox::CompareItem(LPCOMPAREITEMSTRUCT) {
    m_bReflectNotHandled = TRUE;
    // Zero would mean "equal", but with the flag set the caller disregards it.
    return 0;
}
void CListBox::DeleteItem(LPDELETEITEMSTRUCT) { m_bReflectNotHandled = TRUE; }

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (ListChildNotify(this, m_bReflectNotHandled, message, lParam, result)) return TRUE;
    // These four were offered to the handlers and refused, so they end here; anything else was
    // never looked at and goes to the base class.
    if (message == WM_DRAWITEM || message == WM_MEASUREITEM || message == WM_COMPAREITEM || message == WM_DELETEITEM)
        return FALSE;
    return CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"COMBOBOX", nullptr, style, rect, parent, id);
}

// Same steps as CListBox::GetText, including the empty string for a bad index.
void CComboBox::GetLBText(int index, CString& text) const {
    int n = GetLBTextLen(index);
    if (n < 0) {
        text.Empty();
        return;
    }
    GetLBText(index, text.GetBufferSetLength(n + 1));
    text.ReleaseBuffer();
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) { m_bReflectNotHandled = TRUE; }
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) { m_bReflectNotHandled = TRUE; }
int CComboBox::CompareItem(LPCOMPAREITEMSTRUCT) {
    m_bReflectNotHandled = TRUE;
    return 0;
}
void CComboBox::DeleteItem(LPDELETEITEMSTRUCT) { m_bReflectNotHandled = TRUE; }

// Takes the same route as the list box, with refused owner-draw messages kept from CWnd.
BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (ListChildNotify(this, m_bReflectNotHandled, message, lParam, result)) return TRUE;
    if (message == WM_DRAWITEM || message == WM_MEASUREITEM || message == WM_COMPAREITEM || message == WM_DELETEITEM)
        return FALSE;
    return CWnd::OnChildNotify(message, wParam, lParam, result);
}

// ---- other controls -----------------------------------------------------------

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"EDIT", nullptr, style, rect, parent, id);
}

// EM_GETLINE expects the buffer's size in its first word, so that word is overwritten before the
// call; with max of 0 or less there is no room for it. The control adds no terminator: for a
// 12-character line and max 80 this returns 12, and the caller must end the text at buffer[12].
int CEdit::GetLine(int index, LPWSTR buffer, int max) const {
    if (max <= 0) return 0;
    *reinterpret_cast<WORD*>(buffer) = static_cast<WORD>(max);
    return static_cast<int>(SendMessage(EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"SCROLLBAR", nullptr, style, rect, parent, id);
}

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    InitCommon(ICC_BAR_CLASSES);
    return CWnd::Create(TRACKBAR_CLASSW, nullptr, style, rect, parent, id);
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    InitCommon(ICC_PROGRESS_CLASS);
    return CWnd::Create(PROGRESS_CLASSW, nullptr, style, rect, parent, id);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
    PBRANGE range = {};
    // FALSE only selects which limit the message returns, which is unused here; both limits arrive
    // through the struct, which starts as zeros.
    SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    lower = range.iLow;
    upper = range.iHigh;
}

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    InitCommon(ICC_TAB_CLASSES);
    return CWnd::Create(WC_TABCONTROLW, nullptr, style, rect, parent, id);
}

LONG CTabCtrl::InsertItem(int item, LPCWSTR text) {
    TCITEMW tc = {};
    // The mask makes the control read the text alone and ignore the zeroed image and data fields.
    tc.mask = TCIF_TEXT;
    // TCITEMW also serves for reading text back, hence its non-const pointer; inserting only reads
    // from it.
    tc.pszText = const_cast<LPWSTR>(text);
    return InsertItem(item, &tc);
}

void CTabCtrl::DrawItem(LPDRAWITEMSTRUCT) { m_bReflectNotHandled = TRUE; }

// As with CButton, a class that leaves DrawItem alone gets FALSE here, and *result is set only
// after real drawing.
BOOL CTabCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
    m_bReflectNotHandled = FALSE;
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (m_bReflectNotHandled) return FALSE;
    *result = TRUE;
    return TRUE;
}
