// The rounded group box with its nine radio buttons, and the radio button
// whose label has a colour of its own.
#pragma once

#include "fx/fx.h"

namespace deck {

constexpr COLORREF kUsedGreen = 0x1D800A;      // a used slot's label, the shown description
constexpr COLORREF kResetLabel = 0x010101;     // description labels a new choice resets
constexpr COLORREF kRefreshLabel = 0x000000;   // description labels the refresh after a store resets
constexpr COLORREF kInitialLabel = 0x0A0A0A;   // every label as created
constexpr COLORREF kTitleColour = 0xFF0A0A;    // group box titles
constexpr COLORREF kFrameColour = 0xD2D2D2;    // group box frame
constexpr COLORREF kPageColour = 0xFEFEFE;     // page and box backgrounds

constexpr int kButtonsPerList = 9;

enum ListMode { kSlotList = 1, kDescriptionList = 2 };

}  // namespace deck

class CColorRadioButton : public CButton {
public:
    CColorRadioButton();
    ~CColorRadioButton() override;

    BOOL DestroyWindow() override;
    BOOL Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    virtual void SetBackgroundColor(COLORREF colour);
    virtual void SetLabelColor(COLORREF colour);

    COLORREF GetLabelColor() const { return m_labelColor; }
    const CString& GetLabel() const { return m_label; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnPaint();
    afx_msg void OnClicked();
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

    COLORREF m_backgroundColor = deck::kPageColour;
    COLORREF m_labelColor = CLR_INVALID;
    CBrush m_backgroundBrush;
    CFont m_labelFont;
    CString m_label;
};

class COCDeckGroupBox : public CStatic {
public:
    COCDeckGroupBox();
    ~COCDeckGroupBox() override;

    BOOL DestroyWindow() override;
    BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) override;
    virtual void SetupButtons(int mode);
    virtual void SetMode(int mode);
    // The choice rule, for a button of this box whose check has just changed.
    virtual void OnItemClicked(CColorRadioButton* button);

    int GetMode() const { return m_mode; }
    CColorRadioButton& Button(int i) { return m_buttons[i]; }
    int IndexOf(const CColorRadioButton* button) const;
    // The first checked button, -1 when none is.
    int CheckedIndex() const;

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

    void Paint(CDC& dc, COLORREF titleColour);

    CPen m_pen;
    CFont m_font;
    CBrush m_brush;
    CString m_title;
    CColorRadioButton m_buttons[deck::kButtonsPerList];
    int m_mode = 0;
};
