// tour.exe FOLDER: walks a running panel's bar as a new user would, with
// real mouse input: a screenshot of the bar, then each row clicked until its
// tool shows, a screenshot of each tool's window (BMP files in FOLDER), and
// the panel closed at the end. Message boxes on the screen are reported.
// Exit code: 0 when the bar and every tool it could show were seen without
// a message box, 1 otherwise.
//
// tour.exe --close: ends the running panel as its close button does (its
// exit message, which it passes on to each tool) and waits for its end.
// Exit code: 0 when it ended or none ran, 1 otherwise.
#include <panel_shared.h>

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "test_support/input.h"
#include "test_support/msgbox.h"
#include "test_support/process.h"

namespace {

int screenW = 0, screenH = 0;

template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs) {
    return test_support::WaitFor(pred, boundMs, false, 50);
}

RECT WindowRect(HWND w) {
    RECT r = {};
    GetWindowRect(w, &r);
    return r;
}

DWORD PanelPid() {
    DWORD pid = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e = {};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e))
        if (_wcsicmp(e.szExeFile, L"HaldenPanel2.exe") == 0) pid = e.th32ProcessID;
    CloseHandle(snap);
    return pid;
}

bool IsToolTitle(const wchar_t* title) {
    for (const wchar_t* t : {HP_TITLE_HWM, HP_TITLE_OC, HP_TITLE_LIGHT, HP_TITLE_CXOCPANEL, HP_TITLE_VESTREL,
                             HP_TITLE_OCDECK, HP_TITLE_CONFIG})
        if (wcscmp(title, t) == 0) return true;
    return false;
}

// Shown dialogs with a text and a button that are no tool's window.
int ReportMessageBoxes() {
    int n = 0;
    EnumWindows([](HWND w, LPARAM l) -> BOOL {
        wchar_t cls[32] = {}, title[128] = {}, text[512] = {};
        GetClassNameW(w, cls, 32);
        GetWindowTextW(w, title, 128);
        if (wcscmp(cls, HP_DIALOG_CLASS) != 0 || !IsWindowVisible(w) || IsToolTitle(title) ||
            !FindWindowExW(w, nullptr, L"Button", nullptr))
            return TRUE;
        HWND s = FindWindowExW(w, nullptr, L"Static", nullptr);
        if (!s) return TRUE;
        GetWindowTextW(s, text, 512);
        if (!text[0]) return TRUE;
        std::printf("tour: message box \"%ls\": %ls\n", title, text);
        ++*reinterpret_cast<int*>(l);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&n));
    return n;
}

bool MoveTo(int x, int y) { return test_support::MoveCursorTo(x, y); }

// The bar's caption over a hovered row is yellow on black.
int CaptionPixels(HWND bar) {
    RECT r = WindowRect(bar);
    int n = 0;
    for (DWORD p : test_support::CaptureScreen(r.left + 10, r.top + 5, 136, 75)) {
        int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
        if (red > 150 && green > 150 && blue < 90) ++n;
    }
    return n;
}

// The bar slides in when the cursor reaches the edge; the row is hovered
// until its caption shows, then clicked, and the cursor leaves the bar.
bool ClickRow(HWND bar, int k) {
    bool hovered = false;
    for (int attempt = 0; attempt < 3 && !hovered; ++attempt) {
        if (attempt > 0) {
            MoveTo(screenW / 3, screenH / 2);
            WaitFor([&] { return WindowRect(bar).left >= screenW; }, 10000);
        }
        RECT r = WindowRect(bar);
        MoveTo(screenW - 1, r.top + 88 + 75 * k + 64);
        if (!WaitFor([&] { return WindowRect(bar).right == screenW; }, 15000)) continue;
        Sleep(300);
        r = WindowRect(bar);
        MoveTo(r.left + 76, r.top + 88 + 75 * k + 64 - 30);
        Sleep(100);
        MoveTo(r.left + 76, r.top + 88 + 75 * k + 64);
        hovered = WaitFor([&] { return CaptionPixels(bar) > 20; }, 4000);
    }
    if (!hovered) return false;
    test_support::SendClick();
    Sleep(200);
    MoveTo(screenW / 3, screenH - 20);
    return true;
}

bool Shot(const RECT& r, const std::wstring& path) {
    test_support::WaitUntilStill(r, 4000, false, 250);
    return test_support::SaveScreenRect(r, path);
}

struct Row {
    const wchar_t* title;
    const wchar_t* name;
};

constexpr DWORD kPanelEndBoundMs = 60000;

// The panel's exit message to its bar, then a wait for the panel's end.
bool ClosePanel(DWORD pid, HWND bar) {
    HANDLE panel = OpenProcess(SYNCHRONIZE, FALSE, pid);
    const DWORD start = GetTickCount();
    PostMessageW(bar, RegisterWindowMessageW(HP_MSG_EXIT_PANEL), 0, 0);
    const bool ended = panel && WaitForSingleObject(panel, kPanelEndBoundMs) == WAIT_OBJECT_0;
    if (panel) CloseHandle(panel);
    if (ended)
        std::printf("tour: the panel ended %.1f s after its exit message\n", (GetTickCount() - start) / 1000.0);
    else
        std::printf("tour: the panel did not close\n");
    return ended;
}

int CloseRunningPanel() {
    DWORD pid = 0;
    HWND bar = nullptr;
    // A panel that is still starting has its bar within seconds.
    WaitFor([&] {
        pid = PanelPid();
        bar = pid ? test_support::FindOwnedDialog(pid, L"HaldenPanel2Class") : nullptr;
        return !pid || bar;
    }, 30000);
    if (!pid) {
        std::printf("tour: no panel runs\n");
        return 0;
    }
    if (!bar) {
        std::printf("tour: the panel has no bar to close\n");
        return 1;
    }
    return ClosePanel(pid, bar) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::printf("usage: tour.exe FOLDER | --close\n");
        return 2;
    }
    if (wcscmp(argv[1], L"--close") == 0) return CloseRunningPanel();
    const std::wstring folder = argv[1];
    screenW = GetSystemMetrics(SM_CXSCREEN);
    screenH = GetSystemMetrics(SM_CYSCREEN);
    MoveTo(screenW / 3, screenH - 20);

    DWORD pid = 0;
    HWND bar = nullptr;
    bool up = WaitFor([&] {
        pid = PanelPid();
        bar = pid ? test_support::FindOwnedDialog(pid, L"HaldenPanel2Class") : nullptr;
        return (bar && IsWindowVisible(bar) && FindWindowW(HP_DIALOG_CLASS, HP_TITLE_HWM) &&
                FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OC)) ||
               ReportMessageBoxes() > 0;
    }, 180000);
    int faults = ReportMessageBoxes();
    if (!up || !bar) {
        std::printf("tour: the bar did not show\n");
        test_support::SaveScreen(folder + L"\\bar.bmp");
        return 1;
    }
    Sleep(2000);  // the panel's first tools settle
    faults += ReportMessageBoxes();
    test_support::SaveScreen(folder + L"\\bar.bmp");

    DWORD type = 0;
    if (HANDLE m = OpenFileMappingW(FILE_MAP_READ, FALSE, HP_MAP_BOARD_TYPE)) {
        if (auto* b = static_cast<const BoardTypeBlock*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, sizeof(BoardTypeBlock)))) {
            type = b->boardType;
            UnmapViewOfFile(b);
        }
        CloseHandle(m);
    }
    const Row rows[] = {{HP_TITLE_HWM, L"monitor"},       {HP_TITLE_OC, L"overclocking"},
                        {HP_TITLE_LIGHT, L"light"},       {HP_TITLE_CXOCPANEL, L"frontpanel"},
                        {type == 1 ? HP_TITLE_VESTREL : HP_TITLE_OCDECK, type == 1 ? L"calibration" : L"deck"},
                        {HP_TITLE_CONFIG, L"configuration"}};
    // A row shows a window where it stands among the others, so the tools
    // go from the bottom up: those made at the panel's start (the monitor,
    // the profile store, the overclocking tool that the monitor starts
    // once it is up), then those that the rows start.
    for (int k : {0, 4, 1, 2, 3, 5}) {
        if (type == 1 && k == 4) {
            // It refuses this prefix's Windows 7 with a message box.
            std::printf("tour: the calibration tool is left out (it needs Windows 2000 to Vista)\n");
            continue;
        }
        HWND w = nullptr;
        bool shown = false;
        // A tool that a click starts stays hidden until the next click.
        for (int click = 0; click < 3 && !shown; ++click) {
            if (!ClickRow(bar, k)) continue;
            shown = WaitFor([&] { return (w = FindWindowW(HP_DIALOG_CLASS, rows[k].title)) && IsWindowVisible(w); },
                            click == 0 && !FindWindowW(HP_DIALOG_CLASS, rows[k].title) ? 30000 : 10000);
        }
        faults += ReportMessageBoxes();
        if (!shown) {
            std::printf("tour: row %d did not show \"%ls\"\n", k + 1, rows[k].title);
            ++faults;
            continue;
        }
        Shot(WindowRect(w), folder + L"\\" + rows[k].name + L".bmp");
        std::printf("tour: %ls shown\n", rows[k].title);
        if (k == 0 && type != 1) {
            // The profile store's window may lie under the monitor's: the
            // monitor's own button puts it away.
            POINT hide = {468, 88};
            ClientToScreen(w, &hide);
            MoveTo(hide.x, hide.y);
            Sleep(100);
            test_support::SendClick();
            WaitFor([&] { return !IsWindowVisible(w); }, 10000);
            MoveTo(screenW / 3, screenH - 20);
        }
    }
    test_support::SaveScreen(folder + L"\\all.bmp");

    if (!ClosePanel(pid, bar)) ++faults;
    return faults ? 1 : 0;
}
