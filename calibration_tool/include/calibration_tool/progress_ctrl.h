// CVeskProgressCtrl: the calibration window's progress bar with its "%d%%"
// text laid over it in inverted colours. On the systems before version 6.0 it
// paints the bar itself; from 6.0 on the control paints and the text goes on
// top.
#pragma once

#include "fx/fx.h"

class CVeskProgressCtrl : public CProgressCtrl {
    DECLARE_DYNAMIC(CVeskProgressCtrl)
public:
    CVeskProgressCtrl();
    ~CVeskProgressCtrl() override;

    BOOL DestroyWindow() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;

    // Which painting applies for an operating-system type code (top bit
    // ignored): true for codes below 16, where the bar paints itself.
    static bool PaintsItself(DWORD osType);

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void PaintBar(HDC dc, const RECT& client);
    // The position as text, combined with the control by XOR so that it
    // shows inverted over bar and background. False when the memory bitmap
    // could not be made.
    bool XorText(HDC dc, const RECT& client, COLORREF colour);

    CFont m_font;  // Verdana 14 points
};
