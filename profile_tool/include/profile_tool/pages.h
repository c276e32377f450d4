// The lower half of the main window: a tab control with the "Save" page (a
// slot's profile to a file) and the "Store" page (a file into a slot). Both
// pages show the same choice of slot at all times.
#pragma once

#include "fx/fx.h"
#include "profile_tool/controls.h"

class COCDeckTabCtrl;

// What the two pages have in common: the font, the slot list, the
// description list and the Process button.
class COCDeckPage : public CDialog {
public:
    COCDeckPage(UINT templateId, UINT processId);
    ~COCDeckPage() override;

    // Makes the page's font and Process button.
    BOOL Create(UINT templateId, CWnd* parent) override;
    BOOL DestroyWindow() override;

    COCDeckTabCtrl* m_pTab = nullptr;
    CFont m_font;
    COCDeckGroupBox m_slotList;
    COCDeckGroupBox m_descriptionList;
    CButton m_process;

    // The slot chosen in this page's list: 0-7, or -1 for "None".
    int ChosenSlot() const;

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnProcess();
    // Runs this page's operation for a slot; returns when it has ended.
    virtual void RunOperation(int slot) = 0;
    void OnOK() override;
    void OnCancel() override;
    DECLARE_MESSAGE_MAP()

private:
    UINT m_processId;
};

class CSaveToFileDialog : public COCDeckPage {
public:
    CSaveToFileDialog();
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void RunOperation(int slot) override;
};

class CStoreToBiosDialog : public COCDeckPage {
public:
    CStoreToBiosDialog();

protected:
    void RunOperation(int slot) override;
};

class COCDeckTabCtrl : public CTabCtrl {
public:
    COCDeckTabCtrl();
    ~COCDeckTabCtrl() override;

    BOOL DestroyWindow() override;
    void CreatePages();
    void LayoutPages();

    COCDeckPage* Page(int index) const { return m_pages[index]; }
    CSaveToFileDialog& SavePage() const { return *static_cast<CSaveToFileDialog*>(m_pages[0]); }
    CStoreToBiosDialog& StorePage() const { return *static_cast<CStoreToBiosDialog*>(m_pages[1]); }
    int ShownPage() const { return m_shown; }

    // Used slots' labels green on both pages, then "None" chosen.
    void MarkAtStartup();
    // After a slot was stored: its label and description on both pages.
    void RefreshAfterStore(int slot);
    // After a store that failed once the slot may have changed: the slot as
    // its cache holds it now, green or not, and chosen again.
    void ShowSlotAsCached(int slot);

protected:
    afx_msg void OnTabClick(UINT flags, CPoint point);
    afx_msg void OnSelChange(NMHDR* nm, LRESULT* result);
    void ShowPage(int index);
    DECLARE_MESSAGE_MAP()

    COCDeckPage* m_pages[2];
    int m_pageCount = 2;
    int m_shown = 0;
};

namespace deck {

// The choice rule: button k (0 "None", 1-8 a slot) of page's slot list was chosen.
void ApplyChoice(COCDeckPage& page, int k);

}  // namespace deck
