// COverclockingDlg: the overclocking tool's skinned main window
// "Overclocking". Created hidden; the control panel shows it on request. It
// holds the clock viewer, the base clock slider (and on board type 1 a PCIe
// clock slider) with their arrows, the voltage panel and Apply; it serves
// the front panel tool's rail query and remote setting, the calibration
// request, resume from suspend, and ends on its exit message.
#pragma once

#include <windows.h>

#include <memory>

#include "common_ui/skin_buttons.h"
#include "engine/chip_access.h"
#include "engine/cpu_clock.h"
#include "engine/cpu_info.h"
#include "engine/dialog_side.h"
#include "fx/fx.h"
#include "oc_tool/clock_viewer.h"
#include "oc_tool/voltage_panel.h"

class COverclockingDlg : public CDialog {
    DECLARE_DYNAMIC(COverclockingDlg)
public:
    static constexpr UINT kRailQuery = WM_USER + 7;
    static constexpr UINT kRemoteSet = WM_USER + 8;
    // Polls of 100 ms for the front panel tool's window after starting it.
    static constexpr int kFrontPanelPolls = 30;

    COverclockingDlg();
    ~COverclockingDlg() override;

    BOOL DestroyWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    virtual void OnClose();

    // The front panel tool's window, starting the tool when it is absent. At
    // most one start (and one report) per Apply, preset or remote setting.
    HWND LaunchFrontPanelTool();

    int PcieSliderCount() const { return m_pcieSliders; }
    CVolAdjPanelWnd& Panel() { return m_panel; }
    CClockViewer& Viewer() { return m_viewer; }

protected:
    void OnOK() override {}
    void OnCancel() override {}

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnHideButtonClick();
    afx_msg void OnMinButtonClick();
    afx_msg void OnApply();
    afx_msg void OnMainSliderDown();
    afx_msg void OnMainSliderUp();
    afx_msg void OnPcieSliderDown();
    afx_msg void OnPcieSliderUp();
    afx_msg LRESULT OnQueryRailValue(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRemoteSetValue(WPARAM wParam, LPARAM lParam);
    afx_msg UINT OnPowerBroadcast(UINT event, LPARAM data);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // What the engine's rail model and clock thread ask of the dialog.
    class Side : public oc::OcDialogSide {
    public:
        explicit Side(COverclockingDlg& dlg) : dlg_(dlg) {}
        void PostApplyClick() override;
        void PostToRailOwner(UINT message) override;
        HWND LaunchFrontPanelTool() override { return dlg_.LaunchFrontPanelTool(); }
        void SetViewerLabels(const wchar_t* memory, const wchar_t* pcie) override;
        bool GetSliderPos(oc::ClockSlider slider, int* pos) override;
        void SetSliderPos(oc::ClockSlider slider, int pos) override;
        void InvalidateDialogRect(const RECT& rect) override;
        void UpdateClockViewer(const oc::ClockReading& reading, const std::wstring& cpuName) override;

    private:
        COverclockingDlg& dlg_;
    };

    // Work during which the window must stay (a message box of the front
    // panel start pumps messages): the exit message waits for its end, and
    // front panel starts within it happen once.
    class BusyScope {
    public:
        explicit BusyScope(COverclockingDlg& dlg);
        ~BusyScope();

    private:
        COverclockingDlg& dlg_;
    };

    void PlaceWindow();
    void CreateControls();
    void StepSlider(COCSliderCtrl& slider, int delta);
    void PokeSlider(COCSliderCtrl& slider);
    // False when the frame could not be drawn: nothing is copied then.
    bool PaintFrame(HDC dc, const RECT& client);
    void Teardown();
    HWND StartFrontPanelTool();

    HICON m_icon = nullptr;
    CGraphicButton m_btnHide;
    CGraphicButton m_btnMinimize;
    CGraphicButton m_btnApply;
    CPngButton m_btnBaseDown;
    CPngButton m_btnBaseUp;
    CPngButton m_btnPcieDown[2];
    CPngButton m_btnPcieUp[2];
    std::unique_ptr<oc::CRealCpuClock> m_clock;
    CString m_version;
    CFont m_font;
    CBrush m_fieldBrush;  // the sliders' background: the body's field under them
    int m_pcieSliders = 0;
    CClockViewer m_viewer;
    COCSliderCtrl m_baseSlider;
    COCSliderCtrl m_pcieSlider[2];
    CVolAdjPanelWnd m_panel;

    Side m_side{*this};
    std::shared_ptr<oc::ChipAccess> m_io;
    // Windows the clock thread reaches, fixed before it starts.
    HWND m_sliderWnd[3] = {};
    int m_busy = 0;
    bool m_applying = false;
    bool m_applyAgain = false;
    bool m_exitPending = false;
    bool m_launchTried = false;
    HWND m_launchResult = nullptr;
    bool m_tornDown = false;
};
