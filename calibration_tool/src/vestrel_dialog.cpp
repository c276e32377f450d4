/*
 * Runs the calibration window from set-up to exit. OnInitDialog builds the frame and the bar, then
 * starts the overclocking tool if its window is missing and posts it the preset request, all
 * before the dialog is first shown. From then on the window mostly waits: WindowProc ends the
 * program on the registered exit message, and m_requestOut decides whether the user may close it.
 * The skin is painted while the background is erased, from bitmaps kept in the shared tool state.
 */
#include "calibration_tool/vestrel_dialog.h"

#include <string>

#include "calibration_tool/resource.h"
#include "calibration_tool/tool_state.h"
#include "common_ui/helpers.h"
#include "common_ui/skin_frame.h"
#include "common_ui/tool_window.h"
#include "panel/launch_token.h"
#include "panel_shared.h"

IMPLEMENT_DYNAMIC(CVestrelDlg, CDialog)

BEGIN_MESSAGE_MAP(CVestrelDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_ERASEBKGND()
    ON_WM_NCHITTEST()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

namespace {

const int kWidth = 532;
const int kHeight = 720;
const int kBodyRows = 515;
// The tail bitmap is 91 rows high, so the visible frame ends at row 255 + 91 = 346.
const int kTailTop = 255;
const RECT kProgressRect = {60, 153, 460, 193};

// Boxes of the calibration tool: no owner, OK only, the program's name as caption.
void ShowPlainMessage(const wchar_t* text) { ::MessageBoxW(nullptr, text, AfxGetAppName(), MB_OK); }

}  // namespace

CVestrelDlg::CVestrelDlg() : CDialog(IDD_VESTREL_DIALOG) {}

CVestrelDlg::~CVestrelDlg() {
    // The members are still alive in the destructor body, so DestroyWindow can still release the
    // bar and the font.
    if (m_hWnd) DestroyWindow();
}

BOOL CVestrelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    SetIcon(m_icon, TRUE);
    SetIcon(m_icon, FALSE);

    PlaceWindow();

    m_progress.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, kProgressRect, this, IDC_PROGRESS);
    if (m_progress.m_hWnd) {
        // The bar's own painting divides by the upper bound and its text prints the raw position,
        // so 100 makes both read as percent.
        m_progress.SetRange(0, 100);
        m_progress.SendMessage(CCM_SETBKCOLOR, 0, RGB(0xFF, 0x00, 0x00));
    }

    m_version = GetProductVersionString(GetFileName()).c_str();
    m_font.Attach(CreateToolFont(10));
    SetWindowText(HP_TITLE_VESTREL);

    StartOverclockingTool();
    AskForPreset();
    return TRUE;
}

void CVestrelDlg::PlaceWindow() {
    vestrel::ToolState& tool = vestrel::Tool();
    HINSTANCE res = AfxGetResourceHandle();
    // Loaded once and kept in the tool state, because painting needs the bitmaps again; the
    // application's ExitInstance deletes them, not this window.
    if (!tool.frameHead) tool.frameHead = ::LoadBitmapW(res, MAKEINTRESOURCEW(IDB_FRAME_HEAD));
    if (!tool.frameBody) tool.frameBody = ::LoadBitmapW(res, MAKEINTRESOURCEW(IDB_FRAME_BODY));
    if (!tool.frameTail) tool.frameTail = ::LoadBitmapW(res, MAKEINTRESOURCEW(IDB_FRAME_TAIL));

    // Placed as a 532 x 720 window would be, though only its top 346 rows show.
    PlaceToolWindow(m_hWnd, kWidth, kHeight);
    SetSkinFrameRegion(m_hWnd, {tool.frameHead, tool.frameBody, tool.frameTail}, kTailTop);
}

void CVestrelDlg::StartOverclockingTool() {
    // A running instance is reused, not started twice.
    if (FindToolMainWindow(HP_TITLE_OC)) return;
    const vestrel::ToolState& tool = vestrel::Tool();
    const std::wstring path = FormatString(L"%s..\\KCHOC\\Overclocking.exe", tool.toolFolder.c_str());
    // Reported, and the start is tried all the same.
    if (GetFileDosDateTime(path) == -1) ShowPlainMessage(L"Cannot find Overclocking.exe");
    if (!StartToolWithToken(path, tool.driver, SW_SHOW))
        ShowPlainMessage(L"Overclocking.exe cannot be executed due to \nintialization fail.");
}

void CVestrelDlg::AskForPreset() {
    // Waits up to 100 x 100 ms, about 10 seconds, for the window to appear. No messages are
    // dispatched meanwhile, so an exit message posted early stays queued until the dialog's loop
    // runs.
    for (int poll = 0; poll < kPolls; ++poll) {
        if (HWND overclocking = FindToolMainWindow(HP_TITLE_OC)) {
            ::PostMessageW(overclocking, vestrel::Tool().volChangeMessage, 0, 0);
            m_requestOut = true;
            return;
        }
        ::Sleep(kPollMs);
    }
}

BOOL CVestrelDlg::DestroyWindow() {
    // Makes a second call harmless, as both the application and the destructor may ask for this.
    if (!m_hWnd) return FALSE;
    if (m_progress.m_hWnd) m_progress.DestroyWindow();
    m_font.DeleteObject();
    return CDialog::DestroyWindow();
}

LRESULT CVestrelDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const UINT exitMessage = vestrel::Tool().exitMessage;
    // The number is 0 if registration failed; without the first test, WM_NULL, also 0, would then
    // end the tool.
    if (exitMessage && message == exitMessage) AfxPostQuitMessage(0);
    return CDialog::WindowProc(message, wParam, lParam);
}

void CVestrelDlg::OnClose() {
    // With a request out only its answer ends the tool; without one nothing
    // else ever would, so the user may close the window.
    if (!m_requestOut) EndDialog(IDCANCEL);
}

void CVestrelDlg::OnPaint() {
    // Only the minimised icon is drawn here; the skin comes from OnEraseBkgnd.
    if (!PaintIconicWindow(m_hWnd, m_icon)) Default();
}

HCURSOR CVestrelDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_icon); }

// Every point counts as caption, so the window can be dragged by its skin.
LRESULT CVestrelDlg::OnNcHitTest(CPoint) { return HTCAPTION; }

BOOL CVestrelDlg::OnEraseBkgnd(CDC* dc) {
    return PaintClientBuffered(m_hWnd, dc ? dc->GetSafeHdc() : nullptr,
                               [this](HDC canvas, const RECT& client) { return PaintFrame(canvas, client); })
               ? TRUE
               : FALSE;
}

bool CVestrelDlg::PaintFrame(HDC dc, const RECT& client) {
    const vestrel::ToolState& tool = vestrel::Tool();
    if (!DrawSkinFrame(dc, {tool.frameHead, tool.frameBody, tool.frameTail}, {kBodyRows, kTailTop}, client))
        return false;
    // Made for each paint and deleted below, after the text is drawn; the version font belongs to
    // the window and must not be deleted here.
    HFONT title = CreateToolFont(14);
    SkinFrameText text;
    text.title = HP_TITLE_VESTREL;
    text.titleFont = title;
    text.version = static_cast<LPCWSTR>(m_version);
    text.versionFont = static_cast<HFONT>(m_font.GetSafeHandle());
    text.versionRect = {16, 235, 460, 255};
    DrawSkinFrameText(dc, text);
    ::DeleteObject(title);
    return true;
}
