// CCxOcPanelDlg: the front panel tool's skinned window "CXOCPanel": a
// picture of the panel, its eight keys and the display that follows the
// panel's menu. CGraphicButtonMask: the round key hosts.
#pragma once

#include <windows.h>

#include <memory>

#include "common_ui/skin_buttons.h"
#include "front_panel/board_ctrl.h"
#include "fx/fx.h"

// A child window cut to a mask bitmap that owns one CGraphicButton filling it.
class CGraphicButtonMask : public CWnd {
    DECLARE_DYNAMIC(CGraphicButtonMask)
public:
    CGraphicButtonMask() = default;
    ~CGraphicButtonMask() override;

    // The host as a visible child without an id of its own; the owned button
    // with the caption, style and id, filling it. 0 when the host cannot be made.
    BOOL Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL DestroyWindow() override;
    // Cuts the host to the mask's non-white pixels and hands all five
    // bitmaps to the owned button; 0 without an owned button.
    BOOL SetMaskBitmaps(UINT mask, UINT normal, UINT hover, UINT pressed, UINT disabled);
    CGraphicButton* Button() const { return m_button; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnEnable(BOOL enable);
    DECLARE_MESSAGE_MAP()

private:
    CGraphicButton* m_button = nullptr;
};

class CCxOcPanelDlg : public CDialog, public fpanel::PanelHost {
    DECLARE_DYNAMIC(CCxOcPanelDlg)
public:
    static constexpr UINT_PTR kClockTimer = 1;
    static constexpr UINT_PTR kFrameTimer = 2;

    CCxOcPanelDlg();
    ~CCxOcPanelDlg() override;

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The close request ends nothing: only the exit message does.
    void OnOK() override {}
    void OnCancel() override {}

    virtual void DrawPanel(CDC* dc);
    void DisableKeys(bool disable) override;
    void SetMenuLevel(int level) override;
    void SetMenuSelection(int index, int value) override;
    void SetSaveMark(uint8_t mark) override;

    // PanelHost.
    bool LinkFlag() const override { return PanelLinkFlag != 0; }
    void SetLinkFlag(bool linked) override { PanelLinkFlag = linked ? 1 : 0; }
    void RedrawDisplay() override;
    void ShowTransmitError() override;
    void WriteKey(PanelKeyCode key) override;
    int ReadInput(uint8_t* buffer, int capacity, uint32_t* arrivals, bool* lineError) override;
    uint32_t NowMs() override { return ::GetTickCount(); }
    fpanel::MenuFlags& Flags() override;
    fpanel::RemoteTools& Tools() override { return m_tools; }
    const HwmShareBlock* SensorBlock() override;
    fpanel::ClockTime LastTick() override { return {m_hour, m_minute, m_second}; }

protected:
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnClose();
    afx_msg void OnHideButtonClick();
    afx_msg void OnMinButtonClick();
    afx_msg void OnKey1Click();
    afx_msg void OnKey2Click();
    afx_msg void OnKey3Click();
    afx_msg void OnKey4Click();
    afx_msg void OnKey5Click();
    afx_msg void OnKey6Click();
    afx_msg void OnKey7Click();
    afx_msg void OnKey8Click();
    afx_msg LRESULT OnSerialMsg(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg UINT OnPowerBroadcast(UINT event, LPARAM data);
    DECLARE_MESSAGE_MAP()

private:
    void KeyClick(int key);
    void Receive();
    void OpenPanelLink();
    void ClosePanelLink();
    void ReadClock();
    void ArmFrameTimer();
    void PlaceWindow();
    void PaintFrame(HDC dc, const RECT& client);

    HICON m_icon = nullptr;
    std::unique_ptr<fpanel::CMainboardTypeCtrl> m_board;
    HBITMAP m_enterGlyph = nullptr;
    HBITMAP m_backGlyph = nullptr;
    CGraphicButton m_btnHide;
    CGraphicButton m_btnMin;
    CGraphicButtonMask m_keys[8];
    CString m_version;
    CFont m_font;
    BYTE PanelLinkFlag = 0;
    short m_hour = 0, m_minute = 0, m_second = 0;

    CFont m_pageFont;   // the dialog font at 12 points, for the display
    CFont m_titleFont;  // at 14 points, for the title
    CRITICAL_SECTION m_levelLock;
    CRITICAL_SECTION m_selectionLock;
    bool m_locksReady = false;
    bool m_tornDown = false;
    bool m_transmitErrorShown = false;
    // The port was closed by a suspend query that may yet be refused.
    bool m_closedForSuspend = false;
    fpanel::WindowTools m_tools;
};
