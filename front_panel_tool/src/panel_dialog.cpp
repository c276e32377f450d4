/*
 * Runs the front panel's window: a skinned frame with a display and eight keys, linked to a device
 * on COM1. Clicks reach the board object through KeyClick, while serial notices and the frame
 * timer reach it through Receive; it is handed the shared menu state, and painting then draws the
 * page named by sel[0]. The menu, the skin and the frame bitmaps live in fpanel::Tool(), outside
 * the dialog. PanelLinkFlag tells whether keys and pages are of use. OnInitDialog builds the parts
 * in an order they depend on, and DestroyWindow releases them once.
 */
#include "front_panel/panel_dialog.h"

#include <string>

#include "common_ui/helpers.h"
#include "common_ui/png_image.h"
#include "common_ui/skin_frame.h"
#include "front_panel/resource.h"
#include "front_panel/serial_link.h"
#include "front_panel/tool_state.h"
#include "panel_shared.h"

namespace {

const int kWidth = 532;
const int kHeight = 346;
const int kBodyRows = 395;
const int kTailTop = 255;
// The skin picture's block shown over the frame, and its display block.
const RECT kSkinBlock = {0, 0, 438, 122};
const POINT kSkinAt = {42, 113};
// An offset inside the picture, while kSkinAt is a place in the window. DrawPanel uses it to lay
// the part of the skin behind the display again without the rest.
const POINT kSkinDisplay = {102, 22};
const wchar_t kSkinFile[] = L"Skin\\CPU Fan.kch";
const wchar_t kTitleShown[] = L"ZE DO Razov";

struct KeyPlace {
    RECT rect;
    UINT face;
};
// In order of key number: entry k becomes control IDC_KEY1 + k, whose click is handled as key k +
// 1. Each place is 20 by 20, and the entries must stay in step with the message map.
const KeyPlace kKeys[8] = {
    {{86, 204, 106, 224}, IDB_KEY1},  {{127, 205, 147, 225}, IDB_KEY2}, {{167, 205, 187, 225}, IDB_KEY3},
    {{209, 206, 229, 226}, IDB_KEY4}, {{287, 207, 307, 227}, IDB_KEY5}, {{328, 206, 348, 226}, IDB_KEY6},
    {{369, 207, 389, 227}, IDB_KEY7}, {{411, 207, 431, 227}, IDB_KEY8},
};

// The number of the serial notification, registered at start-up.
UINT g_comMsg = CSerialWnd::DefaultComMsg();

// The caller owns the bitmap and has to delete it.
HBITMAP LoadResourceBitmap(UINT id) { return ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id)); }

}  // namespace

// ---- CGraphicButtonMask --------------------------------------------------------

IMPLEMENT_DYNAMIC(CGraphicButtonMask, CWnd)

BEGIN_MESSAGE_MAP(CGraphicButtonMask, CWnd)
    ON_WM_ENABLE()
END_MESSAGE_MAP()

CGraphicButtonMask::~CGraphicButtonMask() {
    // This reaches the class's own DestroyWindow, which deletes the button and clears the pointer;
    // the delete below then only matters for a button whose host has no window.
    if (m_hWnd) DestroyWindow();
    delete m_button;
}

// Makes a host window and a button that fills it. The host can be cut to a shape, while the button
// carries the control id. A second call keeps the host where it is and replaces only the button.
BOOL CGraphicButtonMask::Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!m_hWnd && !CWnd::CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, rect, parent, 0))
        return FALSE;
    if (m_button) {
        if (m_button->m_hWnd) m_button->DestroyWindow();
        delete m_button;
        m_button = nullptr;
    }
    m_button = new CGraphicButton;
    // The button's place is measured from the host's corner, so {86, 204, 106, 224} becomes {0, 0,
    // 20, 20}.
    RECT inside = {0, 0, rect.right - rect.left, rect.bottom - rect.top};
    m_button->Create(caption, style, inside, this, id);
    return TRUE;
}

// The button goes before its host: destroying the host would take the child window with it, while
// the button's object still has to be deleted here.
BOOL CGraphicButtonMask::DestroyWindow() {
    if (m_button) {
        if (m_button->m_hWnd) m_button->DestroyWindow();
        delete m_button;
        m_button = nullptr;
    }
    return m_hWnd ? CWnd::DestroyWindow() : FALSE;
}

BOOL CGraphicButtonMask::SetMaskBitmaps(UINT mask, UINT normal, UINT hover, UINT pressed, UINT disabled) {
    // Create has to come first, as the faces go to the button's window.
    if (!m_button || !m_button->m_hWnd) return FALSE;
    // A mask of 0 leaves the host's shape as it is.
    if (mask) {
        HBITMAP bitmap = LoadResourceBitmap(mask);
        HRGN region = bitmap ? BitmapToRegion(bitmap) : nullptr;
        if (bitmap) ::DeleteObject(bitmap);
        // Once SetWindowRgn succeeds the system owns the region, so it is deleted here only on
        // failure. The mask bitmap is needed no longer than it takes to make the region.
        if (region && !SetWindowRgn(region, TRUE)) ::DeleteObject(region);
    }
    return m_button->SetBitmaps(normal, hover, pressed, disabled, mask);
}

// The button notifies its parent, which is this host and not the dialog, so the click is passed up
// under the same id for the dialog's message map to find. It is posted, so the button finishes its
// own click handling before the dialog acts.
BOOL CGraphicButtonMask::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (m_button && reinterpret_cast<HWND>(lParam) == m_button->m_hWnd && HIWORD(wParam) == BN_CLICKED) {
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_COMMAND, MAKEWPARAM(LOWORD(wParam), BN_CLICKED), lParam);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CGraphicButtonMask::OnEnable(BOOL enable) {
    // The button shows its disabled face with its host.
    if (m_button && m_button->m_hWnd) m_button->EnableWindow(enable);
}

// ---- CCxOcPanelDlg -------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCxOcPanelDlg, CDialog)

BEGIN_MESSAGE_MAP(CCxOcPanelDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_ERASEBKGND()
    ON_WM_NCHITTEST()
    ON_WM_CLOSE()
    ON_BN_CLICKED(IDC_HIDE_BUTTON, &CCxOcPanelDlg::OnHideButtonClick)
    ON_BN_CLICKED(IDC_MIN_BUTTON, &CCxOcPanelDlg::OnMinButtonClick)
    ON_BN_CLICKED(IDC_KEY1, &CCxOcPanelDlg::OnKey1Click)
    ON_BN_CLICKED(IDC_KEY1 + 1, &CCxOcPanelDlg::OnKey2Click)
    ON_BN_CLICKED(IDC_KEY1 + 2, &CCxOcPanelDlg::OnKey3Click)
    ON_BN_CLICKED(IDC_KEY1 + 3, &CCxOcPanelDlg::OnKey4Click)
    ON_BN_CLICKED(IDC_KEY1 + 4, &CCxOcPanelDlg::OnKey5Click)
    ON_BN_CLICKED(IDC_KEY1 + 5, &CCxOcPanelDlg::OnKey6Click)
    ON_BN_CLICKED(IDC_KEY1 + 6, &CCxOcPanelDlg::OnKey7Click)
    ON_BN_CLICKED(IDC_KEY1 + 7, &CCxOcPanelDlg::OnKey8Click)
    ON_REGISTERED_MESSAGE(g_comMsg, &CCxOcPanelDlg::OnSerialMsg)
    ON_WM_TIMER()
    ON_WM_POWERBROADCAST()
END_MESSAGE_MAP()

CCxOcPanelDlg::CCxOcPanelDlg() : CDialog(IDD_CXOCPANEL_DIALOG) { fpanel::Tool().menu = PanelMenuState{}; }

CCxOcPanelDlg::~CCxOcPanelDlg() {
    // Done here and not left to CDialog's destructor, by which time this class's DestroyWindow
    // would no longer be the one called.
    if (m_hWnd) DestroyWindow();
}

fpanel::MenuFlags& CCxOcPanelDlg::Flags() { return fpanel::Tool().flags; }

const HwmShareBlock* CCxOcPanelDlg::SensorBlock() { return fpanel::Tool().SensorBlockView; }

BOOL CCxOcPanelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    fpanel::ToolState& tool = fpanel::Tool();
    m_icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    SetIcon(m_icon, TRUE);
    SetIcon(m_icon, FALSE);

    ::InitializeCriticalSection(&m_levelLock);
    ::InitializeCriticalSection(&m_selectionLock);
    // Set only when both locks exist. The menu setters and DestroyWindow test it, so a change of
    // level or selection before this point is dropped.
    m_locksReady = true;

    // Needed before the port opens, since OnLinkOpened and ArmFrameTimer below work on it.
    m_board = fpanel::CreateBoardObject(fpanel::BoardType(), this);

    // The frame bitmaps stay in the shared state when the dialog goes, so they are loaded only if
    // a former dialog has not done so.
    if (!tool.frameHead) tool.frameHead = LoadResourceBitmap(IDB_FRAME_HEAD);
    if (!tool.frameBody) tool.frameBody = LoadResourceBitmap(IDB_FRAME_BODY);
    if (!tool.frameTail) tool.frameTail = LoadResourceBitmap(IDB_FRAME_TAIL);

    std::wstring skin = tool.toolFolder + kSkinFile;
    // A result of -1 is taken as no such file and gets its own message, apart from a file that
    // does not load as a picture. The dialog goes on either way, as painting skips a null skin.
    if (GetFileDosDateTime(skin) == -1) {
        AfxMessageBox(L"Cannot find panel skin image");
    } else {
        tool.skin = LoadPngImage(skin.c_str());
        if (!tool.skin) AfxMessageBox(L"The panel skin image file format is incorrectly.");
    }

    // Has to follow the loading of the frame bitmaps, from which the window's region is made.
    PlaceWindow();

    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
    m_btnHide.Create(L"", style, CRect(460, 80, 476, 96), this, IDC_HIDE_BUTTON);
    m_btnHide.SetBitmaps(IDB_HIDE_NORMAL, IDB_HIDE_HOVER, IDB_HIDE_PRESSED, IDB_HIDE_NORMAL);
    m_btnMin.Create(L"", style, CRect(441, 80, 457, 96), this, IDC_MIN_BUTTON);
    m_btnMin.SetBitmaps(IDB_MIN_NORMAL, IDB_MIN_HOVER, IDB_MIN_PRESSED, IDB_MIN_NORMAL);
    for (int k = 0; k < 8; ++k) {
        // The faces are set only on a key that was created, as SetMaskBitmaps needs the button's
        // window.
        if (m_keys[k].Create(L"", style, kKeys[k].rect, this, IDC_KEY1 + k))
            m_keys[k].SetMaskBitmaps(IDB_KEY_MASK, kKeys[k].face, IDB_KEY_HOVER, IDB_KEY_PRESSED, IDB_KEY1);
    }

    m_enterGlyph = LoadResourceBitmap(IDB_ENTER_GLYPH);
    m_backGlyph = LoadResourceBitmap(IDB_BACK_GLYPH);

    m_version = GetProductVersionString(GetFileName()).c_str();
    // The display's and the title's sizes of the same face, made once.
    const int points[] = {10, 12, 14};
    // Runs in step with points: 10 for the version line, 12 for the display's pages and 14 for the
    // title.
    CFont* fonts[] = {&m_font, &m_pageFont, &m_titleFont};
    for (int i = 0; i < 3; ++i) {
        LOGFONTW lf = ToolFontSpec(points[i], FF_SWISS);
        fonts[i]->CreateFontIndirect(&lf);
    }

    SetWindowText(HP_TITLE_CXOCPANEL);

    SerialOpen(L"COM1", this);
    // While the flag is 0, KeyClick drops clicks and DrawPanel shows the text for a missing panel
    // in place of the pages.
    PanelLinkFlag = fpanel::SerialSetup() ? 1 : 0;
    if (m_board && PanelLinkFlag) m_board->OnLinkOpened(&tool.menu);
    // Comes after OnLinkOpened, so that it sees any frame the board began to wait for there.
    ArmFrameTimer();

    ReadClock();
    SetTimer(kClockTimer, 1000);

    DisableKeys(!PanelLinkFlag);
    return TRUE;
}

void CCxOcPanelDlg::PlaceWindow() {
    fpanel::ToolState& tool = fpanel::Tool();
    PlaceToolWindow(m_hWnd, kWidth, kHeight);
    SetSkinFrameRegion(m_hWnd, {tool.frameHead, tool.frameBody, tool.frameTail}, kTailTop);
}

void CCxOcPanelDlg::ReadClock() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    m_hour = static_cast<short>(now.wHour);
    m_minute = static_cast<short>(now.wMinute);
    m_second = static_cast<short>(now.wSecond);
}

// ---- the end ---------------------------------------------------------------------

BOOL CCxOcPanelDlg::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    // The release runs once even if the call is repeated. The flag is set before anything is
    // freed, so a call that comes back in while the child windows go finds the work taken.
    if (!m_tornDown) {
        m_tornDown = true;
        KillTimer(kClockTimer);
        if (m_enterGlyph) ::DeleteObject(m_enterGlyph);
        if (m_backGlyph) ::DeleteObject(m_backGlyph);
        m_enterGlyph = m_backGlyph = nullptr;
        for (int k = 7; k >= 0; --k)
            if (m_keys[k].m_hWnd) m_keys[k].DestroyWindow();
        if (m_btnHide.m_hWnd) m_btnHide.DestroyWindow();
        if (m_btnMin.m_hWnd) m_btnMin.DestroyWindow();
        m_font.DeleteObject();
        m_pageFont.DeleteObject();
        m_titleFont.DeleteObject();
        fpanel::ToolState& tool = fpanel::Tool();
        FreePngImage(tool.skin);
        // Cleared because the skin lives in the shared state: a paint that still comes skips it,
        // and the next dialog starts from null.
        tool.skin = nullptr;
        // The link closes while the board still exists, because the board is told through
        // OnLinkClosed. The locks go after both, once the board can no longer lead to a menu
        // setter.
        ClosePanelLink();
        m_board.reset();
        if (m_locksReady) {
            ::DeleteCriticalSection(&m_levelLock);
            ::DeleteCriticalSection(&m_selectionLock);
            m_locksReady = false;
        }
    }
    return CDialog::DestroyWindow();
}

LRESULT CCxOcPanelDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    UINT exitMessage = fpanel::Tool().exitMessage;
    // An exitMessage of 0 means none is set and has to be tested, as WM_NULL is 0 too. The quit is
    // only posted, so the message still gets its usual handling below.
    if (exitMessage && message == exitMessage) ::PostQuitMessage(0);
    return CDialog::WindowProc(message, wParam, lParam);
}

// ---- the menu's setters --------------------------------------------------------

void CCxOcPanelDlg::SetMenuLevel(int level) {
    // Outside the life of the locks the change is dropped, as there is nothing to enter.
    if (!m_locksReady) return;
    ::EnterCriticalSection(&m_levelLock);
    fpanel::Tool().menu.level = level;
    ::LeaveCriticalSection(&m_levelLock);
}

void CCxOcPanelDlg::SetMenuSelection(int index, int value) {
    // The menu has selections 0 to 3; any other index is ignored so that nothing beside sel is
    // written.
    if (!m_locksReady || index < 0 || index > 3) return;
    ::EnterCriticalSection(&m_selectionLock);
    fpanel::Tool().menu.sel[index] = value;
    ::LeaveCriticalSection(&m_selectionLock);
}

void CCxOcPanelDlg::SetSaveMark(uint8_t mark) { fpanel::Tool().menu.mark = mark; }

void CCxOcPanelDlg::DisableKeys(bool disable) {
    // Enabling works on the host windows; each passes the state on to its button in OnEnable.
    for (CGraphicButtonMask& key : m_keys)
        if (key.m_hWnd && ::IsWindow(key.m_hWnd)) key.EnableWindow(!disable);
}

// ---- keys and the link -----------------------------------------------------------

void CCxOcPanelDlg::KeyClick(int key) {
    // Without a board there is no one to take the key, and without a link nowhere to send it.
    if (!m_board || !PanelLinkFlag) return;
    m_board->OnKey(key, &fpanel::Tool().menu);
    // Its echo is awaited.
    ArmFrameTimer();
}

void CCxOcPanelDlg::OnKey1Click() { KeyClick(1); }
void CCxOcPanelDlg::OnKey2Click() { KeyClick(2); }
void CCxOcPanelDlg::OnKey3Click() { KeyClick(3); }
void CCxOcPanelDlg::OnKey4Click() { KeyClick(4); }
void CCxOcPanelDlg::OnKey5Click() { KeyClick(5); }
void CCxOcPanelDlg::OnKey6Click() { KeyClick(6); }
void CCxOcPanelDlg::OnKey7Click() { KeyClick(7); }
void CCxOcPanelDlg::OnKey8Click() { KeyClick(8); }

// Sends a single byte, the first of the key's storage.
void CCxOcPanelDlg::WriteKey(PanelKeyCode key) { fpanel::SerialWrite(&key, 1, nullptr, nullptr, INFINITE); }

// Gives the bytes read and a time stamp for each; arrivals needs as many entries as buffer. The
// return value is the number of bytes, and lineError is set apart from it, so bytes can come
// together with an error.
int CCxOcPanelDlg::ReadInput(uint8_t* buffer, int capacity, uint32_t* arrivals, bool* lineError) {
    DWORD stamps[fpanel::CMainboardTypeCtrl::kReadSize];
    DWORD read = 0, errors = 0;
    *lineError = false;
    if (capacity <= 0) return 0;
    // The stamps go to a fixed local array first, so one read takes at most kReadSize bytes
    // however large the caller's buffer is.
    if (capacity > fpanel::CMainboardTypeCtrl::kReadSize) capacity = fpanel::CMainboardTypeCtrl::kReadSize;
    fpanel::SerialRead(buffer, static_cast<DWORD>(capacity), &read, nullptr, INFINITE, stamps, &errors);
    *lineError = (errors & (CE_FRAME | CE_OVERRUN | CE_RXPARITY | CE_RXOVER | CE_BREAK)) != 0;
    // The count is held to the capacity again, so the copy below stays inside both stamp arrays.
    int count = read > static_cast<DWORD>(capacity) ? capacity : static_cast<int>(read);
    for (int i = 0; i < count; ++i) arrivals[i] = stamps[i];
    return count;
}

LRESULT CCxOcPanelDlg::OnSerialMsg(WPARAM wParam, LPARAM) {
    // A line error or a break is read with the bytes it spoiled.
    if ((LOWORD(wParam) & (EV_RXCHAR | EV_ERR | EV_BREAK)) && m_board) Receive();
    return 0;
}

void CCxOcPanelDlg::Receive() {
    // m_board must not be null here; both callers test it. The timer is armed afterwards because
    // the bytes may have completed a frame or begun a new one.
    m_board->OnReceive(&fpanel::Tool().menu);
    ArmFrameTimer();
}

void CCxOcPanelDlg::ArmFrameTimer() {
    // INFINITE stands for no frame waited for, which is also the answer without a board. Otherwise
    // the timer is set to 1 ms past the remaining time, so 0 gives 1 and 50 gives 51; setting it
    // again replaces the earlier one, so a single deadline is alive.
    DWORD due = m_board ? m_board->PendingFrameDueIn() : INFINITE;
    if (due == INFINITE)
        KillTimer(kFrameTimer);
    else
        SetTimer(kFrameTimer, due + 1);
}

void CCxOcPanelDlg::ShowTransmitError() {
    // The link is served while the box is up (its loop dispatches the
    // notices and the timer, armed first as the link starts over meanwhile);
    // what goes wrong meanwhile needs no second box.
    ArmFrameTimer();
    if (m_transmitErrorShown) return;
    m_transmitErrorShown = true;
    ::MessageBoxW(m_hWnd, L"Data transmit error!", HP_TITLE_CXOCPANEL, MB_OK | MB_ICONERROR);
    m_transmitErrorShown = false;
}

void CCxOcPanelDlg::OnTimer(UINT_PTR id) {
    if (id == kFrameTimer) {
        // One-shot: off before a message box could let it fire again.
        KillTimer(kFrameTimer);
        // What has come is read before anything is given up.
        if (m_board) Receive();
    }
    // Both timers come through here, so a change made by Receive shows at once and does not wait
    // for the next clock tick.
    ReadClock();
    RedrawDisplay();
    Default();
}

// Only the display is marked, to spare the rest of the window. Asking for an erase has
// OnEraseBkgnd lay the background again, so old text does not show through the new.
void CCxOcPanelDlg::RedrawDisplay() {
    RECT area = fpanel::kDisplayArea;
    InvalidateRect(&area, TRUE);
}

void CCxOcPanelDlg::OpenPanelLink() {
    SerialOpen(L"COM1", this);
    // The port must be both set up and open before the board is told to start over. A failure acts
    // only while the flag says the link is up, so a repeated one changes nothing more.
    if (fpanel::SerialSetup() && fpanel::PanelPort().IsOpen()) {
        if (m_board) m_board->OnLinkOpened(&fpanel::Tool().menu);
        ArmFrameTimer();
    } else if (PanelLinkFlag) {
        // A port that will not open leaves the keys of no use.
        PanelLinkFlag = 0;
        DisableKeys(true);
        RedrawDisplay();
    }
}

// PanelLinkFlag is left as it is, so the display keeps its page while the port is closed for a
// suspend. The timer is stopped because no frame can arrive any more.
void CCxOcPanelDlg::ClosePanelLink() {
    fpanel::SerialClose();
    KillTimer(kFrameTimer);
    if (m_board) m_board->OnLinkClosed();
}

UINT CCxOcPanelDlg::OnPowerBroadcast(UINT event, LPARAM) {
    switch (event) {
        case PBT_APMQUERYSUSPEND:
            // Kept with an or: a second query finds the port already closed and would otherwise
            // forget that it had been open.
            m_closedForSuspend = m_closedForSuspend || fpanel::PanelPort().IsOpen();
            ClosePanelLink();
            break;
        case PBT_APMQUERYSUSPENDFAILED:
            // Another program refused the suspend: the port opens again and,
            // as what the panel sent meanwhile is lost, the link starts over.
            if (!m_closedForSuspend) break;
            m_closedForSuspend = false;
            OpenPanelLink();
            break;
        case PBT_APMRESUMESUSPEND:
            // The port is opened here whether or not it was open before. The flag is cleared so
            // that a refusal coming later does not open it a second time.
            m_closedForSuspend = false;
            OpenPanelLink();
            break;
    }
    // For a suspend query, TRUE means consent.
    return TRUE;
}

// ---- the frame -----------------------------------------------------------------------

void CCxOcPanelDlg::OnPaint() {
    // A minimised window shows only its icon, so the panel is not drawn.
    if (PaintIconicWindow(m_hWnd, m_icon)) return;
    // The default handling comes first: it has the background erased and marks the window as
    // painted, without which WM_PAINT would come again and again. The display is then drawn on top
    // through a separate DC.
    Default();
    CDC* dc = GetDC();
    if (!dc) return;
    DrawPanel(dc);
    ReleaseDC(dc);
}

void CCxOcPanelDlg::DrawPanel(CDC* dc) {
    HDC target = dc->GetSafeHdc();
    if (!target) return;
    fpanel::ToolState& tool = fpanel::Tool();
    const RECT& area = fpanel::kDisplayArea;
    // The skin behind the display is laid before any text, so each drawing starts from a fresh
    // background.
    if (tool.skin)
        DrawPngImage(target, area.left, area.top, area.right - area.left, area.bottom - area.top, tool.skin,
                     kSkinDisplay.x, kSkinDisplay.y);
    HFONT font = static_cast<HFONT>(m_pageFont.GetSafeHandle());
    // Tested before the board, so the text for a missing panel shows even when there is no board
    // object.
    if (!PanelLinkFlag) {
        fpanel::PaintView(target, font, nullptr, nullptr, fpanel::NotConnectedView());
        return;
    }
    if (!m_board) return;
    PanelMenuState* state = &tool.menu;
    switch (state->sel[0]) {
        case fpanel::kPageMonitor:
            m_board->DrawHWM(target, font, m_enterGlyph, m_backGlyph, state);
            break;
        case fpanel::kPageOverclock:
            m_board->DrawOC(target, font, m_enterGlyph, m_backGlyph, state);
            break;
        case fpanel::kPageDeckSetting:
            m_board->DrawOCDeck(target, font, m_enterGlyph, m_backGlyph, state);
            break;
        case fpanel::kPageDeckUse:
            m_board->DrawOCDeckUsePage(target, font, m_enterGlyph, m_backGlyph, state);
            break;
        case fpanel::kPageFan:
            m_board->DrawFanControl(target, font, m_enterGlyph, m_backGlyph, state);
            break;
        // Any other page number shows the clock, the same choice as in ViewOf.
        default:
            m_board->DrawRTC(target, font, 0, 0, 0);
            break;
    }
}

HCURSOR CCxOcPanelDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_icon); }

BOOL CCxOcPanelDlg::OnEraseBkgnd(CDC* dc) {
    HDC target = dc ? dc->GetSafeHdc() : nullptr;
    // The frame is composed off screen and copied over in one go, which avoids flicker. On failure
    // FALSE tells Windows that the background is still to be erased.
    if (!PaintClientBuffered(m_hWnd, target, [this](HDC canvas, const RECT& client) {
            PaintFrame(canvas, client);
            return true;
        }))
        return FALSE;

    // The title and the version over the frame.
    SkinFrameText text;
    text.title = kTitleShown;
    text.titleFont = static_cast<HFONT>(m_titleFont.GetSafeHandle());
    text.titleFormat = DT_CENTER | DT_SINGLELINE | DT_NOPREFIX;
    text.version = static_cast<LPCWSTR>(m_version);
    text.versionFont = static_cast<HFONT>(m_font.GetSafeHandle());
    text.versionRect = {16, 235, 460, 255};
    // Drawn straight to the target after the copy, which would otherwise cover the text.
    DrawSkinFrameText(target, text);
    return TRUE;
}

void CCxOcPanelDlg::PaintFrame(HDC dc, const RECT& client) {
    fpanel::ToolState& tool = fpanel::Tool();
    DrawSkinFrame(dc, {tool.frameHead, tool.frameBody, tool.frameTail}, {kBodyRows, kTailTop}, client);
    // The block is 438 by 122 at (42, 113), so it spans rows 113 to 235 and ends where the
    // version's rectangle begins. It goes on after the frame, which it partly covers.
    if (tool.skin)
        DrawPngImage(dc, kSkinAt.x, kSkinAt.y, kSkinBlock.right - kSkinBlock.left, kSkinBlock.bottom - kSkinBlock.top,
                     tool.skin, kSkinBlock.left, kSkinBlock.top);
}

// Every point of the dialog counts as title bar, so the window can be dragged anywhere. The keys
// and buttons are windows of their own and still get their clicks.
LRESULT CCxOcPanelDlg::OnNcHitTest(CPoint) { return HTCAPTION; }

void CCxOcPanelDlg::OnClose() { Default(); }

// The window is only hidden; the port, the timers and the board go on working.
void CCxOcPanelDlg::OnHideButtonClick() { ShowWindow(SW_HIDE); }

void CCxOcPanelDlg::OnMinButtonClick() { ShowWindow(SW_SHOWMINIMIZED); }
