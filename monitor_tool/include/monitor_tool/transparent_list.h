// CTransparentListBox: the owner-drawn sensor list of one page. Every row is
// painted over the skin's body strip: the sensor's name and value and, once
// the page's detail view is open, its limits with step buttons, the alarm
// box and, for fans, the fan mode and duty cycle. Clicks on these controls go
// to the hardware monitor library and are read back into the sensor record.
#pragma once

#include <windows.h>

#include <vector>

#include "fx/fx.h"
#include "hwm_records.h"
#include "monitor_tool/sensor_layout.h"

class CTransparentListBox : public CListBox {
    DECLARE_DYNAMIC(CTransparentListBox)
public:
    // Posted by RequestRowRepaint: wParam is the row.
    static constexpr UINT kRepaintRowMessage = WM_APP + 0x51;
    static constexpr UINT_PTR kDutyDownTimer = 1000;
    static constexpr UINT_PTR kDutyUpTimer = 1001;
    static constexpr UINT kDutyClickWindowMs = 100;

    CTransparentListBox();
    ~CTransparentListBox() override;

    void PreSubclassWindow() override;
    BOOL DestroyWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;

    virtual void ResetContent(BOOL redraw);
    virtual CFont* GetItemFont();
    // Paints one row at once on the list's thread; from another thread only
    // asks the list to repaint it.
    virtual void RedrawItem(int row);
    virtual void DrawSensorRow(CDC* dc, int row, const CRect& rowRect, BOOL selected);

    // The rows' font: the face (Arial when none), 16 pixels high, bold.
    static HFONT CreateItemFont(LPCWSTR face);
    void SetTextStyle(LPCWSTR face, COLORREF text, COLORREF highlight, BOOL sensorMode, COLORREF shadow,
                      int shadowOffset);
    int AddItem(LPCWSTR text, const HwmInfo* data);
    // Sets a row's height and keeps it for hit-testing and row positions.
    void SetRowHeight(int row, int height);
    int KeptRowHeight(int row) const;
    // Safe from any thread: posts the row's repaint to the list.
    void RequestRowRepaint(int row);

    // The sensor kind of the list's page (by its parent's id), and its page index.
    int PageIndex() const;
    hwmtool::SensorKind Kind() const;
    // The row's copy of the store's HwmInfo, null for rows out of range.
    HwmInfo* RowInfo(int row) const;
    int ItemHeightValue() const { return m_nItemHeight; }

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnSelChange();
    afx_msg LRESULT OnRepaintRow(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void RepaintWholeList();
    void FreeItemData();
    void MoveMainWindow();
    void InvalidateRowRect(const RECT& rect, int rowTop);
    int ListLeftInMainWindow() const;
    bool HandleControlClick(int row, CPoint point, int rowTop);
    void DrawStepButton(HDC dc, HDC memDc, CBitmap& bitmap, int x, int y);

    // Six step button bitmaps (141-146).
    CBitmap m_bmpMinus;
    CBitmap m_bmpMinusHot;
    CBitmap m_bmpMinusPressed;
    CBitmap m_bmpPlus;
    CBitmap m_bmpPlusHot;
    CBitmap m_bmpPlusPressed;
    int m_nItemHeight = 20;
    COLORREF m_textColour;
    COLORREF m_highlightColour;
    COLORREF m_shadowColour = 0;
    CFont m_itemFont;
    CBitmap m_strip;  // bitmap 130, the skin's body row
    int m_shadowOffset = 2;
    BOOL m_sensorMode = FALSE;
    BOOL m_ownsItemData = FALSE;
    int m_dutyClicks = 0;
    int m_clickedRowTop = 0;
    int m_clickedRow = -1;

    std::vector<int> m_rowHeights;
    std::vector<HwmInfo*> m_ownedData;
    int m_dutyRow = -1;  // the fan whose duty buttons were clicked
    int m_dutyRowTop = 0;
};
