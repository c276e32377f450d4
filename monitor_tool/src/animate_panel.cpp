/*
 * Builds and paints one page panel: an owner-drawn static control with a caption band on top and a
 * sensor list as its child below. CreatePanel makes the window, then the caption font and text,
 * then the list. Painting runs from DrawItem through DrawBackground, which composes skin and
 * caption in an off-screen bitmap and copies the result out in one step. The skin strip comes from
 * the shared tool state, or from the panel's own copy when none is there.
 */
#include "monitor_tool/animate_panel.h"

#include "monitor_tool/resource.h"
#include "monitor_tool/tool_state.h"

IMPLEMENT_DYNAMIC(CAnimatePanel, CStatic)

BEGIN_MESSAGE_MAP(CAnimatePanel, CStatic)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

LPCWSTR PanelCaptionForId(UINT id) {
    switch (id) {
        case IDC_PANEL_VOLTAGE:
            return L"Voltage";
        case IDC_PANEL_FAN:
            return L"Fan";
        case IDC_PANEL_TEMP:
            return L"Temperature";
        default:
            return L"";
    }
}

CAnimatePanel::CAnimatePanel() : m_captionFontDesc() {}

CAnimatePanel::~CAnimatePanel() = default;

BOOL CAnimatePanel::CreatePanel(const RECT& rect, CWnd* parent, UINT id) {
    if (!Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, rect, parent, id)) return FALSE;

    HDC screen = ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    m_captionFontDesc = LOGFONTW();
    // A negative height asks for character height rather than cell height: 14 points at 96 dpi
    // give -(1344 / 72) = -18, cut to whole pixels.
    m_captionFontDesc.lfHeight = -(14 * dpi / 72);
    m_captionFontDesc.lfWeight = FW_NORMAL;
    m_captionFontDesc.lfCharSet = ANSI_CHARSET;
    m_captionFontDesc.lfOutPrecision = OUT_STROKE_PRECIS;
    m_captionFontDesc.lfClipPrecision = CLIP_STROKE_PRECIS;
    m_captionFontDesc.lfQuality = DRAFT_QUALITY;
    m_captionFontDesc.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    lstrcpynW(m_captionFontDesc.lfFaceName, L"Arial", LF_FACESIZE);
    m_captionFont.CreateFontIndirect(&m_captionFontDesc);

    m_caption = PanelCaptionForId(id);

    RECT client;
    GetClientRect(&client);
    // Keeps the top 30 pixels free for the caption, the same band DrawCaption centres its text in.
    client.top += 30;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOSEL |
                  LBS_NOINTEGRALHEIGHT;
    if (!m_list.Create(style, client, this, 0)) return FALSE;
    m_list.SetTextStyle(L"Arial", RGB(0xFA, 0xFA, 0xFA), 0xFFFF00, TRUE, 0, 2);
    return TRUE;
}

BOOL CAnimatePanel::DestroyWindow() {
    if (m_list.m_hWnd) m_list.DestroyWindow();
    m_captionFont.DeleteObject();
    return CStatic::DestroyWindow();
}

// Reports the background as erased, so no separate fill flashes before DrawBackground covers the
// whole client area.
BOOL CAnimatePanel::OnEraseBkgnd(CDC*) { return TRUE; }

void CAnimatePanel::DrawItem(LPDRAWITEMSTRUCT dis) { DrawBackground(CDC::FromHandle(dis->hDC)); }

void CAnimatePanel::DrawBackground(CDC* dc) {
    if (!dc || !m_hWnd) return;
    RECT client;
    GetClientRect(&client);
    int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0) return;

    HBITMAP strip = hwmtool::Tool().frameBody;
    if (!strip) {
        // Loaded on the first paint that needs it and kept in the member for later ones.
        if (!m_ownStrip.GetSafeHandle()) m_ownStrip.LoadBitmap(IDB_FRAME_BODY);
        strip = static_cast<HBITMAP>(m_ownStrip.GetSafeHandle());
    }

    HDC target = dc->GetSafeHdc();
    HDC mem = ::CreateCompatibleDC(target);
    HBITMAP bitmap = ::CreateCompatibleBitmap(target, w, h);
    HGDIOBJ oldBitmap = ::SelectObject(mem, bitmap);
    if (strip) {
        // The strip's pixels under the panel's place in the main window.
        RECT wr;
        ::GetWindowRect(m_hWnd, &wr);
        // The panel's left edge in root window coordinates picks the strip column to start from,
        // so the skin runs on without a seam. A panel 400 wide at x = 20 takes columns 20 to 419,
        // and the single row is stretched to the full height.
        POINT p = {wr.left, wr.top};
        HWND top = ::GetAncestor(m_hWnd, GA_ROOT);
        if (top) ::ScreenToClient(top, &p);
        int srcWidth = w > 532 ? 532 : w;
        HDC src = ::CreateCompatibleDC(target);
        HGDIOBJ old = ::SelectObject(src, strip);
        ::SetStretchBltMode(mem, COLORONCOLOR);
        ::StretchBlt(mem, 0, 0, w, h, src, p.x, 0, srcWidth, 1, SRCCOPY);
        ::SelectObject(src, old);
        ::DeleteDC(src);
    }
    CDC memDc;
    memDc.Attach(mem);
    DrawCaption(&memDc);
    // Gives the DC back before memDc's destructor could delete it; the raw handle is still needed
    // for the copy below.
    memDc.Detach();
    ::BitBlt(target, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(mem);
}

void CAnimatePanel::DrawCaption(CDC* dc) {
    RECT client;
    GetClientRect(&client);
    HDC hdc = dc->GetSafeHdc();
    HGDIOBJ oldFont = m_captionFont.GetSafeHandle() ? ::SelectObject(hdc, m_captionFont.GetSafeHandle()) : nullptr;
    ::SetBkMode(hdc, TRANSPARENT);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    // The text rectangle moved 2 pixels right and down, drawn first so that the light text lands
    // on top.
    RECT shadow = {2, 2, client.right + 2, 32};
    ::SetTextColor(hdc, RGB(0, 0, 0));
    ::DrawTextW(hdc, m_caption, m_caption.GetLength(), &shadow, format);
    RECT text = {0, 0, client.right, 30};
    ::SetTextColor(hdc, RGB(0xFA, 0xFA, 0xFA));
    ::DrawTextW(hdc, m_caption, m_caption.GetLength(), &text, format);
    if (oldFont) ::SelectObject(hdc, oldFont);
}
