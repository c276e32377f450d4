// The control panel end to end, on each simulated board model: a test-only
// copy of the installed layout with stub tools at the slot paths, the real
// panel, KvIoDll, KRMH.dll and the stand-in driver, driven by real input.
#include <board_control.h>
#include <driver_names.h>
#include <panel_shared.h>

#include <gtest/gtest.h>
#include <test_support/driver.h>
#include <test_support/files.h>
#include <test_support/input.h>
#include <test_support/msgbox.h>
#include <test_support/panel_bar.h>
#include <test_support/process.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const wchar_t kInstalled[] = L"C:\\Program Files\\Korvane\\HaldenPanel2";
const wchar_t kTestRoot[] = L"C:\\hp panel e2e";
const wchar_t kPanelKey[] = L"Software\\Korvane\\HaldenPanel2";

const wchar_t* const kStubPaths[] = {
    L"KCHHWM\\kchhwm.exe", L"KCHOC\\Overclocking.exe", L"Corvex Light\\CorvexLight.exe", L"CxOcPanel\\CxOcPanel.exe",
    L"Vestrel\\Vestrel.exe", L"OCDeck\\KvOcDeck.exe", L"Kvcxhncfg\\Kvcxhncfg.exe",
};

std::wstring Folder() { return std::wstring(kTestRoot) + L"\\HaldenPanel2\\"; }

using drvtest::RemoveService;
using test_support::CopyTree;
using test_support::Ended;
using test_support::Exists;
using test_support::FindMessageBox;
using test_support::RemoveTree;
using test_support::SaveScreen;

std::string Narrow(const std::wstring& w) { return test_support::Narrow(w, '?'); }

// Polls pred, pumping this thread's messages, until it holds or the bound passes.
template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs = 30000, DWORD pollMs = 20) {
    return test_support::WaitFor(pred, boundMs, true, pollMs);
}

// Programs start in this test's own current folder.
HANDLE Start(const std::wstring& exe, const std::wstring& args = L"") { return test_support::Start(exe, args, false); }

// --- files -----------------------------------------------------------------------

std::vector<std::string> ReadLines(const std::wstring& path) {
    std::vector<std::string> lines;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return lines;
    std::string data;
    char buf[4096];
    DWORD n;
    while (ReadFile(f, buf, sizeof(buf), &n, nullptr) && n) data.append(buf, n);
    CloseHandle(f);
    std::istringstream in(data);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::wstring StubLog(int stub) {
    std::wstring p = Folder() + kStubPaths[stub];
    return p.substr(0, p.size() - 4) + L".log";
}

bool LogHas(int stub, const std::string& prefix) {
    for (const std::string& l : ReadLines(StubLog(stub)))
        if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// --- processes ---------------------------------------------------------------------

DWORD RunToEnd(const std::wstring& exe, const std::wstring& args) {
    HANDLE p = Start(exe, args);
    if (!p) return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFE;
    if (WaitForSingleObject(p, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(p, &code);
    CloseHandle(p);
    return code;
}

// --- windows of the panel ------------------------------------------------------------

// The bar: the dialog owned by the panel's hidden "HaldenPanel2Class" window.
HWND FindBar(DWORD pid) { return test_support::FindOwnedDialog(pid, L"HaldenPanel2Class"); }

RECT WindowRect(HWND w) {
    RECT r = {};
    GetWindowRect(w, &r);
    return r;
}

// --- input and pixels -------------------------------------------------------------

// Moves the pointer as a user's mouse does, through the X server, and waits
// until Wine's cursor has settled there.
void MoveTo(int x, int y) { ASSERT_TRUE(test_support::MoveCursorTo(x, y)) << x << "," << y; }

void Click() { test_support::SendClick(); }

// Only input events, as a program that drives the mouse makes them: the
// panel must see the cursor from them alone. One that a late report of an
// earlier one took back is made again.
void InjectMoveTo(int x, int y) { EXPECT_TRUE(test_support::InjectCursorTo(x, y)) << x << "," << y; }

// Key presses as from the keyboard; with alt, Alt is held around them.
void PressKey(WORD vk, bool alt) {
    std::vector<INPUT> in;
    auto key = [&](WORD k, bool up) {
        INPUT i = {};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = k;
        i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        in.push_back(i);
    };
    if (alt) key(VK_MENU, false);
    key(vk, false);
    key(vk, true);
    if (alt) key(VK_MENU, true);
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

// Pixels (0x00RRGGBB) of a block of a window, read from the window itself.
std::vector<DWORD> Capture(HWND w, int x, int y, int cx, int cy) {
    HDC dc = GetDC(w);
    std::vector<DWORD> px =
        test_support::PaintedPixels(cx, cy, [&](HDC mem) { BitBlt(mem, 0, 0, cx, cy, dc, x, y, SRCCOPY); });
    ReleaseDC(w, dc);
    return px;
}

// The caption colour RGB(200, 200, 0) shows in the head while a row is hovered.
int CaptionPixels(HWND bar) {
    int n = 0;
    for (DWORD p : Capture(bar, 10, 5, 136, 75)) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (r > 150 && g > 150 && b < 90) ++n;
    }
    return n;
}

// A text in the caption font (Arial, 12 points, weight 900), as a mask of
// its lit pixels trimmed to their box.
struct Glyphs {
    int w = 0, h = 0;
    std::vector<bool> on;
};

Glyphs CaptionGlyphs(const std::wstring& text) {
    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontW(-MulDiv(12, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, 900, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH,
                             L"Arial");
    const int cx = 400, cy = 60;
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, cx, cy);
    HGDIOBJ oldBitmap = SelectObject(mem, canvas);
    HGDIOBJ oldFont = SelectObject(mem, font);
    PatBlt(mem, 0, 0, cx, cy, BLACKNESS);
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, RGB(255, 255, 255));
    TextOutW(mem, 2, 2, text.c_str(), static_cast<int>(text.size()));
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBitmap);
    std::vector<DWORD> pixels(static_cast<size_t>(cx) * cy, 0);
    BITMAPINFO format = {};
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), cx, -cy, 1, 32, BI_RGB};
    GetDIBits(mem, canvas, 0, cy, pixels.data(), &format, DIB_RGB_COLORS);
    DeleteObject(canvas);
    DeleteObject(font);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    const DWORD* px = pixels.data();
    int left = cx, right = -1, top = cy, bottom = -1;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            if ((px[y * cx + x] & 0xFF) > 127) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    Glyphs g;
    if (right >= 0) {
        g.w = right - left + 1;
        g.h = bottom - top + 1;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) g.on.push_back((px[y * cx + x] & 0xFF) > 127);
    }
    return g;
}

// Where in the bar's head, as the screen shows it, the caption colour draws
// `text` (its left edge in bar pixels), or -1.
int CaptionTextAt(HWND bar, const std::wstring& text) {
    const Glyphs g = CaptionGlyphs(text);
    if (g.on.empty()) return -1;
    RECT r = {};
    GetWindowRect(bar, &r);
    const int cx = 152, cy = 88;
    std::vector<DWORD> px = test_support::CaptureScreen(r.left, r.top, cx, cy);
    std::vector<bool> lit(px.size());
    for (size_t i = 0; i < px.size(); ++i) {
        int red = (px[i] >> 16) & 0xFF, green = (px[i] >> 8) & 0xFF, blue = px[i] & 0xFF;
        lit[i] = red > 100 && green > 100 && blue < 90;
    }
    int onCount = 0;
    for (bool b : g.on) onCount += b;
    const int allowed = std::max(4, onCount / 10);
    for (int y = 0; y + g.h <= cy; ++y)
        for (int x = 0; x + g.w <= cx; ++x) {
            int wrong = 0;
            for (int gy = 0; gy < g.h && wrong <= allowed; ++gy)
                for (int gx = 0; gx < g.w; ++gx)
                    wrong += g.on[gy * g.w + gx] != lit[(y + gy) * cx + x + gx];
            if (wrong <= allowed) return x;
        }
    return -1;
}

// --- the driver service ------------------------------------------------------------

bool ServiceExists() {
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!scm) return false;
    SC_HANDLE s = OpenServiceW(scm, HP_DRIVER_GUID, SERVICE_QUERY_STATUS);
    bool exists = s != nullptr;
    if (s) CloseServiceHandle(s);
    CloseServiceHandle(scm);
    return exists;
}

// --- the fixture --------------------------------------------------------------------

struct Board {
    int type;
    DWORD published;
    const char* biosId;
    bool deck;  // the fifth slot is the profile store tool
};

const Board kBoard1 = {1, 1, "KRV-X48T-HALDEN V1.02", false};
const Board kBoard2 = {2, 2, "KRV-P45H-HALDEN V2.10", true};
const Board kBoard3 = {3, 2, "KRV-P43L-HALDEN V2.01", true};
const Board kBoard4 = {4, 4, "KRV-X58E-HALDEN V3.05", true};

enum Stub { Hwm = 0, Oc, Light, CxOc, Vestrel, Deck, Config };

// The board start picture's window of the process, if one is up.
HWND FindSplash(DWORD pid) {
    HWND w = nullptr;
    while ((w = FindWindowExW(nullptr, w, L"SplashScreenExClass", nullptr))) {
        DWORD p = 0;
        GetWindowThreadProcessId(w, &p);
        if (p == pid && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

// Looks for the panel's start picture from its own thread until destroyed:
// a wait blocked in a call to the panel, whose thread shows the picture
// meanwhile, does not miss it.
class SplashWatch {
public:
    explicit SplashWatch(DWORD pid)
        : thread_([this, pid] {
              while (!stop_) {
                  if (FindSplash(pid)) seen_ = true;
                  Sleep(5);
              }
          }) {}
    ~SplashWatch() {
        stop_ = true;
        thread_.join();
    }
    bool Seen() const { return seen_; }

private:
    std::atomic<bool> stop_{false}, seen_{false};
    std::thread thread_;
};

class PanelE2E : public testing::Test {
protected:
    HANDLE panel = nullptr;
    DWORD pid = 0;
    HWND bar = nullptr;
    std::unique_ptr<SplashWatch> splash;
    bool SplashSeen() const { return splash && splash->Seen(); }
    RECT placed = {};  // where WaitForBar saw the bar placed
    int screenW = 0, screenH = 0;

    void SetUp() override {
        screenW = GetSystemMetrics(SM_CXSCREEN);
        screenH = GetSystemMetrics(SM_CYSCREEN);
        ASSERT_TRUE(Exists(std::wstring(kInstalled) + L"\\HaldenPanel2.exe")) << "the system is not installed";
        ASSERT_FALSE(ServiceExists()) << "a driver service is left from before";
    }

    void TearDown() override {
        splash.reset();
        test_support::EndProcess(panel);
        // Stubs still running after a failed check are ended here.
        for (const wchar_t* title : {HP_TITLE_HWM, HP_TITLE_OC, HP_TITLE_LIGHT, HP_TITLE_CXOCPANEL, HP_TITLE_VESTREL,
                                     HP_TITLE_OCDECK, HP_TITLE_CONFIG}) {
            while (HWND w = FindWindowW(L"#32770", title)) {
                DWORD stubPid = 0;
                GetWindowThreadProcessId(w, &stubPid);
                HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, stubPid);
                if (!p) break;
                test_support::EndProcess(p);
            }
        }
        if (HasFailure()) RemoveService();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
    }

    // A fresh copy of the installed layout with stubs at the slot paths, a
    // first-run registry and the chosen board.
    void Prepare(const Board& b) {
        ASSERT_TRUE(test_support::CopyInstalledLayout(kInstalled, kTestRoot, Folder()));
        std::wstring stub = std::wstring(HP_BUILD_DIR) + L"\\tests\\panel\\panel_stub_tool.exe";
        for (const wchar_t* p : kStubPaths) {
            std::wstring target = Folder() + p;
            CreateDirectoryW(target.substr(0, target.find_last_of(L'\\')).c_str(), nullptr);
            ASSERT_TRUE(CopyFileW(stub.c_str(), target.c_str(), FALSE)) << Narrow(target);
        }
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
        std::wstring boardExe = std::wstring(HP_BUILD_DIR) + L"\\tools\\boardctl\\board.exe";
        ASSERT_EQ(RunToEnd(boardExe, L"select " + std::to_wstring(b.type)), 0u);
        MoveTo(screenW / 2, screenH / 2);  // away from the bar's place
    }

    // Starts the panel and waits for its bar at the right edge. With
    // earlyReport, a cursor report like the mouse hook's reaches the bar as
    // soon as it has its first place, before the first screen-size report.
    void StartPanel(bool earlyReport = false) {
        panel = Start(Folder() + L"HaldenPanel2.exe");
        ASSERT_NE(panel, nullptr);
        pid = GetProcessId(panel);
        splash = std::make_unique<SplashWatch>(pid);
        WaitForBar(earlyReport);
    }

    void WaitForBar(bool earlyReport = false) {
        bool reported = false;
        ASSERT_TRUE(WaitFor([&] {
            if (Ended(panel)) return true;
            bar = FindBar(pid);
            if (earlyReport && !reported && bar && WindowRect(bar).right == screenW &&
                WindowRect(bar).top == screenH - screenH / 20 - 631) {
                reported = true;
                POINT edge = {screenW - 1, screenH / 2};
                COPYDATASTRUCT cds = {0, sizeof(POINT), &edge};
                DWORD_PTR answer = 0;
                SendMessageTimeoutW(bar, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 30000, &answer);
            }
            // Placed by the first screen-size report: the bar is shown.
            placed = WindowRect(bar);
            return bar && IsWindowVisible(bar) && placed.right == screenW && placed.top == (screenH - 631) * 4 / 5;
        }, 90000, 5)) << "no bar at the right edge; it lies at " << placed.left << "," << placed.top << "-"
                      << placed.right << "," << placed.bottom << (bar && !IsWindowVisible(bar) ? ", hidden" : "");
        if (earlyReport) {
            EXPECT_TRUE(reported) << "the bar was never seen at its first place";
        }
        std::wstring box;
        ASSERT_FALSE(Ended(panel)) << "the panel ended at start";
        ASSERT_EQ(FindMessageBox(pid, &box), nullptr) << Narrow(box);
    }

    void ExpectPublished(const Board& b) {
        HANDLE m = OpenFileMappingW(FILE_MAP_READ, FALSE, HP_MAP_BOARD_TYPE);
        ASSERT_NE(m, nullptr);
        auto* type = static_cast<const BoardTypeBlock*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, sizeof(BoardTypeBlock)));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->boardType, b.published);
        UnmapViewOfFile(type);
        CloseHandle(m);

        m = OpenFileMappingW(FILE_MAP_READ, FALSE, HP_MAP_SMBUS_INFO);
        ASSERT_NE(m, nullptr);
        auto* smbus = static_cast<const SmbusInfo*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, sizeof(SmbusInfo)));
        ASSERT_NE(smbus, nullptr);
        EXPECT_EQ(smbus->base0, BOARD_SMBUS0_BASE);
        EXPECT_EQ(smbus->base1, BOARD_SMBUS1_BASE);
        EXPECT_NE(smbus->type, 0u);
        UnmapViewOfFile(smbus);
        CloseHandle(m);
    }

    // The bar's place: the right edge, four fifths down the free height.
    // Checked on the place a wait saw: three seconds later the bar starts to
    // slide off unless the cursor is on it.
    void ExpectAtEdge(const RECT& r) {
        EXPECT_EQ(r.right, screenW);
        EXPECT_EQ(r.left, screenW - 152);
        EXPECT_EQ(r.bottom - r.top, 631);
        EXPECT_EQ(r.top, (screenH - 631) * 4 / 5);
    }

    POINT RowCentre(int k) {
        RECT r = WindowRect(bar);
        return {r.left + 76, r.top + 88 + 75 * k + 64};
    }

    // The stub's start line: the quoted path, a valid token, a working handle.
    void ExpectStartedWithToken(int stub, const Board& b) {
        std::string line;
        for (const std::string& l : ReadLines(StubLog(stub)))
            if (l.compare(0, 6, "start ") == 0) line = l;
        ASSERT_FALSE(line.empty()) << "not started: " << Narrow(kStubPaths[stub]);
        std::string path = Narrow(Folder() + kStubPaths[stub]);
        EXPECT_NE(line.find("cmd=\"" + path + "\" -c3f07b62,246913,"), std::string::npos) << line;
        EXPECT_NE(line.find(" valid=1 "), std::string::npos) << line;
        EXPECT_NE(line.find(std::string("bios=") + b.biosId), std::string::npos) << line;
    }

    // The bar slides off three seconds after the cursor left it, also while
    // the test looks elsewhere: the cursor at the edge brings it back first.
    void Hover(int k) { ASSERT_EQ("", test_support::HoverBarRow(bar, k)); }

    // The bar slid off the edge (nothing of it on the screen).
    bool Hidden() { return WindowRect(bar).left >= screenW; }

    // After a close: the running stubs got their exit messages, the panel
    // ended, and no driver service is left.
    void ExpectClosed(const std::vector<int>& running) {
        ASSERT_TRUE(WaitFor([&] { return Ended(panel); }, 60000)) << "the panel did not end";
        DWORD code = 99;
        GetExitCodeProcess(panel, &code);
        EXPECT_EQ(code, 0u);
        for (int stub : running)
            EXPECT_TRUE(WaitFor([&] { return LogHas(stub, "exit-message"); }, 10000)) << Narrow(kStubPaths[stub]);
        EXPECT_TRUE(WaitFor([] { return !ServiceExists(); }, 20000)) << "the driver service is left";
    }

    // Start-up on the board: what every model shares.
    void StartAndCheck(const Board& b, bool earlyReport = false) {
        Prepare(b);
        StartPanel(earlyReport);
        ExpectPublished(b);
        ExpectAtEdge(placed);
        // The first run imported the model and removed the Reg folder.
        EXPECT_FALSE(Exists(Folder() + L"Reg"));
        HKEY k;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kPanelKey, 0, KEY_READ, &k), ERROR_SUCCESS);
        RegCloseKey(k);
        // The hardware monitor started hidden; the fifth tool on the deck boards.
        ASSERT_TRUE(WaitFor([] { return FindWindowW(L"#32770", HP_TITLE_HWM) != nullptr; }));
        EXPECT_FALSE(IsWindowVisible(FindWindowW(L"#32770", HP_TITLE_HWM)));
        ExpectStartedWithToken(Hwm, b);
        if (b.deck) {
            ASSERT_TRUE(WaitFor([] { return FindWindowW(L"#32770", HP_TITLE_OCDECK) != nullptr; }));
            ExpectStartedWithToken(Deck, b);
        }
        EXPECT_FALSE(Exists(StubLog(Vestrel)));
        // Board type 1 has no start picture; the others show theirs.
        EXPECT_EQ(SplashSeen(), b.type != 1);
    }

    // Where the pointer is and what lies there, with a screenshot, for a
    // hover that did not take.
    std::string PointerReport() {
        POINT p = {};
        GetCursorPos(&p);
        wchar_t cls[64] = L"";
        GetClassNameW(WindowFromPoint(p), cls, 64);
        test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\panel_row_not_hovered.bmp");
        return "the pointer at " + std::to_string(p.x) + "," + std::to_string(p.y) + " over a " + Narrow(cls) +
               (GetForegroundWindow() == bar ? ", the bar in front" : "");
    }

    // Hovers row k until its caption shows, then clicks it.
    void ClickRow(int k) {
        std::vector<DWORD> before = Capture(bar, 10, 5, 136, 75);
        ASSERT_NO_FATAL_FAILURE(Hover(k));
        ASSERT_TRUE(WaitFor([&] { return CaptionPixels(bar) > 20 && Capture(bar, 10, 5, 136, 75) != before; }, 10000))
            << "row " << k << " not hovered; " << PointerReport();
        Click();
    }

    // A start-up failure: the panel's message box, then the end without a service left.
    void ExpectFailsWith(const wchar_t* text, const wchar_t* caption) {
        panel = Start(Folder() + L"HaldenPanel2.exe");
        ASSERT_NE(panel, nullptr);
        pid = GetProcessId(panel);
        std::wstring shown;
        HWND box = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (box = FindMessageBox(pid, &shown)) != nullptr; }, 60000));
        EXPECT_EQ(shown, text);
        wchar_t title[64] = {};
        GetWindowTextW(box, title, 64);
        EXPECT_STREQ(title, caption);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ExpectClosed({});
    }

    // True while the bar stays wholly at the edge for ms; each(elapsed) runs
    // about every 50 ms.
    bool StaysAtEdgeFor(DWORD ms, const std::function<void(DWORD)>& each, DWORD* movedAfter) {
        const RECT place = WindowRect(bar);
        DWORD start = GetTickCount();
        for (;;) {
            DWORD elapsed = GetTickCount() - start;
            RECT r = WindowRect(bar);
            if (r.left != place.left || r.top != place.top || r.right != screenW) {
                *movedAfter = elapsed;
                return false;
            }
            if (elapsed >= ms) return true;
            each(elapsed);
            Sleep(50);
        }
    }

    // With the cursor on the bar the bar stays, whether the cursor rests or
    // moves; once it leaves, the bar slides off three seconds later, and the
    // cursor at the edge brings it back. Input events only (see InjectMoveTo).
    void ExpectStaysUnderTheCursor() {
        MoveTo(screenW / 4, screenH / 4);  // the display's pointer: well away from the bar
        // Slid off meanwhile, the bar comes back on a report at the edge.
        InjectMoveTo(screenW - 1, RowCentre(2).y);
        ASSERT_TRUE(WaitFor([&] { return WindowRect(bar).right == screenW; }, 15000)) << "the bar stays off the edge";
        POINT row = RowCentre(2);
        InjectMoveTo(row.x, row.y);
        ASSERT_TRUE(WaitFor([&] { return CaptionPixels(bar) > 20; }, 10000)) << "the row under the cursor is not hovered";

        DWORD moved = 0;
        EXPECT_TRUE(StaysAtEdgeFor(8000, [](DWORD) {}, &moved)) << "the cursor rests on the bar; it moved after " << moved
                                                                << " ms";
        EXPECT_GT(CaptionPixels(bar), 20) << "the hovered row was let go while the cursor rests on it";
        SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\panel_cursor_resting.bmp");

        int step = 0;
        EXPECT_TRUE(StaysAtEdgeFor(8000, [&](DWORD elapsed) {
            if (static_cast<int>(elapsed / 500) <= step) return;
            ++step;
            InjectMoveTo(row.x - 10 + (step % 2) * 20, row.y - 10 + (step % 3) * 10);
        }, &moved)) << "the cursor moves over the bar; it moved after " << moved << " ms";

        DWORD left = GetTickCount();
        InjectMoveTo(screenW / 3, screenH / 2);
        ASSERT_TRUE(WaitFor([&] { return WindowRect(bar).left > screenW - 152; }, 20000, 5))
            << "the bar did not slide off after the cursor left";
        // Never sooner than the idle time (a slow test only sees it later).
        EXPECT_GE(GetTickCount() - left, 2500u) << "slid off too soon after the cursor left";
        ASSERT_TRUE(WaitFor([&] { return Hidden(); }, 10000));

        InjectMoveTo(screenW - 1, row.y);
        RECT back = {};
        ASSERT_TRUE(WaitFor([&] { return (back = WindowRect(bar)).right == screenW; }, 10000))
            << "the cursor at the edge did not bring it back";
        SCOPED_TRACE("back at the edge");
        ExpectAtEdge(back);
    }

    // Hovering the overclocking row animates it; a click starts the tool, a
    // second click shows it.
    void HoverAndClickOverclocking(const Board& b) {
        ASSERT_NO_FATAL_FAILURE(Hover(1));
        POINT c = RowCentre(1);
        RECT br = WindowRect(bar);
        std::vector<DWORD> first = Capture(bar, c.x - br.left - 64, c.y - br.top - 64, 128, 128);
        ASSERT_TRUE(WaitFor([&] {
            return Capture(bar, c.x - br.left - 64, c.y - br.top - 64, 128, 128) != first;
        }, 10000)) << "the hovered row does not animate";

        Click();
        ASSERT_TRUE(WaitFor([] { return FindWindowW(L"#32770", HP_TITLE_OC) != nullptr; })) << "no tool started";
        ExpectStartedWithToken(Oc, b);
        HWND oc = FindWindowW(L"#32770", HP_TITLE_OC);
        EXPECT_FALSE(IsWindowVisible(oc));
        // Each click where the row shows hovered, as a user clicks.
        ASSERT_NO_FATAL_FAILURE(Hover(1));
        Click();
        EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(oc) != FALSE; })) << "the second click did not show it";
        EXPECT_TRUE(LogHas(Oc, "shown"));
        // Minimised, or under another window with the focus elsewhere: a
        // click on its row brings it back to the front.
        ShowWindow(oc, SW_MINIMIZE);
        ASSERT_TRUE(WaitFor([&] { return IsIconic(oc) != FALSE; }));
        ASSERT_NO_FATAL_FAILURE(Hover(1));
        Click();
        EXPECT_TRUE(WaitFor([&] { return !IsIconic(oc) && GetForegroundWindow() == oc; }))
            << "a click on the row did not restore the minimised tool";
        // The tool's own pixels where the cover will lie (left of the bar's
        // place), to tell on the screen which of the two is in front.
        const RECT coverRect = {0, 0, screenW - 200, screenH};
        RECT ocRect = WindowRect(oc), seen = {};
        ASSERT_TRUE(IntersectRect(&seen, &ocRect, &coverRect)) << "the tool lies under the bar's place";
        auto pixels = [&] {
            return test_support::CaptureScreen(seen.left, seen.top, seen.right - seen.left, seen.bottom - seen.top);
        };
        test_support::WaitUntilStill(seen, 5000, false, 250);
        const std::vector<DWORD> ocInFront = pixels();
        HWND cover = CreateWindowExW(0, L"STATIC", L"cover", WS_POPUP | WS_VISIBLE | SS_BLACKRECT, coverRect.left,
                                     coverRect.top, coverRect.right, coverRect.bottom, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(cover, nullptr);
        SetForegroundWindow(cover);
        ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == cover; }));
        ASSERT_TRUE(WaitFor([&] { return pixels() != ocInFront; }, 10000)) << "the cover is not drawn over the tool";
        ASSERT_NO_FATAL_FAILURE(Hover(1));
        Click();
        EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == oc; })) << "a click on the row left the tool behind";
        EXPECT_TRUE(WaitFor([&] { return pixels() == ocInFront; }, 15000))
            << "the tool is the foreground window but not drawn in front";
        test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\panel_board" + std::to_wstring(b.type) + L"_tool_in_front.bmp");
        DestroyWindow(cover);
        // Still one tool.
        int starts = 0;
        for (const std::string& l : ReadLines(StubLog(Oc)))
            if (l.compare(0, 6, "start ") == 0) ++starts;
        EXPECT_EQ(starts, 1);
    }
};

TEST_F(PanelE2E, Board1SingleInstanceClickAndCloseButton) {
    StartAndCheck(kBoard1);
    SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\panel_bar_board1.bmp");

    // A second panel ends at once and leaves the first alone.
    HANDLE second = Start(Folder() + L"HaldenPanel2.exe");
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(WaitForSingleObject(second, 30000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(second, &code);
    CloseHandle(second);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(Ended(panel));
    EXPECT_EQ(FindBar(pid), bar);

    HoverAndClickOverclocking(kBoard1);
    SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\panel_bar_board1_hover.bmp");
    // The light editor's row, and the fifth row: the calibration tool on this board.
    ClickRow(2);
    ASSERT_TRUE(WaitFor([] { return FindWindowW(L"#32770", HP_TITLE_LIGHT) != nullptr; }));
    ExpectStartedWithToken(Light, kBoard1);
    ClickRow(4);
    SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\panel_bar_board1_row5.bmp");
    ASSERT_TRUE(WaitFor([] { return FindWindowW(L"#32770", HP_TITLE_VESTREL) != nullptr; }));
    ExpectStartedWithToken(Vestrel, kBoard1);

    // The click brought the bar to the front with the keyboard focus on its
    // close button: no key closes the panel.
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == bar; }, 10000)) << "the bar is not in front";
    GUITHREADINFO gui = {sizeof(gui)};
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(bar, nullptr), &gui));
    EXPECT_EQ(gui.hwndFocus, GetDlgItem(bar, 0x501));
    struct Key {
        WORD vk;
        bool alt;
    } keys[] = {{VK_SPACE, false}, {VK_RETURN, false}, {VK_ESCAPE, false}, {VK_F4, true}};
    for (const Key& k : keys) PressKey(k.vk, k.alt);
    // The move comes after the keys in the same input queue: once the row it
    // reaches is hovered, every key has been handled.
    std::vector<DWORD> before = Capture(bar, 10, 5, 136, 75);
    ASSERT_NO_FATAL_FAILURE(Hover(0));
    ASSERT_TRUE(WaitFor([&] { return Ended(panel) || Capture(bar, 10, 5, 136, 75) != before; }, 10000));
    ASSERT_FALSE(Ended(panel)) << "a key closed the panel";
    for (int stub : {Hwm, Oc, Light, Vestrel}) EXPECT_FALSE(LogHas(stub, "exit-message")) << Narrow(kStubPaths[stub]);

    // Pressing the close button and releasing it elsewhere does not close.
    RECT r = WindowRect(bar);
    POINT close = {r.left + 122 + 12, r.bottom - 30 + 12};
    MoveTo(close.x, close.y);
    INPUT down = {};
    down.type = INPUT_MOUSE;
    down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    SendInput(1, &down, sizeof(down));
    Sleep(200);
    MoveTo(close.x - 60, close.y - 60);
    INPUT up = {};
    up.type = INPUT_MOUSE;
    up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &up, sizeof(up));
    Sleep(1000);
    EXPECT_FALSE(Ended(panel));

    MoveTo(close.x, close.y);
    HWND closeButton = GetDlgItem(bar, 0x501);
    ASSERT_NE(closeButton, nullptr);
    ASSERT_TRUE(WaitFor([&] { return WindowFromPoint(close) == closeButton; }, 10000))
        << "the close button is not under " << close.x << "," << close.y << "; bar at " << WindowRect(bar).left << ","
        << WindowRect(bar).top;
    Click();
    if (!WaitFor([&] { return Ended(panel); }, 15000))
        SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\panel_close_not_taken.bmp");
    ExpectClosed({Hwm, Oc, Light, Vestrel});
}

TEST_F(PanelE2E, Board2CloseByWindowCloseWhileHovered) {
    StartAndCheck(kBoard2);
    SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\panel_bar_board2.bmp");
    HoverAndClickOverclocking(kBoard2);
    // A row is hovered and animating while the close request comes.
    ASSERT_NO_FATAL_FAILURE(Hover(4));
    ASSERT_TRUE(WaitFor([&] { return CaptionPixels(bar) > 20; }, 10000));
    PostMessageW(bar, WM_CLOSE, 0, 0);
    ExpectClosed({Hwm, Oc, Deck});
}

// A cursor report comes before the first screen-size report; then the bar
// stays under the cursor, hides, comes back and closes while hidden.
TEST_F(PanelE2E, Board4StaysUnderTheCursorHidesComesBackAndClosesWhileHidden) {
    StartAndCheck(kBoard4, true);
    SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\panel_bar_board4.bmp");
    ExpectStaysUnderTheCursor();
    // With the cursor away the bar slides off the edge.
    MoveTo(screenW / 3, screenH / 2);
    ASSERT_TRUE(WaitFor([&] { return Hidden(); }, 20000)) << "the bar did not hide";
    // A copy-data block too short for a point is no cursor report.
    POINT edge = {screenW - 1, screenH / 2};
    COPYDATASTRUCT shortBlock = {0, 2, &edge};
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(bar, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&shortBlock), SMTO_NORMAL, 5000, &answer);
    Sleep(300);
    EXPECT_TRUE(Hidden());
    COPYDATASTRUCT full = {0, sizeof(POINT), &edge};
    SendMessageTimeoutW(bar, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&full), SMTO_NORMAL, 5000, &answer);
    ASSERT_TRUE(WaitFor([&] { return WindowRect(bar).right == screenW; }, 10000)) << "a report did not bring it back";
    MoveTo(screenW / 3, screenH / 2);
    ASSERT_TRUE(WaitFor([&] { return Hidden(); }, 20000));
    PostMessageW(bar, RegisterWindowMessageW(HP_MSG_EXIT_PANEL), 0, 0);
    ExpectClosed({Hwm, Deck});
}

// Board type 3 is the type 2 board's variant: published as 2, with its own
// picture. Its fifth tool is missing, as in today's installed layout: the
// bar comes in after its "Cannot find" box, read for a while, and behaves
// as on a complete layout.
TEST_F(PanelE2E, Board3PublishedAsTwoFifthToolMissing) {
    Prepare(kBoard3);
    ASSERT_TRUE(DeleteFileW((Folder() + kStubPaths[Deck]).c_str()));
    panel = Start(Folder() + L"HaldenPanel2.exe");
    ASSERT_NE(panel, nullptr);
    pid = GetProcessId(panel);
    splash = std::make_unique<SplashWatch>(pid);
    std::wstring text;
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = FindMessageBox(pid, &text)) != nullptr; }, 60000));
    EXPECT_EQ(text, L"Cannot find OCDeck.exe");
    // Longer than the idle time: the bar must not have used it up unseen.
    Sleep(3500);
    test_support::PressButton(box);
    WaitForBar();
    ExpectPublished(kBoard3);
    ExpectAtEdge(placed);
    EXPECT_TRUE(SplashSeen());
    ExpectStartedWithToken(Hwm, kBoard3);
    ExpectStaysUnderTheCursor();
    PostMessageW(bar, RegisterWindowMessageW(HP_MSG_EXIT_PANEL), 0, 0);
    ExpectClosed({Hwm});
}

// A description with ITEM 100000 and names of 300 characters, from the
// registration file: a bar of six rows at its usual place, captions that
// show the names' beginnings, a close button in reach. Then the same names
// written whole (as regedit stores them) still show their beginnings.
TEST_F(PanelE2E, Board1HugeItemCountAndLongNames) {
    Prepare(kBoard1);
    auto longName = [](const std::wstring& start) {
        std::wstring name = start;
        while (name.size() < 297) name += L" middle";
        name.resize(297);
        return name + L"End";
    };
    const std::wstring overclocking = longName(L"Begin1"), fifth = longName(L"Begin5");
    ASSERT_EQ(300u, overclocking.size());
    {
        // The registration file: UTF-16 with its byte-order mark.
        const std::wstring path = Folder() + L"Reg\\KRV-X48T.reg";
        std::string bytes = test_support::ReadText(path);
        ASSERT_GT(bytes.size(), 2u);
        std::wstring text((bytes.size() - 2) / 2, L'\0');
        memcpy(&text[0], bytes.data() + 2, text.size() * 2);
        auto set = [&](const std::wstring& section, const std::wstring& name, const std::wstring& value) {
            size_t at = text.find(L"\\HaldenPanel2" + section + L"]\r\n");
            ASSERT_NE(at, std::wstring::npos) << Narrow(section);
            at = text.find(L"\"" + name + L"\"=\"", at);
            ASSERT_NE(at, std::wstring::npos) << Narrow(name);
            at += name.size() + 4;
            text.replace(at, text.find(L'"', at) - at, value);
        };
        set(L"", L"ITEM", L"100000");
        set(L"\\ITEM_2", L"NAME", overclocking);
        set(L"\\ITEM_5", L"NAME", fifth);
        bytes.resize(2);
        bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        test_support::WriteText(path, bytes);
    }

    StartPanel();
    ExpectAtEdge(placed);
    test_support::WaitUntilStill(WindowRect(bar), 10000, true);
    SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\panel_item_100000.bmp");
    auto expectBeginnings = [&](const char* when) {
        SCOPED_TRACE(when);
        for (int k : {1, 4}) {
            Hover(k);
            int at = -1;
            const std::wstring start = k == 1 ? L"Begin1" : L"Begin5";
            EXPECT_TRUE(WaitFor([&] { return (at = CaptionTextAt(bar, start)) >= 0; }, 10000))
                << "row " << k << ": the caption does not show the name's beginning";
            SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\panel_long_name_row" + std::to_wstring(k + 1) + L".bmp");
        }
        // The last row is in reach too.
        Hover(5);
        EXPECT_TRUE(WaitFor([&] { return CaptionTextAt(bar, L"Configuration") >= 0; }, 10000))
            << "the last row is not hovered";
    };
    expectBeginnings("stored by the first run");
    HKEY k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kPanelKey) + L"\\ITEM_2").c_str(), 0, KEY_ALL_ACCESS, &k),
              ERROR_SUCCESS);
    wchar_t stored[400] = {};
    DWORD size = sizeof(stored) - sizeof(wchar_t);
    EXPECT_EQ(RegQueryValueExW(k, L"NAME", nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(stored), overclocking.substr(0, 259)) << "the first run stores the name's beginning";
    // Now as regedit stores it: whole.
    EXPECT_EQ(RegSetValueExW(k, L"NAME", 0, REG_SZ, reinterpret_cast<const BYTE*>(overclocking.c_str()),
                             static_cast<DWORD>((overclocking.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(k);

    // Screen-size reports at the ends of int place the bar at the ends of the
    // window positions, and a true report brings it back.
    const UINT resolution = 0x488;
    PostMessageW(bar, resolution, static_cast<WPARAM>(INT_MAX), static_cast<LPARAM>(INT_MAX));
    EXPECT_TRUE(WaitFor([&] { return WindowRect(bar).left == 32767 && WindowRect(bar).top == 32767; }, 10000))
        << "at " << WindowRect(bar).left << "," << WindowRect(bar).top;
    PostMessageW(bar, resolution, static_cast<WPARAM>(INT_MIN), static_cast<LPARAM>(INT_MIN));
    EXPECT_TRUE(WaitFor([&] { return WindowRect(bar).left == -32768 && WindowRect(bar).top == 0; }, 10000))
        << "at " << WindowRect(bar).left << "," << WindowRect(bar).top;
    PostMessageW(bar, resolution, static_cast<WPARAM>(screenW), static_cast<LPARAM>(screenH));
    RECT back = {};
    ASSERT_TRUE(WaitFor([&] {
        back = WindowRect(bar);
        return back.right == screenW && back.top == (screenH - 631) * 4 / 5;
    }, 10000));
    ExpectAtEdge(back);

    // The close button at the foot of the bar closes the panel.
    RECT r = WindowRect(bar);
    POINT close = {r.left + 122 + 12, r.bottom - 30 + 12};
    MoveTo(close.x, close.y);
    ASSERT_TRUE(WaitFor([&] { return WindowFromPoint(close) == GetDlgItem(bar, 0x501); }, 10000))
        << "the close button is not under " << close.x << "," << close.y;
    Click();
    ExpectClosed({Hwm});

    MoveTo(screenW / 2, screenH / 2);
    StartPanel();
    ExpectAtEdge(placed);
    expectBeginnings("stored whole");
    PostMessageW(bar, RegisterWindowMessageW(HP_MSG_EXIT_PANEL), 0, 0);
    ExpectClosed({Hwm});
}

TEST_F(PanelE2E, MissingIoLibraryEndsThePanel) {
    Prepare(kBoard2);
    ASSERT_TRUE(DeleteFileW((Folder() + L"KvIoDll.dll").c_str()));
    ExpectFailsWith(L"Create Mainboard Information Mapping File Fail!", L"Error");
}

// The description in the registry names another model than the BIOS.
TEST_F(PanelE2E, UnknownBoardEndsThePanelAndRemovesTheService) {
    Prepare(kBoard1);
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPanelKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(k, L"MAP_KEY", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"KRV-X58E"), 18);
    RegSetValueExW(k, L"TYPE", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"4"), 4);
    RegCloseKey(k);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPanelKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    DWORD one = 1;
    RegSetValueExW(k, L"NotFirstRun", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    RegCloseKey(k);
    ExpectFailsWith(L"Unknown Mainboard Type!", L"HaldenPanel2");
    // No import happened: the Reg files stay for a later first run.
    EXPECT_TRUE(Exists(Folder() + L"Reg\\filesname.txt"));
}

// Without the mouse hook library the panel says so and ends cleanly.
TEST_F(PanelE2E, MissingMouseHookEndsThePanel) {
    Prepare(kBoard1);
    ASSERT_TRUE(DeleteFileW((Folder() + L"KRMH.dll").c_str()));
    panel = Start(Folder() + L"HaldenPanel2.exe");
    ASSERT_NE(panel, nullptr);
    pid = GetProcessId(panel);
    std::wstring text;
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = FindMessageBox(pid, &text)) != nullptr; }, 60000));
    EXPECT_EQ(text, L"The control panel cannot inject mouse \t\t\t\thook as condition 1. Please try again.");
    wchar_t title[64] = {};
    GetWindowTextW(box, title, 64);
    EXPECT_STREQ(title, L"HaldenPanel2");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ExpectClosed({Hwm});
}

}  // namespace
