// CCheckBox: the configuration window's owner-drawn check box. It keeps its
// own pressed and checked states, draws its square pixel by pixel over the
// window's skin, and on a click posts WM_COMMAND with its id (notification 0)
// to its parent.
#pragma once

#include "fx/fx.h"

class CCheckBox : public CButton {
    DECLARE_DYNAMIC(CCheckBox)
public:
    CCheckBox();
    ~CCheckBox() override;

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    // The whole box into dc (client coordinates): the skin under it, the
    // square for the given style (BS_FLAT) and item state (ODS_DISABLED),
    // and the label.
    virtual void DrawCheckBox(CDC* dc, DWORD style, UINT state);

    BOOL GetChecked() const { return m_bChecked; }
    // Repaints the square when the state changes.
    void SetChecked(BOOL checked);
    // The 14 x 14 square: at the left, centred in the height.
    RECT SquareRect() const;
    static RECT SquareRectFor(int clientHeight);

    BOOL m_bPressed;
    BOOL m_bChecked;
    COLORREF m_crFace;
    COLORREF m_crShadow;
    COLORREF m_crHighlight;
    COLORREF m_crDarkShadow;
    COLORREF m_crMiddle;  // halfway from the face to the shadow

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg LRESULT OnGetCheck(WPARAM, LPARAM);
    afx_msg LRESULT OnSetCheck(WPARAM check, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void DrawSquare(HDC dc, RECT square, DWORD style, UINT state) const;
    void DrawSkin(HDC dc, int width, int height) const;
    void InvalidateSquare();

    bool m_tracking;  // a press began on the box and its release is awaited
};
