// The light pattern editor's main dialog: a skinned frame cut to the shape
// of its skin, four pages (items with their steps or the LED editor, and the
// simulation), the item model and the base file.
#pragma once

#include <string>
#include <vector>

#include "common_ui/skin_buttons.h"
#include "fx/fx.h"
#include "light_editor/base_file.h"
#include "light_editor/group_box.h"
#include "light_editor/item_model.h"
#include "light_editor/led_views.h"
#include "light_editor/pattern_list.h"
#include "light_editor/small_controls.h"

namespace light {

// Top left of the 532 x 600 window centred on a screen, never off its left
// or top edge.
POINT EditorWindowPlace(int screenWidth, int screenHeight);

// The name "Add Item" gives an empty name: "NewItem<n>" with the smallest n
// from 1 that no name holds (without regard to case). False when the
// counter would run out.
bool AutomaticItemName(const std::vector<std::wstring>& names, std::wstring* name);

}  // namespace light

// Bridges between the model and the controls.
void FillPatternList(CKRLTItemListCtrl& model, CPatternListBox& list, LPCWSTR name);
void ShowItemSpeed(CKRLTItemListCtrl& model, LPCWSTR name, CKRLightDelayTimeController& selector);
void StoreItemSpeed(CKRLTItemListCtrl& model, LPCWSTR name, CKRLightDelayTimeController& selector);

class CKorLightConfigEditorDlg : public CDialog {
    DECLARE_DYNAMIC(CKorLightConfigEditorDlg)
public:
    // The base file and Image\Config.bmp in `folder` (default: beside the program).
    explicit CKorLightConfigEditorDlg(CWnd* parent = nullptr);
    CKorLightConfigEditorDlg(const std::wstring& folder, CWnd* parent);
    ~CKorLightConfigEditorDlg() override;

    BOOL DestroyWindow() override;
    BOOL OnInitDialog() override;

    void UpdateButtons();

    // What the commands work on, for the program's peers and tests.
    CKRLTItemListCtrl& Model() { return m_model; }
    CFileObjectCtrl& File() { return m_file; }
    CFlatComboBox& ItemList() { return m_itemList; }
    CPatternListBox& StepList() { return m_stepList; }
    CKrltConfig& LedEditor() { return m_ledEditor; }
    CKRLightDemorunView& SimulationView() { return m_simView; }
    CKRLightDelayTimeController& SpeedSelector() { return m_speed; }
    C3DGroupBox& ItemPage() { return m_itemPage; }
    C3DGroupBox& SimulationPage() { return m_simPage; }
    C3DGroupBox& StepPage() { return m_stepPage; }
    C3DGroupBox& LedPage() { return m_ledPage; }
    // The name of the item the item list has selected, or null.
    LPCWSTR SelectedName() const;
    // The entry whose steps and speed are shown (-1 before any).
    int ShownEntry() const { return m_shownEntry; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnClose();
    afx_msg void OnFrameClose();
    afx_msg void OnFrameMinimize();
    afx_msg void OnItemSelChange();
    afx_msg void OnItemSelEndCancel();
    afx_msg void OnItemListClosed();
    afx_msg LRESULT OnFollowItemSelection(WPARAM, LPARAM);
    afx_msg void OnAddPattern();
    afx_msg void OnDeletePattern();
    afx_msg void OnRemoveAllPatterns();
    afx_msg void OnConfigPattern();
    afx_msg void OnCloseConfig();
    afx_msg void OnAddItem();
    afx_msg void OnDeleteItem();
    afx_msg void OnSave();
    afx_msg void OnSimulation();
    afx_msg void OnProgram();
    afx_msg void OnReturn();
    afx_msg void OnSpeedChanged();
    afx_msg void OnPatternEdited();
    DECLARE_MESSAGE_MAP()

    void CreateControls();
    void RefillItemList();
    // The LED editor's row goes into the selected item's step.
    void StoreEditedRow();
    // Shown within the dialog: the window and every parent up to the dialog
    // carry WS_VISIBLE (whether the dialog itself is shown or minimised).
    bool ShownInDialog(const CWnd& w) const;
    BOOL IsModified() const { return m_file.m_bModified; }
    void SetModified() { m_file.m_bModified = TRUE; }
    int ErrorBox(LPCWSTR text);

    HICON m_hIcon = nullptr;
    CGraphicButton m_btnClose, m_btnMinimize, m_btnAdd, m_btnDel, m_btnRemoveAll, m_btnConfig, m_btnCloseConfig,
        m_btnReturn, m_btnAddItem, m_btnDeleteItem, m_btnSave, m_btnProgram, m_btnSimulation, m_btnExit;
    CString m_strVersion;
    CFont m_font;
    C3DGroupBox m_itemPage, m_simPage, m_stepPage, m_ledPage;
    CFlatComboBox m_itemList;
    CPatternListBox m_stepList;
    CStaticLabel m_speedLabel;
    CKRLightDelayTimeController m_speed;
    CKrltConfig m_ledEditor;
    CKRLightDemorunView m_simView;
    CKRLTItemListCtrl m_model;
    CFileObjectCtrl m_file;
    CBitmap m_bmpHead, m_bmpBody, m_bmpTail;
    std::wstring m_folder;
    BOOL m_bClosing = FALSE;  // the save prompt is open
    int m_shownEntry = -1;    // the item list's entry that the steps and speed show
};
