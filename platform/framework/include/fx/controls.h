// Control classes over the Windows controls. Create makes a child control
// (WS_CHILD is added); SubclassDlgItem / DDX_Control bind a dialog item.
//
// Create is virtual, so that derived controls can override it.
//
// Owner-drawn controls draw themselves: override DrawItem (and MeasureItem,
// CompareItem, DeleteItem for lists and combo boxes). The parent's
// WM_DRAWITEM, WM_MEASUREITEM, ... reach these first (see fx/wnd.h); a class
// that does not override them leaves the message to the parent.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "fx/wnd.h"

// Push buttons, check boxes and radio buttons. State, style and image live in the control and are
// read or set by message, so the object keeps no copy that could go stale, and the calls mean
// something only while a window is attached.
class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    // This overload would hide the Create overloads of CWnd; the using-declaration after it brings
    // them back. The other control classes do the same.
    virtual BOOL Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    // A set of bits, to be tested with masks and not compared whole: a checked button that has the
    // focus answers BST_CHECKED | BST_FOCUS, 0x0001 | 0x0008 = 0x0009.
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    // Changes only the pressed look; the check state stays and the parent gets no click.
    void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, highlight); }
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    // Takes BST_UNCHECKED, BST_CHECKED or, for three-state buttons, BST_INDETERMINATE. The parent
    // gets no BN_CLICKED, so code that depends on the click handler must call it itself.
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    // The low word of a window style belongs to the control class, the high word to the WS_ bits.
    // WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX is 0x50000003 and gives 3. Flags such as BS_PUSHLIKE
    // are in the low word too, so mask with BS_TYPEMASK before comparing the button type.
    UINT GetButtonStyle() const { return static_cast<UINT>(GetStyle() & 0xFFFF); }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
    // Answers the image shown before, or null. The button does not take ownership: the caller
    // keeps the new bitmap alive while it is shown and frees it afterwards.
    HBITMAP SetBitmap(HBITMAP bitmap) {
        return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
    HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP)); }
    // The same message as SetBitmap, told apart by the image type in wParam; ownership of the icon
    // likewise stays with the caller.
    HICON SetIcon(HICON icon) {
        return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
    }
    // Simulates a press and release. BN_CLICKED is sent, not posted, so the parent's handler has
    // already run when this returns, and it may even have destroyed the button.
    void Click() { SendMessage(BM_CLICK); }

    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    // Controls left with the default id cannot be told apart by id; pass an id of its own to a
    // static that must be looked up later.
    virtual BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
    using CWnd::Create;

    HBITMAP SetBitmap(HBITMAP bitmap) {
        return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
    HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
    // STM_SETICON carries the icon in wParam, whereas the STM_SETIMAGE call in SetBitmap has the
    // type there and the handle in lParam. The previous icon comes back.
    HICON SetIcon(HICON icon) {
        return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
    }
    HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }

    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Rows are numbered from 0. Failures come back as LB_ERR (-1) or, when memory runs out,
// LB_ERRSPACE (-2), so results need a check for negative values before they serve as an index.
class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
    // With LBS_SORT the row lands at its sorted place, so use the returned index, not GetCount() -
    // 1, for a following SetItemData. An owner-drawn list without LBS_HASSTRINGS stores the
    // pointer itself as item data instead of the text, and what it points to must then outlive the
    // row.
    int AddString(LPCWSTR text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    // Index -1 appends. The row goes exactly where asked, even in an LBS_SORT list.
    int InsertString(int index, LPCWSTR text) {
        return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    // Answers the number of rows left. Later rows move up by one, so a loop that deletes several
    // must run from the highest index down: deleting 2 and then 5 would remove what was row 6.
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
    // For single-selection lists. Index -1 clears the selection and answers LB_ERR although
    // nothing failed. The parent gets no LBN_SELCHANGE.
    int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
    int GetSel(int index) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
    // For multiple-selection lists. The flag travels in wParam and the row in lParam, the reverse
    // of most calls here; row -1 applies the flag to all rows.
    int SetSel(int index, BOOL select = TRUE) {
        return static_cast<int>(SendMessage(LB_SETSEL, select, static_cast<LPARAM>(index)));
    }
    int GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT)); }
    // Writes at most max indexes and answers how many; GetSelCount gives the size needed. A
    // single-selection list answers LB_ERR.
    int GetSelItems(int max, LPINT items) const {
        return static_cast<int>(SendMessage(LB_GETSELITEMS, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(items)));
    }
    // The control is not told the buffer size, so the buffer must hold GetTextLen(index) + 1
    // characters: a text of 5 needs room for 6.
    int GetText(int index, LPWSTR buffer) const {
        return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
    }
    void GetText(int index, CString& text) const;
    int GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
    // Cast to DWORD_PTR, not int, so that a stored pointer survives in 64-bit builds. A bad index
    // gives LB_ERR, which looks the same as a stored value of -1.
    DWORD_PTR GetItemData(int index) const {
        return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    // A bad index gives a pointer with all bits set, not null, so a null check does not catch it.
    void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
    // The list stores only the pointer; whoever set it must free the object when the row goes, for
    // which DeleteItem is a fitting place.
    int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
    int GetItemRect(int index, LPRECT rect) const {
        return static_cast<int>(SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
    }
    // The index counts only with LBS_OWNERDRAWVARIABLE; otherwise pass 0 and the height holds for
    // every row.
    int SetItemHeight(int index, UINT height) {
        return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), MAKELPARAM(height, 0)));
    }
    int GetItemHeight(int index) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
    int SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
    int GetCaretIndex() const { return static_cast<int>(SendMessage(LB_GETCARETINDEX)); }
    // With scroll TRUE the list is content when the row is partly visible; with FALSE it scrolls
    // until the row is fully visible.
    int SetCaretIndex(int index, BOOL scroll = TRUE) {
        return static_cast<int>(SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(index), scroll));
    }
    // Matches the start of a row, ignoring case. The search begins after startAfter and wraps
    // round: with 4 it tries row 5 onward, then 0 to 4. Pass -1 to search from the top.
    int FindString(int startAfter, LPCWSTR text) const {
        return static_cast<int>(SendMessage(LB_FINDSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    // As FindString, but the whole row text must match; case is still ignored.
    int FindStringExact(int startAfter, LPCWSTR text) const {
        return static_cast<int>(
            SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    // Finds by prefix as FindString does and selects the hit; without a match the selection stays
    // as it was.
    int SelectString(int startAfter, LPCWSTR text) {
        return static_cast<int>(
            SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    // The row at a client point; outside is TRUE when the point lies below
    // the last row or beside the list.
    UINT ItemFromPoint(CPoint pt, BOOL& outside) const;
    // In pixels. The list does not measure its rows, so the caller must supply the widest extent,
    // and the window needs WS_HSCROLL for the bar to appear.
    void SetHorizontalExtent(int extent) { SendMessage(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent)); }
    void SetColumnWidth(int width) { SendMessage(LB_SETCOLUMNWIDTH, static_cast<WPARAM>(width)); }
    // Needs LBS_USETABSTOPS. Positions are in dialog units, not pixels.
    BOOL SetTabStops(int count, LPINT tabs) {
        return static_cast<BOOL>(SendMessage(LB_SETTABSTOPS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(tabs)));
    }
    // Only reserves memory ahead of a long run of AddString calls; the row count does not change.
    int InitStorage(int items, UINT bytes) {
        return static_cast<int>(SendMessage(LB_INITSTORAGE, static_cast<WPARAM>(items), bytes));
    }

    // itemID may be -1 when an empty list has the focus; check it before fetching a row's text or
    // data.
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    // With LBS_OWNERDRAWFIXED the question comes once, while the control is being created. A
    // dialog item bound afterwards has missed it and needs SetItemHeight instead.
    virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);
    // Gives the order of two rows in a sorted owner-drawn list without strings: -1, 0 or 1 as the
    // first sorts before, equal to or after the second.
    virtual int CompareItem(LPCOMPAREITEMSTRUCT cis);
    virtual void DeleteItem(LPDELETEITEMSTRUCT dis);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Mirrors CListBox with the CB_ messages: the same index rules, with CB_ERR and CB_ERRSPACE for
// failures, plus calls for the edit field and the drop-down list.
class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int AddString(LPCWSTR text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    int InsertString(int index, LPCWSTR text) {
        return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    // Index -1 clears the selection and the edit field and answers CB_ERR. The parent gets no
    // CBN_SELCHANGE.
    int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    // As with the list box, the buffer must hold GetLBTextLen(index) + 1 characters.
    int GetLBText(int index, LPWSTR buffer) const {
        return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
    }
    void GetLBText(int index, CString& text) const;
    int GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
    DWORD_PTR GetItemData(int index) const {
        return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    // On failure this is CB_ERR turned into a pointer, not null.
    void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
    int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
    // Index -1 sets the height of the selection field; 0 sets that of the list rows, unless
    // CBS_OWNERDRAWVARIABLE gives each row its own.
    int SetItemHeight(int index, UINT height) {
        return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), height));
    }
    int GetItemHeight(int index) const { return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
    int FindString(int startAfter, LPCWSTR text) const {
        return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    int FindStringExact(int startAfter, LPCWSTR text) const {
        return static_cast<int>(
            SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    int SelectString(int startAfter, LPCWSTR text) {
        return static_cast<int>(
            SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
    BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
    void GetDroppedControlRect(LPRECT rect) const { SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(rect)); }
    BOOL LimitText(int max) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(max))); }
    // Packs the start into the low word and the end, one past the last selected character, into
    // the high word: 0x00050002 means characters 2 to 4.
    DWORD GetEditSel() const { return static_cast<DWORD>(SendMessage(CB_GETEDITSEL)); }
    // An end of -1 selects to the end of the text, so (0, -1) packs to 0xFFFF0000 and selects
    // everything; a start of -1 removes the selection.
    BOOL SetEditSel(int start, int end) { return static_cast<BOOL>(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end))); }

    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);
    virtual int CompareItem(LPCOMPAREITEMSTRUCT cis);
    virtual void DeleteItem(LPDELETEITEMSTRUCT dis);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    // Limits what the user types or pastes; text set by the program may be longer, and text
    // already there is not cut. 0 stands for the largest limit the control supports.
    void SetLimitText(UINT max) { SendMessage(EM_SETLIMITTEXT, max); }
    void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(max)); }
    UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
    // (0, -1) selects all, and a start of -1 removes the selection. EM_SETSEL does not scroll by
    // itself, hence the second message to bring the caret into view.
    void SetSel(int start, int end, BOOL noScroll = FALSE) {
        SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
        if (!noScroll) SendMessage(EM_SCROLLCARET);
    }
    // Uses the pointer form because the message's return value packs both positions into 16-bit
    // halves and cannot report those above 65535.
    void GetSel(int& start, int& end) const {
        SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    }
    // Without a selection the text is inserted at the caret. Leave canUndo TRUE where the user
    // should be able to take the change back.
    void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) {
        SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
    }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    int GetLine(int index, LPWSTR buffer, int max) const;
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
    BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, modified); }
    // Both margins are set at once, in pixels: left in the low word, right in the high word.
    void SetMargins(UINT left, UINT right) { SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(left, right)); }
    // 0 makes the text readable again.
    void SetPasswordChar(wchar_t ch) { SendMessage(EM_SETPASSWORDCHAR, ch); }
    BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
    void Cut() { SendMessage(WM_CUT); }
    void Copy() { SendMessage(WM_COPY); }
    void Paste() { SendMessage(WM_PASTE); }
    void Clear() { SendMessage(WM_CLEAR); }
};

// Works through the scroll bar API with SB_CTL, since the window is itself the bar and not a
// window that has one. The leading :: is needed: the members share the API names and would
// otherwise hide them.
class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
    void GetScrollRange(LPINT minPos, LPINT maxPos) const { ::GetScrollRange(m_hWnd, SB_CTL, minPos, maxPos); }
    void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE) {
        ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw);
    }
    void ShowScrollBar(BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, SB_CTL, show); }
    BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH) { return ::EnableScrollBar(m_hWnd, SB_CTL, arrows); }
    // The caller fills in cbSize and fMask here, unlike in GetScrollInfo.
    BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw); }
    // Overwrites cbSize and fMask, so the caller may pass an uninitialised structure; only the
    // fields named by mask are meaningful afterwards.
    BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL) const {
        info->cbSize = sizeof(SCROLLINFO);
        info->fMask = mask;
        return ::GetScrollInfo(m_hWnd, SB_CTL, info);
    }
    // The qualified name is needed because this overload hides the base method that takes the bar.
    int GetScrollLimit() const { return CWnd::GetScrollLimit(SB_CTL); }
};

class CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    // TRUE redraws the slider at the new place. A position outside the range is moved to the
    // nearest end.
    void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
    // Both limits share one LPARAM, so each must fit in 16 bits: 100000 (0x186A0) would arrive as
    // 0x86A0. Use SetRangeMin and SetRangeMax for larger values.
    void SetRange(int minPos, int maxPos, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGE, redraw, MAKELPARAM(minPos, maxPos)); }
    void GetRange(int& minPos, int& maxPos) const { minPos = GetRangeMin(); maxPos = GetRangeMax(); }
    int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
    void SetRangeMin(int minPos, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMIN, redraw, minPos); }
    void SetRangeMax(int maxPos, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMAX, redraw, maxPos); }
    // Takes effect only with TBS_AUTOTICKS; without it, place marks one by one with SetTic.
    void SetTicFreq(int freq) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(freq)); }
    BOOL SetTic(int pos) { return static_cast<BOOL>(SendMessage(TBM_SETTIC, 0, pos)); }
    void ClearTics(BOOL redraw = FALSE) { SendMessage(TBM_CLEARTICS, redraw); }
    int SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
    int GetLineSize() const { return static_cast<int>(SendMessage(TBM_GETLINESIZE)); }
    int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
    int GetPageSize() const { return static_cast<int>(SendMessage(TBM_GETPAGESIZE)); }
    void GetChannelRect(LPRECT rect) const { SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(rect)); }
    void GetThumbRect(LPRECT rect) const { SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(rect)); }
};

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    // Limits are 16-bit; SetRange32 takes full ints.
    void SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    void GetRange(int& lower, int& upper) const;
    // Answers the position before the change, as OffsetPos and StepIt do; GetPos gives the current
    // one.
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
    int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
    // Advances by the SetStep amount, 10 unless changed. Passing the upper limit starts the bar
    // over from the beginning, whereas OffsetPos stops at the limit.
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
    // Has no effect while the control is drawn with visual styles.
    COLORREF SetBarColor(COLORREF c) { return static_cast<COLORREF>(SendMessage(PBM_SETBARCOLOR, 0, c)); }
    COLORREF SetBkColor(COLORREF c) { return static_cast<COLORREF>(SendMessage(PBM_SETBKCOLOR, 0, c)); }
};

class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    LONG InsertItem(int item, LPCWSTR text);
    // The mask in tcItem says which fields count. Answers the new tab's index, or -1 on failure.
    LONG InsertItem(int item, TCITEMW* tcItem) {
        return static_cast<LONG>(SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(tcItem)));
    }
    // Set the mask first; to fetch text, also supply pszText and cchTextMax.
    BOOL GetItem(int item, TCITEMW* tcItem) const {
        return static_cast<BOOL>(SendMessage(TCM_GETITEMW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(tcItem)));
    }
    BOOL SetItem(int item, TCITEMW* tcItem) {
        return static_cast<BOOL>(SendMessage(TCM_SETITEMW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(tcItem)));
    }
    // Removes a tab. It is unrelated to the DeleteItem of lists and combo boxes, which is told of
    // a row's removal.
    BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(item))); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
    int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
    // Answers the previous tab, or -1. No TCN_SELCHANGING or TCN_SELCHANGE is sent, so the caller
    // must switch the visible page itself.
    int SetCurSel(int item) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(item))); }
    int GetCurFocus() const { return static_cast<int>(SendMessage(TCM_GETCURFOCUS)); }
    // Without TCS_BUTTONS this also selects the tab and sends the change notifications, unlike
    // SetCurSel; with it, only the focus moves.
    void SetCurFocus(int item) { SendMessage(TCM_SETCURFOCUS, static_cast<WPARAM>(item)); }
    BOOL GetItemRect(int item, LPRECT rect) const {
        return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
    }
    // larger TRUE: display rectangle -> window rectangle; FALSE: the reverse.
    void AdjustRect(BOOL larger, LPRECT rect) { SendMessage(TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(rect)); }
    // Set info->pt in client coordinates first; the control fills in info->flags. Answers -1 when
    // no tab is hit.
    int HitTest(TCHITTESTINFO* info) const {
        return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    CSize SetItemSize(CSize size) {
        // The old size comes back packed, width low and height high: 0x00140060 unpacks to 96 by
        // 20. The width counts only for fixed-width or owner-drawn tabs.
        LRESULT r = SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(size.cx, size.cy));
        return CSize(LOWORD(r), HIWORD(r));
    }
    void SetPadding(CSize size) { SendMessage(TCM_SETPADDING, 0, MAKELPARAM(size.cx, size.cy)); }
    int GetRowCount() const { return static_cast<int>(SendMessage(TCM_GETROWCOUNT)); }

    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
