// CSplashScreenEx: the "please wait" window shown while the main dialog
// starts: a picture cut to its non-magenta pixels with a line of text over it.
#pragma once

#include <windows.h>

#include "fx/fx.h"

class CSplashScreenEx : public CDialog {
    DECLARE_DYNAMIC(CSplashScreenEx)
public:
    enum : DWORD {
        kShadow = 4,          // the window class gets a drop shadow
        kCenterScreen = 8,    // centred on the screen
        kCenterParent = 16,   // centred on the parent window
        kHideOnInput = 32,    // a click or key hides and destroys it
    };

    CSplashScreenEx();
    ~CSplashScreenEx() override;

    BOOL Create(CWnd* parent, LPCWSTR text, DWORD displayTimeMs, DWORD options);
    using CDialog::Create;
    BOOL SetBitmap(LPCWSTR path);
    void SetTextFont(LPCWSTR face, int tenthsOfPoint, BOOL bold);
    void SetTextRect(const RECT& rect);
    void SetTextColor(COLORREF colour);
    void SetTextFormat(UINT format);
    void Show();
    void Hide();

    CSize ImageSize() const { return CSize(m_imageWidth, m_imageHeight); }
    CPoint Position() const { return m_position; }
    const CString& Text() const { return m_text; }

protected:
    afx_msg void OnPaint();
    afx_msg LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnInput(WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    void DrawWindow(HDC dc);
    HRGN RegionFromImage() const;

    CWnd* m_parent = nullptr;
    CBitmap m_image;
    CFont m_textFont;
    CString m_text;
    CRect m_textRect;
    DWORD m_options = 0;
    DWORD m_displayTime = 2000;
    UINT m_textFormat = DT_CENTER | DT_VCENTER | DT_WORDBREAK;
    COLORREF m_textColour = 0;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    CPoint m_position;
    HRGN m_region = nullptr;  // owned by the window once set
};
