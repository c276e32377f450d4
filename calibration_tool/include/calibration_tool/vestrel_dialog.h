// CVestrelDlg: the calibration window "VoltageCalibration". Before it is
// first shown it makes sure the overclocking tool runs and asks it for the
// calibration preset; it then shows 0% until the overclocking tool answers
// with ExitVestrelMsg.
#pragma once

#include <windows.h>

#include "calibration_tool/progress_ctrl.h"
#include "fx/fx.h"

class CVestrelDlg : public CDialog {
    DECLARE_DYNAMIC(CVestrelDlg)
public:
    // The overclocking window is looked for this many times, this far apart.
    static constexpr int kPolls = 100;
    static constexpr DWORD kPollMs = 100;

    CVestrelDlg();
    ~CVestrelDlg() override;

    BOOL DestroyWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;

    // Whether the calibration request went out (the overclocking window was
    // found): only its answer ends the tool then.
    bool RequestOut() const { return m_requestOut; }

protected:
    // Enter and Escape reach these through the dialog manager even though the
    // template's buttons are disabled: neither ends the tool.
    void OnOK() override {}
    void OnCancel() override {}

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    void PlaceWindow();
    void StartOverclockingTool();
    void AskForPreset();
    bool PaintFrame(HDC dc, const RECT& client);

    HICON m_icon = nullptr;
    CVeskProgressCtrl m_progress;
    CString m_version;
    CFont m_font;  // Verdana 10 points
    bool m_requestOut = false;
};
