// CKvcxhnHWMonitorDlg: the tool's skinned main window "Hardware Monitors".
// Created hidden; the control panel shows it on request. It starts the
// library's model and the sensor store, holds the three pages, serves the
// front panel tool's fan command and tears everything down on the exit
// message.
#pragma once

#include <windows.h>

#include "common_ui/skin_buttons.h"
#include "fx/fx.h"
#include "monitor_tool/animate_panel.h"
#include "monitor_tool/hwm_object.h"

class CSplashScreenEx;

class CKvcxhnHWMonitorDlg : public CDialog {
    DECLARE_DYNAMIC(CKvcxhnHWMonitorDlg)
public:
    static constexpr UINT kFanCommand = WM_USER + 8;
    // How long start-up waits for the overclocking tool's window.
    static constexpr DWORD kOverclockingWaitMs = 10000;

    CKvcxhnHWMonitorDlg();
    ~CKvcxhnHWMonitorDlg() override;

    BOOL DestroyWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;

    CHWMObject& Store() { return m_store; }
    CAnimatePanel& Panel(int page) { return m_panels[page]; }

    // Page hover (0 voltages, 1 fans, 2 temperatures) and the detail animation.
    void HoverPage(int page);
    void OpenPageDetail(int page);

protected:
    // Enter and Esc leave the tool running: it ends only on its exit message.
    void OnOK() override {}
    void OnCancel() override {}

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnHideWindow();
    afx_msg void OnMinimizeWindow();
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnVoltagePage();
    afx_msg void OnFanPage();
    afx_msg void OnTempPage();
    afx_msg LRESULT OnVoltageHover(WPARAM, LPARAM);
    afx_msg LRESULT OnFanHover(WPARAM, LPARAM);
    afx_msg LRESULT OnTempHover(WPARAM, LPARAM);
    afx_msg LRESULT OnFanCommand(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    BOOL FailStart(CSplashScreenEx& splash);
    void PlaceWindow();
    void FillLists();
    void StartOverclockingTool();
    void Teardown();
    void PaintFrame(HDC dc, const RECT& client);

    CGraphicButton m_btnHide;
    CGraphicButton m_btnMinimize;
    CHWMObject m_store;
    CPngButton m_pageButtons[3];
    CAnimatePanel m_panels[3];
    CString m_version;
    CFont m_font;

    HICON m_icon = nullptr;
    bool m_tornDown = false;
};
