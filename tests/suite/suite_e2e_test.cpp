// The whole system end to end, as a user meets it, on each simulated board
// model: a copy of the installed layout with nothing replaced, the real
// panel and every real tool, KvIoDll, KRMH.dll, the stand-in driver, the
// simulated board and the simulated front panel on COM1. Real mouse input
// on the bar and the tools' windows; the peers talk for real; a screenshot
// of each tool's window per board stays in the build folder (suite\).
#include <board_control.h>
#include <driver_names.h>
#include <hwm_records.h>
#include <panel_shared.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common_ui/tool_window.h"
#include "devices/led_controller.h"
#include "light_editor/resource.h"
#include "test_support/driver.h"
#include "test_support/filedialog.h"
#include "test_support/files.h"
#include "test_support/fpanel.h"
#include "test_support/input.h"
#include "test_support/msgbox.h"
#include "test_support/panel_bar.h"
#include "test_support/process.h"
#include "test_support/wine_version.h"

// Each program of this test runs it on one board model.
int SuiteBoardType();

namespace {

using namespace board;

const wchar_t kInstalled[] = L"C:\\Program Files\\Korvane\\HaldenPanel2";
const wchar_t kTestRoot[] = L"C:\\hp suite e2e";

std::wstring Folder() { return std::wstring(kTestRoot) + L"\\HaldenPanel2\\"; }
std::string Narrow(const std::wstring& w) { return test_support::Narrow(w, '?'); }

template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs = 30000, DWORD pollMs = 20) {
    return test_support::WaitFor(pred, boundMs, false, pollMs);
}

void Pause(DWORD ms) { Sleep(ms); }

RECT WindowRect(HWND w) {
    RECT r = {};
    GetWindowRect(w, &r);
    return r;
}

DWORD PidOf(HWND w) {
    DWORD pid = 0;
    if (w) GetWindowThreadProcessId(w, &pid);
    return pid;
}

HWND Descendant(HWND parent, int id) {
    struct Find {
        int id;
        HWND found;
    } f = {id, nullptr};
    EnumChildWindows(parent, [](HWND w, LPARAM l) -> BOOL {
        auto* f = reinterpret_cast<Find*>(l);
        if (GetDlgCtrlID(w) != f->id) return TRUE;
        f->found = w;
        return FALSE;
    }, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// ---- the tools, as the bar's slots name them ----

enum Slot { Monitor = 0, Overclocking, Light, FrontPanel, Fifth, Configuration };

struct Tool {
    const wchar_t* title;
    const wchar_t* exe;  // file name
    const wchar_t* shot;  // screenshot name
    bool startsHidden;   // created hidden: the panel shows it on request
    POINT hide;          // its own button that hides it (client point), or {-1, -1}
};

const Tool kMonitor = {HP_TITLE_HWM, L"kchhwm.exe", L"monitor", true, {468, 88}};
const Tool kOverclocking = {HP_TITLE_OC, L"Overclocking.exe", L"overclocking", true, {468, 88}};
const Tool kLight = {HP_TITLE_LIGHT, L"CorvexLight.exe", L"light", false, {-1, -1}};
const Tool kFrontPanel = {HP_TITLE_CXOCPANEL, L"CxOcPanel.exe", L"frontpanel", true, {468, 88}};
const Tool kCalibration = {HP_TITLE_VESTREL, L"Vestrel.exe", L"calibration", false, {-1, -1}};
const Tool kDeck = {HP_TITLE_OCDECK, L"KvOcDeck.exe", L"deck", true, {590, 475}};  // its "Close" button
const Tool kConfiguration = {HP_TITLE_CONFIG, L"Kvcxhncfg.exe", L"configuration", false, {-1, -1}};

// Every program of the system, for what must not be left running.
const wchar_t* const kPrograms[] = {L"HaldenPanel2.exe", L"kchhwm.exe",  L"Overclocking.exe", L"CorvexLight.exe",
                                    L"CxOcPanel.exe",    L"Vestrel.exe", L"KvOcDeck.exe",     L"Kvcxhncfg.exe",
                                    L"KRAppLoader.exe",  L"Bootcue.exe", L"shutlet.exe"};

struct Board {
    int type;
    uint32_t published;
    bool closeButton;  // closed with the bar's close button; else with the exit message
};

const Board kBoard1 = {1, 1, true};
const Board kBoard1ByMessage = {1, 1, false};
const Board kBoard2 = {2, 2, false};
const Board kBoard3 = {3, 2, true};
const Board kBoard4 = {4, 4, false};

// ---- processes of the prefix ----

using test_support::Processes;

int Running(const wchar_t* exe) { return static_cast<int>(test_support::ProcessesOf(exe).size()); }

// Message boxes on the screen, from any other process: captions and texts.
std::vector<std::wstring> MessageBoxes() {
    std::vector<std::wstring> texts;
    EnumWindows([](HWND w, LPARAM l) -> BOOL {
        if (!IsWindowVisible(w) || PidOf(w) == GetCurrentProcessId() || !IsMessageBoxWindow(w)) return TRUE;
        wchar_t title[128] = {}, text[512] = {};
        GetWindowTextW(w, title, 128);
        GetDlgItemTextW(w, 0xFFFF, text, 512);
        reinterpret_cast<std::vector<std::wstring>*>(l)->push_back(std::wstring(title) + L": " + text);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

std::string Joined(const std::vector<std::wstring>& v) {
    std::string out;
    for (const std::wstring& s : v) out += "[" + Narrow(s) + "] ";
    return out;
}

// ---- input ----

bool MoveTo(int x, int y) { return test_support::MoveCursorTo(x, y); }

void ClickAt(POINT p) {
    MoveTo(p.x - 3, p.y - 2);
    MoveTo(p.x, p.y);
    Pause(80);
    test_support::SendClick();
    Pause(150);
}

POINT OnScreen(HWND w, POINT client) {
    ClientToScreen(w, &client);
    return client;
}

POINT Centre(HWND w) {
    RECT r = WindowRect(w);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// ---- pixels ----

std::wstring ShotFolder() { return std::wstring(HP_BUILD_DIR) + L"\\suite"; }

// Pixels of exactly colour rgb (0xRRGGBB) in a block: 1, else 0.
std::vector<char> Mask(const std::vector<DWORD>& px, DWORD rgb) {
    std::vector<char> m(px.size());
    for (size_t i = 0; i < px.size(); ++i) m[i] = px[i] == rgb;
    return m;
}

// The text as a window draws it with a memory context's own font, left,
// vertically centred on one line in a w x h box: the pixels of its colour.
std::vector<char> Rendered(const std::wstring& text, int w, int h, COLORREF colour) {
    std::vector<DWORD> px = test_support::PaintedPixels(w, h, [&](HDC mem) {
        SetBkMode(mem, TRANSPARENT);
        SetTextColor(mem, colour);
        RECT box = {0, 0, w, h};
        DrawTextW(mem, text.c_str(), -1, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    });
    return Mask(px, (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour));
}

// ---- the fixture ----

class SuiteE2E : public testing::Test {
protected:
    Board board = kBoard1;
    HANDLE panel = nullptr;
    DWORD panelPid = 0;
    HWND bar = nullptr;
    HANDLE device = INVALID_HANDLE_VALUE;
    std::set<DWORD> before;                  // processes before the panel started
    std::map<std::wstring, HANDLE> started;  // the tools' processes, by file name
    test_support::FpanelClient frontPanel;
    int screenW = 0, screenH = 0;

    void SetUp() override {
        screenW = GetSystemMetrics(SM_CXSCREEN);
        screenH = GetSystemMetrics(SM_CYSCREEN);
        ASSERT_TRUE(test_support::Exists(std::wstring(kInstalled) + L"\\HaldenPanel2.exe")) << "not installed";
        ASSERT_TRUE(frontPanel.Reset()) << "the simulated front panel is not running";
        ASSERT_TRUE(frontPanel.Attach());
        drvtest::RemoveService();
        CreateDirectoryW(ShotFolder().c_str(), nullptr);
    }

    void TearDown() override {
        if (HasFailure()) test_support::SaveScreen(ShotPath(L"failed"));
        if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
        for (auto& p : started) test_support::EndProcess(p.second);
        test_support::EndProcess(panel);
        // Whatever a failed check left running.
        for (const auto& p : Processes()) {
            for (const wchar_t* exe : kPrograms) {
                if (_wcsicmp(p.second.c_str(), exe) != 0) continue;
                HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, p.first);
                test_support::EndProcess(h);
            }
        }
        drvtest::RemoveService();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, HP_PANEL_KEY);
        RegDeleteTreeW(HKEY_CURRENT_USER, HP_PANEL_KEY);
    }

    std::wstring ShotPath(const wchar_t* name) {
        return ShotFolder() + L"\\board" + std::to_wstring(board.type) + L"_" + name + L".bmp";
    }

    // ---- the board ----

    uint32_t Get(uint32_t kind, uint32_t address, uint32_t reg) {
        drvtest::Reply r =
            drvtest::BoardOp(device, BOARD_OP_REG_GET, kind, address, reg, 0, 0, sizeof(BoardControlReply));
        BoardControlReply reply = {};
        if (r.ok && r.returned >= sizeof reply) memcpy(&reply, r.out.data(), sizeof reply);
        return reply.value;
    }
    uint32_t Smbus(BYTE slave, uint32_t reg) { return Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, slave), reg); }

    // ---- the system ----

    // A fresh copy of the installed layout (the first run deletes its Reg
    // folder), a first-run registry and the board model.
    void Prepare(const Board& b, std::initializer_list<const wchar_t*> removed = {}) {
        board = b;
        ASSERT_TRUE(test_support::CopyInstalledLayout(kInstalled, kTestRoot, Folder()));
        for (const wchar_t* file : removed)
            ASSERT_TRUE(DeleteFileW((Folder() + file).c_str())) << Narrow(file);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, HP_PANEL_KEY);
        RegDeleteTreeW(HKEY_CURRENT_USER, HP_PANEL_KEY);
        ASSERT_TRUE(drvtest::SetBoardTypeValue(static_cast<DWORD>(b.type)));
        ASSERT_TRUE(frontPanel.ClearLog());
        MoveTo(screenW / 3, screenH - 20);
        for (const auto& p : Processes()) before.insert(p.first);
    }

    void Track(HWND w, const wchar_t* exe) {
        if (started.count(exe)) return;
        if (HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, PidOf(w))) started[exe] = p;
    }

    // A tool that starts hidden: its window exists from its initialisation
    // on, and a template's visible style shows it until the tool hides it.
    void ExpectHiddenOnceStarted(HWND w, const Tool* t) {
        EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(w); }, 30000)) << Narrow(t->exe) << " started shown";
    }

    // The panel starts the hardware monitor (which starts the overclocking
    // tool) and, but on board 1, the profile store tool: all hidden, and no
    // message box anywhere.
    void StartPanel() {
        std::vector<const Tool*> first = {&kMonitor, &kOverclocking};
        if (board.type != 1) first.push_back(&kDeck);
        ASSERT_NO_FATAL_FAILURE(LaunchPanel(first, true));
        EXPECT_EQ(MessageBoxes(), std::vector<std::wstring>()) << Joined(MessageBoxes());
        for (const Tool* t : first) {
            HWND w = FindWindowW(HP_DIALOG_CLASS, t->title);
            Track(w, t->exe);
            ExpectHiddenOnceStarted(w, t);
        }
        // The board type the tools read.
        HANDLE m = OpenFileMappingW(FILE_MAP_READ, FALSE, HP_MAP_BOARD_TYPE);
        ASSERT_NE(m, nullptr);
        auto* type = static_cast<const BoardTypeBlock*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, sizeof(BoardTypeBlock)));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(board.published, type->boardType);
        UnmapViewOfFile(type);
        CloseHandle(m);
        test_support::SaveScreen(ShotPath(L"bar"));
    }

    // Starts the panel and waits until its bar is shown (at the edge, or
    // already slid off it three seconds after its first report without the
    // cursor on it) and the tools' windows exist; with stopAtBoxes, a
    // message box of any program ends the wait early.
    void LaunchPanel(const std::vector<const Tool*>& tools, bool stopAtBoxes) {
        panel = test_support::Start(Folder() + L"HaldenPanel2.exe");
        ASSERT_NE(panel, nullptr);
        panelPid = GetProcessId(panel);
        std::string missing;
        ASSERT_TRUE(WaitFor([&] {
            bar = test_support::FindPanelBar(panelPid);
            missing = !bar ? "no bar; " : !IsWindowVisible(bar) ? "the bar is hidden; " : "";
            for (const Tool* t : tools)
                if (!FindWindowW(HP_DIALOG_CLASS, t->title)) missing += "no " + Narrow(t->title) + " window; ";
            return missing.empty() || test_support::Ended(panel) || (stopAtBoxes && !MessageBoxes().empty());
        }, 120000)) << missing << Joined(MessageBoxes());
        ASSERT_FALSE(test_support::Ended(panel)) << "the panel ended";
        device = drvtest::OpenDevice();
        ASSERT_NE(INVALID_HANDLE_VALUE, device);
        ASSERT_EQ(static_cast<uint32_t>(board.type), drvtest::Ping(device).boardType);
    }

    // ---- the bar ----

    // A click on row k, the cursor then put away from the bar.
    void ClickRow(int k) {
        std::string failed = test_support::ClickBarRow(bar, k);
        ASSERT_EQ("", failed);
        Pause(200);
        MoveTo(screenW / 3, screenH - 20);
    }

    // ---- the rows ----

    // The tool's window, started by the row (or by the panel or a peer
    // before), shown by a click; a screenshot of it; hidden with its own
    // button, a second click shows it again. Tools that show themselves at
    // start stay one process on the second click.
    HWND OpenTool(int slot, const Tool& t) {
        HWND w = FindWindowW(HP_DIALOG_CLASS, t.title);
        if (!w) {
            EXPECT_EQ(0, Running(t.exe)) << Narrow(t.exe);
            ClickRow(slot);
            EXPECT_TRUE(WaitFor([&] { return (w = FindWindowW(HP_DIALOG_CLASS, t.title)) != nullptr; }, 60000))
                << "row " << slot << " did not start " << Narrow(t.exe);
            if (!w) return nullptr;
            Track(w, t.exe);
            if (t.startsHidden) {
                ExpectHiddenOnceStarted(w, &t);
            } else {
                EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(w) != FALSE; }, 20000))
                    << Narrow(t.exe) << " not shown at start";
            }
        }
        if (!IsWindowVisible(w)) {
            ClickRow(slot);
            EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(w) != FALSE; }, 15000))
                << Narrow(t.exe) << " not shown: " << StateOf(w, t);
        } else {
            ClickRow(slot);
            Pause(1500);
            EXPECT_TRUE(IsWindowVisible(w));
        }
        EXPECT_EQ(FindWindowW(HP_DIALOG_CLASS, t.title), w);
        EXPECT_EQ(1, Running(t.exe)) << Narrow(t.exe) << ": one process";
        EXPECT_EQ(MessageBoxes(), std::vector<std::wstring>()) << Joined(MessageBoxes());
        Shot(w, t.shot);
        if (t.hide.x >= 0) {
            ClickAt(OnScreen(w, t.hide));
            EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(w); }, 10000)) << Narrow(t.exe) << " not hidden";
            ClickRow(slot);
            EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(w) != FALSE; }, 15000))
                << "the second click did not show " << Narrow(t.exe) << ": " << StateOf(w, t);
            EXPECT_EQ(1, Running(t.exe)) << Narrow(t.exe) << ": one process";
        }
        return w;
    }

    // What a failed wait for a tool's window saw: the window, what the bar's
    // rows find by its title, the bar, and the boxes on the screen.
    std::string StateOf(HWND w, const Tool& t) {
        RECT r = WindowRect(w), b = WindowRect(bar);
        HWND byTitle = FindWindowW(HP_DIALOG_CLASS, t.title);
        char out[256];
        snprintf(out, sizeof out, "window %s%s%s at %ld,%ld; by title %s; bar at %ld,%ld, caption %d px; ",
                 IsWindow(w) ? "exists" : "gone", IsWindowVisible(w) ? ", visible" : ", hidden",
                 IsIconic(w) ? ", minimised" : "", r.left, r.top, byTitle == w ? "it" : byTitle ? "another" : "none",
                 b.left, b.top, test_support::BarCaptionPixels(bar));
        test_support::SaveScreen(ShotPath(L"not_shown"));
        return out + Joined(MessageBoxes());
    }

    // The window as it shows once its painting has reached the screen.
    void Shot(HWND w, const wchar_t* name) {
        RECT r = WindowRect(w);
        test_support::WaitUntilStill(r, 4000, false, 250);
        EXPECT_TRUE(test_support::SaveScreenRect(r, ShotPath(name))) << Narrow(ShotPath(name));
    }

    // No page shows until a page button is hovered: the voltage button
    // (the upper one at the right) brings its list into the empty frame.
    void MonitorPageOnHover(HWND monitor) {
        RECT r = WindowRect(monitor);
        RECT frame = {r.left + 50, r.top + 110, r.left + 330, r.top + 620};
        auto listPixels = [&] {
            return test_support::CaptureScreen(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
        };
        const std::vector<DWORD> empty = listPixels();
        MoveTo(r.left + 410, r.top + 150);
        MoveTo(r.left + 410, r.top + 170);
        EXPECT_TRUE(WaitFor([&] { return listPixels() != empty; }, 10000)) << "hovering shows no page";
        Shot(monitor, L"monitor_voltages");
        MoveTo(screenW / 3, screenH - 20);
    }

    // The front panel tool opens COM1. Where the board has a front panel
    // layout (types 1 to 3) it sends key 1 and the panel echoes it; type 4
    // has none, and the tool sends nothing.
    void FrontPanelLinks(HWND tool) {
        ASSERT_TRUE(WaitFor([&] { return frontPanel.Count("open") >= 1; })) << "the tool did not open COM1";
        if (board.type == 4) {
            Pause(1500);
            EXPECT_EQ(0, frontPanel.Count("rx 01")) << "a key sent without a front panel layout";
        } else {
            ASSERT_TRUE(WaitFor([&] { return frontPanel.Count("rx 01") >= 1 && frontPanel.Count("tx 01") >= 1; }))
                << "the tool did not link";
        }
        Shot(tool, L"frontpanel_linked");
    }

    // ---- the peers ----

    // The overclocking tool's voltage lists show what the hardware monitor
    // publishes: the CPU list's header the "CPU" temperature, a row the
    // voltage of the sensor of its name, drawn as the list draws its texts.
    void VoltagePanelShowsTheMonitorsBlock(HWND oc, const wchar_t* rowName, int row) {
        HANDLE m = OpenFileMappingW(FILE_MAP_READ, FALSE, HP_MAP_HWM_INFO);
        ASSERT_NE(m, nullptr) << "no sensor block";
        auto* block = static_cast<const HwmShareBlock*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, sizeof(HwmShareBlock)));
        ASSERT_NE(block, nullptr);
        HWND list = Descendant(oc, 1320);
        ASSERT_NE(list, nullptr) << "no CPU list";
        RECT r = WindowRect(list);
        const int w = std::min<int>(r.right - r.left, 220);  // the name column, left of the arrows
        auto published = [&](std::wstring* header, std::wstring* line) {
            int cpu = -1;
            for (int i = 0; i < block->tempCount && i < HWM_SHARE_TEMPS; ++i)
                if (_wcsicmp(block->temps[i].head.name, L"CPU") == 0) cpu = block->temps[i].temperature;
            float volts = -1;
            for (int i = 0; i < block->voltageCount && i < HWM_SHARE_VOLTAGES; ++i)
                if (_wcsicmp(block->voltages[i].head.name, rowName) == 0) {
                    volts = block->voltages[i].value;
                    break;
                }
            wchar_t buf[128];
            if (cpu == -1)
                swprintf(buf, 128, L"  Temperature: N/A");
            else
                swprintf(buf, 128, L"  Temperature: %d%cC / %d%cF", cpu, 176, cpu * 9 / 5 + 32, 176);
            *header = buf;
            swprintf(buf, 128, L"  %ls: %0.3f V", rowName, volts);
            *line = buf;
            return cpu != -1 && volts > 0;
        };
        std::wstring header, line;
        bool matched = WaitFor([&] {
            if (!published(&header, &line)) return false;
            std::vector<char> shownHeader = Mask(test_support::CaptureScreen(r.left, r.top, w, 20), 0x6464FF);
            std::vector<char> shownRow =
                Mask(test_support::CaptureScreen(r.left, r.top + 20 + 20 * row, w, 20), 0xC8FF00);
            return shownHeader == Rendered(header, w, 20, RGB(100, 100, 255)) &&
                   shownRow == Rendered(line, w, 20, RGB(200, 255, 0));
        }, 20000);
        EXPECT_TRUE(matched) << "the voltage list does not show \"" << Narrow(header) << "\" and \"" << Narrow(line)
                             << "\"";
        UnmapViewOfFile(block);
        CloseHandle(m);
    }

    // "Program" sends the first item of the starter base file ("Chase": one
    // LED after the other round the ring) to the LED controller; board 4 has
    // none to reach, which the editor reports.
    void ProgramReachesTheLedController(HWND light) {
        const uint32_t led = BOARD_SMBUS_ADDR(0, 0x48);
        DWORD pid = PidOf(light);
        uint32_t programs = Get(BOARD_DEV_SMBUS, led, LED_REG_PROGRAMS);
        HWND program = Descendant(light, IDC_PROGRAM);
        ASSERT_NE(program, nullptr);
        ClickAt(Centre(program));
        if (board.type == 4) {
            std::wstring text;
            HWND box = nullptr;
            // The editor's own dialog has texts too: only a message box counts.
            ASSERT_TRUE(WaitFor([&] {
                box = test_support::FindMessageBox(pid, &text);
                return box && IsMessageBoxWindow(box);
            }, 10000)) << "no report";
            EXPECT_EQ(L"SMBus protocol fail", text);
            wchar_t caption[64] = {};
            GetWindowTextW(box, caption, 64);
            EXPECT_STREQ(L"CorvexLight", caption);
            Shot(box, L"light_program_box");
            ClickAt(Centre(FindWindowExW(box, nullptr, L"Button", nullptr)));
            EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }, 10000)) << "the box stays";
            return;
        }
        ASSERT_TRUE(WaitFor([&] { return Get(BOARD_DEV_SMBUS, led, LED_REG_PROGRAMS) == programs + 1; }, 10000))
            << "nothing reached the LED controller";
        EXPECT_EQ(10u, Get(BOARD_DEV_SMBUS, led, LED_REG_STEPS));
        for (uint32_t i = 0; i < 10; ++i)
            EXPECT_EQ(1u << i, Get(BOARD_DEV_SMBUS, led, LED_REG_MASK + i)) << "step " << i;
        EXPECT_EQ(MessageBoxes(), std::vector<std::wstring>()) << Joined(MessageBoxes());
    }

    // Key 7 pressed on the front panel: its first quick profile's block
    // reaches the front panel tool, which asks the overclocking tool to set
    // each value; the QPI PLL code 0x8A lands in the KorTwo's register 2
    // (the rail's lowest code 114 plus the panel's code less 0x72).
    void FrontPanelKey7ReachesTheRegulator(HWND tool) {
        std::vector<DWORD> shown = test_support::CaptureScreen(WindowRect(tool).left, WindowRect(tool).top, 532, 346);
        ASSERT_TRUE(frontPanel.Press(7));
        EXPECT_TRUE(WaitFor([&] { return Smbus(0x54, 2) == 114u + 0x8A - 0x72; }, 20000))
            << "KorTwo register 2 is " << Smbus(0x54, 2);
        EXPECT_EQ(4, frontPanel.StatusValue("page"));
        EXPECT_TRUE(WaitFor([&] {
            return test_support::CaptureScreen(WindowRect(tool).left, WindowRect(tool).top, 532, 346) != shown;
        }, 10000)) << "the window did not follow the panel";
        Shot(tool, L"frontpanel_key7");
    }

    // ---- the profile store tool's pages ----

    // Page 0 (Save) or 1 (Store): the page dialog inside the tab control,
    // known by its Process button.
    static HWND DeckPage(HWND deck, int page) {
        HWND tab = FindWindowExW(deck, nullptr, L"SysTabControl32", nullptr);
        for (HWND p = FindWindowExW(tab, nullptr, HP_DIALOG_CLASS, nullptr); p;
             p = FindWindowExW(tab, p, HP_DIALOG_CLASS, nullptr))
            if (GetDlgItem(p, page == 0 ? 1281 : 1282)) return p;
        return nullptr;
    }
    // The slot list's button of "Slot n" (0: "None").
    static HWND SlotButton(HWND deck, int page, int n) {
        HWND box = FindWindowExW(DeckPage(deck, page), nullptr, L"Static", L"Current Storage Deck");
        HWND b = FindWindowExW(box, nullptr, L"Button", nullptr);
        for (int k = 0; k < n && b; ++k) b = FindWindowExW(box, b, L"Button", nullptr);
        return b;
    }
    static HWND ProgressOf(DWORD pid) {
        HWND w = nullptr;
        while ((w = FindWindowExW(nullptr, w, HP_DIALOG_CLASS, nullptr)))
            if (PidOf(w) == pid && FindWindowExW(w, nullptr, L"msctls_progress32", nullptr)) return w;
        return nullptr;
    }

    // On a page: "Slot n", then Process, the file dialog answered with path;
    // the progress dialog closes without a message.
    void RunDeckPage(HWND deck, int page, int n, const std::wstring& path) {
        ASSERT_NO_FATAL_FAILURE(StartDeckPage(deck, page, n, path));
        ASSERT_TRUE(WaitFor([&] { return !ProgressOf(PidOf(deck)); }, 20000)) << "the progress dialog stays";
        EXPECT_EQ(MessageBoxes(), std::vector<std::wstring>()) << Joined(MessageBoxes());
    }

    // The same up to the file dialog's end: the profile's transfer runs.
    void StartDeckPage(HWND deck, int page, int n, const std::wstring& path) {
        RECT w = WindowRect(deck);
        ClickAt({w.left + (page == 0 ? 45 : 125), w.top + 147});
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(DeckPage(deck, page)) != FALSE; }, 5000)) << "page " << page;
        ClickAt(Centre(SlotButton(deck, page, n)));
        HWND process = GetDlgItem(DeckPage(deck, page), page == 0 ? 1281 : 1282);
        ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(process) != FALSE; }, 5000)) << "Process stays disabled";
        ClickAt(Centre(process));
        HWND files = nullptr;
        if (!WaitFor([&] { return (files = test_support::FindFileDialog(PidOf(deck))) != nullptr; }, 20000))
            test_support::SaveScreen(ShotPath(L"deck_no_file_dialog"));
        ASSERT_NE(files, nullptr) << "no file dialog on page " << page;
        ASSERT_TRUE(test_support::TypePathAndConfirm(files, path));
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(files); }, 10000)) << "the file dialog stays";
    }

    // A profile file of this run stored into "Slot 2" through the embedded
    // controller, then the slot saved to a file: the same 256 bytes, and the
    // flash holds them.
    void ProfileStoredAndReadBack(HWND deck) {
        std::string profile(256, '\0');
        for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<char>(i * 7 + GetTickCount() / 16);
        profile[0] = '\x96';                                         // a profile
        profile[2] = static_cast<char>((board.type + 3) << 1);      // with a description
        const std::wstring stored = std::wstring(kTestRoot) + L"\\profile board " + std::to_wstring(board.type) + L".ocd";
        const std::wstring readBack = std::wstring(kTestRoot) + L"\\read back.ocd";
        test_support::WriteText(stored, profile);
        ASSERT_NO_FATAL_FAILURE(RunDeckPage(deck, 1, 2, stored));
        ASSERT_NO_FATAL_FAILURE(RunDeckPage(deck, 0, 2, readBack));
        EXPECT_EQ(profile, test_support::ReadText(readBack)) << "read back other bytes than stored";
        const std::wstring flash = std::wstring(kTestRoot) + L"\\flash slot 2.ocd";
        test_support::Captured r = test_support::RunCaptured(
            std::wstring(HP_BUILD_DIR) + L"\\tools\\boardctl\\board.exe", L"flash get 2 \"" + flash + L"\"");
        EXPECT_EQ(0u, r.exitCode) << r.output;
        EXPECT_EQ(profile, test_support::ReadText(flash)) << "not in the flash";
        Shot(deck, L"deck_read_back");
    }

    // Board 1: the calibration tool refuses the prefix's Windows 7 with its
    // box; reported a version it accepts, it asks the running overclocking
    // tool for the preset, which writes the rails and ends it. The
    // overclocking tool is held still a moment so that the window can be seen.
    void CalibrationThroughTheOverclockingTool() {
        ClickRow(Fifth);
        HWND box = nullptr;
        std::wstring text;
        DWORD pid = 0;
        ASSERT_TRUE(WaitFor([&] {
            for (const auto& p : Processes())
                if (_wcsicmp(p.second.c_str(), kCalibration.exe) == 0) pid = p.first;
            return pid && (box = test_support::FindMessageBox(pid, &text)) != nullptr;
        }, 30000)) << "no report from the calibration tool";
        EXPECT_EQ(L"Cannot identify operating system type.", text);
        wchar_t caption[64] = {};
        GetWindowTextW(box, caption, 64);
        EXPECT_STREQ(L"Vestrel", caption);
        Shot(box, L"calibration_win7_box");
        HANDLE refused = OpenProcess(SYNCHRONIZE, FALSE, pid);
        ClickAt(Centre(FindWindowExW(box, nullptr, L"Button", nullptr)));
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(refused, 15000)) << "it went on after its report";
        CloseHandle(refused);
        EXPECT_EQ(nullptr, FindWindowW(HP_DIALOG_CLASS, kCalibration.title));

        test_support::ScopedReportedVersion version(kCalibration.exe, L"vista");
        ASSERT_TRUE(version.ok());
        HWND oc = FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OC);
        ASSERT_NE(oc, nullptr);
        std::vector<HANDLE> held = HoldThreads(PidOf(oc));
        drvtest::ReadLog(device, true);
        ClickRow(Fifth);
        HWND w = nullptr;
        bool shown = WaitFor([&] { return (w = FindWindowW(HP_DIALOG_CLASS, kCalibration.title)) && IsWindowVisible(w); },
                             30000);
        HANDLE calibration = w ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, PidOf(w)) : nullptr;
        if (shown) Shot(w, kCalibration.shot);
        for (HANDLE t : held) {
            ResumeThread(t);
            CloseHandle(t);
        }
        ASSERT_TRUE(shown) << "no calibration window";
        ASSERT_NE(calibration, nullptr);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(calibration, 30000)) << "the overclocking tool did not answer";
        DWORD code = 99;
        GetExitCodeProcess(calibration, &code);
        EXPECT_EQ(0u, code);
        CloseHandle(calibration);
        // The preset went to the core regulator.
        int regulatorWrites = 0;
        for (const BoardLogEntry& e : drvtest::ReadLog(device, false))
            regulatorWrites += (e.kind & IOCMD_SMBUS_WRITE) && (e.address & 0xFF) == 0xE0;
        EXPECT_GT(regulatorWrites, 0) << "no rail written";
        EXPECT_EQ(MessageBoxes(), std::vector<std::wstring>()) << Joined(MessageBoxes());
    }

    // Every thread of the process suspended (the process then handles no
    // message until they resume).
    std::vector<HANDLE> HoldThreads(DWORD pid) {
        std::vector<HANDLE> held;
        HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        THREADENTRY32 e = {};
        e.dwSize = sizeof e;
        for (BOOL ok = Thread32First(snap, &e); ok; ok = Thread32Next(snap, &e)) {
            if (e.th32OwnerProcessID != pid) continue;
            if (HANDLE t = OpenThread(THREAD_SUSPEND_RESUME, FALSE, e.th32ThreadID)) {
                if (SuspendThread(t) != static_cast<DWORD>(-1))
                    held.push_back(t);
                else
                    CloseHandle(t);
            }
        }
        CloseHandle(snap);
        return held;
    }

    // ---- closing ----

    // The panel closes (its close button, or the exit message while the
    // tools are shown): every tool ends within the bound, the driver
    // service is removed and nothing of the system is left running.
    void CloseAndExpectEverythingEnds() {
        std::vector<std::wstring> shownTools;
        for (const Tool* t : {&kMonitor, &kOverclocking, &kLight, &kFrontPanel, &kDeck, &kConfiguration})
            if (HWND w = FindWindowW(HP_DIALOG_CLASS, t->title))
                if (IsWindowVisible(w)) shownTools.push_back(t->exe);
        EXPECT_GE(shownTools.size(), 5u) << "the tools are not shown";
        test_support::SaveScreen(ShotPath(L"all"));
        CloseAndExpectEnds();
    }

    // The panel closes as the board says; every tool that was tracked ends
    // with exit code 0, the panel last, the driver service is removed and
    // nothing of the system is left running.
    void CloseAndExpectEnds() {
        DWORD begin = GetTickCount();
        if (board.closeButton) {
            ASSERT_EQ("", test_support::ClickBarCloseButton(bar));
        } else {
            PostMessageW(bar, RegisterWindowMessageW(HP_MSG_EXIT_PANEL), 0, 0);
        }
        // Each tool ends on its exit message; the panel last.
        std::map<std::wstring, DWORD> ended;
        WaitFor([&] {
            for (auto& p : started)
                if (!ended.count(p.first) && test_support::Ended(p.second)) ended[p.first] = GetTickCount() - begin;
            return ended.size() == started.size() && test_support::Ended(panel);
        }, 60000);
        for (auto& p : started) {
            EXPECT_TRUE(ended.count(p.first)) << Narrow(p.first) << " still runs; " << Joined(MessageBoxes());
            DWORD toolCode = 99;
            GetExitCodeProcess(p.second, &toolCode);
            EXPECT_EQ(0u, toolCode) << Narrow(p.first);
            printf("board %d: %s ended after %lu ms\n", board.type, Narrow(p.first).c_str(), ended[p.first]);
        }
        ASSERT_TRUE(test_support::Ended(panel)) << "the panel did not end";
        DWORD code = 99;
        GetExitCodeProcess(panel, &code);
        EXPECT_EQ(0u, code);
        printf("board %d: the panel ended after %lu ms\n", board.type, GetTickCount() - begin);
        EXPECT_TRUE(WaitFor([] {
            SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
            SC_HANDLE s = scm ? OpenServiceW(scm, HP_DRIVER_GUID, SERVICE_QUERY_STATUS) : nullptr;
            if (s) CloseServiceHandle(s);
            if (scm) CloseServiceHandle(scm);
            return s == nullptr;
        }, 20000)) << "the driver service is left";
        // Services that a tool had started (the configuration tool's task
        // scheduler) belong to the system and keep running, as on Windows.
        std::map<DWORD, DWORD> parents;
        std::map<DWORD, std::wstring> now = Processes(&parents);
        std::vector<std::string> left;
        for (const auto& p : now) {
            if (before.count(p.first) || p.first == GetCurrentProcessId()) continue;
            auto parent = now.find(parents[p.first]);
            if (parent != now.end() && _wcsicmp(parent->second.c_str(), L"services.exe") == 0) continue;
            left.push_back(Narrow(p.second));
        }
        std::string names;
        for (const std::string& n : left) names += n + " ";
        EXPECT_TRUE(left.empty()) << "left running: " << names;
    }

    // ---- a tool's message box up while the panel closes ----

    // The visible message box of a process that runs the tool; it says text.
    // The process is tracked, so that the close expects its end.
    HWND WaitForBoxOf(const Tool& t, const wchar_t* text) {
        struct Seen {
            std::vector<DWORD> pids;
            HWND box;
        } seen = {{}, nullptr};
        bool up = WaitFor([&] {
            seen.pids = test_support::ProcessesOf(t.exe);
            EnumWindows([](HWND w, LPARAM l) -> BOOL {
                auto* s = reinterpret_cast<Seen*>(l);
                if (std::find(s->pids.begin(), s->pids.end(), PidOf(w)) == s->pids.end() || !IsWindowVisible(w) ||
                    !IsMessageBoxWindow(w))
                    return TRUE;
                s->box = w;
                return FALSE;
            }, reinterpret_cast<LPARAM>(&seen));
            return seen.box != nullptr;
        }, 60000);
        EXPECT_TRUE(up) << "no box of " << Narrow(t.exe) << "; boxes: " << Joined(MessageBoxes());
        if (!up) return nullptr;
        wchar_t shown[512] = {};
        GetDlgItemTextW(seen.box, 0xFFFF, shown, 512);
        EXPECT_STREQ(text, shown) << Narrow(t.exe);
        Shot(seen.box, (std::wstring(t.shot) + L"_box").c_str());
        Track(seen.box, t.exe);
        return seen.box;
    }

    static int TopLevelDialogsOf(DWORD pid) {
        int n = 0;
        for (HWND w = FindWindowExW(nullptr, nullptr, HP_DIALOG_CLASS, nullptr); w;
             w = FindWindowExW(nullptr, w, HP_DIALOG_CLASS, nullptr))
            n += PidOf(w) == pid;
        return n;
    }

    // The tool's window shown by its row, starting the tool first when it
    // does not run.
    HWND ShowByRow(int slot, const Tool& t) {
        HWND w = FindWindowW(HP_DIALOG_CLASS, t.title);
        if (!w) {
            ClickRow(slot);
            EXPECT_TRUE(WaitFor([&] { return (w = FindWindowW(HP_DIALOG_CLASS, t.title)) != nullptr; }, 60000))
                << "row " << slot << " did not start " << Narrow(t.exe);
        }
        if (!w) return nullptr;
        Track(w, t.exe);
        if (t.startsHidden) ExpectHiddenOnceStarted(w, &t);
        if (!IsWindowVisible(w)) ClickRow(slot);
        EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(w) != FALSE; }, 15000)) << Narrow(t.exe) << " not shown";
        return w;
    }

    void Run(const Board& b) {
        ASSERT_NO_FATAL_FAILURE(Prepare(b));
        ASSERT_NO_FATAL_FAILURE(StartPanel());
        // A row shows a window where it stands among the others, and the
        // monitor's window and the profile store's are made in either
        // order: the monitor is put away with its own button before the
        // profile store shows, and shown again from its row at the end.
        HWND monitor = OpenTool(Monitor, kMonitor);
        ASSERT_NE(monitor, nullptr);
        MonitorPageOnHover(monitor);
        if (board.type != 1) {
            ClickAt(OnScreen(monitor, kMonitor.hide));
            ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(monitor); }, 10000)) << "the monitor stays";
            HWND deck = OpenTool(Fifth, kDeck);
            ASSERT_NE(deck, nullptr);
            ASSERT_NO_FATAL_FAILURE(ProfileStoredAndReadBack(deck));
        }
        HWND oc = OpenTool(Overclocking, kOverclocking);
        ASSERT_NE(oc, nullptr);
        VoltagePanelShowsTheMonitorsBlock(oc, L"CPU_VTT", board.type == 1 ? 2 : 1);
        HWND light = OpenTool(Light, kLight);
        ASSERT_NE(light, nullptr);
        ProgramReachesTheLedController(light);
        HWND fp = OpenTool(FrontPanel, kFrontPanel);
        ASSERT_NE(fp, nullptr);
        ASSERT_NO_FATAL_FAILURE(FrontPanelLinks(fp));
        if (board.type == 2) FrontPanelKey7ReachesTheRegulator(fp);
        if (board.type == 1) CalibrationThroughTheOverclockingTool();
        HWND config = OpenTool(Configuration, kConfiguration);
        ASSERT_NE(config, nullptr);
        if (!IsWindowVisible(monitor)) {
            ClickRow(Monitor);
            EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(monitor) != FALSE; }, 15000)) << "the monitor not shown";
        }
        CloseAndExpectEverythingEnds();
    }
};

// Board 1 without kvcpuid.dll: the overclocking tool reports at start-up,
// before its own window exists, in a box captioned "Overclocking" (its
// window's title); the calibration tool refuses the prefix's Windows 7 and
// never has a window. The bar's close button ends them and the monitor.
TEST_F(SuiteE2E, CloseWhileToolsReportAtStartUp) {
    ASSERT_NO_FATAL_FAILURE(Prepare(kBoard1, {L"KCHOC\\kvcpuid.dll"}));
    ASSERT_NO_FATAL_FAILURE(LaunchPanel({&kMonitor}, false));
    Track(FindWindowW(HP_DIALOG_CLASS, kMonitor.title), kMonitor.exe);
    HWND cpuid = WaitForBoxOf(kOverclocking, L"CPUID initial fail that will make cpu info incorrect.");
    ASSERT_NE(cpuid, nullptr);
    EXPECT_EQ(1, TopLevelDialogsOf(PidOf(cpuid))) << "the tool's window exists already";
    ClickRow(Fifth);
    ASSERT_NE(WaitForBoxOf(kCalibration, L"Cannot identify operating system type."), nullptr);
    CloseAndExpectEnds();
}

// Board 1 without the front panel tool: Apply in the overclocking tool's
// window reports "Cannot find CxOcPanel.exe" in a box captioned
// "Overclocking", which comes before the tool's window by that title. The
// panel's exit message ends the tool.
TEST_F(SuiteE2E, CloseWhileTheOverclockingToolReportsOnApply) {
    ASSERT_NO_FATAL_FAILURE(Prepare(kBoard1ByMessage, {L"CxOcPanel\\CxOcPanel.exe"}));
    ASSERT_NO_FATAL_FAILURE(LaunchPanel({&kMonitor, &kOverclocking}, true));
    Track(FindWindowW(HP_DIALOG_CLASS, kMonitor.title), kMonitor.exe);
    HWND oc = ShowByRow(Overclocking, kOverclocking);
    ASSERT_NE(oc, nullptr);
    ClickAt(OnScreen(oc, {266, 616}));  // Apply
    HWND box = WaitForBoxOf(kOverclocking, L"Cannot find CxOcPanel.exe");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OC), box) << "the box does not come first by the title";
    CloseAndExpectEnds();
}

// Board 4 with the monitor's overclocking tool and the front panel tool's
// skin removed: the monitor reports the missing tool while it starts, the
// front panel tool its missing skin while it opens, the light editor that
// the board has no LED controller, and the profile store tool's worker a
// profile file of the wrong size; all at once when the exit message comes.
TEST_F(SuiteE2E, CloseWhileEveryOtherToolReports) {
    ASSERT_NO_FATAL_FAILURE(
        Prepare(kBoard4, {L"KCHOC\\Overclocking.exe", L"CxOcPanel\\Skin\\CPU Fan.kch"}));
    ASSERT_NO_FATAL_FAILURE(LaunchPanel({&kDeck}, false));
    ASSERT_NE(WaitForBoxOf(kMonitor, L"Cannot find Overclocking.exe"), nullptr);
    ClickRow(FrontPanel);
    ASSERT_NE(WaitForBoxOf(kFrontPanel, L"Cannot find panel skin image"), nullptr);
    HWND light = ShowByRow(Light, kLight);
    ASSERT_NE(light, nullptr);
    ClickAt(Centre(Descendant(light, IDC_PROGRAM)));
    ASSERT_NE(WaitForBoxOf(kLight, L"SMBus protocol fail"), nullptr);
    HWND deck = ShowByRow(Fifth, kDeck);
    ASSERT_NE(deck, nullptr);
    const std::wstring shortFile = std::wstring(kTestRoot) + L"\\short profile.ocd";
    test_support::WriteText(shortFile, std::string(10, '\x96'));
    ASSERT_NO_FATAL_FAILURE(StartDeckPage(deck, 1, 2, shortFile));
    ASSERT_NE(WaitForBoxOf(kDeck, L"The file size is not equal, please check and try again."), nullptr);
    test_support::SaveScreen(ShotPath(L"boxes"));
    CloseAndExpectEnds();
}

TEST_F(SuiteE2E, TheWholeSystem) {
    const Board* boards[] = {&kBoard1, &kBoard2, &kBoard3, &kBoard4};
    const int type = SuiteBoardType();
    ASSERT_TRUE(type >= 1 && type <= 4) << type;
    printf("board type %d\n", type);
    Run(*boards[type - 1]);
}

}  // namespace
