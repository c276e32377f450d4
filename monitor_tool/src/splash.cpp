/*
 * Shows a bitmap with text over it as a topmost popup whose outline follows the picture, since
 * magenta pixels are cut out by a window region. Create comes first because it stores the parent
 * and options that SetBitmap uses for placement; SetBitmap then sets size, position and default
 * text rectangle, and Show sizes and displays the window. OnPaint and OnPrintClient both draw
 * through DrawWindow. The window ends through Hide, reached by the caller, the display timer or,
 * if the option is set, a mouse or key press.
 */
#include "monitor_tool/splash.h"

#include <vector>

IMPLEMENT_DYNAMIC(CSplashScreenEx, CDialog)

BEGIN_MESSAGE_MAP(CSplashScreenEx, CDialog)
    ON_WM_PAINT()
    ON_MESSAGE(WM_PRINTCLIENT, &CSplashScreenEx::OnPrintClient)
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

const wchar_t kSplashClass[] = L"SplashScreenExClass";
const UINT_PTR kDisplayTimer = 1;
const COLORREF kColourKey = RGB(0xFF, 0x00, 0xFF);

bool RegisterSplashClass(bool shadow) {
    WNDCLASSW wc = {};
    wc.style = CS_SAVEBITS | CS_DBLCLKS | (shadow ? CS_DROPSHADOW : 0u);
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kSplashClass;
    // A class registered by an earlier splash of this process serves as well.
    return ::RegisterClassW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

CSplashScreenEx::CSplashScreenEx() {
    // Starts with a private copy of the default GUI font, so text has a font even if SetTextFont
    // is not called.
    LOGFONTW lf = {};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    m_textFont.CreateFontIndirect(&lf);
}

CSplashScreenEx::~CSplashScreenEx() {
    if (m_hWnd) DestroyWindow();
    // A region that never reached a window is still ours.
    if (m_region) ::DeleteObject(m_region);
}

BOOL CSplashScreenEx::Create(CWnd* parent, LPCWSTR text, DWORD displayTimeMs, DWORD options) {
    m_parent = parent;
    m_text = text ? text : L"";
    m_displayTime = displayTimeMs;
    m_options = options;

    if (!RegisterSplashClass((options & kShadow) != 0)) {
        if (!(options & kShadow)) return FALSE;
        RegisterSplashClass(false);
    }
    // Created with no size and not visible; Show gives it the image's place and size.
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kSplashClass, nullptr, WS_POPUP, 0, 0, 0, 0,
                  parent ? parent->GetSafeHwnd() : nullptr, nullptr))
        return FALSE;
    // The display time runs from here, not from Show; 0 leaves the splash up until it is hidden
    // another way.
    if (m_displayTime) SetTimer(kDisplayTimer, m_displayTime);
    return TRUE;
}

BOOL CSplashScreenEx::SetBitmap(LPCWSTR path) {
    // The old image has to go first, since Attach expects an empty bitmap object. A failed load
    // therefore leaves the splash without a picture.
    m_image.DeleteObject();
    HANDLE image = ::LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (!image) return FALSE;
    m_image.Attach(image);
    BITMAP bm = {};
    ::GetObjectW(image, sizeof(bm), &bm);
    m_imageWidth = bm.bmWidth;
    m_imageHeight = bm.bmHeight;
    // Resets the text area to the whole image, so a SetTextRect call has to come after SetBitmap
    // to last.
    m_textRect = CRect(0, 0, m_imageWidth, m_imageHeight);

    if (m_options & kCenterScreen) {
        m_position = CPoint((::GetSystemMetrics(SM_CXFULLSCREEN) - m_imageWidth) / 2,
                            (::GetSystemMetrics(SM_CYFULLSCREEN) - m_imageHeight) / 2);
    } else if ((m_options & kCenterParent) && m_parent && m_parent->GetSafeHwnd()) {
        RECT pr;
        ::GetWindowRect(m_parent->GetSafeHwnd(), &pr);
        // Left plus right is twice the parent's centre: a parent from 100 to 900 and an image 400
        // wide give (1000 - 400) / 2 = 300.
        m_position = CPoint((pr.left + pr.right - m_imageWidth) / 2, (pr.top + pr.bottom - m_imageHeight) / 2);
    }

    HRGN region = RegionFromImage();
    if (region && m_hWnd) {
        // The window owns the region from here on.
        ::SetWindowRgn(m_hWnd, region, TRUE);
    } else if (region) {
        m_region = region;
    }
    return TRUE;
}

// One rectangle per horizontal run of pixels that differ from the colour key.
HRGN CSplashScreenEx::RegionFromImage() const {
    HBITMAP image = static_cast<HBITMAP>(m_image.GetSafeHandle());
    if (!image || m_imageWidth <= 0 || m_imageHeight <= 0) return nullptr;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = m_imageWidth;
    // The negative height asks for rows from top to bottom, so row 0 matches y = 0 of the region.
    // At 32 bits a row has no padding, which lets it be indexed by width alone.
    bi.bmiHeader.biHeight = -m_imageHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(static_cast<size_t>(m_imageWidth) * static_cast<size_t>(m_imageHeight));
    HDC screen = ::GetDC(nullptr);
    int lines = ::GetDIBits(screen, image, 0, static_cast<UINT>(m_imageHeight), pixels.data(), &bi, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    if (lines != m_imageHeight) return nullptr;

    std::vector<RECT> runs;
    const DWORD key = 0x00FF00FF;  // BGRA of magenta
    for (int y = 0; y < m_imageHeight; ++y) {
        const DWORD* row = &pixels[static_cast<size_t>(y) * static_cast<size_t>(m_imageWidth)];
        int x = 0;
        // Right edges are exclusive: with the key at x 0, 1 and 4 in a row 5 wide, the run is 2 to
        // 4. The mask drops the fourth byte, which carries no colour.
        while (x < m_imageWidth) {
            while (x < m_imageWidth && (row[x] & 0x00FFFFFF) == key) ++x;
            int start = x;
            while (x < m_imageWidth && (row[x] & 0x00FFFFFF) != key) ++x;
            if (x > start) runs.push_back(RECT{start, y, x, y + 1});
        }
    }
    std::vector<BYTE> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    RGNDATA* rd = reinterpret_cast<RGNDATA*>(data.data());
    rd->rdh.dwSize = sizeof(RGNDATAHEADER);
    rd->rdh.iType = RDH_RECTANGLES;
    rd->rdh.nCount = static_cast<DWORD>(runs.size());
    rd->rdh.nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
    rd->rdh.rcBound = RECT{0, 0, m_imageWidth, m_imageHeight};
    if (!runs.empty()) memcpy(rd->Buffer, runs.data(), runs.size() * sizeof(RECT));
    return ::ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), rd);
}

void CSplashScreenEx::SetTextFont(LPCWSTR face, int tenthsOfPoint, BOOL bold) {
    HDC screen = ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    LOGFONTW lf = {};
    // Tenths of a point, 720 to the inch, become pixels: 120 at 96 dpi gives 16. The minus sign
    // asks for character height instead of cell height.
    lf.lfHeight = -::MulDiv(tenthsOfPoint, dpi, 720);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, face ? face : L"Arial", LF_FACESIZE);
    m_textFont.DeleteObject();
    m_textFont.CreateFontIndirect(&lf);
}

void CSplashScreenEx::SetTextRect(const RECT& rect) {
    m_textRect = rect;
    if (m_hWnd) Invalidate(FALSE);
}

void CSplashScreenEx::SetTextColor(COLORREF colour) {
    m_textColour = colour;
    if (m_hWnd) Invalidate(FALSE);
}

void CSplashScreenEx::SetTextFormat(UINT format) {
    m_textFormat = format;
    if (m_hWnd) Invalidate(FALSE);
}

// UpdateWindow paints at once, so the splash appears even if the caller stays busy before it next
// handles messages.
void CSplashScreenEx::Show() {
    if (!m_hWnd) return;
    ::SetWindowPos(m_hWnd, nullptr, m_position.x, m_position.y, m_imageWidth, m_imageHeight,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::UpdateWindow(m_hWnd);
}

void CSplashScreenEx::Hide() {
    if (!m_hWnd) return;
    ShowWindow(SW_HIDE);
    // Destroying clears m_hWnd, so a later Show does nothing until Create is called again.
    DestroyWindow();
}

void CSplashScreenEx::DrawWindow(HDC dc) {
    if (m_image.GetSafeHandle()) {
        HDC mem = ::CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(mem, m_image.GetSafeHandle());
        ::BitBlt(dc, 0, 0, m_imageWidth, m_imageHeight, mem, 0, 0, SRCCOPY);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
    }
    HGDIOBJ oldFont = m_textFont.GetSafeHandle() ? ::SelectObject(dc, m_textFont.GetSafeHandle()) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_textColour);
    // DrawTextW may change its rectangle, for instance with DT_CALCRECT, so it works on a copy.
    RECT r = m_textRect;
    ::DrawTextW(dc, m_text, m_text.GetLength(), &r, m_textFormat);
    if (oldFont) ::SelectObject(dc, oldFont);
}

void CSplashScreenEx::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    DrawWindow(dc);
    ::EndPaint(m_hWnd, &ps);
}

LRESULT CSplashScreenEx::OnPrintClient(WPARAM wParam, LPARAM) {
    DrawWindow(reinterpret_cast<HDC>(wParam));
    return 0;
}

// Claims the erase as done, which avoids a flash of the class brush before the image is drawn.
BOOL CSplashScreenEx::OnEraseBkgnd(CDC*) { return TRUE; }

void CSplashScreenEx::OnTimer(UINT_PTR id) {
    if (id == kDisplayTimer) {
        KillTimer(kDisplayTimer);
        Hide();
        return;
    }
    CDialog::OnTimer(id);
}

LRESULT CSplashScreenEx::OnInput(WPARAM, LPARAM) {
    Hide();
    return 0;
}

LRESULT CSplashScreenEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_options & kHideOnInput) {
        switch (message) {
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_NCLBUTTONDOWN:
            case WM_NCRBUTTONDOWN:
            case WM_NCMBUTTONDOWN:
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
                // Returns without the default handling, because OnInput has destroyed the window
                // the message was for.
                return OnInput(wParam, lParam);
            default:
                break;
        }
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
