#include "calibration_tool/vestrel_dialog.h"

#include <string>

#include "calibration_tool/resource.h"
#include "calibration_tool/tool_state.h"
#include "common_ui/helpers.h"
#include "fonts.h"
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
const int kHeadRows = 113;
const int kBodyRows = 515;
const int kTailTop = 255;
const int kTailRows = 91;
const RECT kProgressRect = {60, 153, 460, 193};

// Boxes of the calibration tool: no owner, OK only, the program's name as caption.
void ShowPlainMessage(const wchar_t* text) { ::MessageBoxW(nullptr, text, AfxGetAppName(), MB_OK); }

}  // namespace

CVestrelDlg::CVestrelDlg() : CDialog(IDD_VESTREL_DIALOG) {}

CVestrelDlg::~CVestrelDlg() {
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
        m_progress.SetRange(0, 100);
        m_progress.SendMessage(CCM_SETBKCOLOR, 0, RGB(0xFF, 0x00, 0x00));
    }

    m_version = GetProductVersionString(GetFileName()).c_str();
    m_font.Attach(vestrel::CreateVerdana(10));
    SetWindowText(HP_TITLE_VESTREL);

    StartOverclockingTool();
    AskForPreset();
    return TRUE;
}

void CVestrelDlg::PlaceWindow() {
    vestrel::ToolState& tool = vestrel::Tool();
    HINSTANCE res = AfxGetResourceHandle();
    if (!tool.frameHead) tool.frameHead = ::LoadBitmapW(res, MAKEINTRESOURCEW(IDB_FRAME_HEAD));
    if (!tool.frameBody) tool.frameBody = ::LoadBitmapW(res, MAKEINTRESOURCEW(IDB_FRAME_BODY));
    if (!tool.frameTail) tool.frameTail = ::LoadBitmapW(res, MAKEINTRESOURCEW(IDB_FRAME_TAIL));

    // Placed as a 532 x 720 window would be, though only its top 346 rows show.
    int x = ::GetSystemMetrics(SM_CXSCREEN) / 2 - kWidth / 2;
    int y = ::GetSystemMetrics(SM_CYSCREEN) / 2 - 360;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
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

void CVestrelDlg::StartOverclockingTool() {
    if (::FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OC)) return;
    const vestrel::ToolState& tool = vestrel::Tool();
    const std::wstring path = FormatString(L"%s..\\KCHOC\\Overclocking.exe", tool.toolFolder.c_str());
    // Reported, and the start is tried all the same.
    if (GetFileDosDateTime(path) == -1) ShowPlainMessage(L"Cannot find Overclocking.exe");
    if (!StartToolWithToken(path, tool.driver, SW_SHOW))
        ShowPlainMessage(L"Overclocking.exe cannot be executed due to \nintialization fail.");
}

void CVestrelDlg::AskForPreset() {
    for (int poll = 0; poll < kPolls; ++poll) {
        if (HWND overclocking = ::FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OC)) {
            ::PostMessageW(overclocking, vestrel::Tool().volChangeMessage, 0, 0);
            m_requestOut = true;
            return;
        }
        ::Sleep(kPollMs);
    }
}

BOOL CVestrelDlg::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    if (m_progress.m_hWnd) m_progress.DestroyWindow();
    m_font.DeleteObject();
    return CDialog::DestroyWindow();
}

LRESULT CVestrelDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const UINT exitMessage = vestrel::Tool().exitMessage;
    if (exitMessage && message == exitMessage) AfxPostQuitMessage(0);
    return CDialog::WindowProc(message, wParam, lParam);
}

void CVestrelDlg::OnClose() {
    // With a request out only its answer ends the tool; without one nothing
    // else ever would, so the user may close the window.
    if (!m_requestOut) EndDialog(IDCANCEL);
}

void CVestrelDlg::OnPaint() {
    if (IsIconic()) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        RECT r;
        GetClientRect(&r);
        int cx = ::GetSystemMetrics(SM_CXICON), cy = ::GetSystemMetrics(SM_CYICON);
        ::DrawIcon(dc, (r.right - cx + 1) / 2, (r.bottom - cy + 1) / 2, m_icon);
        ::EndPaint(m_hWnd, &ps);
        return;
    }
    Default();
}

HCURSOR CVestrelDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_icon); }

LRESULT CVestrelDlg::OnNcHitTest(CPoint) { return HTCAPTION; }

BOOL CVestrelDlg::OnEraseBkgnd(CDC* dc) {
    RECT client;
    GetClientRect(&client);
    if (!dc || client.right <= 0 || client.bottom <= 0) return FALSE;
    HDC target = dc->GetSafeHdc();
    HDC mem = ::CreateCompatibleDC(target);
    HBITMAP bitmap = mem ? ::CreateCompatibleBitmap(target, client.right, client.bottom) : nullptr;
    if (!bitmap) {
        if (mem) ::DeleteDC(mem);
        return FALSE;
    }
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    bool ok = PaintFrame(mem, client);
    if (ok) ::BitBlt(target, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(mem);
    return ok ? TRUE : FALSE;
}

bool CVestrelDlg::PaintFrame(HDC dc, const RECT& client) {
    const vestrel::ToolState& tool = vestrel::Tool();
    HDC src = ::CreateCompatibleDC(dc);
    if (!src) return false;
    bool ok = true;
    if (HGDIOBJ old = ::SelectObject(src, tool.frameHead)) {
        ok = ::BitBlt(dc, 0, 0, kWidth, kHeadRows, src, 0, 0, SRCCOPY) && ok;
        ::SelectObject(src, old);
    } else {
        ok = false;
    }
    if (ok) {
        if (HGDIOBJ old = ::SelectObject(src, tool.frameBody)) {
            ::SetStretchBltMode(dc, COLORONCOLOR);
            ok = ::StretchBlt(dc, 0, kHeadRows, client.right, kBodyRows, src, 0, 0, kWidth, 1, SRCCOPY) != FALSE;
            ::SelectObject(src, old);
        } else {
            ok = false;
        }
    }
    if (ok) {
        if (HGDIOBJ old = ::SelectObject(src, tool.frameTail)) {
            ok = ::BitBlt(dc, 0, kTailTop, kWidth, kTailRows, src, 0, 0, SRCCOPY) != FALSE;
            ::SelectObject(src, old);
        } else {
            ok = false;
        }
    }
    ::DeleteDC(src);
    if (!ok) return false;

    ::SetBkMode(dc, TRANSPARENT);
    HFONT title = vestrel::CreateVerdana(14);
    HGDIOBJ oldFont = ::SelectObject(dc, title);
    const UINT centred = DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX;
    RECT shadow = {23, 82, 505, 112};
    ::SetTextColor(dc, RGB(0x01, 0x01, 0x01));
    ::DrawTextW(dc, HP_TITLE_VESTREL, -1, &shadow, centred);
    RECT text = {21, 80, 503, 110};
    ::SetTextColor(dc, RGB(0xFA, 0xFA, 0xFA));
    ::DrawTextW(dc, HP_TITLE_VESTREL, -1, &text, centred);
    ::SelectObject(dc, m_font.GetSafeHandle() ? m_font.GetSafeHandle() : static_cast<HGDIOBJ>(title));
    const std::wstring version = FormatString(L"Version: %s", static_cast<LPCWSTR>(m_version));
    RECT versionRect = {16, 235, 460, 255};
    ::DrawTextW(dc, version.c_str(), -1, &versionRect, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(title);
    return true;
}
