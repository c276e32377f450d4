#include "configuration_tool/config_dialog.h"

#include <string>

#include "common_ui/helpers.h"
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
const int kHeadRows = 113;
const int kTailTop = 205;
const int kTailRows = 91;
const wchar_t kTitle[] = HP_TITLE_CONFIG;
const wchar_t kLabel[] = L"Launch \"Halden Panel Ex\" on startup";

HFONT CreateVerdana(int points) {
    HDC screen = ::GetDC(nullptr);
    int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    return ::CreateFontW(-::MulDiv(points, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH, L"Verdana");
}

}  // namespace

CKvcxhncfgDlg::CKvcxhncfgDlg() : CDialog(IDD_KVCXHNCFG_DIALOG) {}

CKvcxhncfgDlg::~CKvcxhncfgDlg() {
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
    m_font.Attach(CreateVerdana(10));
    SetWindowText(kTitle);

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
    if (!tool.frameHead) tool.frameHead = ::LoadBitmapW(res, MAKEINTRESOURCEW(IDB_FRAME_HEAD));
    if (!tool.frameBody) tool.frameBody = ::LoadBitmapW(res, MAKEINTRESOURCEW(IDB_FRAME_BODY));
    if (!tool.frameTail) tool.frameTail = ::LoadBitmapW(res, MAKEINTRESOURCEW(IDB_FRAME_TAIL));
    FrameSkin skin;
    skin.head = tool.frameHead;
    skin.body = tool.frameBody;
    skin.tail = tool.frameTail;
    SetFrameSkin(m_hWnd, skin);

    // Where a 532 x 720 tool window would have its top, so the tools line up.
    const int halfWidth = ::GetSystemMetrics(SM_CXSCREEN) / 2;
    const int halfHeight = ::GetSystemMetrics(SM_CYSCREEN) / 2;
    const int x = halfWidth > 265 ? halfWidth - 266 : 0;
    const int y = halfHeight > 359 ? halfHeight - 360 : 0;
    ::SetWindowPos(m_hWnd, nullptr, x, y, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);

    HRGN region = BitmapToRegion32(tool.frameHead);
    if (!region) region = ::CreateRectRgn(0, 0, 0, 0);
    HRGN body = ::CreateRectRgn(21, kHeadRows, 503, kTailTop);
    ::CombineRgn(region, region, body, RGN_OR);
    ::DeleteObject(body);
    if (HRGN tail = BitmapToRegion32(tool.frameTail)) {
        ::OffsetRgn(tail, 0, kTailTop);
        ::CombineRgn(region, region, tail, RGN_OR);
        ::DeleteObject(tail);
    }
    ::SetWindowRgn(m_hWnd, region, TRUE);
}

BOOL CKvcxhncfgDlg::ReadState() {
    if (!UsesTask()) return IsRunValuePresent() ? TRUE : FALSE;
    if (m_strTaskName.IsEmpty() || !m_autoRun.m_bScheduleService) return FALSE;
    return m_autoRun.IsAutoRunTaskExist(static_cast<LPCWSTR>(m_strTaskName)) ? TRUE : FALSE;
}

void CKvcxhncfgDlg::OnAutoRunClicked() {
    const BOOL wanted = m_checkBox.m_hWnd ? m_checkBox.GetChecked() : FALSE;
    if (UsesTask()) {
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
    if (m_checkBox.m_hWnd) m_checkBox.SetChecked(m_bWanted);
}

BOOL CKvcxhncfgDlg::DestroyWindow() {
    if (!m_hWnd) return FALSE;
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
    if (IsIconic()) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        RECT r;
        GetClientRect(&r);
        int cx = ::GetSystemMetrics(SM_CXICON), cy = ::GetSystemMetrics(SM_CYICON);
        ::DrawIcon(dc, (r.right - cx + 1) / 2, (r.bottom - cy + 1) / 2, m_hIcon);
        ::EndPaint(m_hWnd, &ps);
        return;
    }
    Default();
}

HCURSOR CKvcxhncfgDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

BOOL CKvcxhncfgDlg::OnEraseBkgnd(CDC* dc) {
    RECT client;
    GetClientRect(&client);
    if (!dc || client.right <= 0 || client.bottom <= 0) return TRUE;
    HDC target = dc->GetSafeHdc();
    HDC mem = ::CreateCompatibleDC(target);
    HBITMAP bitmap = mem ? ::CreateCompatibleBitmap(target, client.right, client.bottom) : nullptr;
    if (bitmap) {
        HGDIOBJ old = ::SelectObject(mem, bitmap);
        PaintFrame(mem, client);
        ::BitBlt(target, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
        ::SelectObject(mem, old);
        ::DeleteObject(bitmap);
    }
    if (mem) ::DeleteDC(mem);
    return TRUE;
}

void CKvcxhncfgDlg::PaintFrame(HDC dc, const RECT& client) {
    const cfgtool::ToolState& tool = cfgtool::Tool();
    HDC src = ::CreateCompatibleDC(dc);
    if (src) {
        if (HGDIOBJ old = ::SelectObject(src, tool.frameHead)) {
            ::BitBlt(dc, 0, 0, kWidth, kHeadRows, src, 0, 0, SRCCOPY);
            ::SelectObject(src, old);
        }
        if (HGDIOBJ old = ::SelectObject(src, tool.frameBody)) {
            ::SetStretchBltMode(dc, COLORONCOLOR);
            ::StretchBlt(dc, 0, kHeadRows, client.right, client.bottom - kHeadRows, src, 0, 0, kWidth, 1, SRCCOPY);
            ::SelectObject(src, old);
        }
        if (HGDIOBJ old = ::SelectObject(src, tool.frameTail)) {
            ::BitBlt(dc, 0, kTailTop, kWidth, kTailRows, src, 0, 0, SRCCOPY);
            ::SelectObject(src, old);
        }
        ::DeleteDC(src);
    }

    ::SetBkMode(dc, TRANSPARENT);
    HFONT title = CreateVerdana(14);
    HGDIOBJ oldFont = ::SelectObject(dc, title);
    const UINT centred = DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX;
    RECT shadow = {23, 82, 505, 112};
    ::SetTextColor(dc, RGB(0x01, 0x01, 0x01));
    ::DrawTextW(dc, kTitle, -1, &shadow, centred);
    RECT text = {21, 80, 503, 110};
    ::SetTextColor(dc, RGB(0xFA, 0xFA, 0xFA));
    ::DrawTextW(dc, kTitle, -1, &text, centred);
    ::SelectObject(dc, m_font.GetSafeHandle() ? m_font.GetSafeHandle() : static_cast<HGDIOBJ>(title));
    const std::wstring version = FormatString(L"Version: %s", static_cast<LPCWSTR>(m_strVersion));
    RECT versionRect = {16, 185, 460, 205};
    ::DrawTextW(dc, version.c_str(), -1, &versionRect, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(title);
}
