// Small controls of the editor's dialog: the owner-drawn item list that
// draws the texts its owner hands over as entry data, the "SPEED" label, and
// the name dialog of a new item.
#pragma once

#include "fx/fx.h"

class CFlatComboBox : public CComboBox {
    DECLARE_DYNAMIC(CFlatComboBox)
public:
    CFlatComboBox();
    ~CFlatComboBox() override;

    // Adds a drop-down list, variable owner-drawn entries and a vertical
    // scrollbar to the style, and the 12-point Arial font.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    using CWnd::Create;
    BOOL DestroyWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;

    virtual COLORREF SetBackColor(COLORREF colour);
    virtual COLORREF GetBackColor();
    virtual COLORREF SetTextColor(COLORREF colour);
    virtual COLORREF GetTextColor();

    // The text an entry draws (its data).
    LPCWSTR EntryText(int index) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

    void PaintDropDown(HDC dc, HWND list);

    COLORREF m_crBack = RGB(255, 255, 255);
    CBrush m_brBack;
    COLORREF m_crText = RGB(0, 0, 0);
    CFont m_font;
    LOGFONTW m_logFont = {};
    CListBox m_listBox;  // the drop-down list, once it has shown
};

class CStaticLabel : public CStatic {
    DECLARE_DYNAMIC(CStaticLabel)
public:
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
};

class CInputDialog : public CDialog {
    DECLARE_DYNAMIC(CInputDialog)
public:
    CInputDialog(CWnd* parent, CString* output);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()

    CString* m_pOutput;
    CEdit m_edit;
};
