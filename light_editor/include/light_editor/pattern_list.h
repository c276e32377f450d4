// The step list: an owner-drawn list of 40-pixel rows, each a small diagram
// of one step's ten LEDs, with a skinned scrollbar beside it that fades in
// while the mouse is over a list that holds more rows than it shows. The
// list is also an OLE drop target for data of its private format (the
// editor never offers such data): an insertion line and scrolling at its
// edges, but no drop adds a row.
#pragma once

#include <windows.h>

#include "fx/fx.h"
#include "fx/ole.h"
#include "light_editor/pattern_format.h"

namespace light {

const int kRowHeight = 40;
const int kThumbTopMin = 25;
const int kScrollLast = 6;      // last position of the arrows
const int kPageDownPosition = 4;

// Thumb top for the list's overflow e = rows - rows shown (0 when every row
// fits): 25 + the position scaled to the track, within 25 .. h - 51.
int ThumbTop(int rangeCount, int clientHeight, int rowHeight, int position, int h);
// The position a dragged thumb stands for at scrollbar y.
int ThumbDragPosition(int y, int rangeCount, int h);
// Constant alpha for a transparency in percent (clamped to 0..100).
BYTE TransparencyAlpha(int percent);
// The next fade step: 4 percent less, never below 0.
int NextFadeStep(int transparency);
// Period of the drag autoscroll below and above the rows.
UINT AutoScrollPeriodBelow(int y, int clientHeight, int rowHeight);
UINT AutoScrollPeriodAbove(int y, int rowHeight);

}  // namespace light

class CPatternListBox;

class CSkinVerticleScrollbar : public CStatic {
    DECLARE_DYNAMIC(CSkinVerticleScrollbar)
public:
    CSkinVerticleScrollbar();
    ~CSkinVerticleScrollbar() override;

    virtual void SetTransparency(int percent);

    void UpdateThumb();
    void DrawScrollbar();
    // The picture of the scrollbar before it is blended (w x h).
    void ComposePicture(HDC dc, int w, int h);

    int m_nTransparency = 100;
    BLENDFUNCTION m_blend;
    CPatternListBox* m_pOwner = nullptr;
    BOOL m_bUp = FALSE, m_bDown = FALSE, m_bPageUp = FALSE, m_bPageDown = FALSE, m_bThumb = FALSE;
    int m_nThumbTop = light::kThumbTopMin;
    double m_dScale = 0.0;
    UINT_PTR m_nFadeTimer = 0;

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

    void Press(CPoint point);
    void ArrowStep();
    void ScrollList(UINT code, int position = 0);

    CBrush m_brBack;
    HBITMAP m_bmpParts[4] = {};  // up arrow, track, down arrow, thumb
};

class CPatternListBox : public CListBox, public COleDropTarget {
    DECLARE_DYNAMIC(CPatternListBox)
public:
    CPatternListBox();
    ~CPatternListBox() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    using CWnd::Create;
    BOOL DestroyWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    void DeleteItem(LPDELETEITEMSTRUCT dis) override;

    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;

    virtual HGLOBAL GetDragData(int row);
    virtual BOOL AcceptDrop(int row, COleDataObject* data);
    virtual DROPEFFECT GetDropEffect(COleDataObject* data, DWORD keyState);
    virtual DROPEFFECT GetDragEffects(int row);
    virtual void RemoveDraggedItem(int row);
    virtual int ItemFromPoint(CPoint point);
    virtual void ActivateParent();
    virtual CRect GetScrollbarRect(CRect* rect);
    virtual BOOL NeedsScrollbar();
    virtual void SetScrollbarNeeded(int value);
    virtual int GetScrollPosition();
    virtual int SetScrollPosition(int position);
    virtual void GetRange(int* first, int* count);
    virtual void SetRange(int first, int count, BOOL erase);
    virtual void ShowScrollbar(BOOL show);
    virtual int GetRangeCount();
    // Rows own their cells (a step's mask), freed when the row goes.
    virtual int AddItem(WORD* cell);
    virtual int DeleteItem(int row);
    virtual int InsertItem(int row, WORD* cell);
    virtual void DeleteAllItems();
    virtual void StartHoverTracking();
    virtual void StopHoverTracking();

    CSkinVerticleScrollbar& Scrollbar() { return m_scrollbar; }
    CLIPFORMAT GetFormat() const { return m_cfFormat; }
    int GetDropLineRow() const { return m_nDropLine; }
    UINT GetAutoScrollPeriod() const { return m_nAutoScrollPeriod; }
    BOOL IsScrollbarNeeded() const { return m_bScrollbarNeeded; }
    UINT_PTR GetHoverTimer() const { return m_nHoverTimer; }

protected:
    void PreSubclassWindow() override;

    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

    void RowsChanged();
    void UpdateDropLine(int row);
    void DrawDropLine(HDC dc, int row, COLORREF colour);
    void MoveDropLine(int rows);
    void AutoScroll(int y);
    void AutoScrollDown();
    void AutoScrollUp();
    void PressArrow(bool up, UINT flags);

    CLIPFORMAT m_cfFormat = 0;
    int m_nDragSource = -1;
    int m_nDropLine = -1;
    UINT m_nAutoScrollPeriod = 0;
    BOOL m_bAllowDropOnSelf = TRUE;
    int m_nScrollPos = 0;
    int m_nRangeFirst = 0;
    int m_nRangeCount = 0;
    BOOL m_bScrollbarNeeded = FALSE;
    UINT_PTR m_nHoverTimer = 0;
    CBrush m_brBack;
    CSkinVerticleScrollbar m_scrollbar;
    // Guards the scroll position; one per list.
    CRITICAL_SECTION m_lock;
};
