/*
 * Runs the editor's window: it builds the pages and controls, loads the base file into the model
 * and keeps the two in step through command handlers. The model holds the items; the item list's
 * entries point at the names in it, while the step list holds its own WORD per step, which has to
 * be stored back after editing. A change of selection reloads the speed and the steps from the
 * model. Commands that change something set the modified flag and then refresh the buttons.
 * Closing goes through WM_CLOSE, which asks about unsaved changes before the window is destroyed.
 */
#include "light_editor/editor_dialog.h"

#include "common_ui/helpers.h"
#include "common_ui/skin_frame.h"
#include "light_editor/led_ring.h"
#include "light_editor/program.h"
#include "light_editor/resource.h"
#include "light_editor/tool_state.h"
#include "panel_shared.h"

namespace light {

POINT EditorWindowPlace(int screenWidth, int screenHeight) { return ToolWindowPlace(screenWidth, screenHeight, 300); }

// Takes the lowest free number, ignoring case: "NewItem1" and "newitem2" give "NewItem3", and a
// gap left by a deleted item is used again. On failure the output is left unchanged.
bool AutomaticItemName(const std::vector<std::wstring>& names, std::wstring* name) {
    // Stopping before the largest value keeps the counter from wrapping to 0 and searching
    // forever.
    for (unsigned n = 1; n != 0xFFFFFFFFu; ++n) {
        std::wstring candidate = L"NewItem" + std::to_wstring(n);
        bool taken = false;
        for (const std::wstring& existing : names)
            if (::lstrcmpiW(existing.c_str(), candidate.c_str()) == 0) {
                taken = true;
                break;
            }
        if (!taken) {
            *name = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace light

using namespace light;

namespace {

const int kWidth = 532;
const int kHeight = 600;
// Used both for the window's region and for the painted frame, which have to agree on where the
// tail begins.
const int kTailTop = 508;
const wchar_t kCaption[] = L"CORVEX LIGHT";
// Posted when the item list's drop-down closes: by the time it arrives every
// notification of that close has been handled.
const UINT kFollowItemSelection = WM_APP + 1;

}  // namespace

// ---- bridges ---------------------------------------------------------------------------

void FillPatternList(CKRLTItemListCtrl& model, CPatternListBox& list, LPCWSTR name) {
    // Only appends, so the caller must empty the list first. Rows follow the order of the steps,
    // because other handlers use the row number as the step index. Each row gets a WORD of its
    // own, so editing it does not touch the model until StoreEditedRow runs.
    LightItem* item = model.FindItem(name);
    if (!item || !item->steps) return;
    for (const PatternStep* s = item->steps->head; s; s = s->next) list.AddItem(new WORD(StepMask(*s)));
}

void ShowItemSpeed(CKRLTItemListCtrl& model, LPCWSTR name, CKRLightDelayTimeController& selector) {
    LightItem* item = model.FindItem(name);
    if (!item) return;
    // Setting the field directly sends no command, so showing an item does not mark the file as
    // changed.
    selector.m_nSpeed = item->speed;
    if (selector.m_hWnd) selector.Invalidate(FALSE);
}

// The selector's value is cut to the one byte the file keeps for a speed. An unknown name stores
// nothing.
void StoreItemSpeed(CKRLTItemListCtrl& model, LPCWSTR name, CKRLightDelayTimeController& selector) {
    if (LightItem* item = model.FindItem(name)) item->speed = static_cast<BYTE>(selector.m_nSpeed);
}

// ---- the dialog ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CKorLightConfigEditorDlg, CDialog)

BEGIN_MESSAGE_MAP(CKorLightConfigEditorDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_ERASEBKGND()
    ON_WM_NCHITTEST()
    ON_WM_CLOSE()
    ON_COMMAND(IDC_FRAME_CLOSE, &CKorLightConfigEditorDlg::OnFrameClose)
    ON_COMMAND(IDC_FRAME_MIN, &CKorLightConfigEditorDlg::OnFrameMinimize)
    ON_CBN_SELCHANGE(IDC_ITEM_LIST, &CKorLightConfigEditorDlg::OnItemSelChange)
    ON_CONTROL(CBN_SELENDCANCEL, IDC_ITEM_LIST, &CKorLightConfigEditorDlg::OnItemSelEndCancel)
    ON_CBN_SELENDOK(IDC_ITEM_LIST, &CKorLightConfigEditorDlg::OnItemListClosed)
    ON_CBN_CLOSEUP(IDC_ITEM_LIST, &CKorLightConfigEditorDlg::OnItemListClosed)
    ON_MESSAGE(kFollowItemSelection, &CKorLightConfigEditorDlg::OnFollowItemSelection)
    ON_COMMAND(IDC_ADD_PATTERN, &CKorLightConfigEditorDlg::OnAddPattern)
    ON_COMMAND(IDC_DEL_PATTERN, &CKorLightConfigEditorDlg::OnDeletePattern)
    ON_COMMAND(IDC_REMOVE_ALL, &CKorLightConfigEditorDlg::OnRemoveAllPatterns)
    ON_COMMAND(IDC_CONFIG_PATTERN, &CKorLightConfigEditorDlg::OnConfigPattern)
    ON_COMMAND(IDC_CLOSE_CONFIG, &CKorLightConfigEditorDlg::OnCloseConfig)
    ON_COMMAND(IDC_ADD_ITEM, &CKorLightConfigEditorDlg::OnAddItem)
    ON_COMMAND(IDC_DELETE_ITEM, &CKorLightConfigEditorDlg::OnDeleteItem)
    ON_COMMAND(IDC_SAVE, &CKorLightConfigEditorDlg::OnSave)
    ON_COMMAND(IDC_SIMULATION, &CKorLightConfigEditorDlg::OnSimulation)
    ON_COMMAND(IDC_PROGRAM, &CKorLightConfigEditorDlg::OnProgram)
    ON_COMMAND(IDC_RETURN, &CKorLightConfigEditorDlg::OnReturn)
    ON_COMMAND(IDC_SPEED_CHANGED, &CKorLightConfigEditorDlg::OnSpeedChanged)
    ON_COMMAND(IDC_PATTERN_EDITED, &CKorLightConfigEditorDlg::OnPatternEdited)
END_MESSAGE_MAP()

CKorLightConfigEditorDlg::CKorLightConfigEditorDlg(CWnd* parent)
    : CKorLightConfigEditorDlg(ProgramFolder(), parent) {}

// The folder must end in a backslash, since names are appended to it directly. Constructing the
// file object already creates a missing base file, before the window exists.
CKorLightConfigEditorDlg::CKorLightConfigEditorDlg(const std::wstring& folder, CWnd* parent)
    : CDialog(IDD_CORVEXLIGHT_DIALOG, parent), m_file(folder + kBaseFileName), m_folder(folder) {}

// The window has to go while the control members still live and while this class's own
// DestroyWindow can be reached; a base destructor would no longer call it.
CKorLightConfigEditorDlg::~CKorLightConfigEditorDlg() {
    if (m_hWnd) DestroyWindow();
}

// The result points at text owned by the model's item. It is valid only while that item exists, so
// copy it before deleting. Null means no list window or no selection.
LPCWSTR CKorLightConfigEditorDlg::SelectedName() const {
    if (!m_itemList.m_hWnd) return nullptr;
    int sel = m_itemList.GetCurSel();
    return sel >= 0 ? m_itemList.EntryText(sel) : nullptr;
}

int CKorLightConfigEditorDlg::ErrorBox(LPCWSTR text) { return MessageBox(text, kCaption, MB_OK | MB_ICONERROR); }

BOOL CKorLightConfigEditorDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_bmpHead.LoadBitmap(IDB_SKIN_HEAD);
    m_bmpBody.LoadBitmap(IDB_SKIN_BODY);
    m_bmpTail.LoadBitmap(IDB_SKIN_TAIL);
    FrameSkin skin;
    skin.head = m_bmpHead;
    skin.body = m_bmpBody;
    skin.tail = m_bmpTail;
    SetFrameSkin(m_hWnd, skin);

    POINT at = EditorWindowPlace(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    SetWindowPos(nullptr, at.x, at.y, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);

    SetSkinFrameRegion(m_hWnd, {m_bmpHead, m_bmpBody, m_bmpTail}, kTailTop);

    const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
    m_btnClose.Create(L"", buttonStyle, CRect(460, 80, 476, 96), this, IDC_FRAME_CLOSE);
    m_btnClose.SetBitmaps(IDB_CLOSE_NORMAL, IDB_CLOSE_HOVER, IDB_CLOSE_PRESSED, IDB_CLOSE_NORMAL);
    m_btnMinimize.Create(L"", buttonStyle, CRect(441, 80, 457, 96), this, IDC_FRAME_MIN);
    m_btnMinimize.SetBitmaps(IDB_MIN_NORMAL, IDB_MIN_HOVER, IDB_MIN_PRESSED, IDB_MIN_NORMAL);
    m_strVersion = GetProductVersionString(GetFileName()).c_str();
    // Must exist before CreateControls, which gives this font to each command button.
    m_font.Attach(CreateToolFont(10));
    SetWindowText(HP_TITLE_LIGHT);

    CreateControls();

    // Its messages have told the user what went wrong.
    m_file.LoadFromFile(&m_model);

    // A failed load leaves the model empty, and the list then simply shows no entries. SetCurSel
    // sends no notification, so the selection handler is called by hand to load the steps, the
    // speed and the button states.
    if (m_itemList.m_hWnd) {
        RefillItemList();
        if (m_itemList.GetCount() > 0) m_itemList.SetCurSel(0);
        OnItemSelChange();
    } else {
        UpdateButtons();
    }
    return TRUE;
}

// Pages are created before the controls they carry. Two pairs lie on the same rectangle: the item
// page and the simulation page, and inside the item page the step page and the LED page. One of
// each pair is hidden at the start.
void CKorLightConfigEditorDlg::CreateControls() {
    const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
    auto command = [&](CGraphicButton& b, LPCWSTR caption, const RECT& r, CWnd* parent, UINT id) {
        // A button that could not be created stays without a window, which is why the handlers
        // test m_hWnd before they enable one.
        if (!b.Create(caption, buttonStyle, r, parent, id)) return;
        b.SetBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_HOVER, IDB_BUTTON_PRESSED, IDB_BUTTON_DISABLED);
        b.SetCaption(caption);
        b.SetFont(&m_font, FALSE);
    };
    const std::wstring picture = m_folder + L"Image\\Config.bmp";

    m_itemPage.CreateBox(CRect(45, 105, 480, 405), this, 0);
    if (m_simPage.CreateBox(CRect(45, 105, 480, 405), this, 0)) m_simPage.ShowWindow(SW_HIDE);
    // The height of a drop-down list's rectangle includes the opened list, so these 190 pixels are
    // not the height of the closed control.
    if (m_itemList.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 420, 200), &m_itemPage, IDC_ITEM_LIST)) {
        m_itemList.SetBackColor(kPanelColour);
        m_itemList.SetTextColor(0xFAFAFA);
    }
    m_stepPage.CreateBox(CRect(10, 40, 420, 230), &m_itemPage, 0);
    m_stepList.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_USETABSTOPS,
                      CRect(10, 13, 280, 173), &m_stepPage, IDC_STEP_LIST);
    command(m_btnAdd, L"Add", CRect(320, 13, 400, 41), &m_stepPage, IDC_ADD_PATTERN);
    command(m_btnDel, L"Del", CRect(320, 45, 400, 73), &m_stepPage, IDC_DEL_PATTERN);
    command(m_btnRemoveAll, L"RemoveAll", CRect(320, 77, 400, 105), &m_stepPage, IDC_REMOVE_ALL);
    command(m_btnConfig, L"Config", CRect(320, 109, 400, 137), &m_stepPage, IDC_CONFIG_PATTERN);
    if (m_ledPage.CreateBox(CRect(10, 40, 420, 230), &m_itemPage, 0)) m_ledPage.ShowWindow(SW_HIDE);
    m_ledEditor.m_strPicture = picture;
    m_ledEditor.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(10, 12, 260, 180), &m_ledPage);
    command(m_btnCloseConfig, L"Close", CRect(320, 13, 400, 41), &m_ledPage, IDC_CLOSE_CONFIG);
    m_simView.m_strPicture = picture;
    m_simView.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(35, 15, 396, 238), &m_simPage);
    command(m_btnReturn, L"Return", CRect(320, 250, 400, 278), &m_simPage, IDC_RETURN);
    m_speedLabel.Create(L"SPEED", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(45, 235, 378, 255), &m_itemPage);
    m_speed.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(45, 255, 378, 286), &m_itemPage);
    command(m_btnAddItem, L"Add Item", CRect(60, 410, 160, 438), this, IDC_ADD_ITEM);
    command(m_btnDeleteItem, L"Delete", CRect(164, 410, 264, 438), this, IDC_DELETE_ITEM);
    command(m_btnSave, L"SaveAs", CRect(350, 410, 450, 438), this, IDC_SAVE);
    m_btnSave.EnableWindow(FALSE);
    command(m_btnProgram, L"Program", CRect(60, 460, 160, 488), this, IDC_PROGRAM);
    command(m_btnSimulation, L"Simulation", CRect(164, 460, 264, 488), this, IDC_SIMULATION);
    // Shares its command with the small close button, so both take the path through OnFrameClose
    // and the save question.
    command(m_btnExit, L"ExitWindow", CRect(350, 460, 450, 488), this, IDC_FRAME_CLOSE);
}

// The entries carry pointers to the names in the model, in the model's order. ResetContent also
// drops the selection, so callers have to set one afterwards.
void CKorLightConfigEditorDlg::RefillItemList() {
    m_itemList.ResetContent();
    for (LightItem* item : m_model.Items()) m_itemList.AddString(item->name);
}

// The skin is removed while the window handle is still valid. The bitmaps and the font are deleted
// only after the controls, because the buttons draw with that font.
BOOL CKorLightConfigEditorDlg::DestroyWindow() {
    if (m_hWnd) RemoveFrameSkin(m_hWnd);
    // Innermost first, so that each control's own teardown runs.
    CWnd* controls[] = {&m_stepList, &m_ledEditor, &m_simView, &m_speed, &m_speedLabel, &m_itemList,
                        &m_btnAdd, &m_btnDel, &m_btnRemoveAll, &m_btnConfig, &m_btnCloseConfig, &m_btnReturn,
                        &m_stepPage, &m_ledPage, &m_itemPage, &m_simPage, &m_btnClose, &m_btnMinimize,
                        &m_btnAddItem, &m_btnDeleteItem, &m_btnSave, &m_btnProgram, &m_btnSimulation, &m_btnExit};
    for (CWnd* c : controls)
        if (c->m_hWnd) c->DestroyWindow();
    m_bmpHead.DeleteObject();
    m_bmpBody.DeleteObject();
    m_bmpTail.DeleteObject();
    m_font.DeleteObject();
    return CDialog::DestroyWindow();
}

// ---- frame -----------------------------------------------------------------------------------

BOOL CKorLightConfigEditorDlg::OnEraseBkgnd(CDC* dc) {
    const SkinFrameBitmaps bitmaps = {m_bmpHead, m_bmpBody, m_bmpTail};
    HDC target = dc->m_hDC;
    // The frame is composed off screen and copied in one go, which avoids flicker; the texts are
    // then drawn straight onto the target.
    PaintClientBuffered(m_hWnd, target, [&](HDC canvas, const RECT& client) {
        DrawSkinFrame(canvas, bitmaps, {395, kTailTop}, client);
        return true;
    });

    // The device context belongs to the caller, so its background mode and text colour are saved
    // here and put back at the end.
    int oldMode = ::GetBkMode(target);
    COLORREF oldColour = ::GetTextColor(target);
    HFONT title = CreateToolFont(14);
    SkinFrameText text;
    text.title = L"CORVEX LIGHT";
    text.titleFont = title;
    text.version = static_cast<LPCWSTR>(m_strVersion);
    text.versionFont = static_cast<HFONT>(m_font.m_hObject);
    text.versionRect = {14, 498, 460, 518};
    text.versionFormat = DT_RIGHT;
    DrawSkinFrameText(target, text);
    ::DeleteObject(title);
    ::SetTextColor(target, oldColour);
    ::SetBkMode(target, oldMode);
    // Tells Windows that the background is done, so the default erase does not paint over it.
    return TRUE;
}

void CKorLightConfigEditorDlg::OnPaint() {
    if (!PaintIconicWindow(m_hWnd, m_hIcon)) CDialog::OnPaint();
}

HCURSOR CKorLightConfigEditorDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

// Any point of the dialog's own surface counts as the title bar, so the window can be dragged
// there. Child controls have their own windows and still get their clicks.
LRESULT CKorLightConfigEditorDlg::OnNcHitTest(CPoint) { return HTCAPTION; }

void CKorLightConfigEditorDlg::OnFrameClose() { SendMessage(WM_CLOSE); }

void CKorLightConfigEditorDlg::OnFrameMinimize() { ShowWindow(SW_SHOWMINIMIZED); }

// Enter does nothing and Esc asks to close, like the close button.
void CKorLightConfigEditorDlg::OnOK() {}

// The base handler would end the dialog without the save question.
void CKorLightConfigEditorDlg::OnCancel() { SendMessage(WM_CLOSE); }

void CKorLightConfigEditorDlg::OnClose() {
    // The message box below runs its own message loop, so a second WM_CLOSE can arrive while it is
    // open; the flag keeps that from opening another question.
    if (m_bClosing) return;
    if (IsModified() && m_btnSave.m_hWnd) {
        m_bClosing = TRUE;
        int answer = MessageBox(L"The file has changed.\nDo you want to save the changes?", kCaption,
                                MB_YESNOCANCEL | MB_ICONWARNING);
        m_bClosing = FALSE;
        // Cancel, or the question ended unanswered (the panel's exit message
        // ends a box that was open before it came; it then asks anew).
        if (answer != IDYES && answer != IDNO) return;
        if (answer == IDYES) {
            // SendMessage returns only after OnSave has run, so the modified flag tested next
            // already shows whether the save worked.
            SendMessage(WM_COMMAND, IDC_SAVE);
            // A save that failed keeps the editor and its changes.
            if (IsModified()) return;
        }
    }
    DestroyWindow();
}

LRESULT CKorLightConfigEditorDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const UINT exitMessage = Tool().exitMessage;
    // A zero exit message means none is known. Without that test WM_NULL, whose value is 0, would
    // match and start closing.
    if (exitMessage && message == exitMessage) {
        // The panel closes: the same way out as the close button, unless the
        // save prompt is open already.
        if (!m_bClosing) SendMessage(WM_CLOSE);
        return 1;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// ---- buttons -----------------------------------------------------------------------------------

bool CKorLightConfigEditorDlg::ShownInDialog(const CWnd& w) const {
    if (!w.m_hWnd) return false;
    for (HWND h = w.m_hWnd; h && h != m_hWnd; h = ::GetParent(h))
        if (!(::GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE)) return false;
    return true;
}

void CKorLightConfigEditorDlg::UpdateButtons() {
    if (m_itemList.m_hWnd) {
        // The states come from what the lists show, so the lists must be refilled before this is
        // called. Adding a step needs only an item; deleting, clearing and configuring also need a
        // row.
        const BOOL items = m_itemList.GetCount() > 0;
        const BOOL rows = items && m_stepList.m_hWnd && m_stepList.GetCount() > 0;
        m_itemList.EnableWindow(items);
        // "Delete" stays off while the simulation runs.
        if (m_btnDeleteItem.m_hWnd) m_btnDeleteItem.EnableWindow(items && !ShownInDialog(m_simPage));
        if (m_speed.m_hWnd) m_speed.EnableWindow(items);
        if (m_btnAdd.m_hWnd) m_btnAdd.EnableWindow(items);
        if (m_btnDel.m_hWnd) m_btnDel.EnableWindow(rows);
        if (m_btnRemoveAll.m_hWnd) m_btnRemoveAll.EnableWindow(rows);
        if (m_btnConfig.m_hWnd) m_btnConfig.EnableWindow(rows);
    }
    // Saving is offered only while there are unsaved changes, so each handler that sets or clears
    // the flag calls this afterwards.
    if (m_btnSave.m_hWnd) m_btnSave.EnableWindow(IsModified());
}

// ---- commands --------------------------------------------------------------------------------------

void CKorLightConfigEditorDlg::OnItemSelChange() {
    if (!m_stepList.m_hWnd) return;
    // Remembered so that a cancelled drop-down can go back to this entry, and a later close can
    // tell whether the selection really moved.
    m_shownEntry = m_itemList.GetCurSel();
    LPCWSTR name = SelectedName();
    ShowItemSpeed(m_model, name, m_speed);
    // The steps are emptied and refilled before OnCloseConfig, because that stores the current row
    // into the selected item. With the old rows still in the list, a step of the previous item
    // would be written into the new one.
    m_stepList.DeleteAllItems();
    if (m_itemList.GetCount() > 0) {
        FillPatternList(m_model, m_stepList, name);
        OnCloseConfig();
        // A row the list has already selected is kept; otherwise the first one is chosen, so that
        // the step commands have a row to work on.
        if (m_stepList.GetCount() > 0 && m_stepList.GetCurSel() < 0) m_stepList.SetCurSel(0);
    }
    UpdateButtons();
}

// A drop-down list closed without a choice keeps the entry that is shown,
// also where the list left the entry last pointed at selected.
void CKorLightConfigEditorDlg::OnItemSelEndCancel() {
    // The remembered entry can be -1 or lie past the end after the list has changed; in both cases
    // the selection is left alone.
    if (m_shownEntry >= 0 && m_shownEntry < m_itemList.GetCount() && m_itemList.GetCurSel() != m_shownEntry)
        m_itemList.SetCurSel(m_shownEntry);
}

// A drop-down list may close on another entry without a selection change
// notification, or announce the change before or after it closes: once the
// close has been handled, the steps and speed follow the selection.
void CKorLightConfigEditorDlg::OnItemListClosed() { PostMessage(kFollowItemSelection); }

LRESULT CKorLightConfigEditorDlg::OnFollowItemSelection(WPARAM, LPARAM) {
    // One close can post this message twice, from CBN_SELENDOK and CBN_CLOSEUP. The first run
    // brings the shown entry up to date, so the second finds no difference and reloads nothing.
    if (m_itemList.m_hWnd && m_itemList.GetCurSel() != m_shownEntry) OnItemSelChange();
    return 0;
}

void CKorLightConfigEditorDlg::OnAddPattern() {
    if (m_itemList.GetCount() > 0) {
        m_model.AppendPattern(m_model.FindItem(SelectedName()), 0, 0);
        SetModified();
        if (m_stepList.m_hWnd) {
            // The rows are rebuilt from the model rather than one being added by hand, so that row
            // numbers and step indexes stay equal.
            m_stepList.DeleteAllItems();
            FillPatternList(m_model, m_stepList, SelectedName());
            // The new step is the last one, so with 3 rows this selects row 2. The scrolling that
            // follows brings it into view, and the thumb is updated after that to match.
            m_stepList.SetCurSel(m_stepList.GetCount() - 1);
            if (m_stepList.Scrollbar().m_hWnd) m_stepList.Scrollbar().ShowWindow(SW_SHOW);
            m_stepList.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
            m_stepList.Scrollbar().UpdateThumb();
        }
    }
    UpdateButtons();
}

void CKorLightConfigEditorDlg::OnDeletePattern() {
    if (m_itemList.GetCount() > 0 && m_stepList.GetCount() > 0) {
        // The row number serves as the step index, so the selection has to be read before the list
        // is emptied.
        m_model.RemovePattern(SelectedName(), m_stepList.GetCurSel());
        m_stepList.DeleteAllItems();
        FillPatternList(m_model, m_stepList, SelectedName());
        m_stepList.SetCurSel(0);
        SetModified();
    }
    UpdateButtons();
}

void CKorLightConfigEditorDlg::OnRemoveAllPatterns() {
    if (m_itemList.GetCount() > 0 && m_stepList.GetCount() > 0) {
        m_model.ClearPatterns(SelectedName());
        m_stepList.DeleteAllItems();
        // Refilled from the model instead of just left empty, so that the list shows what the
        // model holds after the call.
        FillPatternList(m_model, m_stepList, SelectedName());
        SetModified();
    }
    UpdateButtons();
}

// Without a valid row nothing opens. The editor gets the whole step list, and the row must stay
// selected while it is open, because StoreEditedRow finds the step through that selection.
void CKorLightConfigEditorDlg::OnConfigPattern() {
    if (!m_ledEditor.m_hWnd || !m_stepList.m_hWnd) return;
    const int row = m_stepList.GetCurSel();
    if (row < 0 || row >= m_stepList.GetCount()) return;
    m_ledEditor.LoadPattern(&m_stepList);
    m_ledPage.ShowWindow(SW_SHOW);
    m_stepPage.ShowWindow(SW_HIDE);
}

// Copies the selected row's WORD into the step with the same index. It leaves the modified flag
// alone, since the edit itself has already set it, and storing an unchanged row does no harm.
void CKorLightConfigEditorDlg::StoreEditedRow() {
    if (m_itemList.GetCount() <= 0 || m_stepList.GetCount() <= 0) return;
    const int row = m_stepList.GetCurSel();
    PatternStep* step = row >= 0 ? CKRLTItemListCtrl::FindStep(m_model.FindItem(SelectedName()), row) : nullptr;
    const WORD* cell = row >= 0 ? static_cast<const WORD*>(m_stepList.GetItemDataPtr(row)) : nullptr;
    // GetItemDataPtr signals failure with LB_ERR, which is -1 and not null, so both values have to
    // be ruled out before the pointer is read.
    if (step && cell && cell != reinterpret_cast<const WORD*>(LB_ERR)) {
        // The low byte belongs to "low": a cell of 0x1234 stores 0x34 there and 0x12 in "high".
        step->low = LOBYTE(*cell);
        step->high = HIBYTE(*cell);
    }
}

// Serves as the LED page's Close button and also as a reset to the step page when the item
// changes, on saving with the page open, and on return from the simulation. The row is stored
// before the pages are switched.
void CKorLightConfigEditorDlg::OnCloseConfig() {
    StoreEditedRow();
    if (m_btnSimulation.m_hWnd) m_btnSimulation.EnableWindow(TRUE);
    if (m_stepPage.m_hWnd) m_stepPage.ShowWindow(SW_SHOW);
    if (m_ledPage.m_hWnd) m_ledPage.ShowWindow(SW_HIDE);
    UpdateButtons();
}

void CKorLightConfigEditorDlg::OnAddItem() {
    CString typed;
    CInputDialog ask(this, &typed);
    if (ask.DoModal() != IDOK) return;
    if (!m_itemList.m_hWnd) return;
    std::vector<std::wstring> names;
    for (int i = 0, n = m_itemList.GetCount(); i < n; ++i)
        if (LPCWSTR entry = m_itemList.EntryText(i)) names.push_back(entry);
    std::wstring name(static_cast<LPCWSTR>(typed));
    // An empty name asks for an automatic one, which is already checked against the list. A typed
    // name is compared without regard to case, so "abc" is refused when "ABC" exists.
    if (name.empty()) {
        if (!AutomaticItemName(names, &name)) {
            ErrorBox(L"ItemCount too large!");
            return;
        }
    } else {
        for (const std::wstring& existing : names)
            if (::lstrcmpiW(existing.c_str(), name.c_str()) == 0) {
                ErrorBox(L"Duplicate name, please replace it and retry!");
                return;
            }
    }
    m_model.AddItem(name.c_str());
    SetModified();
    RefillItemList();
    // The model puts new items at the end, so the last entry is the new one.
    m_itemList.SetCurSel(m_itemList.GetCount() - 1);
    // SetCurSel sends no notification, so the change is announced here; it reaches OnItemSelChange
    // before SendMessage returns.
    SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ITEM_LIST, CBN_SELCHANGE), reinterpret_cast<LPARAM>(m_itemList.m_hWnd));
}

void CKorLightConfigEditorDlg::OnDeleteItem() {
    if (m_itemList.GetCount() <= 0) return;
    const int sel = m_itemList.GetCurSel();
    if (sel >= 0) {
        // The entry's text belongs to the item: the entry goes with it.
        std::wstring name(m_itemList.EntryText(sel) ? m_itemList.EntryText(sel) : L"");
        // The entry goes before the item, so that the owner-drawn list is not left pointing at a
        // deleted name. The name was copied above because the model still needs it to find the
        // item.
        m_itemList.DeleteString(static_cast<UINT>(sel));
        m_model.DeleteItem(name.c_str());
    }
    // Goes back to the first item. After the last one was deleted this selects nothing, and the
    // handler called below then only clears the steps and updates the buttons.
    m_itemList.SetCurSel(0);
    SetModified();
    SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ITEM_LIST, CBN_SELCHANGE), reinterpret_cast<LPARAM>(m_itemList.m_hWnd));
}

void CKorLightConfigEditorDlg::OnSave() {
    // With the LED page in view, its row is stored and the page closed before the model is
    // written; otherwise the file would get the step as it was before the edit.
    if (ShownInDialog(m_ledPage)) {
        OnCloseConfig();
    } else if (m_ledPage.m_hWnd && (m_ledPage.GetStyle() & WS_VISIBLE)) {
        // The LED editor lies open under the simulation, which plays its
        // row: the row is saved, the pages stay as they are.
        StoreEditedRow();
    }
    // Only a save that reached the file clears the flag.
    if (m_file.SaveToFile(&m_model)) m_file.m_bModified = FALSE;
    UpdateButtons();
}

void CKorLightConfigEditorDlg::OnSimulation() {
    // These commands stay off while the simulation page is shown. Save and the exit button are
    // left as they are and keep working meanwhile.
    for (CGraphicButton* b : {&m_btnAddItem, &m_btnDeleteItem, &m_btnSimulation, &m_btnProgram})
        if (b->m_hWnd) b->EnableWindow(FALSE);
    m_simPage.ShowWindow(SW_SHOW);
    m_itemPage.ShowWindow(SW_HIDE);
    // Plays the rows of the step list at the selector's speed, not the saved file, so unsaved
    // changes can be tried out.
    if (m_simView.m_hWnd && m_speed.m_hWnd) StartSimulation(&m_stepList, &m_simView, m_speed.m_nSpeed);
}

// Undoes OnSimulation in parts: the Close command enables "Simulation" again and brings back the
// step page, "Add Item" and "Program" are enabled here, and "Delete" follows from the last call.
void CKorLightConfigEditorDlg::OnReturn() {
    if (m_btnCloseConfig.m_hWnd) SendMessage(WM_COMMAND, IDC_CLOSE_CONFIG);
    if (m_btnAddItem.m_hWnd) m_btnAddItem.EnableWindow(TRUE);
    if (m_btnProgram.m_hWnd) m_btnProgram.EnableWindow(TRUE);
    m_itemPage.ShowWindow(SW_SHOW);
    m_simPage.ShowWindow(SW_HIDE);
    if (m_simView.m_hWnd) m_simView.Stop();
    // Has to come after the simulation page is hidden. The refresh made by the Close command above
    // still finds that page shown and keeps "Delete" off.
    UpdateButtons();
}

// Unlike a step edit, a new speed goes into the model at once, under the name of the selected
// item.
void CKorLightConfigEditorDlg::OnSpeedChanged() {
    if (m_itemList.GetCount() > 0 && m_speed.m_hWnd) {
        StoreItemSpeed(m_model, SelectedName(), m_speed);
        SetModified();
    }
    UpdateButtons();
}

// Only marks the change. The edited row reaches the model later, when StoreEditedRow runs on
// closing the LED page or on saving.
void CKorLightConfigEditorDlg::OnPatternEdited() {
    SetModified();
    UpdateButtons();
}

void CKorLightConfigEditorDlg::OnProgram() {
    if (!m_itemList.m_hWnd || m_itemList.GetCount() <= 0) return;
    if (m_itemList.GetCurSel() < 0) {
        // The first item, shown as the one that is programmed.
        m_itemList.SetCurSel(0);
        // SetCurSel does not notify, so the speed and the steps of the first item are loaded by
        // hand. The speed read below would otherwise not be that item's.
        OnItemSelChange();
    }
    const int speed = m_speed.m_hWnd ? m_speed.m_nSpeed : 3;
    // Each failure has its own message, while a completed transfer ends without one.
    switch (ProgramItem(Tool(), m_model, SelectedName(), speed)) {
        case ProgramResult::NoItem:
            ErrorBox(L"Cannot find specified item!");
            break;
        case ProgramResult::NoSteps:
            ErrorBox(L"Cannot find any patterns!");
            break;
        case ProgramResult::SendFailed:
            AfxMessageBox(L"SMBus protocol fail");
            break;
        case ProgramResult::Sent:
            break;
    }
}
