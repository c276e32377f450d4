// CKvcxhncfgDlg: the configuration window "Configuration" with its one check
// box, which switches the start of the panel at log-on on and off through
// the Run value (older systems) or the log-on task (the others).
#pragma once

#include <windows.h>

#include "common_ui/skin_buttons.h"
#include "configuration_tool/autorun.h"
#include "configuration_tool/check_box.h"
#include "fx/fx.h"
#include "light_editor/group_box.h"

class CKvcxhncfgDlg : public CDialog {
    DECLARE_DYNAMIC(CKvcxhncfgDlg)
public:
    CKvcxhncfgDlg();
    ~CKvcxhncfgDlg() override;

    BOOL DestroyWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnCloseButton();
    afx_msg void OnMinimizeButton();
    afx_msg void OnAutoRunClicked();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void PlaceWindow();
    // Whether start with the system is on, as the system has it now.
    BOOL ReadState();
    bool UsesTask() const { return MechanismForOSType(m_dwOSType) == AutoStartMechanism::LogonTask; }
    void PaintFrame(HDC dc, const RECT& client);

    HICON m_hIcon = nullptr;
    CGraphicButton m_btnClose;
    CGraphicButton m_btnMinimize;
    C3DGroupBox m_groupBox;
    CCheckBox m_checkBox;
    BOOL m_bWanted = FALSE;
    CAutoRunObject m_autoRun;  // checks (and starts) the "Schedule" service when built
    CString m_strUserName;
    CString m_strTaskName;
    CString m_strLoaderPath;
    CString m_strVersion;
    CFont m_font;  // Verdana 10 points
    DWORD m_dwOSType = 0;
};
