/*
 * Paints the progress bar with its percentage inverted over it. OnPaint picks the route from the
 * system type in the shared tool state: either PaintBar fills the bar and then calls XorText, or
 * the control paints first and XorText goes on top. The text is made from the control's position
 * at each paint, so nothing is cached.
 */
#include "calibration_tool/progress_ctrl.h"

#include <string>

#include "calibration_tool/tool_state.h"
#include "common_ui/helpers.h"
#include "common_ui/skin_frame.h"

IMPLEMENT_DYNAMIC(CVeskProgressCtrl, CProgressCtrl)

BEGIN_MESSAGE_MAP(CVeskProgressCtrl, CProgressCtrl)
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

std::wstring PercentText(int position) {
    std::wstring text = FormatString(L"%d%%", position);
    return text.empty() ? L"0%" : text;
}

}  // namespace

CVeskProgressCtrl::CVeskProgressCtrl() = default;

CVeskProgressCtrl::~CVeskProgressCtrl() = default;

BOOL CVeskProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CProgressCtrl::Create(style, rect, parent, id)) return FALSE;
    m_font.Attach(CreateToolFont(14));
    return TRUE;
}

BOOL CVeskProgressCtrl::DestroyWindow() {
    m_font.DeleteObject();
    return CProgressCtrl::DestroyWindow();
}

// 0x80000005 counts as 5 and gives true; 16 gives false.
bool CVeskProgressCtrl::PaintsItself(DWORD osType) { return (osType & 0x7FFFFFFFu) < 16; }

bool CVeskProgressCtrl::XorText(HDC dc, const RECT& client, COLORREF colour) {
    const int w = client.right - client.left, h = client.bottom - client.top;
    HDC mem = ::CreateCompatibleDC(dc);
    HBITMAP bitmap = mem ? ::CreateCompatibleBitmap(dc, w, h) : nullptr;
    if (!bitmap) {
        if (mem) ::DeleteDC(mem);
        return false;
    }
    HGDIOBJ oldBitmap = ::SelectObject(mem, bitmap);
    // XOR with black changes nothing, so after this fill only the text pixels alter the control.
    RECT all = {0, 0, w, h};
    ::FillRect(mem, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    HGDIOBJ oldFont = m_font.GetSafeHandle() ? ::SelectObject(mem, m_font.GetSafeHandle()) : nullptr;
    ::SetBkMode(mem, TRANSPARENT);
    ::SetTextColor(mem, colour);
    const std::wstring text = PercentText(GetPos());
    ::DrawTextW(mem, text.c_str(), -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::BitBlt(dc, client.left, client.top, w, h, mem, 0, 0, SRCINVERT);
    if (oldFont) ::SelectObject(mem, oldFont);
    ::SelectObject(mem, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(mem);
    return true;
}

void CVeskProgressCtrl::PaintBar(HDC dc, const RECT& client) {
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    int lower = 0, upper = 0;
    GetRange(lower, upper);
    // Counts on a range that starts at 0: with 0 to 100 and a client 400 wide, position 25 gives
    // 0.25 and a right edge of 100. An upper bound of 0 leaves the bar empty and avoids the
    // division.
    const double fraction = upper != 0 ? static_cast<double>(GetPos()) / upper : 0.0;
    RECT done = client;
    done.right = static_cast<LONG>(client.right * fraction);
    if (done.right > done.left) ::FillRect(dc, &done, ::GetSysColorBrush(COLOR_HIGHLIGHT));
    // Over the filled part, the highlight colour XOR its complement gives white.
    XorText(dc, client, ~::GetSysColor(COLOR_HIGHLIGHT) & 0x00FFFFFF);
}

void CVeskProgressCtrl::OnPaint() {
    RECT client;
    GetClientRect(&client);
    if (PaintsItself(vestrel::Tool().osType)) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        PaintBar(dc, client);
        ::EndPaint(m_hWnd, &ps);
        return;
    }
    // The control must paint before the text. That also validates the window, so BeginPaint would
    // then be clipped to nothing; GetDC is not.
    Default();
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    // Without the memory bitmap the text is drawn directly in green, not inverted.
    if (!XorText(dc, client, RGB(0xFF, 0x00, 0xFF))) {
        HGDIOBJ oldFont = m_font.GetSafeHandle() ? ::SelectObject(dc, m_font.GetSafeHandle()) : nullptr;
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, RGB(0x00, 0xFF, 0x00));
        const std::wstring text = PercentText(GetPos());
        ::DrawTextW(dc, text.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (oldFont) ::SelectObject(dc, oldFont);
    }
    ::ReleaseDC(m_hWnd, dc);
}
