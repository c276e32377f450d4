// The 700 x 500 main window: a PNG skin cut to the title bar's alpha,
// dragged by the title bar, the banner, and the tab control with the Save
// and Store pages. It reads the eight slots when it opens.
#pragma once

#include "fx/fx.h"
#include "profile_tool/pages.h"

class CKvOcDeckDlg : public CDialog {
public:
    CKvOcDeckDlg();
    ~CKvOcDeckDlg() override;

    BOOL DestroyWindow() override;
    COCDeckTabCtrl& Tabs() { return m_tab; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    COCDeckTabCtrl m_tab;
    HICON m_hIcon = nullptr;
    CRgn m_titleRegion;
    CFont m_font;
};
