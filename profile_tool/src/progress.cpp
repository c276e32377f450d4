/*
 * Shows a modal progress dialog while a worker thread saves a slot to a file or stores a file into
 * a slot. OnInitDialog starts the worker, which asks for the file, moves the bar and the
 * percentage, reports failures itself and ends with Finish. The status text is shared by the two
 * threads and goes through m_statusLock. The dialog lives on the stack of the caller waiting in
 * DoModal, so a worker must not touch it once Finish has returned.
 */
#include "profile_tool/progress.h"

#include "profile_tool/profile_file.h"
#include "profile_tool/resource.h"
#include "profile_tool/tool_state.h"

using namespace deck;

namespace deck {

// Slots count from 0 in the code and from 1 on the screen: slot 6 is shown as Slot 7.
CString StoreFailedText(int slot) {
    CString text;
    text.Format(L"The profile could not be stored into Slot %d.", slot + 1);
    return text;
}

CString StoreUnknownText(int slot) {
    CString text;
    text.Format(L"Slot %d could not be read back after the store: it may have changed. It is shown empty until the "
                L"tool is started again.",
                slot + 1);
    return text;
}

// Rounds down, so step 128 gives 50 and step 255 gives 99: a loop over 256 steps does not reach
// 100 by itself.
int Percent(int step) { return step * 100 / 256; }

}  // namespace deck

BEGIN_MESSAGE_MAP(CSplashDialog, CDialog)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

// Client coordinates, shared by the invalidation in SetStatusText and the drawing in OnPaint; text
// drawn outside this box would not be repainted when it changes.
const RECT kStatusRect = {16, 90, 468, 113};

CString CompletedText(int percent) {
    CString text;
    text.Format(L"Completed : %d%%", percent);
    return text;
}

}  // namespace

CSplashDialog::CSplashDialog(int mode, int slot, CWnd* owner)
    : CDialog(IDD_PROGRESS, owner), m_mode(mode), m_slot(slot) {
    ::InitializeCriticalSection(&m_statusLock);
}

CSplashDialog::~CSplashDialog() { ::DeleteCriticalSection(&m_statusLock); }

BOOL CSplashDialog::DestroyWindow() {
    for (int i = 0; i < 61; ++i) m_pens[i].DeleteObject();
    return m_hWnd ? CDialog::DestroyWindow() : TRUE;
}

void CSplashDialog::DoDataExchange(CDataExchange* dx) { DDX_Control(dx, IDC_PROGRESS, m_progress); }

BOOL CSplashDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    CentreOnOwner();
    for (int i = 0; i < 61; ++i) m_pens[i].CreatePen(PS_SOLID, 1, RGB(0, 0, 4 * i));
    if (m_mode != kModeSave && m_mode != kModeStore) return TRUE;
    m_progress.SetRange(0, 255);
    SetStatusText(CompletedText(0));
    m_pThread = AfxBeginThread(m_mode == kModeSave ? SaveSlotToFileProc : StoreFileToSlotProc, this,
                               THREAD_PRIORITY_NORMAL);
    if (!m_pThread) {
        // Nothing would ever close the dialog otherwise.
        m_finished = 1;
        EndDialog(IDCANCEL);
    }
    return TRUE;
}

// Over the middle of the main window, wherever it was dragged, yet whole on
// the screen that shows most of it.
void CSplashDialog::CentreOnOwner() {
    CenterWindow(m_pParentWnd);
    CRect r;
    GetWindowRect(&r);
    MONITORINFO monitor = {sizeof monitor};
    if (!::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& area = monitor.rcWork;
    int x = r.left, y = r.top;
    // Right and bottom come first, left and top last, so a dialog larger than the work area keeps
    // its top left corner in view. With area.right 1024 and a width of 484, x = 700 becomes 540.
    if (x + r.Width() > area.right) x = area.right - r.Width();
    if (y + r.Height() > area.bottom) y = area.bottom - r.Height();
    if (x < area.left) x = area.left;
    if (y < area.top) y = area.top;
    if (x != r.left || y != r.top) SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSplashDialog::SetStatusText(const CString& text) {
    ::EnterCriticalSection(&m_statusLock);
    bool changed = m_status != text;
    m_status = text;
    ::LeaveCriticalSection(&m_statusLock);
    // Most steps repeat the percentage: repaint only what changed.
    if (changed && m_hWnd) ::InvalidateRect(m_hWnd, &kStatusRect, TRUE);
}

CString CSplashDialog::GetStatusText() {
    ::EnterCriticalSection(&m_statusLock);
    CString text = m_status;
    ::LeaveCriticalSection(&m_statusLock);
    return text;
}

// SetPos sends a message to the control, so a worker waits here until the dialog's thread has
// handled it.
void CSplashDialog::SetProgress(int position) { m_progress.SetPos(position); }

// The flag has to be set before the message goes out, as OnOK ignores the button until then.
// SendMessageW returns only after the dialog's thread has handled the click.
void CSplashDialog::Finish() {
    ::InterlockedExchange(&m_finished, 1);
    HWND ok = ::GetDlgItem(m_hWnd, IDOK);
    ::SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
}

// Only the worker's own OK, once it has finished, ends the dialog.
void CSplashDialog::OnOK() {
    if (m_finished) EndDialog(IDOK);
}

// Esc and close requests: a started worker always runs to its end.
void CSplashDialog::OnCancel() {}

BOOL CSplashDialog::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    int height = client.Height();
    // Only the rows that the repaint needs: the status line changes often.
    CRect clip;
    if (dc->GetClipBox(&clip) == ERROR) clip = client;
    int first = clip.top > 0 ? clip.top : 0;
    int last = clip.bottom < height ? clip.bottom : height;
    CPen* old = nullptr;
    for (int y = first; y <= last; ++y) {
        // The height is split into 64 bands from black to blue, the last four sharing pen 60. At a
        // height of 128, row 100 gets pen 50, RGB(0, 0, 200), and row 126 gives 63, cut to 60.
        int pen = height > 0 ? y * 64 / height : 0;
        if (pen > 60) pen = 60;
        CPen* p = dc->SelectObject(&m_pens[pen]);
        // Keeps the pen that the DC came with; it goes back at the end, so none of m_pens stays
        // selected in the DC.
        if (!old) old = p;
        dc->MoveTo(0, y);
        dc->LineTo(client.right, y);
    }
    if (old) dc->SelectObject(old);
    return TRUE;
}

void CSplashDialog::OnPaint() {
    // Needed even when nothing is drawn: it validates the window, and without it WM_PAINT would
    // keep coming.
    CPaintDC dc(this);
    if (m_finished) return;
    CString text = GetStatusText();
    dc.SetTextColor(0xFEFEFE);
    dc.SetBkMode(TRANSPARENT);
    CFont* font = GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    CRect r(kStatusRect);
    dc.DrawText(text, &r, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (old) dc.SelectObject(old);
}

// ---- the workers ---------------------------------------------------------------------

void RunSaveProgress(CWnd* owner, int slot) {
    CSplashDialog dialog(kModeSave, slot, owner);
    dialog.DoModal();
}

void RunStoreProgress(CWnd* owner, int slot) {
    CSplashDialog dialog(kModeStore, slot, owner);
    dialog.DoModal();
}

UINT SaveSlotToFileProc(LPVOID param) {
    auto* dialog = static_cast<CSplashDialog*>(param);
    ToolState& tool = Tool();
    CFileDialog files(FALSE, L"", L"", OFN_HIDEREADONLY | OFN_SHOWHELP, kFileFilter, dialog);
    int slot = dialog->m_slot;
    // A slot whose content is unknown has no record to save.
    if (slot >= 0 && slot < kSlotCount && tool.slotKnown[slot] && files.DoModal() == IDOK) {
        std::wstring path = static_cast<LPCWSTR>(files.GetPathName());
        // The file dialog is opened without OFN_OVERWRITEPROMPT, so this is the only question
        // before an existing file is replaced.
        bool go = !ProfileFileExists(path) ||
                  ::MessageBoxW(dialog->m_hWnd, kOverwriteQuestion, kMessageCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
        if (go) {
            ProfileRecord cached = tool.slotCache.records[slot];
            ProfileRecord buffer = {};
            // Only moves the record into a second buffer, one byte for each step of the bar; the
            // file is not touched until SaveProfileFile below.
            for (int s = 0; s < kRecordSize; ++s) {
                buffer.bytes[s] = cached.bytes[s];
                dialog->SetProgress(s);
                dialog->SetStatusText(CompletedText(Percent(s)));
                ::Sleep(1);
            }
            if (!SaveProfileFile(path, buffer))
                ::MessageBoxW(dialog->m_hWnd, kWriteFailed, kMessageCaption, MB_OK | MB_ICONERROR);
        }
    }
    dialog->Finish();
    return 0;
}

UINT StoreFileToSlotProc(LPVOID param) {
    auto* dialog = static_cast<CSplashDialog*>(param);
    ToolState& tool = Tool();
    CFileDialog files(TRUE, L"", L"", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_SHOWHELP, kFileFilter, dialog);
    int slot = dialog->m_slot;
    if (slot >= 0 && slot < kSlotCount && files.DoModal() == IDOK) {
        ProfileRecord record;
        if (!ReadProfileFile(static_cast<LPCWSTR>(files.GetPathName()), &record)) {
            ::MessageBoxW(dialog->m_hWnd, kSizeMessage, kMessageCaption, MB_YESNO | MB_ICONQUESTION);
        } else {
            // The bar runs before anything is sent to the slot. It stops at step 219, which is
            // 85%; 100% is shown only once StoreAndDerive has answered Stored.
            for (int s = 0; s < 220; ++s) {
                dialog->SetProgress(s);
                dialog->SetStatusText(CompletedText(Percent(s)));
                ::Sleep(1);
            }
            StoreResult result = StoreAndDerive(slot, record);
            if (result == StoreResult::Stored) {
                dialog->SetStatusText(CompletedText(100));
                ::InterlockedExchange(&tool.SlotsChanged, 1);
            } else {
                // NotWritten comes from a failure before the store command was sent. After the
                // other failures that command has been sent, so the slot may no longer hold its
                // old record.
                if (result != StoreResult::NotWritten) ::InterlockedExchange(&tool.SlotMayHaveChanged, 1);
                CString text = result == StoreResult::NotReadBack ? StoreUnknownText(slot) : StoreFailedText(slot);
                ::MessageBoxW(dialog->m_hWnd, text, kMessageCaption, MB_OK | MB_ICONERROR);
            }
        }
    }
    dialog->Finish();
    return 0;
}
