// The panel's process: start-up in the order the tools rely on, the hidden
// owner window and the bar dialog, and the release of everything at the end.
#include "panel/panel_app.h"

#include "panel/bar_layout.h"
#include "panel/bar_skins.h"
#include "panel/board_id.h"
#include "panel/edge_monitor.h"
#include "panel/hover_state.h"
#include "panel/launch_token.h"
#include "panel/os_probe.h"
#include "panel/reg_mgr.h"
#include "panel/splash.h"
#include "panel/tool_slots.h"

#include <common_ui/helpers.h>
#include <common_ui/png_image.h>
#include <common_ui/tool_window.h>
#include <fx/gdi.h>
#include <fx/string.h>
#include <fx/thread.h>
#include <krmh.h>
#include <kvio_exports.h>
#include <panel_shared.h>

#include <commctrl.h>
#include <mmsystem.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

constexpr DWORD kThreadStopTimeoutMs = 5000;
constexpr int kDriverStartTries = 5;

const wchar_t* const kExitMessageNames[8] = {
    HP_MSG_EXIT_PANEL, HP_MSG_EXIT_HWM, HP_MSG_EXIT_OC, HP_MSG_EXIT_LIGHT,
    HP_MSG_EXIT_CXOCPANEL, HP_MSG_EXIT_VESTREL, HP_MSG_EXIT_CONFIG, HP_MSG_EXIT_OCDECK,
};

const wchar_t* const kHoverSounds[bar::kSlotCount] = {
    L"Sound\\hw.wav", L"Sound\\over.wav", L"Sound\\led.wav", L"Sound\\cx.wav", L"Sound\\vt.wav", L"Sound\\hover.wav",
};

// One row of the bar (the images live in BarSkins).
struct PanelItem {
    bool visible = false;
    bool enabled = false;
    HRGN idleRegion = nullptr;
    HRGN hoverRegion = nullptr;
    int slotIndex = 0;
    CString caption;
};

struct PanelState {
    HINSTANCE instance = nullptr;
    std::wstring folder;
    HANDLE instanceMutex = nullptr;
    HANDLE portLockMutex = nullptr;
    DWORD osType = 0;
    HMODULE ioLibrary = nullptr;
    bool driverStarted = false;
    HANDLE driverHandle = nullptr;
    int boardType = 0;
    std::wstring boardImage;
    int item = 0;  // ITEM as read; 0 means six rows
    PanelItem items[bar::kSlotCount];
    HANDLE smbusMapping = nullptr;
    void* smbusView = nullptr;
    HANDLE boardMapping = nullptr;
    void* boardView = nullptr;
    UINT exitMessages[8] = {};
    HMODULE hookLibrary = nullptr;
    HWND owner = nullptr;
    std::atomic<HWND> dialog{nullptr};
    HWND closeButton = nullptr;
    WNDPROC closeButtonProc = nullptr;
    bool closeHover = false;
    bool closePressed = false;
    BarSkins skins;
    BarCanvas canvas;
    CFont captionFont;
    HCURSOR hand = nullptr;
    HCURSOR arrow = nullptr;
    HCURSOR wait = nullptr;
    HoverState hover;
    std::atomic<bool> stopAnimation{false};
    HANDLE animationEnd = nullptr;
    CWinThread* animationThread = nullptr;
    bool closed = false;
    int barHeight = bar::BarHeight(0);
    HWND foreground = nullptr;  // the foreground window the bar last saw
    int raisesLeft = 0;
};

PanelState g;

HWND Dialog() { return g.dialog.load(); }

constexpr UINT kCursorProbeMessage = WM_APP + 0x48;
// The slide thread's moves, made by the bar's own thread.
constexpr UINT kMoveBarMessage = WM_APP + 0x49;
constexpr UINT kRaiseBarMessage = WM_APP + 0x4A;
// How often the bar looks for another window made active, and for how many
// looks after a change it takes its place on top again.
constexpr UINT_PTR kForegroundTimer = 0x36;
constexpr UINT kForegroundLookMs = 100;
constexpr int kRaisesAfterChange = 5;

// Topmost again at the head of the topmost windows, without activation.
// Under Wine the screen's stacking is the X server's: a window that is
// activated (or newly made) comes up on top there, over the topmost bar,
// while the window list keeps the bar first; and SetWindowPos(HWND_TOPMOST)
// of the window that already heads the list is dropped as no change, so it
// never reaches the screen. Leaving the topmost band for an instant makes the
// return a real change that Wine carries out on the screen too. On Windows
// the bar simply ends at the top of the topmost band, as one call would
// leave it.
void RaiseBar(HWND d) {
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    SetWindowPos(d, HWND_NOTOPMOST, 0, 0, 0, 0, keep);
    SetWindowPos(d, HWND_TOPMOST, 0, 0, 0, 0, keep);
}

bool BarOnScreen(HWND d) {
    RECT r;
    return GetWindowRect(d, &r) && r.left < GetSystemMetrics(SM_CXSCREEN) && r.right > 0 &&
           r.top < GetSystemMetrics(SM_CYSCREEN) && r.bottom > 0;
}

// Another program's window made active while the bar is on the screen comes
// up over it under Wine (see RaiseBar), and that program's thread may raise
// it a moment after the change is seen: the bar takes its place back for a
// few looks. A topmost window made active keeps its place above the bar, as
// on Windows; the panel's own windows are the bar's. The looks alone would
// miss a window that is made active again after the bar was for a moment
// (a click on a row, whose tool then comes to the front): the bar's own loss
// of activation counts as a change too.
void WatchForeground(HWND d) {
    HWND now = GetForegroundWindow();
    if (now != g.foreground) {
        g.foreground = now;
        g.raisesLeft = kRaisesAfterChange;
    }
    if (g.raisesLeft <= 0) return;
    --g.raisesLeft;
    DWORD pid = 0;
    if (!now || !GetWindowThreadProcessId(now, &pid) || pid == GetCurrentProcessId()) return;
    if (GetWindowLongW(now, GWL_EXSTYLE) & WS_EX_TOPMOST) return;
    if (BarOnScreen(d)) RaiseBar(d);
}

bool PanelUnder(HWND d, POINT pt) {
    HWND under = WindowFromPoint(pt);
    return under == d || (under && IsChild(d, under));
}

// The cursor position stamped on a message posted to this thread now. On
// Windows it is the one GetCursorPos gives. Under Wine, mouse input that
// another process injects moves this position, while GetCursorPos goes on
// reporting the display's own pointer once the last move is 100 ms old.
bool PostedCursorPos(POINT* pt) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the thread's queue
    if (!PostThreadMessageW(GetCurrentThreadId(), kCursorProbeMessage, 0, 0)) return false;
    if (!PeekMessageW(&msg, nullptr, kCursorProbeMessage, kCursorProbeMessage, PM_REMOVE)) return false;
    *pt = msg.pt;
    return true;
}

// The window under the cursor belongs to the bar (the dialog or its close button).
bool CursorOnPanel() {
    HWND d = Dialog();
    if (!d) return false;
    POINT pt;
    if (GetCursorPos(&pt) && PanelUnder(d, pt)) return true;
    return PostedCursorPos(&pt) && PanelUnder(d, pt);
}

class PanelSlideHost : public SlideHost {
public:
    DWORD TickCount() override { return GetTickCount(); }
    void Sleep(DWORD ms) override { ::Sleep(ms); }
    bool CursorOnPanel() override { return ::CursorOnPanel(); }
    bool BarVisible() override {
        HWND d = Dialog();
        return d && IsWindowVisible(d);
    }
    int ScreenWidth() override { return GetSystemMetrics(SM_CXSCREEN); }
    // A move worked out on the slide thread waits for the bar's thread, which
    // may place the bar anew meanwhile (a screen-size report): made there, to
    // the rectangle as it is then, it never shows the bar at the old place.
    void MoveBar(const RECT& r) override {
        HWND d = Dialog();
        if (!d) return;
        if (GetWindowThreadProcessId(d, nullptr) != GetCurrentThreadId())
            SendMessageW(d, kMoveBarMessage, 0, 0);
        else
            MoveWindow(d, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    void RaiseBar() override {
        HWND d = Dialog();
        if (!d) return;
        if (GetWindowThreadProcessId(d, nullptr) != GetCurrentThreadId())
            SendMessageW(d, kRaiseBarMessage, 0, 0);
        else
            ::RaiseBar(d);
    }
};

class PanelResolutionHost : public ResolutionHost {
public:
    SIZE ScreenSize() override { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }
    void Report(HWND window, UINT message, int width, int height) override {
        if (window) PostMessageW(window, message, static_cast<WPARAM>(width), static_cast<LPARAM>(height));
    }
    void Sleep(DWORD ms) override { ::Sleep(ms); }
};

PanelSlideHost g_slideHost;
PanelResolutionHost g_resolutionHost;
CSlideEdgeMonitor g_edge(&g_slideHost);
CResolutionNotification g_resolution(&g_resolutionHost);

class PanelAnimationHost : public AnimationHost {
public:
    bool BarShown() override { return g_edge.GetState() == CSlideEdgeMonitor::Shown; }
    bool CursorOnPanel() override { return ::CursorOnPanel(); }
    void InvalidateRows() override {
        if (HWND d = Dialog()) {
            RECT r = {bar::kWidth / 2 - 72, 0, bar::kWidth / 2 + 72, g.barHeight - bar::kTrailHeight};
            InvalidateRect(d, &r, FALSE);
        }
    }
    void Sleep(DWORD ms) override { ::Sleep(ms); }
};

std::wstring ModuleFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    DWORD n;
    while ((n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) >= path.size())
        path.resize(path.size() * 2);
    std::wstring folder(path.data(), n);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

template <class Fn>
Fn IoExport(const char* name) {
    return g.ioLibrary ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(g.ioLibrary, name))) : nullptr;
}

void CloseInstanceMutex() {
    if (g.instanceMutex) CloseHandle(g.instanceMutex);
    g.instanceMutex = nullptr;
}

// Asks the library to stop and remove the driver service; also after a failed
// start, so no half-installed service is left behind.
void UninstallDriver() {
    if (auto uninstall = IoExport<PFN_UninstallDriver>("UninstallDriver")) uninstall();
}

void FreeIoLibrary() {
    if (g.ioLibrary) FreeLibrary(g.ioLibrary);
    g.ioLibrary = nullptr;
}

void ReleaseMappings() {
    if (g.boardView) UnmapViewOfFile(g.boardView);
    if (g.boardMapping) CloseHandle(g.boardMapping);
    if (g.smbusView) UnmapViewOfFile(g.smbusView);
    if (g.smbusMapping) CloseHandle(g.smbusMapping);
    g.boardView = g.smbusView = nullptr;
    g.boardMapping = g.smbusMapping = nullptr;
}

// Start-up failure after the driver was started: everything is undone.
int EndAfterDriverStart() {
    CloseInstanceMutex();
    UninstallDriver();
    FreeIoLibrary();
    return 0;
}

bool StartDriver() {
    for (int i = 0; i < kDriverStartTries; ++i) {
        auto init = IoExport<PFN_InitialDriver>("InitialDriver");
        if (init && init(1)) return true;
    }
    return false;
}

bool Publish() {
    g.smbusMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(SmbusInfo),
                                        HP_MAP_SMBUS_INFO);
    if (g.smbusMapping) g.smbusView = MapViewOfFile(g.smbusMapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SmbusInfo));
    g.boardMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(BoardTypeBlock),
                                        HP_MAP_BOARD_TYPE);
    if (g.boardMapping) g.boardView = MapViewOfFile(g.boardMapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(BoardTypeBlock));
    auto getBase = IoExport<PFN_GetSMBusBaseAddress>("GetSMBusBaseAddress");
    auto getType = IoExport<PFN_GetSMBusType>("GetSMBusType");
    if (!g.smbusView || !g.boardView || !getBase || !getType) return false;
    auto* info = static_cast<SmbusInfo*>(g.smbusView);
    ZeroMemory(info, sizeof(*info));
    info->base0 = static_cast<uint16_t>(getBase(0) & 0xFFFF);
    info->base1 = static_cast<uint16_t>(getBase(1) & 0xFFFF);
    info->type = getType();
    static_cast<BoardTypeBlock*>(g.boardView)->boardType = PublishedBoardType(g.boardType);
    return true;
}

void ReadRows() {
    g.item = ParseDecimal(ReadPanelRegValue(L"", L"ITEM"));
    g.barHeight = bar::BarHeight(g.item);
    for (PanelItem& it : g.items) it = PanelItem();
    // Never more row keys than the bar has rows, whatever ITEM says.
    const int count = bar::EffectiveItemCount(g.item);
    for (int n = 1; n <= count; ++n) {
        std::wstring sub = L"ITEM_" + std::to_wstring(n);
        int id = ParseDecimal(ReadPanelRegValue(sub, L"ID"));
        if (id < 1 || id > bar::kSlotCount) continue;
        PanelItem& it = g.items[id - 1];
        it.slotIndex = id - 1;
        it.caption = ReadPanelRegTextBeginning(sub, L"NAME");
        it.visible = ParseDecimal(ReadPanelRegValue(sub, L"DISPEAR")) == 0;
        it.enabled = ParseDecimal(ReadPanelRegValue(sub, L"DISABLE")) == 0;
    }
}

void VisibleRows(bool visible[bar::kSlotCount]) {
    for (int s = 0; s < bar::kSlotCount; ++s) visible[s] = g.items[s].visible;
}

void MessageNoCaption(HWND owner, const wchar_t* text) { MessageBoxW(owner, text, nullptr, MB_OK); }

void ShowOrStartWithMessages(int slot) {
    ShowOrStartResult r = ShowOrStartTool(slot, g.boardType, g.folder, g.driverHandle);
    const ToolSlot* tool = GetToolSlot(slot, g.boardType);
    if (r == ShowOrStartResult::Missing) MessageNoCaption(Dialog(), tool->missingText);
    if (r == ShowOrStartResult::StartFailed) MessageNoCaption(Dialog(), tool->failedText);
}

UINT __cdecl HoverAnimationThread(LPVOID) {
    PanelAnimationHost host;
    RunHoverAnimation(g.hover, host, g.stopAnimation);
    SetEvent(g.animationEnd);
    return 0;
}

void DrawCloseButton(HDC dc) {
    // The foot under the button first, so the button's soft edge blends with it.
    if (g.skins.trail)
        DrawPngImage(dc, 0, 0, bar::kCloseButtonSize, bar::kCloseButtonSize, g.skins.trail, 122,
                     bar::kTrailHeight - 30);
    int index = g.closeHover ? (g.closePressed ? 2 : 1) : 0;
    if (const PngImage* img = g.skins.close[index])
        DrawPngImage(dc, 0, 0, bar::kCloseButtonSize, bar::kCloseButtonSize, img, 0, 0);
}

LRESULT CALLBACK CloseButtonWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto pointUnder = [&]() {
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(hwnd, &pt);
        return WindowFromPoint(pt);
    };
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        DrawCloseButton(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return TRUE;
    case WM_MOUSEMOVE: {
        bool hover = pointUnder() == hwnd;
        if (hover != g.closeHover) {
            g.closeHover = hover;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&tme);
        return 0;
    }
    case WM_MOUSELEAVE:
        if (g.closeHover && GetCapture() != hwnd) {
            g.closeHover = false;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetCapture(hwnd);
        g.closePressed = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        // The button keeps its tab stop and so the keyboard focus, but only a
        // left-button release over it closes the panel: the stock procedure
        // would turn a Space into a click.
        return 0;
    case WM_LBUTTONUP: {
        g.closePressed = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        ReleaseCapture();
        // Released outside the button: no close.
        if (pointUnder() == hwnd)
            SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(bar::kCloseButtonId, BN_CLICKED),
                         reinterpret_cast<LPARAM>(hwnd));
        return 0;
    }
    }
    return CallWindowProcW(g.closeButtonProc, hwnd, msg, wParam, lParam);
}

void PaintPanelBackground(HDC dc) { PaintBarBackground(dc, g.barHeight, g.skins); }

void PaintRows(HDC dc) {
    bool visible[bar::kSlotCount];
    VisibleRows(visible);
    const wchar_t* captions[bar::kSlotCount];
    for (int s = 0; s < bar::kSlotCount; ++s) captions[s] = g.items[s].caption;
    bar::HoverView view = g.hover.Snapshot();
    if (view.hoveredSlot >= 0) SetCursor(g.hand);
    g.canvas.PaintBarRows(dc, g.barHeight, visible, view, g.skins, captions,
                          static_cast<HFONT>(g.captionFont.GetSafeHandle()));
}

void OnMouseMove(POINT pt) {
    if (g.closeHover) {
        g.closeHover = false;
        if (g.closeButton) InvalidateRect(g.closeButton, nullptr, FALSE);
    }
    bool visible[bar::kSlotCount];
    VisibleRows(visible);
    int entered = g.hover.OnMouseMove(
        visible,
        [&](int s) { return g.items[s].idleRegion && PtInRegion(g.items[s].idleRegion, pt.x, pt.y); },
        [&](int s) { return g.items[s].hoverRegion && PtInRegion(g.items[s].hoverRegion, pt.x, pt.y); });
    if (entered >= 0)
        PlaySoundW((g.folder + kHoverSounds[entered]).c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
    if (g.hover.IsActive()) SetCursor(g.hand);
}

void OnResolutionChange(int width, int height) {
    HWND d = Dialog();
    RECT r;
    if (!d || !GetWindowRect(d, &r)) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    bar::Rect n = bar::ResolutionPlacement(width, height, w, h);
    // The rectangle first: a move of the slide thread that this thread takes
    // in while it moves the window then sees it and makes itself again.
    g_edge.SetBarRect({n.left, n.top, n.right, n.bottom});
    RaiseBar(d);
    MoveWindow(d, n.left, n.top, w, h, TRUE);
    g_edge.SetState(CSlideEdgeMonitor::Shown);
}

void LoadMouseHook() {
    HWND d = Dialog();
    g.hookLibrary = LoadLibraryW((g.folder + KRMH_DLL_NAME).c_str());
    const wchar_t* condition = nullptr;
    PFN_SetHook setHook = nullptr;
    if (!g.hookLibrary)
        condition = L"1";
    else if (!(setHook = reinterpret_cast<PFN_SetHook>(reinterpret_cast<void*>(GetProcAddress(g.hookLibrary, "SetHook")))))
        condition = L"2";
    if (condition) {
        std::wstring text = std::wstring(L"The control panel cannot inject mouse \t\t\t\thook as condition ") + condition +
                            L". Please try again.";
        MessageBoxW(d, text.c_str(), L"HaldenPanel2", MB_OK | MB_ICONERROR);
        ClosePanel();
        return;
    }
    if (!setHook(d)) ClosePanel();
}

void SetDialogResult(HWND hwnd, LONG_PTR result) { SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result); }

}  // namespace

BOOL InitPanelGui() {
    HWND d = Dialog();
    HICON icon = LoadIconW(g.instance, MAKEINTRESOURCEW(IDI_PANEL));
    SendMessageW(d, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(d, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));

    const int w = bar::kWidth, h = g.barHeight;
    bar::Placement place = bar::InitialPlacement(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), h);
    SetWindowPos(d, HWND_TOPMOST, place.x, place.y, w, h, place.atTop ? SWP_SHOWWINDOW : SWP_FRAMECHANGED);
    UpdateWindow(d);
    // A cursor report can come before the first screen-size report; it must
    // find the bar where it is, not an empty rectangle.
    RECT placed;
    if (GetWindowRect(d, &placed)) g_edge.SetBarRect(placed);

    for (int i = 0; i < 3; ++i) g.skins.LoadCloseButtonImages(g.folder, i);
    g.closeButton = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 122, h - 30,
                                    bar::kCloseButtonSize, bar::kCloseButtonSize, d,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(bar::kCloseButtonId)), g.instance,
                                    nullptr);
    if (g.closeButton)
        g.closeButtonProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            g.closeButton, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CloseButtonWndProc)));

    bool head = g.skins.LoadBackgroundHead(g.folder);
    bool body = g.skins.LoadBackgroundBody(g.folder);
    bool trail = g.skins.LoadBackgroundTrail(g.folder);
    if (!head || !body || !trail) {
        MessageBoxW(d, L"HaldenPanel2 cannot initial GUI.", L"HaldenPanel2", MB_OK | MB_ICONERROR);
        ClosePanel();
        return FALSE;
    }

    HRGN region = CreateRegionFromAlpha(g.skins.head);
    if (!region) region = CreateRectRgn(0, 0, 0, 0);
    HRGN middle = CreateRectRgn(0, bar::kHeadHeight, w, h - bar::kTrailHeight);
    CombineRgn(region, region, middle, RGN_OR);
    DeleteObject(middle);
    if (HRGN foot = CreateRegionFromAlpha(g.skins.trail)) {
        OffsetRgn(foot, 0, h - bar::kTrailHeight);
        CombineRgn(region, region, foot, RGN_OR);
        DeleteObject(foot);
    }
    if (!SetWindowRgn(d, region, TRUE)) DeleteObject(region);

    int k = 0;
    for (int s = 0; s < bar::kSlotCount; ++s) {
        for (int j = 0; j < 2 * bar::kFrameCount; ++j) g.skins.LoadItemFrame(g.folder, s, j);
        PanelItem& it = g.items[s];
        if (!it.visible) continue;
        const int x = w / 2 - bar::kRowSize / 2, y = bar::kHeadHeight + bar::kRowPitch * k++;
        if ((it.idleRegion = CreateRegionFromAlpha(g.skins.growth[s][0]))) OffsetRgn(it.idleRegion, x, y);
        if ((it.hoverRegion = CreateRegionFromAlpha(g.skins.growth[s][bar::kFrameCount - 1])))
            OffsetRgn(it.hoverRegion, x, y);
    }

    g.captionFont.Attach(CreateCaptionFont());

    g_edge.Start();
    g_resolution.Start(d, WM_PANEL_RESOLUTION);

    g.foreground = GetForegroundWindow();
    SetTimer(d, kForegroundTimer, kForegroundLookMs, nullptr);

    g.stopAnimation = false;
    g.animationEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g.animationEnd) {
        g.animationThread = AfxBeginThread(HoverAnimationThread, nullptr, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        if (g.animationThread) {
            g.animationThread->m_bAutoDelete = FALSE;  // ClosePanel waits for it, then deletes it
            g.animationThread->ResumeThread();
        }
    }

    // The hardware monitor always runs; the fifth tool too on boards with a profile store.
    ShowOrStartWithMessages(0);
    if (g.boardType != 1) ShowOrStartWithMessages(4);
    if (HWND monitor = FindToolMainWindow(HP_TITLE_HWM)) ShowWindow(monitor, SW_HIDE);
    return TRUE;
}

BOOL ClosePanel() {
    if (g.closed) return FALSE;
    g.closed = true;
    g.stopAnimation = true;
    if (HWND d = Dialog()) KillTimer(d, kForegroundTimer);

    CloseToolWindows(g.boardType);
    ReleaseMappings();

    g.skins.FreeCloseButtonImages();
    g.skins.FreeItemFrames();
    for (PanelItem& it : g.items) {
        if (it.idleRegion) DeleteObject(it.idleRegion);
        if (it.hoverRegion) DeleteObject(it.hoverRegion);
        it.idleRegion = it.hoverRegion = nullptr;
    }
    g.skins.FreeBackground();
    g.captionFont.DeleteObject();

    if (g.hookLibrary) {
        if (auto removeHook =
                reinterpret_cast<PFN_RemoveHook>(reinterpret_cast<void*>(GetProcAddress(g.hookLibrary, "RemoveHook"))))
            removeHook();
        FreeLibrary(g.hookLibrary);
        g.hookLibrary = nullptr;
    }

    // Bounded: the thread looks at the stop flag in every loop.
    bool ended = true;
    if (g.animationEnd) {
        ended = WaitPumpingSent(g.animationEnd, kThreadStopTimeoutMs);
        if (ended) {
            CloseHandle(g.animationEnd);
            g.animationEnd = nullptr;
        }
    }
    if (g.animationThread && ended && WaitForSingleObject(g.animationThread->m_hThread, kThreadStopTimeoutMs) ==
                                          WAIT_OBJECT_0) {
        delete g.animationThread;
        g.animationThread = nullptr;
    }

    HWND d = g.dialog.exchange(nullptr);
    return d ? DestroyWindow(d) : FALSE;
}

LRESULT CALLBACK OwnerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

INT_PTR CALLBACK PanelDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == g.exitMessages[0] && msg != 0) {
        ClosePanel();
        if (g.owner) PostMessageW(g.owner, WM_DESTROY, 0, 0);
        return TRUE;
    }
    switch (msg) {
    case WM_INITDIALOG: {
        g.dialog = hwnd;
        const bool splash = !g.boardImage.empty();
        if (splash) {
            SetCursor(g.wait);
            ShowSplash(g.instance, hwnd, TRUE, g.boardImage, L"");
        }
        BOOL ok = InitPanelGui();
        if (!ok) return FALSE;
        Sleep(1000);
        if (splash) {
            SetCursor(g.arrow);
            ShowSplash(g.instance, hwnd, FALSE, g.boardImage, L"");
        }
        Sleep(1000);
        LoadMouseHook();
        return ok;
    }
    case WM_ERASEBKGND:
        PaintPanelBackground(reinterpret_cast<HDC>(wParam));
        SetDialogResult(hwnd, TRUE);
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        PaintRows(dc);
        EndPaint(hwnd, &ps);
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (wParam != bar::kCloseButtonId || !dis) return FALSE;
        DrawCloseButton(dis->hDC);
        return TRUE;
    }
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == hwnd && LOWORD(lParam) == HTCLIENT && g.hover.IsActive()) {
            SetCursor(g.hand);
            SetDialogResult(hwnd, TRUE);
            return TRUE;
        }
        return FALSE;
    case WM_MOUSEMOVE:
        OnMouseMove({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return TRUE;
    case WM_LBUTTONDOWN:
        if (g.hover.IsActive()) SetCursor(g.hand);
        return TRUE;
    case WM_LBUTTONUP: {
        int slot = g.hover.HoveredSlot();
        if (slot >= 0) ShowOrStartWithMessages(slot);
        return TRUE;
    }
    case WM_COPYDATA: {
        // Only a block that holds a whole point is a cursor report.
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (cds && cds->lpData && cds->cbData >= sizeof(POINT)) {
            POINT pt = *static_cast<const POINT*>(cds->lpData);
            g_edge.OnEdgeMouseMove(&pt);
        } else {
            g_edge.OnEdgeMouseMove(nullptr);
        }
        SetDialogResult(hwnd, TRUE);
        return TRUE;
    }
    case WM_PANEL_RESOLUTION:
        OnResolutionChange(static_cast<int>(wParam), static_cast<int>(lParam));
        return TRUE;
    case kMoveBarMessage: {
        RECT r = g_edge.BarRect();
        MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        return TRUE;
    }
    case kRaiseBarMessage:
        RaiseBar(hwnd);
        return TRUE;
    case WM_TIMER:
        if (wParam != kForegroundTimer) return FALSE;
        WatchForeground(hwnd);
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) g.raisesLeft = kRaisesAfterChange;
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL ||
            (LOWORD(wParam) == bar::kCloseButtonId && HIWORD(wParam) == BN_CLICKED))
            ClosePanel();
        return TRUE;
    case WM_CLOSE:
        ClosePanel();
        return TRUE;
    case WM_DESTROY:
        ClosePanel();
        if (g.owner) PostMessageW(g.owner, WM_DESTROY, 0, 0);
        return TRUE;
    }
    return FALSE;
}

int RunPanelWindow(HINSTANCE instance) {
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = OwnerWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_PANEL));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"HaldenPanel2Class";
    if (!RegisterClassExW(&wc)) {
        CloseToolWindows(g.boardType);
        ReleaseMappings();
        MessageBoxW(nullptr, L"Register HaldenPanel2 Fail.", L"HaldenPanel2", MB_OK | MB_ICONERROR);
        return 0;
    }
    g.owner = CreateWindowExW(0, wc.lpszClassName, L"HaldenPanel2", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (!g.owner) return 1;
    SetWindowPos(g.owner, HWND_NOTOPMOST, 0, 0, 1, 1, SWP_HIDEWINDOW);
    UpdateWindow(g.owner);

    HWND d = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_PANEL), g.owner, PanelDlgProc, 0);
    if (!d) return 1;
    ShowWindow(d, SW_SHOW);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 1;
}

int PanelMain(HINSTANCE instance) {
    g.instance = instance;
    g.hand = LoadCursorW(nullptr, IDC_HAND);
    g.arrow = LoadCursorW(nullptr, IDC_ARROW);
    g.wait = LoadCursorW(nullptr, IDC_WAIT);

    // The port lock that the tools take around raw port accesses; held until the end.
    g.portLockMutex = CreateMutexW(nullptr, FALSE, HP_MUTEX_OVERCLOCKING);
    g.instanceMutex = CreateMutexW(nullptr, FALSE, HP_MUTEX_PANEL);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseInstanceMutex();
        return 0;
    }

    INITCOMMONCONTROLSEX icc = {sizeof(icc), 0xFF};
    InitCommonControlsEx(&icc);

    g.folder = ModuleFolder();

    g.osType = GetOSTypeEx();
    if (g.osType == OS_TYPE_UNKNOWN || g.osType == OS_TYPE_NT4) {
        MessageNoCaption(nullptr, g.osType == OS_TYPE_NT4 ? L"Please runn HaldenPanel2 on win2k or later."
                                                          : L"Cannot identify operating system type.");
        CloseInstanceMutex();
        return 0;
    }

    g.ioLibrary = LoadLibraryW((g.folder + KVIO_DLL_NAME).c_str());
    if (g.ioLibrary) {
        if (!StartDriver()) {
            CloseInstanceMutex();
            MessageBoxW(nullptr, L"Load and initial driver fail", L"Korvane CorvaxForce Series", MB_OK | MB_ICONERROR);
            return EndAfterDriverStart();
        }
        g.driverStarted = true;
        auto getHandle = IoExport<PFN_GetDriverHandle>("GetDriverHandle");
        g.driverHandle = getHandle ? getHandle() : nullptr;
        if (!g.driverHandle) {
            CloseInstanceMutex();
            MessageBoxW(nullptr, L"Cannot load driver handler", L"HaldenPanel2", MB_OK | MB_ICONERROR);
            return EndAfterDriverStart();
        }

        std::vector<BYTE> bios(kBiosAreaSize, 0);
        if (auto copy = IoExport<PFN_CopyBiosIdSection>("CopyBiosIdSection"))
            copy(g.driverHandle, kBiosAreaAddress, 1, kBiosAreaSize, bios.data());

        FirstRunOutcome firstRun = RunFirstRunImport(g.folder, ExtractBiosIdString(bios.data(), bios.size()));
        if (firstRun.result == FirstRunResult::NoListFile || firstRun.result == FirstRunResult::ListReadFailed) {
            MessageBoxW(nullptr, FirstRunMessage(firstRun.result).c_str(), L"HaldenPanel2", MB_OK | MB_ICONERROR);
            return EndAfterDriverStart();
        }
        if (!MatchBiosBoardId(bios.data(), bios.size(), &g.boardType, nullptr)) {
            MessageBoxW(nullptr, L"Unknown Mainboard Type!", L"HaldenPanel2", MB_OK | MB_ICONERROR);
            return EndAfterDriverStart();
        }
        g.boardImage = BoardStartImage(g.boardType);
        // The files are removed only after an import that fully succeeded.
        if (firstRun.result == FirstRunResult::Imported) RemoveFirstRunFiles(g.folder, firstRun.models);
    }

    if (!Publish()) {
        CloseInstanceMutex();
        ReleaseMappings();
        MessageNoCaption(nullptr, L"Create Mainboard Information Mapping File Fail!");
        return EndAfterDriverStart();
    }

    ReadRows();
    for (int i = 0; i < 8; ++i) g.exitMessages[i] = RegisterWindowMessageW(kExitMessageNames[i]);

    int ran = RunPanelWindow(instance);

    // Whatever ended the loop, the bar is closed and the workers end.
    ClosePanel();
    g_edge.Stop(kThreadStopTimeoutMs);
    g_resolution.Stop(kThreadStopTimeoutMs);
    JoinSplashThread();
    if (g.owner && IsWindow(g.owner)) DestroyWindow(g.owner);
    g.owner = nullptr;
    for (PanelItem& it : g.items) it.caption.Empty();
    CloseInstanceMutex();
    ReleaseMappings();
    UninstallDriver();
    FreeIoLibrary();
    if (g.portLockMutex) CloseHandle(g.portLockMutex);
    g.portLockMutex = nullptr;
    return ran == 0 ? 1 : 0;
}
