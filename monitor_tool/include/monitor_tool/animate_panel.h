// CAnimatePanel: one page of the main window, a skinned panel with a
// shadowed caption over its sensor list. The three pages lie in the same
// place; the page buttons slide them in and out.
#pragma once

#include <windows.h>

#include "fx/fx.h"
#include "monitor_tool/transparent_list.h"

class CAnimatePanel : public CStatic {
    DECLARE_DYNAMIC(CAnimatePanel)
public:
    CAnimatePanel();
    ~CAnimatePanel() override;

    BOOL DestroyWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    virtual void DrawCaption(CDC* dc);
    virtual void DrawBackground(CDC* dc);
    virtual BOOL CreatePanel(const RECT& rect, CWnd* parent, UINT id);

    CTransparentListBox& List() { return m_list; }
    const CString& Caption() const { return m_caption; }
    // Safe from any thread.
    void RequestRowRepaint(int row) { m_list.RequestRowRepaint(row); }

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    CString m_caption;
    LOGFONTW m_captionFontDesc;
    CFont m_captionFont;
    CTransparentListBox m_list;
    CBitmap m_ownStrip;  // when no main dialog loaded the body strip
};

// The panel's caption for a panel id: "Voltage", "Fan", "Temperature".
LPCWSTR PanelCaptionForId(UINT id);
