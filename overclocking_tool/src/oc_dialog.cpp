/*
 * Runs the tool's main window: it builds the controls, paints the skin and passes user and outside
 * requests to the clock object and the voltage panel. OnApply is the centre: the button, a resume
 * from suspend and the engine's posted click end there, and it asks the clock thread for the base
 * and PCIe clocks while the panel writes the rails on this thread. The clock thread reaches the
 * window through Side, by messages with a bounded wait or by posting. BusyScope holds back the
 * exit message during such work, and Teardown stops the clock thread before any control goes.
 */
#include "oc_tool/oc_dialog.h"

#include <string>

#include "common_ui/helpers.h"
#include "common_ui/skin_frame.h"
#include "common_ui/tool_window.h"
#include "engine/time_sources.h"
#include "oc_tool/dialog_logic.h"
#include "oc_tool/paint_util.h"
#include "oc_tool/resource.h"
#include "oc_tool/tool_state.h"
#include "panel/launch_token.h"
#include "panel_shared.h"

IMPLEMENT_DYNAMIC(COverclockingDlg, CDialog)

BEGIN_MESSAGE_MAP(COverclockingDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_ERASEBKGND()
    ON_WM_NCHITTEST()
    ON_WM_CTLCOLOR()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_HIDE_BUTTON, &COverclockingDlg::OnHideButtonClick)
    ON_BN_CLICKED(IDC_MIN_BUTTON, &COverclockingDlg::OnMinButtonClick)
    ON_BN_CLICKED(IDC_APPLY, &COverclockingDlg::OnApply)
    ON_BN_CLICKED(IDC_BASE_DOWN, &COverclockingDlg::OnMainSliderDown)
    ON_BN_CLICKED(IDC_BASE_UP, &COverclockingDlg::OnMainSliderUp)
    ON_BN_CLICKED(IDC_PCIE_DOWN, &COverclockingDlg::OnPcieSliderDown)
    ON_BN_CLICKED(IDC_PCIE_UP, &COverclockingDlg::OnPcieSliderUp)
    ON_MESSAGE(COverclockingDlg::kRailQuery, &COverclockingDlg::OnQueryRailValue)
    ON_MESSAGE(COverclockingDlg::kRemoteSet, &COverclockingDlg::OnRemoteSetValue)
    ON_WM_POWERBROADCAST()
END_MESSAGE_MAP()

namespace {

const int kWidth = 532;
const int kHeight = 720;
// The head bitmap has 113 rows, and 113 + 515 = 628 is where the foot starts, so these two values
// change together.
const int kBodyRows = 515;
const int kFootTop = 628;
const COLORREF kValueColour = 0x00FFC8;
// The clock thread's requests to the sliders wait this long for the window thread.
const UINT kSliderRequestMs = 2000;

HBITMAP LoadFrameBitmap(UINT id) { return ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id)); }

// The fourth image repeats the first, so the arrows have no separate look for that state.
const wchar_t* const kLeftArrow[4] = {L"Skin\\labn.kch", L"Skin\\labh.kch", L"Skin\\labc.kch", L"Skin\\labn.kch"};
const wchar_t* const kRightArrow[4] = {L"Skin\\rabn.kch", L"Skin\\rabh.kch", L"Skin\\rabc.kch", L"Skin\\rabn.kch"};

void LoadArrowImages(CPngButton& button, const wchar_t* const (&files)[4]) {
    // The folder already ends in a backslash, so the relative names are appended as they are. The
    // array p keeps the joined paths alive through the LoadImages call.
    const std::wstring& folder = octool::Tool().toolFolder;
    std::wstring p[4];
    for (int i = 0; i < 4; ++i) p[i] = folder + files[i];
    button.LoadImages(p[0].c_str(), p[1].c_str(), p[2].c_str(), p[3].c_str());
}

}  // namespace

// ---- what the engine asks of the dialog ---------------------------------------------

void COverclockingDlg::Side::PostApplyClick() {
    ::PostMessageW(dlg_.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_APPLY, BN_CLICKED),
                   reinterpret_cast<LPARAM>(dlg_.m_btnApply.m_hWnd));
}

void COverclockingDlg::Side::PostToRailOwner(UINT message) {
    // Posted, so the caller does not wait for the panel; without a panel window the message is
    // dropped.
    if (dlg_.m_panel.m_hWnd) ::PostMessageW(dlg_.m_panel.m_hWnd, message, 0, 0);
}

void COverclockingDlg::Side::SetViewerLabels(const wchar_t* memory, const wchar_t* pcie) {
    octool::Tool().memoryLabel = memory;
    octool::Tool().pcieLabels[0] = pcie;
}

bool COverclockingDlg::Side::GetSliderPos(oc::ClockSlider slider, int* pos) {
    // The handle is null for a slider this board does not have, which is answered with false, as
    // is a timeout; *pos is then left alone. The wait has to be bounded: during Teardown the
    // window thread waits in Stop() and answers nothing, so an unlimited send could leave both
    // threads waiting for each other.
    HWND wnd = dlg_.m_sliderWnd[static_cast<int>(slider)];
    DWORD_PTR result = 0;
    if (!wnd || !::SendMessageTimeoutW(wnd, TBM_GETPOS, 0, 0, SMTO_NORMAL, kSliderRequestMs, &result)) return false;
    *pos = static_cast<int>(result);
    return true;
}

// Sent like the reads, so that a read that follows finds the position set
// (a posted one would come after it); the wait is bounded all the same.
void COverclockingDlg::Side::SetSliderPos(oc::ClockSlider slider, int pos) {
    DWORD_PTR result = 0;
    if (HWND wnd = dlg_.m_sliderWnd[static_cast<int>(slider)])
        ::SendMessageTimeoutW(wnd, TBM_SETPOS, TRUE, pos, SMTO_NORMAL, kSliderRequestMs, &result);
}

// The TRUE matters: the dialog draws its frame and slider values while erasing the background, so
// an area invalidated without erasing would keep its old picture.
void COverclockingDlg::Side::InvalidateDialogRect(const RECT& rect) { ::InvalidateRect(dlg_.m_hWnd, &rect, TRUE); }

void COverclockingDlg::Side::UpdateClockViewer(const oc::ClockReading& reading, const std::wstring& cpuName) {
    dlg_.m_viewer.PostReading(reading, cpuName);
}

COverclockingDlg::BusyScope::BusyScope(COverclockingDlg& dlg) : dlg_(dlg) {
    // Scopes nest when a message box pumps messages, for example an Apply inside the calibration
    // request: the count goes 1, 2, 1, 0. Only the outermost scope forgets the earlier front panel
    // start.
    if (dlg_.m_busy++ == 0) dlg_.m_launchTried = false;
}

COverclockingDlg::BusyScope::~BusyScope() {
    // The end of the outermost scope carries out a delayed exit, so the window may be gone after
    // it. Code that follows a scope must check m_hWnd before using the window.
    if (--dlg_.m_busy == 0 && dlg_.m_exitPending) {
        dlg_.m_exitPending = false;
        dlg_.DestroyWindow();
    }
}

// ---- start and end ---------------------------------------------------------------------

COverclockingDlg::COverclockingDlg() : CDialog(IDD_OVERCLOCKING_DIALOG) {
    m_icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

COverclockingDlg::~COverclockingDlg() {
    // Done here, while the members still exist. In the base class destructor a virtual call would
    // no longer reach this class's DestroyWindow, and Teardown would not run from it.
    if (m_hWnd) DestroyWindow();
}

BOOL COverclockingDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_icon, TRUE);
    SetIcon(m_icon, FALSE);
    octool::ToolState& tool = octool::Tool();
    const uint32_t board = tool.BoardType();
    // Fixed here for the life of the window; the control loops, the viewer's rows and the painting
    // all count by it.
    m_pcieSliders = board == 1 ? 1 : 0;
    // The bitmaps come before PlaceWindow, which cuts the window region from them. They belong to
    // ToolState, so Teardown does not delete them.
    if (!tool.frameHead) tool.frameHead = LoadFrameBitmap(IDB_FRAME_HEAD);
    if (!tool.frameBody) tool.frameBody = LoadFrameBitmap(IDB_FRAME_BODY);
    if (!tool.frameFoot) tool.frameFoot = LoadFrameBitmap(IDB_FRAME_TAIL);
    PlaceWindow();
    if (tool.frameBody) {
        HDC screen = ::GetDC(nullptr);
        HDC mem = ::CreateCompatibleDC(screen);
        HGDIOBJ old = ::SelectObject(mem, tool.frameBody);
        // Samples the body row at column 280 + 20 = 300, a point under the base slider, for the
        // trackbar background. If the pixel cannot be read the brush stays empty and OnCtlColor
        // uses the default one.
        COLORREF field = ::GetPixel(mem, octool::LayoutFor(board).baseSlider.left + 20, 0);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
        ::ReleaseDC(nullptr, screen);
        if (field != CLR_INVALID) m_fieldBrush.CreateSolidBrush(field);
    }
    CreateControls();
    m_version = GetProductVersionString(GetFileName()).c_str();
    HDC dc = ::GetDC(m_hWnd);
    // The 10 point base font: used as it is for the version and the slider values, and resized to
    // 14 for the title at each paint.
    m_font.Attach(octool::CreateVerdana(dc, 10));
    ::ReleaseDC(m_hWnd, dc);
    SetWindowText(HP_TITLE_OC);
    return TRUE;
}

void COverclockingDlg::PlaceWindow() {
    const octool::ToolState& tool = octool::Tool();
    PlaceToolWindow(m_hWnd, kWidth, kHeight);
    SetSkinFrameRegion(m_hWnd, {tool.frameHead, tool.frameBody, tool.frameFoot}, kFootTop);
}

void COverclockingDlg::CreateControls() {
    octool::ToolState& tool = octool::Tool();
    const uint32_t board = tool.BoardType();
    const octool::DialogLayout layout = octool::LayoutFor(board);
    const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
    m_btnHide.Create(L"", buttonStyle, CRect(460, 80, 476, 96), this, IDC_HIDE_BUTTON);
    m_btnHide.SetBitmaps(IDB_HIDE_NORMAL, IDB_HIDE_HOVER, IDB_HIDE_PRESSED, IDB_HIDE_NORMAL);
    m_btnMinimize.Create(L"", buttonStyle, CRect(441, 80, 457, 96), this, IDC_MIN_BUTTON);
    m_btnMinimize.SetBitmaps(IDB_MIN_NORMAL, IDB_MIN_HOVER, IDB_MIN_PRESSED, IDB_MIN_NORMAL);
    m_btnApply.Create(L"", buttonStyle, CRect(226, 602, 306, 630), this, IDC_APPLY);
    m_btnApply.SetBitmaps(IDB_APPLY_NORMAL, IDB_APPLY_HOVER, IDB_APPLY_PRESSED, IDB_APPLY_DISABLED);
    m_btnApply.SetCaption(L"Apply");

    m_viewer.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, layout.viewer, this);
    m_viewer.SetPcieRows(m_pcieSliders);

    // Shared with the clock object and its time sources, so the chip access lives as long as
    // either needs it.
    m_io = std::make_shared<oc::KvIoChipAccess>(tool.IoLibrary, tool.driver, tool.SmbusType);
    std::shared_ptr<oc::CpuIdQueries> cpu;
    // Without kvcpuid's object the pointer stays empty, and the clock object is built with no
    // processor queries.
    if (tool.cpuInfo) cpu = std::make_shared<oc::KvCpuIdQueries>(tool.cpuInfo);
    m_clock = std::make_unique<oc::CRealCpuClock>(board, tool.SmbusBase0, m_io, cpu,
                                                  std::make_shared<oc::SystemTimeSources>(m_io));

    const DWORD sliderStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    m_baseSlider.Create(sliderStyle, layout.baseSlider, this, IDC_BASE_SLIDER);
    int low = 0, high = 0;
    // For an unlisted board type no range is set, and the trackbar keeps its default of 0 to 100.
    if (octool::BaseSliderRange(board, &low, &high)) m_baseSlider.SetRange(low, high, TRUE);
    for (int i = 0; i < m_pcieSliders; ++i) {
        RECT r = layout.pcieSlider;
        ::OffsetRect(&r, 0, 45 * i);
        m_pcieSlider[i].Create(sliderStyle, r, this, IDC_PCIE_SLIDER + i);
        m_pcieSlider[i].SetRange(100, 255, TRUE);
    }

    m_btnBaseDown.Create(L"", buttonStyle, layout.baseDown, this, IDC_BASE_DOWN);
    LoadArrowImages(m_btnBaseDown, kLeftArrow);
    m_btnBaseUp.Create(L"", buttonStyle, layout.baseUp, this, IDC_BASE_UP);
    LoadArrowImages(m_btnBaseUp, kRightArrow);
    for (int i = 0; i < m_pcieSliders; ++i) {
        RECT down = layout.pcieDown, up = layout.pcieUp;
        ::OffsetRect(&down, 0, 45 * i);
        ::OffsetRect(&up, 0, 45 * i);
        // Identifiers alternate between down and up, hence the step of 2: slot 0 uses 1310 and
        // 1311, slot 1 would use 1312 and 1313.
        m_btnPcieDown[i].Create(L"", buttonStyle, down, this, IDC_PCIE_DOWN + 2 * i);
        LoadArrowImages(m_btnPcieDown[i], kLeftArrow);
        m_btnPcieUp[i].Create(L"", buttonStyle, up, this, IDC_PCIE_UP + 2 * i);
        LoadArrowImages(m_btnPcieUp[i], kRightArrow);
    }

    // The source holds plain pointers; m_side and m_io stay owned by the dialog and must outlive
    // the panel's use of them.
    m_panel.SetRailModelSource({&m_side, m_io.get(), tool.BoardTypeView, tool.SmbusBase0});
    if (m_panel.Create(WS_CHILD | WS_VISIBLE, layout.panel, this, 0)) m_panel.FillFromRegistry();

    // The clock thread reaches the sliders: it starts once they all exist.
    m_sliderWnd[0] = m_baseSlider.m_hWnd;
    // A PCIe slider that was not created leaves a null here, which Side takes as absent. Plain
    // handles let the clock thread avoid the window objects, and the array is not changed after
    // Start.
    m_sliderWnd[1] = m_pcieSlider[0].m_hWnd;
    m_sliderWnd[2] = m_pcieSlider[1].m_hWnd;
    m_clock->Start(&m_side);
}

// Reached twice in a normal close: from DestroyWindow, and again from OnDestroy when the base call
// sends WM_DESTROY. The flag is set before the work, so the second call returns at once.
void COverclockingDlg::Teardown() {
    if (m_tornDown) return;
    m_tornDown = true;
    // The clock thread goes first: it talks to the sliders and the viewer.
    // One that does not end in time may still reach the chips and the
    // processor queries: their libraries then stay until the process ends.
    if (m_clock && !m_clock->Stop()) octool::Tool().clockThreadLeftRunning = true;
    m_clock.reset();
    // Each control is destroyed through its own DestroyWindow while the parent still exists; this
    // is how the viewer gets to drain its queued readings. The handle check skips PCIe controls
    // that were never created.
    for (CWnd* w : std::initializer_list<CWnd*>{&m_btnBaseDown, &m_btnBaseUp, &m_btnPcieDown[0], &m_btnPcieUp[0],
                                                &m_btnPcieDown[1], &m_btnPcieUp[1], &m_baseSlider, &m_pcieSlider[0],
                                                &m_pcieSlider[1], &m_viewer, &m_btnHide, &m_btnMinimize,
                                                &m_btnApply, &m_panel})
        if (w->m_hWnd) w->DestroyWindow();
    m_font.DeleteObject();
    m_fieldBrush.DeleteObject();
}

BOOL COverclockingDlg::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    Teardown();
    return CDialog::DestroyWindow();
}

void COverclockingDlg::OnDestroy() {
    // Destroyed without DestroyWindow (by the system): the same steps.
    Teardown();
    CDialog::OnDestroy();
}

LRESULT COverclockingDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const octool::ToolState& tool = octool::Tool();
    // These message numbers are known only at run time and are 0 until set. The test for 0 keeps
    // an unset one from matching WM_NULL, which is message 0.
    if (tool.exitMessage && message == tool.exitMessage) {
        // Mid-Apply (a report box pumps messages) the window goes once Apply ends.
        if (m_busy > 0)
            m_exitPending = true;
        else
            DestroyWindow();
        return 0;
    }
    if (tool.volChangeMessage && message == tool.volChangeMessage) {
        {
            // The inner block ends the scope before m_hWnd is tested, because the scope's end may
            // destroy the window for an exit message that came in meanwhile. The message then must
            // not go on to the base class.
            BusyScope busy(*this);
            if (m_panel.m_hWnd) m_panel.OnVolChangeNotify();
        }
        if (!m_hWnd) return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// ---- frame ------------------------------------------------------------------------------

void COverclockingDlg::OnPaint() {
    // In the normal case Default validates the window, and its BeginPaint sends WM_ERASEBKGND,
    // where the whole picture is drawn.
    if (!PaintIconicWindow(m_hWnd, m_icon)) Default();
}

HCURSOR COverclockingDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_icon); }

BOOL COverclockingDlg::OnEraseBkgnd(CDC* dc) {
    // The frame is drawn into a buffer and copied in one go. FALSE tells Windows that the
    // background still needs erasing.
    return PaintClientBuffered(m_hWnd, dc ? dc->GetSafeHdc() : nullptr,
                               [this](HDC canvas, const RECT& client) { return PaintFrame(canvas, client); })
               ? TRUE
               : FALSE;
}

bool COverclockingDlg::PaintFrame(HDC dc, const RECT& client) {
    const octool::ToolState& tool = octool::Tool();
    if (!DrawSkinFrame(dc, {tool.frameHead, tool.frameBody, tool.frameFoot}, {kBodyRows, kFootTop}, client))
        return false;

    // Made for this paint and deleted at its end. The old font is selected back before that,
    // because GDI does not delete a font still selected into a device context, and this one is
    // selected when m_font is empty.
    HFONT title = octool::ResizedFont(m_font, dc, 14);
    HGDIOBJ oldFont = ::GetCurrentObject(dc, OBJ_FONT);
    HFONT font = static_cast<HFONT>(m_font.GetSafeHandle());
    SkinFrameText text;
    text.title = HP_TITLE_OC;
    text.titleFont = title;
    text.version = static_cast<LPCWSTR>(m_version);
    text.versionFont = font;
    text.versionRect = {16, 618, 460, 638};
    DrawSkinFrameText(dc, text);

    // The values in the version's font.
    ::SelectObject(dc, font ? font : title);
    ::SetTextColor(dc, kValueColour);
    const UINT value = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    const octool::DialogLayout layout = octool::LayoutFor(tool.BoardType());
    // A paint can arrive before the controls exist or after they are gone, so each slider is
    // checked. The number shown is the slider's position, that is the pending target, not the
    // running clock.
    if (m_baseSlider.m_hWnd) {
        std::wstring mhz = FormatString(L"%d MHz", m_baseSlider.GetPos());
        RECT r = layout.baseValue;
        ::DrawTextW(dc, mhz.c_str(), -1, &r, value);
    }
    for (int i = 0; i < m_pcieSliders; ++i) {
        if (!m_pcieSlider[i].m_hWnd) continue;
        std::wstring mhz = FormatString(L"%d MHz", m_pcieSlider[i].GetPos());
        RECT r = layout.pcieValue;
        ::OffsetRect(&r, 0, 45 * i);
        ::DrawTextW(dc, mhz.c_str(), -1, &r, value);
    }
    ::SelectObject(dc, oldFont);
    ::DeleteObject(title);
    return true;
}

// The whole client area counts as a caption, so the window can be dragged by its skin. Child
// controls do their own hit test and still get their clicks.
LRESULT COverclockingDlg::OnNcHitTest(CPoint) { return HTCAPTION; }

// The trackbars paint their background with the skin's field beneath them.
HBRUSH COverclockingDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HWND control = wnd ? wnd->m_hWnd : nullptr;
    bool slider = control && (control == m_baseSlider.m_hWnd || control == m_pcieSlider[0].m_hWnd ||
                              control == m_pcieSlider[1].m_hWnd);
    if (slider && m_fieldBrush.GetSafeHandle()) return static_cast<HBRUSH>(m_fieldBrush.GetSafeHandle());
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

// Only hides: the window keeps its state and the clock thread goes on, so it can simply be shown
// again.
void COverclockingDlg::OnHideButtonClick() { ShowWindow(SW_HIDE); }

void COverclockingDlg::OnMinButtonClick() { ShowWindow(SW_SHOWMINIMIZED); }

// The template's Cancel button is disabled: the dialog refuses to close.
void COverclockingDlg::OnClose() { Default(); }

// ---- sliders ------------------------------------------------------------------------------

// The value band above the slider is repainted directly: a made-up press at
// the slider's corner could land on its thumb and drag it to the range's end.
void COverclockingDlg::PokeSlider(COCSliderCtrl& slider) {
    RECT band = slider.ValueBandInParent();
    InvalidateRect(&band, TRUE);
}

void COverclockingDlg::StepSlider(COCSliderCtrl& slider, int delta) {
    if (!slider.m_hWnd) return;
    // The trackbar holds the position within its range: on board type 1 a step down from 200 stays
    // at 200. Setting it from code sends no scroll message, so the number has to be invalidated by
    // hand.
    slider.SetPos(slider.GetPos() + delta);
    PokeSlider(slider);
}

void COverclockingDlg::OnMainSliderDown() { StepSlider(m_baseSlider, -1); }

void COverclockingDlg::OnMainSliderUp() { StepSlider(m_baseSlider, 1); }

void COverclockingDlg::OnPcieSliderDown() { StepSlider(m_pcieSlider[0], -1); }

void COverclockingDlg::OnPcieSliderUp() { StepSlider(m_pcieSlider[0], 1); }

// ---- Apply and the outside requests ---------------------------------------------------------

void COverclockingDlg::OnApply() {
    // An Apply that arrives while the rails are written (a report box pumps
    // messages) runs once afterwards.
    if (m_applying) {
        m_applyAgain = true;
        return;
    }
    BusyScope busy(*this);
    m_applying = true;
    bool first = true;
    do {
        // A repeated pass counts as an Apply of its own and may try the front panel start again.
        if (!first) m_launchTried = false;
        first = false;
        // Cleared before the work, so that a request arriving during this pass is kept. Several
        // such requests lead to one more pass, not one each.
        m_applyAgain = false;
        // This only leaves a request with the clock object, whereas ApplyAllRails does its work
        // within the call.
        if (m_clock) m_clock->RequestApply();
        if (m_panel.m_hWnd) m_panel.ApplyAllRails();
    } while (m_applyAgain);
    m_applying = false;
}

LRESULT COverclockingDlg::OnQueryRailValue(WPARAM, LPARAM lParam) {
    return octool::AnswerRailQuery(m_panel.m_hWnd ? m_panel.RailModel() : nullptr, lParam);
}

LRESULT COverclockingDlg::OnRemoteSetValue(WPARAM wParam, LPARAM lParam) {
    // A wParam of 1 carries the base clock in hundredths: 26600 moves the slider to 266. It only
    // sets the pending target, as if dragged; nothing is applied here, and the answer is -1.
    if (wParam == 1) {
        if (m_baseSlider.m_hWnd) {
            m_baseSlider.SetPos(octool::RequestedBaseClock(lParam));
            PokeSlider(m_baseSlider);
        }
        return -1;
    }
    return octool::SetRailFromRequest(m_panel.m_hWnd ? m_panel.RailModel() : nullptr, lParam);
}

UINT COverclockingDlg::OnPowerBroadcast(UINT event, LPARAM) {
    // A direct call is fine even during an Apply: OnApply then just notes one more pass.
    if (event == PBT_APMRESUMESUSPEND) OnApply();
    return TRUE;
}

// ---- the front panel tool -----------------------------------------------------------------------

HWND COverclockingDlg::LaunchFrontPanelTool() {
    // Within one busy period a second call does not start the tool again or repeat its error box.
    // It returns the window found before if that still exists, otherwise whatever a new search
    // finds, possibly null. Outside a busy period nothing is remembered.
    if (m_busy > 0 && m_launchTried) {
        if (m_launchResult && ::IsWindow(m_launchResult)) return m_launchResult;
        return FindToolMainWindow(HP_TITLE_CXOCPANEL);
    }
    HWND window = StartFrontPanelTool();
    if (m_busy > 0) {
        m_launchTried = true;
        m_launchResult = window;
    }
    return window;
}

HWND COverclockingDlg::StartFrontPanelTool() {
    if (HWND window = FindToolMainWindow(HP_TITLE_CXOCPANEL)) return window;
    const octool::ToolState& tool = octool::Tool();
    // The tool is expected in a folder beside this program's own, hence the step up from
    // toolFolder.
    std::wstring path = FormatString(L"%s..\\CxOcPanel\\CxOcPanel.exe", tool.toolFolder.c_str());
    if (GetFileDosDateTime(path) == -1) {
        ::MessageBoxW(nullptr, L"Cannot find CxOcPanel.exe", AfxGetAppName(), MB_OK);
        return nullptr;
    }
    if (!StartToolWithToken(path, tool.driver, SW_SHOW)) {
        ::MessageBoxW(nullptr, L"CxOcPanel.exe cannot be executed due to \nintialization fail.", AfxGetAppName(),
                      MB_OK);
        return nullptr;
    }
    // Waits at most 30 x 100 ms = 3 s for the window and returns null after that, though the
    // process may still come up. The calling thread handles no messages meanwhile, so if it is the
    // window thread, a slider request with its 2 s limit can time out.
    for (int poll = 0; poll < kFrontPanelPolls; ++poll) {
        ::Sleep(100);
        if (HWND window = FindToolMainWindow(HP_TITLE_CXOCPANEL)) return window;
    }
    return nullptr;
}
