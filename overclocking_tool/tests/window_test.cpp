// Overclocking.exe itself under Wine and Xvfb, on the simulated board behind
// the stand-in driver. The test plays the control panel: it opens the
// driver, publishes KVCXHNCTRLPND and KVCXHNSMBUSINFOSTRUCT, writes the rail
// lists into the registry and starts the tool with the launch token and an
// inherited driver handle; it plays the hardware monitor tool (the sensor
// block) and the calibration tool (its window) too. What the tool writes is
// read back from the board's registers.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board_control.h"
#include "hwm_records.h"
#include "board_trace.h"
#include "panel_stand_in.h"
#include "slider_thumb.h"
#include "panel_shared.h"
#include "smbus_types.h"
#include "test_support/driver.h"
#include "test_support/files.h"
#include "test_support/input.h"
#include "test_support/msgbox.h"
#include "test_support/process.h"
#include "test_support/x_input.h"

namespace {

const wchar_t kRoot[] = L"C:\\octool window";
const wchar_t kRailKey[] = L"Software\\Korvane\\HaldenPanel2\\overclocking";

std::wstring PanelFolder() { return std::wstring(kRoot) + L"\\HaldenPanel2\\"; }
std::wstring ToolFolder() { return PanelFolder() + L"KCHOC\\"; }
std::wstring BuildFile(const wchar_t* rel) { return std::wstring(HP_BUILD_DIR) + L"\\" + rel; }

template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs = 20000) {
    return test_support::WaitFor(pred, boundMs, true);
}

using test_support::MoveCursorTo;

// ---- the panel's side: driver, published blocks, registry ----

octest::PanelStandIn g_panel;
HANDLE& g_device = g_panel.device;
HANDLE& g_inherited = g_panel.inherited;  // the same device, inheritable, as the panel hands it on
volatile uint32_t*& g_boardType = g_panel.boardType;
HANDLE g_sensorMapping = nullptr;
HwmShareBlock* g_sensors = nullptr;

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(g_panel.Open());
        g_sensorMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(HwmShareBlock),
                                             HP_MAP_HWM_INFO);
        ASSERT_NE(nullptr, g_sensorMapping);
        g_sensors = static_cast<HwmShareBlock*>(
            MapViewOfFile(g_sensorMapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(HwmShareBlock)));

        test_support::RemoveTree(kRoot);
        test_support::MakeFolders(L"C:\\", L"octool window\\HaldenPanel2\\KCHOC\\Skin");
        ASSERT_TRUE(CopyFileW(BuildFile(L"overclocking_tool\\Overclocking.exe").c_str(),
                              (ToolFolder() + L"Overclocking.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(BuildFile(L"platform\\cpu_info\\kvcpuid.dll").c_str(),
                              (ToolFolder() + L"kvcpuid.dll").c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(BuildFile(L"io_library\\KvIoDll.dll").c_str(), (PanelFolder() + L"KvIoDll.dll").c_str(),
                              FALSE));
        ASSERT_TRUE(test_support::CopyTree(BuildFile(L"assets\\overclocking_tool\\Skin"), ToolFolder() + L"Skin"));
    }
    void TearDown() override {
        if (g_sensors) UnmapViewOfFile(g_sensors);
        if (g_sensorMapping) CloseHandle(g_sensorMapping);
        g_panel.Close();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRailKey);
        test_support::RemoveTree(kRoot);
    }
};

const auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// ---- the board ----

uint32_t Get(uint32_t kind, uint32_t address, uint32_t reg) {
    drvtest::Reply r = drvtest::BoardOp(g_device, BOARD_OP_REG_GET, kind, address, reg, 0, 0, sizeof(BoardControlReply));
    BoardControlReply reply = {};
    if (r.ok && r.returned >= sizeof reply) memcpy(&reply, r.out.data(), sizeof reply);
    return reply.value;
}
uint32_t Smbus(BYTE slave, uint32_t reg) { return Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, slave), reg); }
uint32_t Ec(uint32_t address) { return Get(BOARD_DEV_EC, address, 0); }
double BaseClockMHz() { return Smbus(0xD2, 0x100) / 1000.0; }

// Writes that set something, since the log was last cleared. The clock
// generator's byte count (register 8), set around each block read of a
// measurement and put back, does not count.
int LoggedWrites() {
    int writes = 0;
    for (const BoardLogEntry& e : drvtest::ReadLog(g_device, false)) {
        bool byteCount = (e.address & 0xFF) == 0xD2 && e.reg == 8 && e.length == 1;
        if ((e.kind & (IOCMD_SMBUS_WRITE | IOCMD_EC_WRITE | IOCMD_PORT_WRITE)) && !byteCount) ++writes;
    }
    return writes;
}

// The clock generator's log entries: programmings (its register block
// written, the byte count set around every read aside, or the embedded
// controller's clock request), a reading of its clock (what a ramp starts
// from) and a measurement's reading of its PCIe clock.
bool ClockBlock(const BoardLogEntry& e, bool write, uint32_t command) {
    uint32_t kind = write ? IOCMD_SMBUS_WRITE : IOCMD_SMBUS_READ;
    return e.kind == kind && (e.address & 0xFF) == 0xD2 && e.reg == command && e.length == 31;
}
int ClockProgrammings(const std::vector<BoardLogEntry>& log) {
    int n = 0;
    for (const BoardLogEntry& e : log)
        n += ClockBlock(e, true, 0) || (e.kind == IOCMD_EC_WRITE && e.address == 0xCA1 && (e.value & 1));
    return n;
}

// ---- rail lists ----

struct RailLists {
    const wchar_t* cpu;
    const wchar_t* chipset;
    const wchar_t* memory;
};
const RailLists kRails1 = {L"CPU GTL;Vcore;CPU_VTT;CPU PLL;", L"NB Core;SB 1.5V;", L"DRAM;"};
const RailLists kRails2 = {L"Vcore;CPU_VTT;CPU PLL;", L"NB Core;SB Core;NB 1.5V;SB 1.5V;", L"DRAM;"};
const RailLists kRails4 = {L"CPU Vcore;CPU_VTT;", L"IOH;IOH PLL;", L"DRAM;DIMM VREF A;DIMM VREF B;"};

void SetValue(const wchar_t* name, const std::wstring& text) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRailKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void WriteRails(const RailLists& r) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRailKey);
    SetValue(L"CPU", r.cpu);
    SetValue(L"CHIPSET", r.chipset);
    SetValue(L"MEMORY", r.memory);
}

void SetTemperature(int i, const wchar_t* name, int32_t degrees) {
    HwmShareTemp& t = g_sensors->temps[i];
    memset(&t, 0, sizeof t);
    wcsncpy(t.head.name, name, HWM_SHARE_NAME_UNITS - 1);
    t.temperature = degrees;
}

// ---- the tool ----

RECT ClientRectIn(HWND child, HWND dialog) {
    RECT r = {};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

struct Found {
    int id;
    const wchar_t* cls;
    HWND hwnd;
};

BOOL CALLBACK MatchChild(HWND w, LPARAM l) {
    auto* f = reinterpret_cast<Found*>(l);
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if ((f->id < 0 || GetDlgCtrlID(w) == f->id) && (!f->cls || _wcsicmp(cls, f->cls) == 0)) {
        f->hwnd = w;
        return FALSE;
    }
    return TRUE;
}

// Shown within its parent (the hidden dialog hides all of them from IsWindowVisible).
bool Shown(HWND w) { return (GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE) != 0; }

// A descendant of the dialog by id and/or class.
HWND Descendant(HWND dialog, int id, const wchar_t* cls = nullptr) {
    Found f = {id, cls, nullptr};
    EnumChildWindows(dialog, MatchChild, reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
}

class OcWindow : public ::testing::Test {
protected:
    HANDLE process = nullptr;
    DWORD pid = 0;
    HWND dialog = nullptr;
    UINT exitMessage = RegisterWindowMessageW(HP_MSG_EXIT_OC);

    void SetUp() override {
        ZeroMemory(g_sensors, sizeof(HwmShareBlock));
        *g_boardType = 0;
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRailKey);
        MoveCursorTo(5, GetSystemMetrics(SM_CYSCREEN) - 5);
    }
    void TearDown() override {
        Stop(process);
        process = nullptr;
        drvtest::BoardOp(g_device, BOARD_OP_FAULT_CLEAR);
    }
    static void Stop(HANDLE p) { test_support::EndProcess(p); }

    // Builds board model `type` afresh and publishes it as the panel does.
    void Board(uint32_t type, const RailLists* rails) {
        ASSERT_TRUE(drvtest::BoardOp(g_device, BOARD_OP_SELECT, 0, 0, 0, type).ok);
        *g_boardType = type;
        if (rails) WriteRails(*rails);
    }

    HANDLE StartTool(const std::wstring& token, DWORD* outPid = nullptr) {
        return octest::StartWithToken(ToolFolder() + L"Overclocking.exe", token, outPid);
    }
    static std::wstring Token(HANDLE handle) { return octest::LaunchToken(handle); }
    HWND WindowOf(DWORD owner) { return octest::ToolWindowOf(owner); }
    // Starts the tool with the inherited driver handle and waits for its window.
    void Launch() {
        process = StartTool(Token(g_inherited), &pid);
        ASSERT_NE(nullptr, process) << "CreateProcess failed, error " << GetLastError();
        ASSERT_TRUE(WaitFor([&] { return (dialog = WindowOf(pid)) != nullptr; })) << "no Overclocking window";
    }
    // The clock thread has set the base clock slider from the chip: it sets
    // the position before its first reading, so once the viewer shows a
    // reading the slider holds the chip's clock.
    void WaitForSliderFromChip() {
        HWND viewer = Descendant(dialog, -1, L"Static");
        ASSERT_TRUE(WaitFor([&] { return viewer && GetWindowTextLengthW(viewer) > 0; })) << "no reading";
        HWND slider = GetDlgItem(dialog, 1314);
        int fsb = static_cast<int>(BaseClockMHz());
        ASSERT_TRUE(WaitFor([&] { return SendMessageW(slider, TBM_GETPOS, 0, 0) == fsb; }))
            << SendMessageW(slider, TBM_GETPOS, 0, 0) << " instead of " << fsb;
    }
    void ShowAt() {
        ShowWindow(dialog, SW_SHOW);
        SetForegroundWindow(dialog);
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(dialog) != FALSE; }));
        UpdateWindow(dialog);
        Sleep(200);
    }
    POINT ScreenPoint(HWND wnd, int x, int y) {
        POINT p = {x, y};
        ClientToScreen(wnd, &p);
        return p;
    }
    // Screen rectangle of a box of a list's row (x from left to right,
    // inside the row's 20 pixels below the list's heading).
    RECT RowBox(HWND list, int row, int left, int right) {
        POINT corner = ScreenPoint(list, left + 2, 20 * (row + 1) + 1);
        return {corner.x, corner.y, corner.x + right - left - 4, corner.y + 18};
    }
    std::vector<DWORD> Pixels(const RECT& r) {
        return test_support::CaptureScreen(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    // Moves the pointer onto an arrow of the row and returns once the arrow
    // shows it: the tool takes input in order, so everything sent before
    // has been handled then. An arrow left lit from before is put out by
    // the list's timer, and only a move after that lights the next one, so
    // the pointer moves on within the arrow as a hand does.
    void HoverArrow(HWND list, int row, bool up) {
        RECT arrow = up ? RowBox(list, row, 360, 400) : RowBox(list, row, 220, 260);
        std::vector<DWORD> plain = Pixels(arrow);
        POINT p = ScreenPoint(list, up ? 380 : 240, 20 * (row + 1) + 10);
        int nudge = 0;
        EXPECT_TRUE(WaitFor([&] {
            MoveCursorTo(p.x + nudge, p.y);
            nudge = nudge ? 0 : 2;
            return WaitFor([&] { return Pixels(arrow) != plain; }, 300);
        }, 10000)) << "the arrow never showed the pointer";
    }
    // A click on an arrow of a row; with a step expected, returns once the
    // row's target text has changed on the screen (Apply sent at once would
    // be handled before a click still waiting in the tool's input queue).
    void ClickArrow(HWND list, int row, bool up, bool steps) {
        RECT target = RowBox(list, row, 260, 360);
        POINT p = ScreenPoint(list, up ? 380 : 240, 20 * (row + 1) + 10);
        MoveCursorTo(p.x - 3, p.y);
        MoveCursorTo(p.x, p.y);
        ASSERT_TRUE(test_support::WaitUntilStill(target, 5000, false));
        std::vector<DWORD> before = Pixels(target);
        test_support::SendClick();
        if (steps) {
            EXPECT_TRUE(WaitFor([&] { return Pixels(target) != before; }, 10000)) << "the click did not step the row";
            test_support::WaitUntilStill(target, 5000, false);
        } else {
            HoverArrow(list, row, !up);
        }
    }
    // Apply as the user presses it; returns once the rails are written.
    void PressApply() {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1317, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1317)));
    }
    // Apply (posted: a report box may stop the rails), and the board's log
    // until the clock thread has taken it in: its reading of the chip's
    // clock, then a measurement again.
    std::vector<BoardLogEntry> ApplyAndLog() {
        drvtest::ReadLog(g_device, true);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1317, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1317)));
        std::vector<BoardLogEntry> log;
        bool read = false, measured = false;
        WaitFor([&] {
            for (const BoardLogEntry& e : drvtest::ReadLog(g_device, true)) {
                log.push_back(e);
                if (ClockBlock(e, false, 0) || (e.kind == IOCMD_EC_READ && e.address == 0xC6B)) read = true;
                if (read && ClockBlock(e, false, 1)) measured = true;
            }
            return measured;
        }, 30000);
        EXPECT_TRUE(measured) << "the clock thread did not take the Apply in";
        return log;
    }
    std::wstring ExpectBox(DWORD owner, const std::wstring& text) {
        std::wstring seen;
        HWND box = nullptr;
        EXPECT_TRUE(WaitFor([&] { return (box = test_support::FindMessageBox(owner, &seen)) != nullptr; }))
            << "no box: " << test_support::Narrow(text);
        if (!box) return L"";
        EXPECT_EQ(text, seen);
        wchar_t caption[64] = {};
        GetWindowTextW(box, caption, 64);
        EXPECT_STREQ(HP_TITLE_OC, caption);
        test_support::PressButton(box);
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }));
        return seen;
    }
    bool Ended(HANDLE p, DWORD ms = 20000) { return WaitForSingleObject(p, ms) == WAIT_OBJECT_0; }
    // The exit message ends the tool, which is then forgotten.
    void EndTool() {
        PostMessageW(dialog, exitMessage, 0, 0);
        EXPECT_TRUE(Ended(process));
        Stop(process);
        process = nullptr;
    }
};

// ---- start-up ----

TEST_F(OcWindow, SecondCopyAndBadTokensEndSilently) {
    Board(2, &kRails2);
    Launch();
    const std::wstring good = Token(g_inherited);
    const std::wstring lines[] = {good, L"", L" -c3f07b62,246913,", L" -C3F07B62,246913,12,", L" -c3f07b62,246914,12,"};
    for (const std::wstring& args : lines) {
        DWORD other = 0;
        HANDLE p = StartTool(args, &other);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(Ended(p)) << test_support::Narrow(args);
        DWORD code = 99;
        GetExitCodeProcess(p, &code);
        EXPECT_EQ(0u, code);
        EXPECT_EQ(nullptr, test_support::FindMessageBox(other, nullptr));
        EXPECT_EQ(nullptr, WindowOf(other));
        CloseHandle(p);
    }
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(process, 0)) << "the running copy was left alone";
    EXPECT_EQ(dialog, WindowOf(pid));
}

TEST_F(OcWindow, FailuresAreReported) {
    Board(2, &kRails2);
    // Driver handle 0: reported, the tool ends.
    process = StartTool(Token(nullptr), &pid);
    ASSERT_NE(nullptr, process);
    ExpectBox(pid, L"It is an error that cannot initial driver!");
    EXPECT_TRUE(Ended(process));
    Stop(process);

    struct Case {
        const wchar_t* file;
        const wchar_t* text;
    } cases[] = {
        {L"KCHOC\\kvcpuid.dll", L"CPUID initial fail that will make cpu info incorrect."},
        // Only this box: without the library the SMBus data is not copied.
        {L"KvIoDll.dll", L"It is an error that IO library cannot loaded!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test_support::Narrow(c.file));
        std::wstring file = PanelFolder() + c.file;
        ASSERT_TRUE(MoveFileW(file.c_str(), (file + L".away").c_str()));
        process = StartTool(Token(g_inherited), &pid);
        ExpectBox(pid, c.text);
        // The tool goes on without it, with no other report.
        EXPECT_TRUE(WaitFor([&] { return WindowOf(pid) != nullptr; }));
        EXPECT_EQ(nullptr, test_support::FindMessageBox(pid, nullptr));
        PostMessageW(WindowOf(pid), exitMessage, 0, 0);
        EXPECT_TRUE(Ended(process));
        Stop(process);
        process = nullptr;
        ASSERT_TRUE(MoveFileW((file + L".away").c_str(), file.c_str()));
    }
}

// ---- the dialog's controls per board type ----

TEST_F(OcWindow, ChildRectanglesPerBoardType) {
    struct Case {
        uint32_t type;
        int low, high;
        RECT viewer, panel;
        bool pcie;
    } cases[] = {
        {1, 200, 999, {60, 110, 280, 276}, {60, 278, 460, 590}, true},
        {2, 100, 300, {60, 110, 280, 231}, {60, 233, 460, 590}, false},
        {4, 133, 300, {60, 110, 280, 231}, {60, 233, 460, 590}, false},
        {0, 0, 100, {60, 110, 280, 231}, {60, 233, 460, 590}, false},
    };
    struct Fixed {
        int id;
        RECT rect;
    } fixed[] = {{1281, {460, 80, 476, 96}},   {1282, {441, 80, 457, 96}},   {1317, {226, 602, 306, 630}},
                 {1308, {280, 156, 320, 176}}, {1309, {420, 156, 460, 176}}, {1314, {280, 176, 460, 196}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Board(c.type == 0 ? 2 : c.type, c.type == 4 ? &kRails4 : c.type == 1 ? &kRails1 : &kRails2);
        *g_boardType = c.type;
        Launch();
        RECT w = {};
        GetWindowRect(dialog, &w);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN) / 2 - 266, w.left);
        EXPECT_EQ(532, w.right - w.left);
        EXPECT_EQ(720, w.bottom - w.top);
        for (const Fixed& f : fixed) {
            HWND child = GetDlgItem(dialog, f.id);
            ASSERT_NE(nullptr, child) << f.id;
            RECT r = ClientRectIn(child, dialog);
            EXPECT_TRUE(EqualRect(&f.rect, &r)) << f.id << ": " << r.left << "," << r.top << "-" << r.right << ","
                                                << r.bottom;
        }
        HWND slider = GetDlgItem(dialog, 1314);
        EXPECT_EQ(c.low, SendMessageW(slider, TBM_GETRANGEMIN, 0, 0));
        EXPECT_EQ(c.high, SendMessageW(slider, TBM_GETRANGEMAX, 0, 0));
        HWND viewer = Descendant(dialog, -1, L"Static");
        ASSERT_NE(nullptr, viewer);
        RECT v = ClientRectIn(viewer, dialog);
        EXPECT_TRUE(EqualRect(&c.viewer, &v)) << v.left << "," << v.top << "-" << v.right << "," << v.bottom;
        HWND list = Descendant(dialog, 1320);
        ASSERT_NE(nullptr, list);
        HWND panel = GetParent(GetParent(list));
        RECT p = ClientRectIn(panel, dialog);
        EXPECT_TRUE(EqualRect(&c.panel, &p)) << p.left << "," << p.top << "-" << p.right << "," << p.bottom;
        EXPECT_EQ(c.pcie, GetDlgItem(dialog, 1315) != nullptr);
        EXPECT_EQ(c.pcie, GetDlgItem(dialog, 1310) != nullptr);
        EXPECT_EQ(c.pcie, GetDlgItem(dialog, 1311) != nullptr);
        EXPECT_EQ(nullptr, GetDlgItem(dialog, 1316));
        if (c.pcie) {
            RECT s = ClientRectIn(GetDlgItem(dialog, 1315), dialog);
            RECT want = {280, 256, 460, 276};
            EXPECT_TRUE(EqualRect(&want, &s));
            EXPECT_EQ(100, SendMessageW(GetDlgItem(dialog, 1315), TBM_GETRANGEMIN, 0, 0));
            EXPECT_EQ(255, SendMessageW(GetDlgItem(dialog, 1315), TBM_GETRANGEMAX, 0, 0));
        }
        // Rails: the front panel's query on the CPU item answers a voltage
        // on the boards with rails, -1 on board 0.
        LRESULT answer = SendMessageW(dialog, WM_USER + 7, 0, (c.type == 1 ? 50 : 60) << 16 | 0);
        if (c.type == 0) {
            EXPECT_EQ(-1, answer);
        } else {
            EXPECT_GT(answer, 0);
        }
        EndTool();
    }
}

// ---- the voltage lists ----

TEST_F(OcWindow, OneArrowPressPostsOneStep) {
    Board(2, &kRails2);
    Launch();
    ShowAt();
    ASSERT_EQ(114u, Smbus(0x54, 2));
    HWND cpu = Descendant(dialog, 1320);
    ASSERT_NE(nullptr, cpu);
    // CPU row 2 ("CPU PLL", KorTwo register 2, codes 114-172): its up arrow at
    // x 360-400 of row y 60-80.
    ClickArrow(cpu, 2, true, true);
    PressApply();
    EXPECT_EQ(115u, Smbus(0x54, 2)) << "one click, one step";

    // Pressed on the arrow and released beside it: no step.
    POINT up = ScreenPoint(cpu, 380, 70);
    MoveCursorTo(up.x, up.y);
    test_support::SendLeftDown();
    MoveCursorTo(up.x - 100, up.y);
    test_support::SendLeftUp();
    HoverArrow(cpu, 2, false);
    PressApply();
    EXPECT_EQ(115u, Smbus(0x54, 2)) << "released outside the arrow";

    // The down arrow of the same row, twice: the second click meets the floor.
    ClickArrow(cpu, 2, false, true);
    ClickArrow(cpu, 2, false, false);
    PressApply();
    EXPECT_EQ(114u, Smbus(0x54, 2));
}

TEST_F(OcWindow, ALongListShowsTheScrollBar) {
    Board(2, &kRails2);
    std::wstring many;
    for (int i = 0; i < 16; ++i) many += L"Rail " + std::to_wstring(i) + L";";
    SetValue(L"CPU", many);
    Launch();
    HWND cpu = Descendant(dialog, 1320);
    HWND inner = GetParent(cpu);
    HWND panel = GetParent(inner);
    HWND bar = Descendant(panel, -1, L"ScrollBar");
    ASSERT_NE(nullptr, bar);
    EXPECT_TRUE(Shown(bar));
    const int thumb = GetSystemMetrics(SM_CYVTHUMB);
    RECT list = ClientRectIn(cpu, inner);
    EXPECT_EQ(400 - thumb, list.right - list.left) << "narrowed beside the bar";
    EXPECT_EQ(17 * 20, list.bottom - list.top);
    RECT chipset = ClientRectIn(Descendant(dialog, 1321), inner);
    EXPECT_EQ(16 * 20 + 60, chipset.top);
    RECT memory = ClientRectIn(Descendant(dialog, 1322), inner);
    EXPECT_EQ(20 * (16 + 4) + 100, memory.top);
    // Lines scroll 20 pixels, pages 80.
    SendMessageW(panel, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(-20, ClientRectIn(inner, panel).top);
    SendMessageW(panel, WM_VSCROLL, SB_PAGEDOWN, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(-100, ClientRectIn(inner, panel).top);
    SendMessageW(panel, WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(-80, ClientRectIn(inner, panel).top);

    // Without a long list the bar stays hidden and the lists keep 400.
    PostMessageW(dialog, exitMessage, 0, 0);
    ASSERT_TRUE(Ended(process));
    Stop(process);
    WriteRails(kRails2);
    Launch();
    bar = Descendant(GetParent(GetParent(Descendant(dialog, 1320))), -1, L"ScrollBar");
    ASSERT_NE(nullptr, bar);
    EXPECT_FALSE(Shown(bar));
    RECT normal = ClientRectIn(Descendant(dialog, 1320), GetParent(Descendant(dialog, 1320)));
    EXPECT_EQ(400, normal.right - normal.left);
}

// ---- the calibration request ----

// The calibration tool's window, recording ExitVestrelMsg.
struct CalibrationWindow {
    HWND hwnd = nullptr;
    static inline int exits = 0;
    static inline UINT message = 0;
    static INT_PTR CALLBACK Proc(HWND, UINT msg, WPARAM, LPARAM) {
        if (message && msg == message) ++exits;
        return msg == WM_INITDIALOG;
    }
    CalibrationWindow() {
        message = RegisterWindowMessageW(HP_MSG_EXIT_VESTREL);
        exits = 0;
        std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
        auto* d = reinterpret_cast<DLGTEMPLATE*>(t.data());
        d->style = WS_POPUP;
        d->cx = 50;
        d->cy = 20;
        t.push_back(0);
        t.push_back(0);
        for (const wchar_t* p = HP_TITLE_VESTREL; *p; ++p) t.push_back(static_cast<WORD>(*p));
        t.push_back(0);
        hwnd = CreateDialogIndirectParamW(nullptr, reinterpret_cast<DLGTEMPLATE*>(t.data()), nullptr, Proc, 0);
    }
    ~CalibrationWindow() {
        if (hwnd) DestroyWindow(hwnd);
    }
};

TEST_F(OcWindow, CalibrationRequestAppliesThePresetAndClosesTheCalibrationTool) {
    Board(1, &kRails1);
    SetTemperature(0, L"cpu", 45);  // an earlier record; the last one of the name counts
    SetTemperature(1, L"SYSTEM", 60);
    SetTemperature(2, L"CPU", 30);
    g_sensors->tempCount = 3;
    Launch();
    UINT request = RegisterWindowMessageW(HP_MSG_VOL_CHANGE_NOTIFY);
    {
        CalibrationWindow calibration;
        ASSERT_NE(nullptr, calibration.hwnd);
        PostMessageW(dialog, request, 0, 0);
        // Rail 1 reaches the core regulator, which starts the front panel
        // tool: it is not installed here, reported once for the whole preset.
        ExpectBox(pid, L"Cannot find CxOcPanel.exe");
        EXPECT_TRUE(WaitFor([&] { return CalibrationWindow::exits == 1; }));
        EXPECT_EQ(nullptr, test_support::FindMessageBox(pid, nullptr)) << "one report per preset";
    }
    // CPU 30: rails 0-3 at 7, 13, 18, 6; system 60: rail 4 at 8.
    EXPECT_EQ(1000000u, Smbus(0x6E, 0x100)) << "IT8266R level 7: 1.000 V";
    EXPECT_EQ(1518750u, Smbus(0xE0, 0x100)) << "VT1115M VID 15";
    EXPECT_EQ(6u, Smbus(0x5E, 0x105)) << "KorOne channel 5 level 6";

    // Without the calibration tool the preset is applied all the same and
    // nothing is posted.
    CalibrationWindow::exits = 0;
    SetTemperature(2, L"CPU", 41);
    PostMessageW(dialog, request, 0, 0);
    ExpectBox(pid, L"Cannot find CxOcPanel.exe");
    EXPECT_TRUE(WaitFor([&] { return Smbus(0xE0, 0x100) == 1418750u; })) << "VID 31 for 41 degrees";
    // Rail 3 comes after the report that rail 1 brought up.
    EXPECT_TRUE(WaitFor([&] { return Smbus(0x5E, 0x105) == 4u; })) << Smbus(0x5E, 0x105);
    EXPECT_EQ(0, CalibrationWindow::exits);
}

// ---- board type 1's rail 3 without a known range ----

// Apply as pressed, through the report of the front panel tool that rail 1
// asks for (not installed here); the board's log of it up to rail 5's level,
// which comes after rail 3.
std::vector<BoardLogEntry> ApplyThroughReport(HWND dialog, DWORD pid) {
    drvtest::ReadLog(g_device, true);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1317, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1317)));
    HWND box = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (box = test_support::FindMessageBox(pid, nullptr)) != nullptr; })) << "no report";
    if (box) test_support::PressButton(box);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); })) << "the report stayed";
    std::vector<BoardLogEntry> log;
    EXPECT_TRUE(WaitFor([&] {
        for (const BoardLogEntry& e : drvtest::ReadLog(g_device, true)) log.push_back(e);
        return std::any_of(log.begin(), log.end(), [](const BoardLogEntry& e) {
            return e.kind == IOCMD_SMBUS_WRITE && (e.address & 0xFF) == 0x5E && e.reg == 8;
        });
    })) << "rail 5 was not written:\n" << octest::Joined(octest::BoardLines(log));
    return log;
}

// Writes to the rail's chips in a log: KorOne channels 5/6, the GPIO port.
int Rail3Writes(const std::vector<BoardLogEntry>& log) {
    int n = 0;
    for (const BoardLogEntry& e : log) {
        bool korOne = e.kind == IOCMD_SMBUS_WRITE && (e.address & 0xFF) == 0x5E && (e.reg == 5 || e.reg == 6);
        bool gpio = e.kind == IOCMD_PORT_WRITE && e.address == 0x801;
        n += korOne || gpio;
    }
    return n;
}

// Driven as a user does it. Left in the high range (level 3, 2.217 V)
// by an earlier run, the tool started again with the IT8720F's
// configuration ports refused: the CPU PLL row shows N/A, its up arrow steps
// nothing and Apply writes nothing to its chips. Then, started with its
// range read, stepped from 2.273 V five steps down into the low range while
// the GPIO port refuses: Apply writes no level (the high range would make
// it 2.883 V) and the row shows N/A again.
TEST_F(OcWindow, Rail3WithoutAKnownRangeShowsNAAndIsNotWritten) {
    const int kRow = 3;  // CPU PLL
    Board(1, &kRails1);
    auto set = [](uint32_t port, uint32_t reg, uint32_t value) {
        ASSERT_TRUE(drvtest::RegSet(g_device, BOARD_DEV_PORT, port, reg, value));
    };
    set(0x2E, 0x26, 0x0B);  // pin of the range as GPIO, simple I/O and output on, latch low
    set(0x2E, 0x7C1, 0x08);
    set(0x2E, 0x7C9, 0x08);
    set(0x801, 1, 0xF7);
    ASSERT_EQ(0u, Get(BOARD_DEV_PORT, 0x801, 0x100)) << "the high range";
    for (uint32_t port : {0x2Eu, 0x2Fu})
        ASSERT_TRUE(drvtest::BoardOp(g_device, BOARD_OP_FAULT_SET, BOARD_DEV_PORT, port, 0, BOARD_FAULT_REFUSE).ok);
    drvtest::ReadLog(g_device, true);
    Launch();
    // The rails are read once the last one's level is (rail 5, KorOne channel 7).
    std::vector<BoardLogEntry> start;
    EXPECT_TRUE(WaitFor([&] {
        for (const BoardLogEntry& e : drvtest::ReadLog(g_device, true)) start.push_back(e);
        return std::any_of(start.begin(), start.end(), [](const BoardLogEntry& e) {
            return e.kind == IOCMD_SMBUS_READ && (e.address & 0xFF) == 0x5E && e.reg == 7;
        });
    }));
    drvtest::BoardOp(g_device, BOARD_OP_FAULT_CLEAR);
    EXPECT_EQ(0, Rail3Writes(start));
    ShowAt();
    HWND cpu = Descendant(dialog, 1320);
    ASSERT_NE(nullptr, cpu);
    RECT target = RowBox(cpu, kRow, 260, 360);
    ASSERT_TRUE(test_support::WaitUntilStill(target, 5000, false));
    const std::vector<DWORD> na = Pixels(target);
    test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\octool_rail3_unknown.bmp");
    ClickArrow(cpu, kRow, true, false);
    EXPECT_EQ(na, Pixels(target)) << "an unknown rail does not step";
    std::vector<BoardLogEntry> log = ApplyThroughReport(dialog, pid);
    EXPECT_EQ(0, Rail3Writes(log));
    EXPECT_EQ(3u, Smbus(0x5E, 0x105));
    EXPECT_EQ(0u, Get(BOARD_DEV_PORT, 0x801, 0x100));
    EndTool();

    // Started again, the range readable: 2.217 V (index 19) up to 2.273 V.
    Launch();
    ShowAt();
    cpu = Descendant(dialog, 1320);
    HWND panel = GetParent(GetParent(cpu));
    target = RowBox(cpu, kRow, 260, 360);
    ASSERT_TRUE(test_support::WaitUntilStill(target, 5000, false));
    EXPECT_NE(na, Pixels(target)) << "the rail shows its voltage";
    ClickArrow(cpu, kRow, true, true);
    ApplyThroughReport(dialog, pid);
    ASSERT_EQ(4u, Smbus(0x5E, 0x105));
    ASSERT_EQ(0u, Get(BOARD_DEV_PORT, 0x801, 0x100));
    for (int i = 0; i < 4; ++i) ASSERT_EQ(1, SendMessageW(panel, 0x526, 0, 1320 << 16 | kRow));
    // The fifth step down, 1.950 V in the low range, by the down arrow once
    // it shows the pointer (the up arrow keeps it until its timer sees it go).
    HoverArrow(cpu, kRow, false);
    ClickArrow(cpu, kRow, false, true);
    ASSERT_TRUE(drvtest::BoardOp(g_device, BOARD_OP_FAULT_SET, BOARD_DEV_PORT, 0x801, 0, BOARD_FAULT_REFUSE).ok);
    log = ApplyThroughReport(dialog, pid);
    drvtest::BoardOp(g_device, BOARD_OP_FAULT_CLEAR);
    EXPECT_EQ(0, Rail3Writes(log)) << "no level without the range switched";
    EXPECT_EQ(4u, Smbus(0x5E, 0x105));
    EXPECT_EQ(0u, Get(BOARD_DEV_PORT, 0x801, 0x100)) << "still the high range: 2.273 V";
    EXPECT_TRUE(WaitFor([&] { return Pixels(target) == na; }, 10000)) << "the row does not show N/A";
    test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\octool_rail3_not_switched.bmp");
    EndTool();
}

// ---- Apply, resume, exit ----

TEST_F(OcWindow, ApplyReportsTheMissingFrontPanelToolOnce) {
    Board(1, &kRails1);
    Launch();
    // Rails 1, 2, 4 and 6 each ask for the front panel tool. Two more
    // Applies arrive while the first one's report is up: they run once,
    // after it.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1317, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1317)));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1317, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1317)));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1317, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1317)));
    ExpectBox(pid, L"Cannot find CxOcPanel.exe");
    ExpectBox(pid, L"Cannot find CxOcPanel.exe");
    // Both Applies are done once the query is answered (it waits behind them).
    SendMessageW(dialog, WM_USER + 7, 0, 0);
    EXPECT_EQ(nullptr, test_support::FindMessageBox(pid, nullptr)) << "two Applies, two reports";
}

TEST_F(OcWindow, ResumeWritesWhatApplyWrites) {
    Board(4, &kRails4);
    Launch();
    WaitForSliderFromChip();
    // A target for the second chipset rail ("IOH PLL", EC register 0xC41,
    // read back at 0xC49) and for the base clock, not applied yet.
    HWND panel = GetParent(GetParent(Descendant(dialog, 1321)));
    uint32_t before = Ec(0xC49);
    ASSERT_EQ(1, SendMessageW(panel, 0x527, 0, 1321 << 16 | 1));
    SendMessageW(dialog, WM_USER + 8, 1, 13833);  // 138.33 MHz -> 138
    EXPECT_EQ(138, SendMessageW(GetDlgItem(dialog, 1314), TBM_GETPOS, 0, 0));
    drvtest::BoardOp(g_device, BOARD_OP_LOG_CLEAR);
    // Another power event changes nothing.
    EXPECT_EQ(TRUE, SendMessageW(dialog, WM_POWERBROADCAST, PBT_APMSUSPEND, 0));
    EXPECT_EQ(0, LoggedWrites());
    EXPECT_EQ(before, Ec(0xC49));
    // Resume: every rail as Apply writes it, and the base clock ramps.
    EXPECT_EQ(TRUE, SendMessageW(dialog, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0));
    EXPECT_EQ(before + 1, Ec(0xC49));
    EXPECT_TRUE(WaitFor([&] { return static_cast<int>(BaseClockMHz() + 0.5) == 138; }))
        << BaseClockMHz() << " MHz";
}

// Apply with the sliders where the tool put them programs no clock
// generator, on every board type (types 2 and 3 run at 266.67 MHz, which
// the slider shows as 266).
TEST_F(OcWindow, ApplyWithUntouchedSlidersProgramsNoClockGenerator) {
    struct Case {
        uint32_t model, published;
        const RailLists* rails;
    } cases[] = {{1, 1, &kRails1}, {2, 2, &kRails2}, {3, 2, &kRails2}, {4, 4, &kRails4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Board(c.model, c.rails);
        *g_boardType = c.published;
        Launch();
        WaitForSliderFromChip();
        const uint32_t khz = Smbus(0xD2, 0x100);
        std::vector<BoardLogEntry> log = ApplyAndLog();
        EXPECT_EQ(0, ClockProgrammings(log));
        EXPECT_EQ(khz, Smbus(0xD2, 0x100));
        if (c.model == 1) {
            // Its front panel tool is not installed here: one report for the Apply.
            ExpectBox(pid, L"Cannot find CxOcPanel.exe");
        }
        EndTool();
    }
}

// The base clock slider moved with the keyboard as a person does it, through
// the X server: a click on its thumb, then Right five times. The band above
// it shows the new target at once, and Apply ramps the chip to exactly it.
TEST_F(OcWindow, KeyboardMovesTheSliderAndTheBandShowsIt) {
    Board(2, &kRails2);
    Launch();
    WaitForSliderFromChip();
    ShowAt();
    HWND slider = GetDlgItem(dialog, 1314);
    const int start = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
    RECT band = {320, 152, 420, 172};
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&band), 2);
    auto capture = [&] {
        return test_support::CaptureScreen(band.left, band.top, band.right - band.left, band.bottom - band.top);
    };
    auto grab = [&] {
        test_support::WaitUntilStill(band, 5000, false);
        return capture();
    };
    const std::vector<DWORD> before = grab();
    int x = octest::ThumbCentreX(slider);
    ASSERT_GE(x, 0) << "no thumb on the screen";
    RECT r = {};
    GetWindowRect(slider, &r);
    std::string output;
    ASSERT_TRUE(test_support::xinput::Xdotool("mousemove " + std::to_string(x) + " " +
                                                  std::to_string((r.top + r.bottom) / 2) +
                                                  " click 1 sleep 0.3 key --delay 150 Right Right Right Right Right",
                                              &output))
        << output;
    ASSERT_TRUE(WaitFor([&] { return SendMessageW(slider, TBM_GETPOS, 0, 0) == start + 5; }))
        << SendMessageW(slider, TBM_GETPOS, 0, 0) << " instead of " << start + 5;
    EXPECT_TRUE(WaitFor([&] { return capture() != before; }, 10000)) << "the band still shows the old target";
    const std::vector<DWORD> shown = grab();
    // What a fresh paint of the band shows now is what was already there.
    RECT bandInDialog = {320, 152, 420, 172};
    InvalidateRect(dialog, &bandInDialog, TRUE);
    EXPECT_TRUE(shown == grab()) << "the band did not show the slider's position";
    test_support::SaveScreenRect(band, BuildFile(L"octool_keyboard_band.bmp"));

    PressApply();
    EXPECT_TRUE(WaitFor([&] { return static_cast<int>(BaseClockMHz() + 0.5) == start + 5; }, 30000))
        << BaseClockMHz() << " MHz";
}

TEST_F(OcWindow, ExitMessageEndsTheToolAlsoMidRamp) {
    Board(2, &kRails2);
    Launch();
    WaitForSliderFromChip();
    double start = BaseClockMHz();
    SendMessageW(dialog, WM_USER + 8, 1, 30000);  // 300 MHz, far from 266
    PressApply();
    ASSERT_TRUE(WaitFor([&] { return BaseClockMHz() > start + 1.5; })) << "the ramp did not start";
    PostMessageW(dialog, exitMessage, 0, 0);
    EXPECT_TRUE(Ended(process, 4000)) << "still running 4 s after the exit message";
    double stopped = BaseClockMHz();
    EXPECT_LT(stopped, 299.0) << "ended before the ramp did";
    DWORD code = 99;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(0u, code);
}

}  // namespace
