/*
 * Runs the configuration window: it lays out the skin and controls, reads whether start at log-on
 * is on, and applies each click on the check box. The system-type code read in OnInitDialog
 * selects the Run value or the log-on task, and both the reading and the changing of the state
 * follow that choice. After a click the state is read back from the system and put into the box.
 * The frame bitmaps live in the shared ToolState, so the window borrows them for painting and
 * leaves them in place when it is destroyed.
 */
#include "configuration_tool/config_dialog.h"

#include <string>

#include "common_ui/helpers.h"
#include "common_ui/skin_frame.h"
#include "configuration_tool/resource.h"
#include "configuration_tool/tool_state.h"
#include "panel_shared.h"

IMPLEMENT_DYNAMIC(CKvcxhncfgDlg, CDialog)

BEGIN_MESSAGE_MAP(CKvcxhncfgDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDC_CLOSE_BUTTON, &CKvcxhncfgDlg::OnCloseButton)
    ON_BN_CLICKED(IDC_MIN_BUTTON, &CKvcxhncfgDlg::OnMinimizeButton)
    ON_BN_CLICKED(IDC_AUTORUN_CHECK, &CKvcxhncfgDlg::OnAutoRunClicked)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

namespace {

const int kWidth = 532;
const int kHeight = 296;
// The tail bitmap is 91 high, so it ends at 205 + 91 = 296, the window height.
const int kTailTop = 205;
const wchar_t kTitle[] = HP_TITLE_CONFIG;
const wchar_t kLabel[] = L"Launch \"Halden Panel Ex\" on startup";

}  // namespace

CKvcxhncfgDlg::CKvcxhncfgDlg() : CDialog(IDD_KVCXHNCFG_DIALOG) {}

CKvcxhncfgDlg::~CKvcxhncfgDlg() {
    // Done here while the controls and the font are still alive and the call still reaches this
    // class's DestroyWindow; in the base destructor it would not.
    if (m_hWnd) DestroyWindow();
}

BOOL CKvcxhncfgDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    PlaceWindow();

    const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
    m_btnClose.Create(L"", buttonStyle, CRect(460, 80, 476, 96), this, IDC_CLOSE_BUTTON);
    m_btnClose.SetBitmaps(IDB_CLOSE_NORMAL, IDB_CLOSE_HOVER, IDB_CLOSE_PRESSED, IDB_CLOSE_NORMAL);
    m_btnMinimize.Create(L"", buttonStyle, CRect(441, 80, 457, 96), this, IDC_MIN_BUTTON);
    m_btnMinimize.SetBitmaps(IDB_MIN_NORMAL, IDB_MIN_HOVER, IDB_MIN_PRESSED, IDB_MIN_NORMAL);

    m_strVersion = ReadPanelRegValue(L"", L"Version").c_str();
    m_font.Attach(CreateToolFont(10));
    SetWindowText(kTitle);

    // The order matters: UsesTask depends on this code, and ReadState needs the task name filled
    // in below. With an empty name ReadState would answer FALSE for a task that exists.
    m_dwOSType = GetOSType();
    if (UsesTask()) {
        m_strUserName = GetCurrentUserName().c_str();
        m_strTaskName = TaskNameForUser(static_cast<LPCWSTR>(m_strUserName)).c_str();
        m_strLoaderPath = (cfgtool::Tool().toolFolder + L"../KRAppLoader.exe").c_str();
    }
    m_bWanted = ReadState();

    if (m_groupBox.CreateBox(CRect(45, 105, 480, 180), this, 0))
        m_checkBox.Create(kLabel, buttonStyle, CRect(10, 10, 425, 65), &m_groupBox, IDC_AUTORUN_CHECK);
    if (m_checkBox.m_hWnd) m_checkBox.SetChecked(m_bWanted);
    return TRUE;
}

void CKvcxhncfgDlg::PlaceWindow() {
    cfgtool::ToolState& tool = cfgtool::Tool();
    HINSTANCE res = AfxGetResourceHandle();
    // Loaded only when not yet present; the handles belong to ToolState and are deleted in the
    // application's ExitInstance, not with this window.
    if (!tool.frameHead) tool.frameHead = ::LoadBitmapW(res, MAKEINTRESOURCEW(IDB_FRAME_HEAD));
    if (!tool.frameBody) tool.frameBody = ::LoadBitmapW(res, MAKEINTRESOURCEW(IDB_FRAME_BODY));
    if (!tool.frameTail) tool.frameTail = ::LoadBitmapW(res, MAKEINTRESOURCEW(IDB_FRAME_TAIL));
    FrameSkin skin;
    skin.head = tool.frameHead;
    skin.body = tool.frameBody;
    skin.tail = tool.frameTail;
    // The skin is stored under this window's handle, where the check box finds it when it draws
    // its background. It is therefore set before the controls are created.
    SetFrameSkin(m_hWnd, skin);

    // Where a 532 x 720 tool window would have its top, so the tools line up.
    PlaceToolWindow(m_hWnd, kWidth, kHeight);
    SetSkinFrameRegion(m_hWnd, {tool.frameHead, tool.frameBody, tool.frameTail}, kTailTop);
}

BOOL CKvcxhncfgDlg::ReadState() {
    if (!UsesTask()) return IsRunValuePresent() ? TRUE : FALSE;
    if (m_strTaskName.IsEmpty()) return FALSE;
    // Asked also while the "Schedule" service is off: its task folder still
    // holds a task made earlier, which the box must show so that unticking
    // can remove it.
    return m_autoRun.IsAutoRunTaskExist(static_cast<LPCWSTR>(m_strTaskName)) ? TRUE : FALSE;
}

void CKvcxhncfgDlg::OnAutoRunClicked() {
    // The box has already flipped its state when this command arrives, so GetChecked gives what
    // the user now wants.
    const BOOL wanted = m_checkBox.m_hWnd ? m_checkBox.GetChecked() : FALSE;
    if (UsesTask()) {
        // Without a task name nothing is changed, and the read-back below unticks the box again.
        if (!m_strTaskName.IsEmpty()) {
            const std::wstring name = static_cast<LPCWSTR>(m_strTaskName);
            if (wanted)
                m_autoRun.CreateAutoRunTask(static_cast<LPCWSTR>(m_strLoaderPath), name,
                                            static_cast<LPCWSTR>(m_strUserName));
            else
                m_autoRun.DeleteAutoRunTask(name);
        }
    } else {
        // The panel's folder holds the tool's folder, whatever that is called.
        const std::wstring panelFolder = cfgtool::ParentFolder(cfgtool::Tool().toolFolder);
        if (wanted)
            WriteRunValue(panelFolder);
        else
            DeleteRunValue();
    }
    // Show what is true now: a change that could not be made is not shown as made.
    m_bWanted = ReadState();
    // If creating the task failed, ReadState gives FALSE and the tick disappears. SetChecked posts
    // no command, so this does not run the handler again.
    if (m_checkBox.m_hWnd) m_checkBox.SetChecked(m_bWanted);
}

BOOL CKvcxhncfgDlg::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    // The check box is a child of the group box and goes first. The skin entry is removed while
    // m_hWnd is still valid, before the base class destroys the window. A second call finds no
    // handle and returns FALSE.
    if (m_checkBox.m_hWnd) m_checkBox.DestroyWindow();
    if (m_groupBox.m_hWnd) m_groupBox.DestroyWindow();
    if (m_btnClose.m_hWnd) m_btnClose.DestroyWindow();
    if (m_btnMinimize.m_hWnd) m_btnMinimize.DestroyWindow();
    m_font.DeleteObject();
    RemoveFrameSkin(m_hWnd);
    return CDialog::DestroyWindow();
}

LRESULT CKvcxhncfgDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const UINT exitMessage = cfgtool::Tool().exitMessage;
    // The number is registered at run time, so it cannot be a constant in the message map. Zero
    // means that none was registered; without the test, WM_NULL, which is also 0, would end the
    // program.
    if (exitMessage && message == exitMessage) AfxPostQuitMessage(0);
    return CDialog::WindowProc(message, wParam, lParam);
}

void CKvcxhncfgDlg::OnCloseButton() { DestroyWindow(); }

void CKvcxhncfgDlg::OnMinimizeButton() { ShowWindow(SW_SHOWMINIMIZED); }

void CKvcxhncfgDlg::OnLButtonDown(UINT, CPoint) {
    // Dragged from any point of the frame.
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_SYSCOMMAND, 0xF012, 0);
}

void CKvcxhncfgDlg::OnPaint() {
    // Default handling of WM_PAINT calls BeginPaint, which sends WM_ERASEBKGND when the background
    // needs erasing; the frame is drawn there.
    if (!PaintIconicWindow(m_hWnd, m_hIcon)) Default();
}

HCURSOR CKvcxhncfgDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

BOOL CKvcxhncfgDlg::OnEraseBkgnd(CDC* dc) {
    PaintClientBuffered(m_hWnd, dc ? dc->GetSafeHdc() : nullptr, [this](HDC canvas, const RECT& client) {
        PaintFrame(canvas, client);
        return true;
    });
    // TRUE tells Windows that the background is done, so it is not erased again with the class
    // brush.
    return TRUE;
}

void CKvcxhncfgDlg::PaintFrame(HDC dc, const RECT& client) {
    const cfgtool::ToolState& tool = cfgtool::Tool();
    // The body reaches the client's bottom; the tail covers its end.
    DrawSkinFrame(dc, {tool.frameHead, tool.frameBody, tool.frameTail}, {0, kTailTop}, client);
    // The title font is made for each paint and deleted at the end, while the version font is the
    // dialog's own m_font and must stay.
    HFONT title = CreateToolFont(14);
    SkinFrameText text;
    text.title = kTitle;
    text.titleFont = title;
    text.version = static_cast<LPCWSTR>(m_strVersion);
    text.versionFont = static_cast<HFONT>(m_font.GetSafeHandle());
    text.versionRect = {16, 185, 460, 205};
    DrawSkinFrameText(dc, text);
    ::DeleteObject(title);
}
