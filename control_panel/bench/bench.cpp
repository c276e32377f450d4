// panel_bench: how long one step of the hover animation takes to paint (the
// animation steps every 10 ms while a row grows), and how long the panel
// takes from its start until the bar is visible at the screen's edge.
#include "panel/bar_layout.h"
#include "panel/bar_skins.h"

#include <common_ui/png_image.h>
#include <panel_shared.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Seconds as a fraction, useful only as a difference between two calls. The counter's frequency
// does not change while the system runs, so it is asked for once.
double Now() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

void PaintStep() {
    // The skins as make_assets.py draws them, in the layout's Skin folder form.
    std::wstring folder = std::wstring(HP_BUILD_DIR) + L"\\assets\\panel\\";
    BarSkins skins;
    if (!skins.LoadBackgroundHead(folder) || !skins.LoadBackgroundBody(folder) || !skins.LoadBackgroundTrail(folder)) {
        std::printf("paint: skins not found under %ls (build the assets target)\n", folder.c_str());
        return;
    }
    // Each slot has 24 frames, 12 for growth and 12 for the highlight, which makes 6 x 24 = 144
    // loads before any timing starts.
    for (int s = 0; s < bar::kSlotCount; ++s)
        for (int j = 0; j < 24; ++j) skins.LoadItemFrame(folder, s, j);

    // Six rows give 181 + 75 x 6 = 631 pixels.
    const int h = bar::BarHeight(6);
    HDC screen = GetDC(nullptr);
    HDC target = CreateCompatibleDC(screen);
    // The bitmap is made from the screen DC, because a new memory DC holds a monochrome bitmap and
    // would pass that format on.
    HBITMAP surface = CreateCompatibleBitmap(screen, bar::kWidth, h);
    HGDIOBJ old = SelectObject(target, surface);
    HFONT font = CreateCaptionFont();
    PaintBarBackground(target, h, skins);

    const bool visible[bar::kSlotCount] = {true, true, true, true, true, true};
    const wchar_t* captions[bar::kSlotCount] = {L"Hardware Monitor", L"Overclocking", L"Corvex Light",
                                                L"Front Panel", L"OC Deck Utility", L"Configuration"};
    BarCanvas canvas;
    // The states of one hover: eleven growth steps, the grown step, a highlight cycle.
    std::vector<bar::HoverView> steps;
    // Each of the three slots adds 12 growth and 12 highlight steps; with the step without a hover
    // below that is 3 x 24 + 1 = 73.
    for (int slot : {0, 2, 4}) {
        for (int c = 0; c <= 11; ++c) steps.push_back({slot, c, false, 0});
        for (int i = 0; i <= 11; ++i) steps.push_back({slot, 11, true, i});
    }
    steps.push_back({-1, 0, false, 0});
    // This paint is not timed, so the cost of making the canvas surfaces stays out of the figures.
    canvas.PaintBarRows(target, h, visible, steps[0], skins, captions, font);  // surfaces made once

    std::vector<double> times;
    const int rounds = 20;
    for (int r = 0; r < rounds; ++r) {
        for (const bar::HoverView& v : steps) {
            double t0 = Now();
            canvas.PaintBarRows(target, h, visible, v, skins, captions, font);
            // GDI may queue drawing calls; the flush makes them finish inside the measured time.
            GdiFlush();
            times.push_back((Now() - t0) * 1e6);
        }
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) sum += t;
    // The figures rely on the sort above. With 73 steps and 20 rounds there are 1460 samples: the
    // median is at index 730, the 95th percentile at 1387, and the last one is the maximum. The
    // step count printed is this total, not 73.
    std::printf("paint of one hover animation step (152 x %d bar, %zu steps): mean %.0f us, median %.0f us, "
                "95th %.0f us, max %.0f us (the step period is 10000 us)\n",
                h, times.size(), sum / times.size(), times[times.size() / 2], times[times.size() * 95 / 100],
                times.back());

    DeleteObject(font);
    // The bitmap must be out of the DC before it can be deleted.
    SelectObject(target, old);
    DeleteObject(surface);
    DeleteDC(target);
    ReleaseDC(nullptr, screen);
    skins.FreeItemFrames();
    skins.FreeBackground();
}

// Copies recursively and overwrites files that are already there, so a folder left by an earlier
// run can be used again. The result tells whether the source could be listed.
bool CopyTree(const std::wstring& from, const std::wstring& to) {
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((from + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
        std::wstring n = fd.cFileName;
        // Following these two entries would make the recursion go round in the same folders
        // without end.
        if (n == L"." || n == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyTree(from + L"\\" + n, to + L"\\" + n);
        else
            CopyFileW((from + L"\\" + n).c_str(), (to + L"\\" + n).c_str(), FALSE);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return true;
}

struct BarSearch {
    DWORD pid;
    HWND bar;
};

// Message boxes share the dialog class #32770, so the owner's class is what tells the bar apart.
// Returning FALSE ends the enumeration at the first match.
BOOL CALLBACK FindBarProc(HWND w, LPARAM l) {
    auto* s = reinterpret_cast<BarSearch*>(l);
    DWORD p = 0;
    GetWindowThreadProcessId(w, &p);
    HWND owner = GetWindow(w, GW_OWNER);
    wchar_t cls[32] = {}, ownerCls[32] = {};
    GetClassNameW(w, cls, 32);
    if (owner) GetClassNameW(owner, ownerCls, 32);
    if (p == s->pid && !wcscmp(cls, L"#32770") && !wcscmp(ownerCls, L"HaldenPanel2Class")) {
        s->bar = w;
        return FALSE;
    }
    return TRUE;
}

HWND FindBar(DWORD pid) {
    BarSearch s = {pid, nullptr};
    EnumWindows(FindBarProc, reinterpret_cast<LPARAM>(&s));
    return s.bar;
}

struct BoxSearch {
    DWORD pid;
    std::wstring text;
};

// Joins the text of the Static children of a visible dialog. The enumeration goes on while the
// text is empty, so a dialog without text does not hide a later one that has some.
BOOL CALLBACK FindBoxProc(HWND w, LPARAM l) {
    auto* s = reinterpret_cast<BoxSearch*>(l);
    DWORD p = 0;
    GetWindowThreadProcessId(w, &p);
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 32);
    if (p != s->pid || wcscmp(cls, L"#32770") || !IsWindowVisible(w)) return TRUE;
    for (HWND c = FindWindowExW(w, nullptr, L"Static", nullptr); c; c = FindWindowExW(w, c, L"Static", nullptr)) {
        wchar_t t[512] = {};
        GetWindowTextW(c, t, 512);
        s->text += t;
    }
    return s->text.empty();
}

// Text of a message box the process shows, if any.
std::wstring MessageBoxText(DWORD pid) {
    BoxSearch s = {pid, L""};
    EnumWindows(FindBoxProc, reinterpret_cast<LPARAM>(&s));
    return s.text;
}

// Cold start in a copy of the installed layout whose tools are stubs, so the
// figure is the panel's own (driver start, board check, bar, hook).
void ColdStart() {
    const std::wstring installed = L"C:\\Program Files\\Korvane\\HaldenPanel2";
    const std::wstring stub = std::wstring(HP_BUILD_DIR) + L"\\tests\\panel\\panel_stub_tool.exe";
    if (!Exists(installed + L"\\HaldenPanel2.exe") || !Exists(stub)) {
        std::printf("cold start: needs the installed system and the test stubs (tools/bench.sh installs it)\n");
        return;
    }
    const std::wstring root = L"C:\\hp panel bench";
    const std::wstring folder = root + L"\\HaldenPanel2\\";
    CreateDirectoryW(root.c_str(), nullptr);
    // folder ends in a backslash, which is cut off here because CopyTree adds its own.
    CopyTree(installed, folder.substr(0, folder.size() - 1));
    // The stubs go in after the tree is copied, so that they replace the real tools of the same
    // names.
    for (const wchar_t* p : {L"KCHHWM\\kchhwm.exe", L"OCDeck\\KvOcDeck.exe", L"Vestrel\\Vestrel.exe"}) {
        std::wstring t = folder + p;
        CreateDirectoryW(t.substr(0, t.find_last_of(L'\\')).c_str(), nullptr);
        CopyFileW(stub.c_str(), t.c_str(), FALSE);
    }
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    // Windows gives the same number to every process that registers this string, so the panel can
    // recognise the message.
    const UINT exitPanel = RegisterWindowMessageW(HP_MSG_EXIT_PANEL);
    for (int run = 0; run < 3; ++run) {
        std::wstring exe = folder + L"HaldenPanel2.exe";
        // The path contains spaces, hence the quotes. CreateProcessW may write to the command
        // line, so it is passed as a modifiable buffer.
        std::wstring cmd = L"\"" + exe + L"\"";
        STARTUPINFOW si = {sizeof(si)};
        PROCESS_INFORMATION pi = {};
        double t0 = Now();
        if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            std::printf("cold start: cannot start the panel (%lu)\n", GetLastError());
            return;
        }
        CloseHandle(pi.hThread);
        HWND found = nullptr;
        double seen = -1;
        // Looks about every 5 ms for up to 120 seconds, so the measured time can be late by
        // roughly one pause. Being visible is not enough: the bar's right edge must be at the
        // screen's right edge, for example 1920 on a screen 1920 wide.
        while (Now() - t0 < 120) {
            found = FindBar(pi.dwProcessId);
            RECT r;
            if (found && IsWindowVisible(found) && GetWindowRect(found, &r) && r.right == screenW) {
                seen = Now() - t0;
                break;
            }
            // If the panel has already ended, waiting out the limit would be pointless; seen stays
            // -1 and the run is reported as failed.
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) break;
            Sleep(5);
        }
        if (seen < 0)
            std::printf("cold start run %d: the bar did not show; the panel says \"%ls\"\n", run + 1,
                        MessageBoxText(pi.dwProcessId).c_str());
        else
            std::printf("cold start run %d: bar visible at the right edge after %.0f ms (the start-up's two 1000 ms "
                        "pauses included)\n", run + 1, seen * 1000);
        // found may be set even when the bar never reached the edge, and it is asked to close then
        // too. After 60 seconds the process is ended by force, so that one run does not overlap
        // the next.
        if (found) PostMessageW(found, exitPanel, 0, 0);
        if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 9);
        CloseHandle(pi.hProcess);
    }
}

}  // namespace

// A part that cannot run prints its reason and returns, so the other still gets its turn and the
// exit code is 0 either way.
int wmain() {
    PaintStep();
    ColdStart();
    return 0;
}
