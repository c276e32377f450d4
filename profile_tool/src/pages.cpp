/*
 * Holds the Save and Store pages, the tab control that owns them and the rule that keeps them in
 * step. A slot click reaches ApplyChoice, which mirrors the choice on the other page, shows the
 * slot's description and enables the Process buttons. Process runs a modal progress dialog for the
 * chosen slot; after a store, flags set by the worker in ToolState decide how the marks are
 * refreshed. In the slot lists button 0 means no slot, so slot n is button n + 1.
 */
#include "profile_tool/pages.h"

#include "profile_tool/progress.h"
#include "profile_tool/resource.h"
#include "profile_tool/tool_state.h"

using namespace deck;

// ---- COCDeckPage -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(COCDeckPage, CDialog)
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDC_SAVE_PROCESS, &COCDeckPage::OnProcess)
    ON_BN_CLICKED(IDC_STORE_PROCESS, &COCDeckPage::OnProcess)
END_MESSAGE_MAP()

COCDeckPage::COCDeckPage(UINT templateId, UINT processId) : CDialog(templateId), m_processId(processId) {}

COCDeckPage::~COCDeckPage() = default;

// The button takes the id given to the constructor; both ids lead to OnProcess, and RunOperation
// makes the difference between the pages.
BOOL COCDeckPage::Create(UINT templateId, CWnd* parent) {
    if (!CDialog::Create(templateId, parent)) return FALSE;
    m_font.CreatePointFont(100, L"Arial");
    CRect r(525, 30, 635, 60);
    if (!m_process.Create(L"Process", WS_CHILD | WS_VISIBLE | WS_TABSTOP, r, this, m_processId)) return FALSE;
    m_process.SetFont(&m_font, FALSE);
    return TRUE;
}

BOOL COCDeckPage::DestroyWindow() {
    if (m_process.m_hWnd) m_process.DestroyWindow();
    m_font.DeleteObject();
    return m_hWnd ? CDialog::DestroyWindow() : TRUE;
}

// Turns a button index into a slot index: button 3 gives slot 2, while "None" and an empty
// selection both give -1, which RunOperation ignores.
int COCDeckPage::ChosenSlot() const {
    int k = m_slotList.CheckedIndex();
    return k >= 1 ? k - 1 : -1;
}

BOOL COCDeckPage::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    CBrush brush(kPageColour);
    dc->FillRect(&client, &brush);
    return TRUE;
}

// Enter and Esc typed on a page mean the main window's OK and cancel.
void COCDeckPage::OnOK() {
    // The base handler would end this child dialog and so hide the page alone, leaving the main
    // window open.
    if (CWnd* top = GetTopLevelParent()) top->SendMessage(WM_COMMAND, IDOK, 0);
}

void COCDeckPage::OnCancel() {
    if (CWnd* top = GetTopLevelParent()) top->SendMessage(WM_COMMAND, IDCANCEL, 0);
}

void COCDeckPage::OnProcess() {
    // Returns after the progress dialog has closed, so the repaint shows the page as it is after
    // the operation.
    RunOperation(ChosenSlot());
    Invalidate(TRUE);
}

// ---- the two pages ---------------------------------------------------------------------

CSaveToFileDialog::CSaveToFileDialog() : COCDeckPage(IDD_SAVE_PAGE, IDC_SAVE_PROCESS) {}

// Gives the page its own dialog keyboard handling; a nonzero result means the message was already
// processed and must not be dispatched again.
BOOL CSaveToFileDialog::PreTranslateMessage(MSG* msg) { return ::IsDialogMessageW(m_hWnd, msg); }

void CSaveToFileDialog::RunOperation(int slot) {
    if (slot < 0) return;
    // The top-level window is the owner, so the modal dialog blocks the whole tool and not just
    // this page.
    RunSaveProgress(GetTopLevelParent(), slot);
}

CStoreToBiosDialog::CStoreToBiosDialog() : COCDeckPage(IDD_STORE_PAGE, IDC_STORE_PROCESS) {}

void CStoreToBiosDialog::RunOperation(int slot) {
    if (slot < 0) return;
    RunStoreProgress(GetTopLevelParent(), slot);
    // The worker has ended by now. The exchange reads and clears the flag in one step, so one
    // store is not shown twice. The first flag means the slot was written; the second, that a
    // store failed after its commit was asked for and the slot may differ. With neither set, the
    // marks stay as they are.
    if (::InterlockedExchange(&Tool().SlotsChanged, 0)) {
        if (m_pTab) m_pTab->RefreshAfterStore(slot);
    } else if (::InterlockedExchange(&Tool().SlotMayHaveChanged, 0)) {
        if (m_pTab) m_pTab->ShowSlotAsCached(slot);
    }
}

// ---- COCDeckTabCtrl ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(COCDeckTabCtrl, CTabCtrl)
    FX_ENTRY(WM_LBUTTONDOWN, v_u_pt, void (CWnd::*)(UINT, CPoint), &COCDeckTabCtrl::OnTabClick)
    ON_NOTIFY_REFLECT(TCN_SELCHANGE, &COCDeckTabCtrl::OnSelChange)
END_MESSAGE_MAP()

COCDeckTabCtrl::COCDeckTabCtrl() {
    // The array order must match the tab items, 0 for Save and 1 for Store, because ShowPage uses
    // the tab index directly.
    m_pages[0] = new CSaveToFileDialog;
    m_pages[1] = new CStoreToBiosDialog;
    for (COCDeckPage* p : m_pages) p->m_pTab = this;
}

// Frees the page objects made in the constructor; their windows are taken down by DestroyWindow.
COCDeckTabCtrl::~COCDeckTabCtrl() {
    for (COCDeckPage*& p : m_pages) {
        delete p;
        p = nullptr;
    }
}

// The lists go before their pages: if a page's window took them along, their own DestroyWindow
// would not run to free their GDI objects.
BOOL COCDeckTabCtrl::DestroyWindow() {
    for (COCDeckPage* p : m_pages) {
        p->m_slotList.DestroyWindow();
        p->m_descriptionList.DestroyWindow();
    }
    for (COCDeckPage* p : m_pages) p->DestroyWindow();
    return m_hWnd ? CTabCtrl::DestroyWindow() : TRUE;
}

// Each list needs its page's window as parent, and SetMode needs the list's window, hence the
// order here. Layout comes last and also shows the current page.
void COCDeckTabCtrl::CreatePages() {
    m_shown = 0;
    m_pages[0]->Create(IDD_SAVE_PAGE, this);
    m_pages[1]->Create(IDD_STORE_PAGE, this);
    m_pages[0]->ShowWindow(SW_SHOW);
    m_pages[1]->ShowWindow(SW_HIDE);

    const DWORD style = WS_CHILD | WS_VISIBLE | SS_NOTIFY;
    const CRect slots(50, 18, 230, 265), descriptions(270, 18, 480, 265);
    m_pages[0]->m_slotList.Create(L"Current Storage Deck", style | WS_GROUP, slots, m_pages[0], 0xFFFF);
    m_pages[0]->m_slotList.SetMode(kSlotList);
    m_pages[1]->m_slotList.Create(L"Current Storage Deck", style, slots, m_pages[1], 0xFFFF);
    m_pages[1]->m_slotList.SetMode(kSlotList);
    m_pages[0]->m_descriptionList.Create(L"Current Storage Deck Name", style | WS_GROUP, descriptions, m_pages[0], 0xFFFF);
    m_pages[0]->m_descriptionList.SetMode(kDescriptionList);
    m_pages[1]->m_descriptionList.Create(L"Current Storage Deck Name", style, descriptions, m_pages[1], 0xFFFF);
    m_pages[1]->m_descriptionList.SetMode(kDescriptionList);
    LayoutPages();
}

// Fits the pages under the tab labels with a small margin. If the first item has left 2 and bottom
// 21 in a 690 by 310 client area, a page starts at (2, 22) and is 685 wide and 285 high.
void COCDeckTabCtrl::LayoutPages() {
    CRect item, client;
    GetItemRect(0, &item);
    GetClientRect(&client);
    for (int i = 0; i < m_pageCount; ++i) {
        m_pages[i]->SetWindowPos(nullptr, item.left, item.bottom + 1, client.right - item.left - 3,
                                 client.bottom - item.bottom - 4, SWP_NOZORDER | SWP_NOACTIVATE);
        m_pages[i]->ShowWindow(i == m_shown ? SW_SHOW : SW_HIDE);
    }
}

// An index equal to the shown page returns at once, so a mouse click that arrives through both
// OnTabClick and OnSelChange switches once. A -1 from the tab control is rejected as well.
void COCDeckTabCtrl::ShowPage(int index) {
    if (index < 0 || index >= m_pageCount || index == m_shown) return;
    m_pages[m_shown]->ShowWindow(SW_HIDE);
    m_pages[index]->ShowWindow(SW_SHOW);
    m_shown = index;
    m_pages[index]->SetFocus();
}

void COCDeckTabCtrl::OnTabClick(UINT, CPoint) {
    // The control must handle the press first; until then GetCurFocus still names the old tab.
    Default();
    ShowPage(GetCurFocus());
}

void COCDeckTabCtrl::OnSelChange(NMHDR*, LRESULT* result) {
    ShowPage(GetCurSel());
    *result = 0;
}

// Needs the slot states already derived and the pages created.
void COCDeckTabCtrl::MarkAtStartup() {
    ToolState& tool = Tool();
    for (int n = 0; n < kSlotCount; ++n) {
        if (tool.slotStates[n].Empty) continue;
        for (COCDeckPage* p : m_pages) p->m_slotList.Button(n + 1).SetLabelColor(kUsedGreen);
    }
    SavePage().m_slotList.Button(0).SetCheck(BST_CHECKED);
    // SetCheck sends no click notification, so the rule is applied by hand. Choice 0 leaves both
    // Process buttons disabled.
    ApplyChoice(SavePage(), 0);
}

// Shows a completed store on both pages without touching the slot selection. The description lists
// are cleared first, because SetCheck does not uncheck the other buttons of a group.
void COCDeckTabCtrl::RefreshAfterStore(int slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    const SlotState& state = Tool().slotStates[slot];
    for (COCDeckPage* p : m_pages) {
        if (!state.Empty) p->m_slotList.Button(slot + 1).SetLabelColor(kUsedGreen);
        for (int i = 0; i < kButtonsPerList; ++i) {
            p->m_descriptionList.Button(i).SetCheck(BST_UNCHECKED);
            p->m_descriptionList.Button(i).SetLabelColor(kRefreshLabel);
        }
        // Button 0 is checked both for description 0 and for no description; the green label tells
        // them apart.
        CColorRadioButton& shown = p->m_descriptionList.Button(DescriptionButton(state));
        if (HasDescription(state)) shown.SetLabelColor(kUsedGreen);
        shown.SetCheck(BST_CHECKED);
    }
}

// Unlike RefreshAfterStore, this can take a used mark away, since the cache entry may have been
// cleared. Applying the choice again also updates the descriptions and the Process buttons: slot 4
// goes in as choice 5.
void COCDeckTabCtrl::ShowSlotAsCached(int slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    bool used = !Tool().slotStates[slot].Empty;
    for (COCDeckPage* p : m_pages) p->m_slotList.Button(slot + 1).SetLabelColor(used ? kUsedGreen : kInitialLabel);
    ApplyChoice(StorePage(), slot + 1);
}

// ---- the choice rule -------------------------------------------------------------------

namespace deck {

// Brings both pages in line with choice k of one page's slot list. That list is not changed here,
// so its own check must already be right; an index out of range does nothing.
void ApplyChoice(COCDeckPage& page, int k) {
    COCDeckTabCtrl* tab = page.m_pTab;
    if (!tab || k < 0 || k >= kButtonsPerList) return;
    COCDeckPage& other = tab->Page(0) == &page ? *tab->Page(1) : *tab->Page(0);
    // Null stands for "None"; k = 1 looks at slot 0.
    const SlotState* state = k >= 1 ? &Tool().slotStates[k - 1] : nullptr;

    // Slot labels are left alone, as their colours mark the used slots.
    for (int i = 0; i < kButtonsPerList; ++i) {
        page.m_descriptionList.Button(i).SetLabelColor(kResetLabel);
        page.m_descriptionList.Button(i).SetCheck(BST_UNCHECKED);
        other.m_slotList.Button(i).SetCheck(BST_UNCHECKED);
        other.m_descriptionList.Button(i).SetLabelColor(kResetLabel);
        other.m_descriptionList.Button(i).SetCheck(BST_UNCHECKED);
    }
    int described = state ? DescriptionButton(*state) : 0;
    for (COCDeckPage* p : {&page, &other}) {
        CColorRadioButton& shown = p->m_descriptionList.Button(described);
        if (state && HasDescription(*state)) shown.SetLabelColor(kUsedGreen);
        shown.SetCheck(BST_CHECKED);
    }
    // Mirrors the choice. SetCheck raises no click, so this does not lead back into ApplyChoice.
    other.m_slotList.Button(k).SetCheck(BST_CHECKED);
    // Saving needs a slot that holds a profile, while storing may go to any chosen slot, empty or
    // used.
    tab->SavePage().m_process.EnableWindow(state && !state->Empty);
    tab->StorePage().m_process.EnableWindow(state != nullptr);
}

}  // namespace deck
