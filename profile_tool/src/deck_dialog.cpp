/*
 * Runs the tool's main window: a fixed 700 by 500 dialog that paints its own PNG skin and hosts
 * the Save and Store tabs. OnInitDialog loads the skins, builds the tab pages, reads the eight
 * slots and then marks the used ones, in that order, since each step needs the one before. The
 * skins live in the shared ToolState, while the title region and font belong to the dialog.
 * Closing with OK just hides the window; the registered exit message destroys it.
 */
#include "profile_tool/deck_dialog.h"

#include "common_ui/png_image.h"
#include "panel_shared.h"
#include "profile_tool/resource.h"
#include "profile_tool/tool_state.h"

using namespace deck;

BEGIN_MESSAGE_MAP(CKvOcDeckDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

namespace {

constexpr int kWidth = 700;
constexpr int kHeight = 500;
constexpr int kTitleHeight = 25;
const wchar_t kBannerText[] = L"The utility provide users to save/store the OC data";

// Returns null when the resource is absent or cannot be loaded, so callers test before drawing.
// DestroyWindow frees the images.
PngImage* LoadSkin(UINT id) {
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC res = ::FindResourceW(module, MAKEINTRESOURCEW(id), L"IMG_PNG");
    HGLOBAL data = res ? ::LoadResource(module, res) : nullptr;
    const void* bytes = data ? ::LockResource(data) : nullptr;
    return bytes ? LoadPngImageFromMemory(bytes, ::SizeofResource(module, res)) : nullptr;
}

// Right and bottom edges are exclusive: y 25 to 26 fills a single row.
void FillSolid(CDC* dc, int x0, int y0, int x1, int y1, COLORREF c) {
    CRect r(x0, y0, x1, y1);
    CBrush brush(c);
    dc->FillRect(&r, &brush);
}

void Frame(CDC* dc, int x0, int y0, int x1, int y1, COLORREF c) {
    CRect r(x0, y0, x1, y1);
    CBrush brush(c);
    dc->FrameRect(&r, &brush);
}

}  // namespace

CKvOcDeckDlg::CKvOcDeckDlg() : CDialog(IDD_KVOCDECK_DIALOG) {}

CKvOcDeckDlg::~CKvOcDeckDlg() = default;

void CKvOcDeckDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_DECK_TAB, m_tab);
}

BOOL CKvOcDeckDlg::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches m_tab; the tab cannot be used before it.
    CDialog::OnInitDialog();
    m_hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    ToolState& tool = Tool();
    // The order must follow the SkinImage enum, as the loop index serves both arrays.
    const UINT ids[kSkinCount] = {IDR_SKIN_TITLE, IDR_SKIN_BODY, IDR_SKIN_BOTTOM, IDR_SKIN_BANNER};
    for (int i = 0; i < kSkinCount; ++i)
        if (!tool.skins[i]) tool.skins[i] = LoadSkin(ids[i]);
    // Two regions come from the same image because SetWindowRgn takes one over for good;
    // m_titleRegion keeps the other for the hit test in OnLButtonDown.
    HRGN windowRegion = CreateRegionFromAlpha(tool.skins[kSkinTitle]);
    if (HRGN title = CreateRegionFromAlpha(tool.skins[kSkinTitle])) m_titleRegion.Attach(title);

    m_tab.InsertItem(0, L"     Save     ");
    m_tab.InsertItem(1, L"     Store     ");
    m_tab.SetWindowPos(nullptr, 5, 137, 690, 310, SWP_NOZORDER | SWP_NOACTIVATE);
    m_tab.ShowWindow(SW_SHOW);
    // Needs both tab items in place, because the pages are laid out below the first item's
    // rectangle.
    m_tab.CreatePages();

    // The result is ignored on purpose of start-up: a slot that cannot be read is shown as empty
    // and the window still opens. The reads run on this thread, so a copy that does not finish
    // holds up the window for two seconds or more.
    for (int n = 0; n < kSlotCount; ++n) ReadAndDerive(n);
    m_tab.MarkAtStartup();

    m_font.CreatePointFont(120, L"Arial");
    if (CWnd* ok = GetDlgItem(IDOK)) {
        ok->SetFont(&m_font);
        ok->SetWindowText(L"Close");
        ok->SetWindowPos(nullptr, 535, 460, 110, 30, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetWindowText(HP_TITLE_OCDECK);
    EnableWindow(TRUE);

    // The title bar's opaque pixels and everything below it.
    if (windowRegion) {
        HRGN body = ::CreateRectRgn(0, kTitleHeight, kWidth, kHeight);
        ::CombineRgn(windowRegion, windowRegion, body, RGN_OR);
        ::DeleteObject(body);
        // On success the system owns the region, so it is deleted here just when the call fails.
        if (!SetWindowRgn(windowRegion, TRUE)) ::DeleteObject(windowRegion);
    }
    return TRUE;
}

// The tab is destroyed explicitly before the dialog. If the system removed it as a child window,
// its DestroyWindow override would not run and the pages' fonts, pens and brushes would not be
// released there.
BOOL CKvOcDeckDlg::DestroyWindow() {
    ToolState& tool = Tool();
    for (PngImage*& image : tool.skins) {
        FreePngImage(image);
        // Clearing the shared pointer keeps later painting off the freed image and lets
        // OnInitDialog load it again.
        image = nullptr;
    }
    m_font.DeleteObject();
    m_titleRegion.DeleteObject();
    if (m_tab.m_hWnd) m_tab.DestroyWindow();
    return m_hWnd ? CDialog::DestroyWindow() : TRUE;
}

LRESULT CKvOcDeckDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    UINT exit = Tool().exitMessage;
    // The test for zero keeps an unset exit message from matching message 0 (WM_NULL), which would
    // destroy the window.
    if (exit && message == exit) {
        DestroyWindow();
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// "Close" and Enter hide the window; the panel shows it again.
void CKvOcDeckDlg::OnOK() { ShowWindow(SW_HIDE); }

// Draws just the minimised icon; the normal look comes from OnEraseBkgnd.
void CKvOcDeckDlg::OnPaint() {
    if (!IsIconic()) {
        Default();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    CRect r;
    GetClientRect(&r);
    int cx = ::GetSystemMetrics(SM_CXICON), cy = ::GetSystemMetrics(SM_CYICON);
    dc.DrawIcon((r.Width() - cx + 1) / 2, (r.Height() - cy + 1) / 2, m_hIcon);
}

HCURSOR CKvOcDeckDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

// Paints in layers from the top down, skipping skins that did not load. The body skin is a single
// row stretched over the 475 rows below the title. Colours are in COLORREF order, blue first:
// 0xED8530 is red 0x30, green 0x85, blue 0xED.
BOOL CKvOcDeckDlg::OnEraseBkgnd(CDC* dc) {
    ToolState& tool = Tool();
    HDC h = dc->GetSafeHdc();
    if (tool.skins[kSkinTitle]) DrawPngImage(h, 0, 0, kWidth, kTitleHeight, tool.skins[kSkinTitle], 0, 0);
    if (tool.skins[kSkinBody])
        StretchDrawPngImage(h, 0, kTitleHeight, kWidth, kHeight - kTitleHeight, tool.skins[kSkinBody], 0, 0, kWidth, 1);
    if (tool.skins[kSkinBottom]) DrawPngImage(h, 0, kHeight - 1, kWidth, 1, tool.skins[kSkinBottom], 0, 0);
    FillSolid(dc, 1, 25, 699, 26, 0xED8530);
    if (tool.skins[kSkinBanner]) DrawPngImage(h, 0, 27, kWidth, 85, tool.skins[kSkinBanner], 0, 0);
    Frame(dc, 1, 26, 699, 112, 0x222222);
    FillSolid(dc, 1, 112, 699, 132, 0xFEFEFE);
    Frame(dc, 1, 112, 699, 132, 0x222222);
    // An erase that comes before OnInitDialog has made the font falls back to the DC's current
    // one.
    CFont* old = m_font.GetSafeHandle() ? dc->SelectObject(&m_font) : nullptr;
    CRect strip(1, 112, 699, 132);
    dc->DrawText(kBannerText, -1, &strip, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (old) dc->SelectObject(old);
    return TRUE;
}

// A press on an opaque title pixel becomes a system command; presses elsewhere take the dialog's
// usual path.
void CKvOcDeckDlg::OnLButtonDown(UINT flags, CPoint point) {
    if (m_titleRegion.GetSafeHandle() && m_titleRegion.PtInRegion(point)) {
        SendMessage(WM_SYSCOMMAND, 0xF012, 0);
        return;
    }
    CDialog::OnLButtonDown(flags, point);
}
