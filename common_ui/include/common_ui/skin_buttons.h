// Owner-drawn picture buttons of the tool windows. Both keep their own hover
// and pressed state: the first mouse move over a button starts a 50 ms timer,
// and the timer ends the hover look once the window under the cursor is no
// longer the button, so no mouse tracking messages are needed.
#pragma once

#include "fx/fx.h"

struct PngImage;

// One of four resource bitmaps (normal, hover, pressed, disabled), stretched
// over the button, optionally cut to a mask and with a caption over it.
class CGraphicButton : public CButton {
    DECLARE_DYNAMIC(CGraphicButton)
public:
    CGraphicButton();
    ~CGraphicButton() override;

    BOOL DestroyWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    virtual void StartHover();
    virtual void StopHover();

    // Resource ids; 0 means absent (only normal is required). With a mask, the
    // window region becomes the mask's non-white pixels.
    BOOL SetBitmaps(UINT normal, UINT hover = 0, UINT pressed = 0, UINT disabled = 0, UINT mask = 0);
    void SetCaption(LPCWSTR caption);

protected:
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    CBitmap m_bmpNormal;
    CBitmap m_bmpHover;
    CBitmap m_bmpPressed;
    CBitmap m_bmpDisabled;
    CBitmap m_bmpMask;
    BOOL m_bHover;
    BOOL m_bPressed;
    UINT m_nTimer;
    CString m_strCaption;

private:
    void ReleaseBitmaps();
    BOOL m_bOwnRegion;  // the window region came from our mask
};

// One of four PNG skin images drawn with per-pixel alpha. Announces hover
// entry to its parent with a message numbered with its own control id.
class CPngButton : public CButton {
    DECLARE_DYNAMIC(CPngButton)
public:
    CPngButton();
    ~CPngButton() override;

    BOOL DestroyWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    virtual void StartHover();
    virtual void StopHover();

    // Paths of PNG skin files; NULL or empty means absent (only normal is
    // required). TRUE only when every given image loaded; images that loaded
    // are kept either way.
    BOOL LoadImages(LPCWSTR normal, LPCWSTR hover = nullptr, LPCWSTR pressed = nullptr, LPCWSTR disabled = nullptr);

protected:
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    PngImage* m_pngNormal;
    PngImage* m_pngHover;
    PngImage* m_pngPressed;
    PngImage* m_pngDisabled;
    BOOL m_bHover;
    BOOL m_bPressed;
    UINT m_nTimer;

private:
    void FreeImages();
};
