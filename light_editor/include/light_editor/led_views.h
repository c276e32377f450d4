// The LED ring controls of the editor: the simulation view that plays an
// item's steps, the LED editor that switches the LEDs of one step, and the
// speed selector with its two arrows. The ring views draw over a picture of
// the board (Image\Config.bmp beside the program).
#pragma once

#include <string>

#include "common_ui/skin_buttons.h"
#include "fx/fx.h"

// The first window above `control` that is not a C3DGroupBox (the dialog
// that handles the editor's notifications), or null.
CWnd* NotificationTarget(CWnd* control);

// A picture stretched over a ring view (the panel colour without one).
class CRingPicture {
public:
    ~CRingPicture() { Free(); }
    void Load(const std::wstring& path);
    void Free();
    void Paint(HDC dc, int width, int height) const;
    HBITMAP Handle() const { return m_bitmap; }

private:
    HBITMAP m_bitmap = nullptr;
    int m_width = 0;
    int m_height = 0;
};

class CKRLightDemorunView : public CStatic {
    DECLARE_DYNAMIC(CKRLightDemorunView)
public:
    CKRLightDemorunView();
    BOOL DestroyWindow() override;

    // The picture to draw under the ring; set before the window is created.
    std::wstring m_strPicture;

    // Plays the list's cells at the speed code's period; any other code
    // starts no timer. The current step stays where it was.
    void Start(CListBox* steps, int speedCode);
    // Stops the timer and forgets the steps (the current step stays).
    void Stop();

    int GetCurrentStep() const { return m_nCurrentStep; }
    int GetLastStep() const { return m_nLastStep; }
    UINT_PTR GetTimer() const { return m_nTimer; }
    WORD GetStepMask(int i) const { return m_wSteps[i]; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

    int m_nWidth = 0;
    int m_nHeight = 0;
    CRingPicture m_picture;
    int m_nCurrentStep = 0;
    int m_nLastStep = -1;
    UINT_PTR m_nTimer = 0;
    WORD m_wSteps[10] = {};
};

// StartSimulation(step list, view, speed code).
void StartSimulation(CListBox* steps, CKRLightDemorunView* view, int speedCode);

class CKrltConfig : public CStatic {
    DECLARE_DYNAMIC(CKrltConfig)
public:
    CKrltConfig();
    BOOL DestroyWindow() override;

    std::wstring m_strPicture;

    // Remembers the list and shows its selected row's cell (row 0 when rows
    // exist and none is selected).
    void LoadPattern(CListBox* steps);
    bool IsLedOn(int led) const { return m_bOn[led] != FALSE; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    CListBox* m_pSteps = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    CRingPicture m_picture;
    BOOL m_bOn[10] = {};
};

class CKRLightDelayTimeController : public CStatic {
    DECLARE_DYNAMIC(CKRLightDelayTimeController)
public:
    CKRLightDelayTimeController();
    ~CKRLightDelayTimeController() override;
    BOOL DestroyWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    int m_nSpeed = 3;

    // Composes the selector's picture (the skin under it, its shape, the
    // speed picture and text) into dc at (0, 0).
    void ComposePicture(HDC dc, int width, int height, bool enabled);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnEnable(BOOL enable);
    afx_msg void OnSlower();
    afx_msg void OnFaster();
    DECLARE_MESSAGE_MAP()

    void Changed();

    CBitmap m_bmpShape;
    CRgn m_rgnShape;
    CGraphicButton* m_pLeft = nullptr;
    CGraphicButton* m_pRight = nullptr;
};
