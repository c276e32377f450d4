// The clock viewer and the clock sliders of the overclocking dialog.
//
// CClockViewer shows the processor name, the measured CPU clock, base clock
// times multiplier, the memory clock and, on board type 1, the PCIe clock.
// The clock thread hands it each reading as a posted copy, so its texts are
// only ever touched on the window thread. It also keeps its texts as its
// window text, one per line.
//
// COCSliderCtrl: the trackbar of a clock target; whenever its position
// moves (dragged, clicked, by the keyboard or the wheel) it has the band
// above it repainted, where the dialog draws "%d MHz".
#pragma once

#include <windows.h>

#include <string>

#include "engine/dialog_side.h"
#include "fx/fx.h"
#include "oc_tool/dialog_logic.h"

class CClockViewer : public CStatic {
    DECLARE_DYNAMIC(CClockViewer)
public:
    // Carries a heap copy of a reading (ReadingMessage) in lParam.
    static constexpr UINT kReadingMessage = WM_APP + 0x61;

    CClockViewer();
    ~CClockViewer() override;

    BOOL DestroyWindow() override;
    BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    virtual void DrawClock(HDC dc);

    // Any thread: posts a copy of the reading to the viewer; false when the
    // viewer has no window (the copy is dropped).
    bool PostReading(const oc::ClockReading& reading, const std::wstring& cpuName);
    // Window thread: takes the reading in and repaints.
    void UpdateClockViewer(const oc::ClockReading& reading, const std::wstring& cpuName);

    const octool::ViewerTexts& Texts() const { return m_texts; }
    // PCIe rows drawn: the main dialog's PCIe slider count.
    void SetPcieRows(int rows) { m_pcieRows = rows; }

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnReading(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void DropPendingReadings();

    CFont m_font;
    octool::ViewerTexts m_texts;
    int m_pcieRows = 0;
};

class COCSliderCtrl : public CSliderCtrl {
    DECLARE_DYNAMIC(COCSliderCtrl)
public:
    COCSliderCtrl() = default;
    // The band above the slider in the parent's client coordinates.
    RECT ValueBandInParent() const;

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    // The trackbar's own report of a new position, reflected from the parent.
    afx_msg void HScroll(UINT code, UINT pos);
    DECLARE_MESSAGE_MAP()

private:
    void InvalidateBand();
    bool m_dragging = false;
};
