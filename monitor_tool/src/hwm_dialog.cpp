/*
 * Runs the hardware monitor's window: it starts the sensor library, fills the sensor store, shows
 * three sliding list panels and paints the skinned frame. Start-up order matters: the driver call
 * comes first, then the store and the library's model, then the panels and their rows, and polling
 * begins once the store knows its panels. A step that fails there leaves through FailStart, which
 * destroys the window. Closing ends in one guarded teardown that stops the poller before the model
 * and the records go. Panels, buttons and shared page state use the same index: 0 voltage, 1 fan,
 * 2 temperature.
 */
#include "monitor_tool/hwm_dialog.h"

#include <string>
#include <vector>

#include "common_ui/helpers.h"
#include "common_ui/skin_frame.h"
#include "common_ui/tool_window.h"
#include "monitor_tool/hwm_exports.h"
#include "monitor_tool/resource.h"
#include "monitor_tool/sensor_description.h"
#include "monitor_tool/sensor_layout.h"
#include "monitor_tool/splash.h"
#include "monitor_tool/tool_state.h"
#include "panel/launch_token.h"
#include "panel_shared.h"

IMPLEMENT_DYNAMIC(CKvcxhnHWMonitorDlg, CDialog)

BEGIN_MESSAGE_MAP(CKvcxhnHWMonitorDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_ERASEBKGND()
    ON_WM_NCHITTEST()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_HIDE_BUTTON, &CKvcxhnHWMonitorDlg::OnHideWindow)
    ON_BN_CLICKED(IDC_MIN_BUTTON, &CKvcxhnHWMonitorDlg::OnMinimizeWindow)
    ON_BN_CLICKED(IDC_PAGE_VOLTAGE, &CKvcxhnHWMonitorDlg::OnVoltagePage)
    ON_BN_CLICKED(IDC_PAGE_FAN, &CKvcxhnHWMonitorDlg::OnFanPage)
    ON_BN_CLICKED(IDC_PAGE_TEMP, &CKvcxhnHWMonitorDlg::OnTempPage)
    ON_MESSAGE(IDC_PAGE_VOLTAGE, &CKvcxhnHWMonitorDlg::OnVoltageHover)
    ON_MESSAGE(IDC_PAGE_FAN, &CKvcxhnHWMonitorDlg::OnFanHover)
    ON_MESSAGE(IDC_PAGE_TEMP, &CKvcxhnHWMonitorDlg::OnTempHover)
    ON_MESSAGE(CKvcxhnHWMonitorDlg::kFanCommand, &CKvcxhnHWMonitorDlg::OnFanCommand)
END_MESSAGE_MAP()

namespace {

// The window's size in pixels. The frame's tail starts at row 628, which leaves 719 - 628 = 91
// rows for it.
const int kWidth = 532;
const int kHeight = 719;
const int kBodyRows = 515;
const int kTailTop = 628;
// Left, top, right, bottom: 280 wide and 505 high. The three panels share this one place, so
// HoverPage has to hide the others before it shows one.
const RECT kPanelRect = {50, 115, 330, 620};
// This array and the two below are parallel and indexed by page, so their order must stay the same
// as that of m_panels and m_pageButtons.
const UINT kPanelIds[3] = {IDC_PANEL_VOLTAGE, IDC_PANEL_FAN, IDC_PANEL_TEMP};
const UINT kPageButtonIds[3] = {IDC_PAGE_VOLTAGE, IDC_PAGE_FAN, IDC_PAGE_TEMP};
const wchar_t* const kPageSkins[3] = {L"vol", L"fan", L"temp"};

// The tools' Verdana, its height cut rather than rounded (one row less at 14 points).
HFONT CreateDialogFont(int points) {
    LOGFONTW lf = ToolFontSpec(points, FF_SWISS);
    // A negative height asks GDI for the character height, not the cell height. At 96 DPI, 14
    // points give 14 * 96 / 72 = 18 after the cut, and 10 points give 13.
    lf.lfHeight = -(points * ScreenDpiY() / 72);
    // The caller owns the font: m_font keeps the 10 point one until Teardown, while PaintFrame
    // deletes its 14 point one after each paint.
    return ::CreateFontIndirectW(&lf);
}

// An export's address as the failure messages show it.
std::wstring AddressText(const wchar_t* format, const char* exportName) {
    // Null when the library is not loaded or lacks the export, so the address then prints as zero.
    UINT_PTR address = reinterpret_cast<UINT_PTR>(hwmtool::LibraryProc(exportName));
#if defined(_WIN64)
    std::wstring f(format);
    size_t at = f.find(L"%08X");
    if (at != std::wstring::npos) f.replace(at, 4, L"%08IX");
    return FormatString(f.c_str(), address);
#else
    return FormatString(format, static_cast<unsigned>(address));
#endif
}

std::wstring ShortPath(const std::wstring& path) {
    wchar_t buf[MAX_PATH];
    DWORD n = ::GetShortPathNameW(path.c_str(), buf, MAX_PATH);
    // Zero means the call failed, and a value of MAX_PATH or more is the buffer size it would have
    // needed. In both cases the long path is returned unchanged.
    return (n > 0 && n < MAX_PATH) ? std::wstring(buf, n) : path;
}

// The folder of the running program, with its trailing backslash.
std::wstring FolderOfModule() {
    std::wstring path = GetFileName();
    size_t cut = path.rfind(L'\\');
    // The cut + 1 keeps the backslash, so callers can append a name directly. A path without a
    // backslash gives an empty folder, and what is appended then becomes a relative path.
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

void ShowPlainMessage(const wchar_t* text) { ::MessageBoxW(nullptr, text, AfxGetAppName(), MB_OK); }

}  // namespace

CKvcxhnHWMonitorDlg::CKvcxhnHWMonitorDlg() : CDialog(IDD_KCHHWM_DIALOG) {}

CKvcxhnHWMonitorDlg::~CKvcxhnHWMonitorDlg() {
    // The window has to go while the store, panels and buttons still exist. The base class
    // destructor runs after these members are gone, too late for Teardown.
    if (m_hWnd) DestroyWindow();
}

// The common exit for a failed start. It can be used at different stages because Teardown tests
// the panel and button windows before it destroys them. The FALSE is passed on as OnInitDialog's
// own result.
BOOL CKvcxhnHWMonitorDlg::FailStart(CSplashScreenEx& splash) {
    splash.Hide();
    // The teardown releases the library's model before the store is freed.
    DestroyWindow();
    return FALSE;
}

BOOL CKvcxhnHWMonitorDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    hwmtool::ToolState& tool = hwmtool::Tool();
    m_icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    // TRUE sets the large icon and FALSE the small one. The same handle also serves OnPaint and
    // OnQueryDragIcon.
    SetIcon(m_icon, TRUE);
    SetIcon(m_icon, FALSE);

    CSplashScreenEx splash;
    // The splash is optional: if it cannot be created, the start goes on without it.
    if (splash.Create(this, L"Please Wait...", 0, 15)) {
        std::wstring folder = FolderOfModule();
        splash.SetBitmap((ShortPath(folder) + L"Skin\\Vt_wait.bmp").c_str());
        splash.SetTextFont(L"Arial", 100, TRUE);
        splash.SetTextRect(CRect(10, 5, 180, 40));
        splash.SetTextColor(RGB(0x00, 0xFF, 0x00));
        splash.SetTextFormat(DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        splash.Show();
    }

    // Tells a missing export from one that ran and returned zero. The address is printed just for
    // the second case, where there is one to show.
    bool found = false;
    if (!hwmtool::CallInitialHWM(this, tool.driver, &found)) {
        if (!found)
            AfxMessageBox(L"Cannot initial driver!");
        else
            AfxMessageBox(AddressText(L"Cannot initial driver! (Address: 0x%08X)", "InitialHWM").c_str());
        return FailStart(splash);
    }

    PlaceWindow();

    // Both small buttons are 16 by 16 pixels; the minimize button ends at 457, three pixels left
    // of this one.
    m_btnHide.Create(L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, CRect(460, 80, 476, 96), this,
                     IDC_HIDE_BUTTON);
    m_btnHide.SetBitmaps(IDB_HIDE_NORMAL, IDB_HIDE_HOVER, IDB_HIDE_PRESSED, IDB_HIDE_NORMAL);
    m_btnMinimize.Create(L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, CRect(441, 80, 457, 96), this,
                         IDC_MIN_BUTTON);
    m_btnMinimize.SetBitmaps(IDB_MIN_NORMAL, IDB_MIN_HOVER, IDB_MIN_PRESSED, IDB_MIN_NORMAL);

    // The block must be attached before the store is filled, because the store copies counts,
    // chips, names and limits into it as they arrive. Attached later, it would miss them.
    m_store.SetShareBlock(tool.block);
    hwmtool::DescriptionResult described =
        hwmtool::ReadSensorDescription(m_store, [](HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset) {
            // Has the same role as found above: it selects the message with or without an address.
            bool exists = false;
            if (hwmtool::CallInitHWMModel(info, configIndexAddr, vidOffset, didOffset, &exists)) return true;
            if (!exists)
                AfxMessageBox(L"Initial Hardware Monitor Model Fail!");
            else
                AfxMessageBox(
                    AddressText(L"Initial Hardware Monitor Model Fail! (Address: 0x%08X)", "InitHWMModel").c_str());
            return false;
        });
    if (described == hwmtool::DescriptionResult::AllocateFailed) {
        AfxMessageBox(L"Cannot initial hardware monitor, please try again!");
        return FailStart(splash);
    }
    // The callback has already told the user why the model failed, so this exit shows no second
    // message.
    if (described == hwmtool::DescriptionResult::ModelFailed) return FailStart(splash);

    for (int page = 0; page < 3; ++page) {
        // Panels start hidden and a hover slides them in. One that cannot be created keeps a null
        // m_hWnd, which later code tests before using it.
        if (m_panels[page].CreatePanel(kPanelRect, this, kPanelIds[page])) m_panels[page].ShowWindow(SW_HIDE);
    }
    // Rows are added before polling starts, so they are there when the poller first asks for
    // repaints.
    FillLists();

    // The store is ready once each of its chips has been described. Panels must be set before
    // StartPolling, since the poll thread reads those pointers without a lock; a null one is
    // skipped there.
    if (m_store.IsReady()) {
        m_store.SetPanels(m_panels[0].m_hWnd ? &m_panels[0] : nullptr, m_panels[1].m_hWnd ? &m_panels[1] : nullptr,
                          m_panels[2].m_hWnd ? &m_panels[2] : nullptr);
        m_store.StartPolling();
    }

    const std::wstring folder = tool.toolFolder;
    for (int page = 0; page < 3; ++page) {
        // The page buttons are 128 pixels square and stacked without gaps, with tops at 106, 234
        // and 362.
        int top = 106 + 128 * page;
        m_pageButtons[page].Create(L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                                   CRect(346, top, 474, top + 128), this, kPageButtonIds[page]);
        // Nothing is put between the folder and "Skin/", so toolFolder has to end in a separator.
        std::wstring base = folder + L"Skin/" + kPageSkins[page];
        m_pageButtons[page].LoadImages((base + L"_normal.kch").c_str(), (base + L"_hover.kch").c_str(),
                                       (base + L"_click.kch").c_str(), (base + L"_disable.kch").c_str());
    }

    m_version = GetProductVersionString(GetFileName()).c_str();
    // m_font takes ownership of the handle; Teardown's DeleteObject releases it.
    m_font.Attach(CreateDialogFont(10));

    SetWindowText(HP_TITLE_HWM);

    // This may wait for the other tool's window, and the splash is hidden after it returns.
    StartOverclockingTool();

    splash.Hide();
    return TRUE;
}

void CKvcxhnHWMonitorDlg::PlaceWindow() {
    hwmtool::ToolState& tool = hwmtool::Tool();
    // The bitmaps live in the shared tool state and are loaded just when absent. PaintFrame draws
    // from the same handles later.
    if (!tool.frameHead) tool.frameHead = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_FRAME_HEAD));
    if (!tool.frameBody) tool.frameBody = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_FRAME_BODY));
    if (!tool.frameTail) tool.frameTail = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_FRAME_TAIL));

    PlaceToolWindow(m_hWnd, kWidth, kHeight);
    // The region follows the window's size, so the window is placed first.
    SetSkinFrameRegion(m_hWnd, {tool.frameHead, tool.frameBody, tool.frameTail}, kTailTop);
}

// Gives each sensor one row, in store order. The poller later asks for a repaint of row j for
// sensor j, so a sensor that is not shown still takes a row, with kHiddenRowHeight, instead of
// being left out.
void CKvcxhnHWMonitorDlg::FillLists() {
    HwmInfo* info = m_store.GetHwmInfo();
    for (int page = 0; page < 3; ++page) {
        if (!m_panels[page].m_hWnd) continue;
        CTransparentListBox& list = m_panels[page].List();
        if (!list.m_hWnd) continue;
        int count = page == 0 ? info->voltageCount : page == 1 ? info->fanCount : info->tempCount;
        for (int i = 0; i < count; ++i) {
            const HwmSensorHead* head = page == 0   ? (info->voltages ? &info->voltages[i].head : nullptr)
                                        : page == 1 ? (info->fans ? &info->fans[i].head : nullptr)
                                                    : (info->temps ? &info->temps[i].head : nullptr);
            // A null head means the record array is absent, so no later index could succeed.
            // Stopping at the first failed row below also keeps row and sensor numbers equal.
            if (!head) break;
            int row = list.AddItem(head->name ? head->name : L"", info);
            if (row < 0) break;
            list.SetRowHeight(row, head->shown ? hwmtool::kShownRowHeight : hwmtool::kHiddenRowHeight);
        }
    }
}

void CKvcxhnHWMonitorDlg::StartOverclockingTool() {
    if (FindToolMainWindow(HP_TITLE_OC)) return;
    // The tool is looked for in a sibling of this tool's folder.
    std::wstring path = hwmtool::Tool().toolFolder + L"..\\KCHOC\\Overclocking.exe";
    if (GetFileDosDateTime(path) == -1) {
        ShowPlainMessage(L"Cannot find Overclocking.exe");
        return;
    }
    if (!StartToolWithToken(path, hwmtool::Tool().driver, SW_SHOW)) {
        ShowPlainMessage(L"Overclocking.exe cannot be executed due to \nintialization fail.");
        return;
    }
    // Checks for the window every 100 ms and stops as soon as it appears. Running out of time is
    // no error: the start simply goes on.
    for (DWORD waited = 0; waited < kOverclockingWaitMs; waited += 100) {
        if (FindToolMainWindow(HP_TITLE_OC)) break;
        ::Sleep(100);
    }
}

// ---- teardown ------------------------------------------------------------------

void CKvcxhnHWMonitorDlg::Teardown() {
    // DestroyWindow runs this and then destroys the window, which sends WM_DESTROY and brings
    // OnDestroy here again. The flag turns that second run into a no-op.
    if (m_tornDown) return;
    m_tornDown = true;
    if (!m_store.StopPolling()) {
        // The poller is stuck inside the library: leave the model, the records
        // and the library alone rather than free what it still uses.
        ::InterlockedExchange(&hwmtool::Tool().pollerStuck, 1);
    } else {
        // The poller calls the library and reads the records, so both are released after it has
        // stopped. The model goes first because it was given a pointer to the store's data.
        hwmtool::CallFreeHWMModel();
        m_store.FreeSensors();
    }
    for (int page = 2; page >= 0; --page)
        if (m_panels[page].m_hWnd) m_panels[page].DestroyWindow();
    if (m_btnHide.m_hWnd) m_btnHide.DestroyWindow();
    if (m_btnMinimize.m_hWnd) m_btnMinimize.DestroyWindow();
    for (CPngButton& button : m_pageButtons)
        if (button.m_hWnd) button.DestroyWindow();
    m_font.DeleteObject();
}

BOOL CKvcxhnHWMonitorDlg::DestroyWindow() {
    // A second call finds no window and returns FALSE without touching anything.
    if (!m_hWnd) return FALSE;
    Teardown();
    return CDialog::DestroyWindow();
}

void CKvcxhnHWMonitorDlg::OnDestroy() {
    // Destroyed without DestroyWindow (by the system): the same steps.
    Teardown();
    CDialog::OnDestroy();
}

LRESULT CKvcxhnHWMonitorDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    UINT exitMessage = hwmtool::Tool().exitMessage;
    // Zero means that no exit message is set. Without that test, WM_NULL, whose number is 0, would
    // close the window.
    if (exitMessage && message == exitMessage) {
        DestroyWindow();
        // The window is gone by now, so the message must not reach the base class.
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// ---- frame -----------------------------------------------------------------------

void CKvcxhnHWMonitorDlg::OnPaint() {
    // Draws something itself just while minimized. Otherwise Default lets the system finish the
    // paint, since the frame is drawn during background erase.
    if (!PaintIconicWindow(m_hWnd, m_icon)) Default();
}

HCURSOR CKvcxhnHWMonitorDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_icon); }

BOOL CKvcxhnHWMonitorDlg::OnEraseBkgnd(CDC* dc) {
    PaintClientBuffered(m_hWnd, dc ? dc->GetSafeHdc() : nullptr, [this](HDC canvas, const RECT& client) {
        PaintFrame(canvas, client);
        return true;
    });
    // TRUE tells Windows that the background is done, so it does not erase over the frame.
    return TRUE;
}

void CKvcxhnHWMonitorDlg::PaintFrame(HDC dc, const RECT& client) {
    const hwmtool::ToolState& tool = hwmtool::Tool();
    DrawSkinFrame(dc, {tool.frameHead, tool.frameBody, tool.frameTail}, {kBodyRows, kTailTop}, client);
    // Made anew for each paint and deleted after the text is drawn; the version's font is kept in
    // m_font.
    HFONT title = CreateDialogFont(14);
    HFONT font = static_cast<HFONT>(m_font.GetSafeHandle());
    SkinFrameText text;
    text.title = HP_TITLE_HWM;
    text.titleFont = title;
    text.titleFormat = DT_CENTER | DT_SINGLELINE | DT_NOPREFIX;
    text.version = static_cast<LPCWSTR>(m_version);
    // Without its own font the version takes the canvas's, not the title's.
    text.versionFont = font ? font : static_cast<HFONT>(::GetCurrentObject(dc, OBJ_FONT));
    text.versionRect = {16, 618, 460, 638};
    DrawSkinFrameText(dc, text);
    ::DeleteObject(title);
}

// Reporting each point as caption lets the user drag the window by any part not covered by a child
// control. Mouse input on the dialog's own surface therefore arrives as non-client messages.
LRESULT CKvcxhnHWMonitorDlg::OnNcHitTest(CPoint) { return HTCAPTION; }

// Hiding leaves the window alive and the poller running.
void CKvcxhnHWMonitorDlg::OnHideWindow() { ShowWindow(SW_HIDE); }

void CKvcxhnHWMonitorDlg::OnMinimizeWindow() { ShowWindow(SW_SHOWMINIMIZED); }

void CKvcxhnHWMonitorDlg::OnClose() { Default(); }

// ---- pages ----------------------------------------------------------------------

void CKvcxhnHWMonitorDlg::HoverPage(int page) {
    if (page < 0 || page > 2) return;
    hwmtool::PageDetail* pages = hwmtool::Tool().pages;
    // Moving to a page whose details are not open resets the other two, so that OpenPageDetail can
    // play their slide again on the next click.
    if (!pages[page].shown) {
        for (int other = 0; other < 3; ++other) {
            if (other == page) continue;
            pages[other].offset = 0;
            pages[other].shown = 0;
        }
    }
    for (int other = 0; other < 3; ++other) {
        if (other == page || !m_panels[other].m_hWnd) continue;
        // AnimateWindow returns when its 50 ms slide is over, so the old panel is gone before the
        // new one moves in.
        if (m_panels[other].IsWindowVisible()) m_panels[other].AnimateWindow(50, AW_SLIDE | AW_HIDE | AW_VER_POSITIVE);
    }
    // The visibility test keeps repeated hover messages from replaying the slide.
    if (m_panels[page].m_hWnd && !m_panels[page].IsWindowVisible())
        m_panels[page].AnimateWindow(50, AW_SLIDE | AW_ACTIVATE | AW_VER_NEGATIVE);
}

void CKvcxhnHWMonitorDlg::OpenPageDetail(int page) {
    if (page < 0 || page > 2) return;
    hwmtool::PageDetail& detail = hwmtool::Tool().pages[page];
    // A nonzero offset means the details are already open, so further clicks do nothing until
    // HoverPage resets it.
    if (detail.offset != 0) return;
    CTransparentListBox* list = m_panels[page].m_hWnd ? &m_panels[page].List() : nullptr;
    int rows = list && list->m_hWnd ? list->GetCount() : 0;
    // Slides the details in by storing each offset and redrawing the rows at once. There is no
    // delay in the loop, so the drawing time sets its pace. Without a list, rows is 0 and just the
    // state changes.
    for (int d = 0; d <= hwmtool::kDetailOffsetMax; d += hwmtool::kDetailOffsetStep) {
        detail.offset = d;
        for (int row = 0; row < rows; ++row) list->RedrawItem(row);
    }
    // Set after the slide, so the last pass redraws the rows with the page marked as open.
    detail.shown = 1;
    for (int row = 0; row < rows; ++row) list->RedrawItem(row);
}

void CKvcxhnHWMonitorDlg::OnVoltagePage() { OpenPageDetail(0); }
void CKvcxhnHWMonitorDlg::OnFanPage() { OpenPageDetail(1); }
void CKvcxhnHWMonitorDlg::OnTempPage() { OpenPageDetail(2); }

// The button ids double as message numbers: the message map uses the same constant for a click and
// for this hover message.
LRESULT CKvcxhnHWMonitorDlg::OnVoltageHover(WPARAM, LPARAM) {
    HoverPage(0);
    return 0;
}
LRESULT CKvcxhnHWMonitorDlg::OnFanHover(WPARAM, LPARAM) {
    HoverPage(1);
    return 0;
}
LRESULT CKvcxhnHWMonitorDlg::OnTempHover(WPARAM, LPARAM) {
    HoverPage(2);
    return 0;
}

// ---- the front panel tool's fan command ------------------------------------------

LRESULT CKvcxhnHWMonitorDlg::OnFanCommand(WPARAM, LPARAM lParam) {
    // The high word selects the command, so an lParam of 0x00020000 gives 2, the fixed duty case.
    // Zero returns to smart mode, and other values are ignored. The cast drops the upper half of a
    // 64-bit lParam first.
    int command = HIWORD(static_cast<DWORD>(lParam));
    if (command == 0) {
        hwmtool::CallSetSmartFanMode(0, hwmtool::kFanModeSmart);
    } else if (command == 2) {
        hwmtool::CallSetSmartFanMode(0, hwmtool::kFanModeDutyCycle);
        hwmtool::CallSetSmartFanPWM(0, hwmtool::FanCommandDuty(lParam));
    } else {
        return 0;
    }
    // Row 0 belongs to fan 0, the one changed above. Asking now shows the change without waiting
    // for the next poll.
    if (m_panels[1].m_hWnd) m_panels[1].RequestRowRepaint(0);
    return 0;
}
