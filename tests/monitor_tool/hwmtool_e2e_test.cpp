// The hardware monitor tool end to end on each simulated board model: the
// real panel, kchhwm, kchhmw, KvIoDll and the stand-in driver in a test-only
// copy of the installed layout (stub programs stand in for the other tools),
// driven as a user and its peers drive it: real mouse input, the shared
// block, window messages, the registry and the simulated board's registers.
#include <board_control.h>
#include <driver_names.h>
#include <panel_shared.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common_ui/helpers.h"
#include "test_support/driver.h"
#include "hwm_records.h"
#include "monitor_tool/resource.h"
#include "monitor_tool/sensor_description.h"
#include "monitor_tool/sensor_layout.h"
#include "test_support/files.h"
#include "test_support/input.h"
#include "test_support/msgbox.h"
#include "test_support/process.h"
#include "test_support/x_input.h"
#include "trace_lines.h"
#include "duty_text.h"

namespace {

const wchar_t kInstalled[] = L"C:\\Program Files\\Korvane\\HaldenPanel2";
const wchar_t kTestRoot[] = L"C:\\hp hwm e2e";
const wchar_t kPanelKey[] = L"Software\\Korvane\\HaldenPanel2";
const wchar_t kRegRoot[] = L"HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2\\kchhwm";

const wchar_t* const kStubPaths[] = {
    L"KCHOC\\Overclocking.exe", L"Corvex Light\\CorvexLight.exe", L"CxOcPanel\\CxOcPanel.exe",
    L"Vestrel\\Vestrel.exe",    L"OCDeck\\KvOcDeck.exe",          L"Kvcxhncfg\\Kvcxhncfg.exe",
};

std::wstring Folder() { return std::wstring(kTestRoot) + L"\\HaldenPanel2\\"; }

std::string Narrow(const std::wstring& w) { return test_support::Narrow(w, '?'); }

using test_support::CopyTree;
using test_support::Exists;
using test_support::ReadText;
using test_support::RemoveTree;

// --- waiting ----------------------------------------------------------------------

// Windows of this thread keep answering while a test waits.
template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs = 30000) {
    return test_support::WaitFor(pred, boundMs, true);
}

using test_support::Ended;
using test_support::Start;

// --- windows -------------------------------------------------------------------------

// The panel's bar: the dialog owned by its hidden "HaldenPanel2Class" window.
HWND FindBar(DWORD pid) { return test_support::FindOwnedDialog(pid, L"HaldenPanel2Class"); }

using test_support::FindMessageBox;

RECT WindowRect(HWND w) {
    RECT r = {};
    GetWindowRect(w, &r);
    return r;
}

// --- input and pixels -------------------------------------------------------------

void MoveTo(int x, int y) { test_support::MoveCursorTo(x, y); }

void Click() { test_support::SendClick(); }

void ClickAt(POINT p) {
    MoveTo(p.x, p.y);
    Sleep(100);
    Click();
}

using test_support::CaptureScreen;
using test_support::CountColour;
using test_support::SaveScreen;

// --- the registry description -----------------------------------------------------

std::wstring RegText(const std::wstring& sub, const std::wstring& name) { return ReadPanelRegValue(sub, name); }
int RegInt(const std::wstring& sub, const std::wstring& name) { return hwmtool::TextToInteger(RegText(sub, name)); }

struct Sensor {
    std::wstring name;
    float r1 = 0, r2 = 0;
};

// Sensors of one kind in record order, as the imported description lists them.
std::vector<Sensor> Described(const wchar_t* kind, const wchar_t* prefix, const wchar_t* total) {
    std::vector<Sensor> out;
    int chips = RegInt(L"kchhwm", L"HWM_COUNT");
    int limit = RegInt(L"kchhwm", total);
    int n = 0;
    for (int m = 0; m < chips; ++m) {
        std::wstring key = L"kchhwm\\HWM_" + std::to_wstring(m) + L"\\" + kind;
        int count = RegInt(key, L"COUNT");
        for (int k = 0; k < count && n < limit; ++k, ++n) {
            std::wstring v = prefix + std::to_wstring(n);
            Sensor s;
            s.name = RegText(key + L"\\Name", v);
            s.r1 = hwmtool::TextToFloat(RegText(key + L"\\Resister_ratio", v + L"_R1"));
            s.r2 = hwmtool::TextToFloat(RegText(key + L"\\Resister_ratio", v + L"_R2"));
            out.push_back(s);
        }
    }
    return out;
}

std::wstring BlockName(const wchar_t (&name)[HWM_SHARE_NAME_UNITS]) {
    return std::wstring(name, wcsnlen(name, HWM_SHARE_NAME_UNITS));
}

// --- the fixture ---------------------------------------------------------------------

struct BoardCase {
    int type;
    const wchar_t* model;  // registration file name
    bool superIo;          // IT8720F; else the embedded controller
    bool withOverclocking;  // a stand-in for the overclocking tool is installed
    int extraTemps;        // temperatures added past the chip's inputs
};

const BoardCase kBoard1 = {1, L"KRV-X48T", true, false, 1};
const BoardCase kBoard2 = {2, L"KRV-P45H", true, true, 1};
const BoardCase kBoard4 = {4, L"KRV-X58E", false, true, 2};

const BYTE kSuperIoFanRegs[] = {0x13, 0x14, 0x15, 0x16, 0x17, 0x60, 0x68, 0x70, 0x61, 0x69, 0x71, 0x62,
                                0x6A, 0x72, 0x63, 0x6B, 0x73, 0x64, 0x6C, 0x74, 0x65, 0x6D, 0x75, 0x0B};

class HwmToolE2E : public testing::Test {
protected:
    HANDLE panel = nullptr;
    DWORD panelPid = 0;
    HWND bar = nullptr;
    HWND hwm = nullptr;
    DWORD hwmPid = 0;
    HANDLE device = INVALID_HANDLE_VALUE;
    HANDLE blockMapping = nullptr;
    const HwmShareBlock* block = nullptr;
    BoardCase board = kBoard1;
    std::vector<uint32_t> fanRegsBefore;

    void SetUp() override {
        ASSERT_TRUE(Exists(std::wstring(kInstalled) + L"\\KCHHWM\\kchhwm.exe")) << "the system is not installed";
        drvtest::RemoveService();
    }

    void TearDown() override {
        if (block) UnmapViewOfFile(block);
        if (blockMapping) CloseHandle(blockMapping);
        if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
        test_support::EndProcess(panel);
        test_support::EndWindowOwners({HP_TITLE_HWM, HP_TITLE_OC, HP_TITLE_OCDECK});
        drvtest::RemoveService();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
    }

    // --- the board through the private control code ---
    uint32_t Get(uint32_t kind, uint32_t address, uint32_t reg) { return drvtest::RegGet(device, kind, address, reg); }
    bool Set(uint32_t kind, uint32_t address, uint32_t reg, uint32_t value) {
        return drvtest::RegSet(device, kind, address, reg, value);
    }
    uint32_t Monitor(uint32_t reg) { return Get(BOARD_DEV_PORT, 0x295, reg); }
    uint32_t Ec(uint32_t address) { return Get(BOARD_DEV_EC, address, 0); }
    uint32_t SpeakerChanges() { return Get(BOARD_DEV_PORT, 0x42, 4); }
    std::vector<uint32_t> Tones(uint32_t from) {
        std::vector<uint32_t> tones;
        uint32_t total = SpeakerChanges();
        for (uint32_t k = from; k < total; ++k)
            if (uint32_t hz = Get(BOARD_DEV_PORT, 0x42, 0x10000 + k)) tones.push_back(hz);
        return tones;
    }
    std::vector<uint32_t> FanRegisters() {
        std::vector<uint32_t> v;
        if (board.superIo) {
            for (BYTE r : kSuperIoFanRegs) v.push_back(Monitor(r));
        } else {
            for (uint32_t a = 0xC10; a <= 0xC14; ++a) v.push_back(Ec(a));
        }
        return v;
    }

    // The fan registers at power-on, read through a driver started for the
    // purpose and removed again.
    void ReadPowerOnFanRegisters() {
        ASSERT_EQ(0u, drvtest::InstallAndStart(drvtest::DriverPath()));
        device = drvtest::OpenDevice();
        ASSERT_NE(INVALID_HANDLE_VALUE, device);
        ASSERT_EQ(static_cast<uint32_t>(board.type), drvtest::Ping(device).boardType);
        fanRegsBefore = FanRegisters();
        CloseHandle(device);
        device = INVALID_HANDLE_VALUE;
        drvtest::RemoveService();
    }

    // Adds temperature inputs the chip does not have to the model's
    // registration file: they read "no reading".
    void AddTemperaturesWithoutReading() {
        std::wstring file = Folder() + L"Reg\\" + board.model + L".reg";
        ASSERT_TRUE(Exists(file));
        std::wstring temps = std::wstring(kRegRoot) + L"\\HWM_0\\Temperature";
        int count = 3 + board.extraTemps;
        std::wstring quoted = L"\"" + std::to_wstring(count) + L"\"";
        ASSERT_TRUE(WritePrivateProfileStringW(kRegRoot, L"\"TEMP_COUNT\"", quoted.c_str(), file.c_str()));
        ASSERT_TRUE(WritePrivateProfileStringW(temps.c_str(), L"\"COUNT\"", quoted.c_str(), file.c_str()));
        for (int n = 3; n < count; ++n) {
            std::wstring v = L"\"TEMP_" + std::to_wstring(n) + L"\"";
            std::wstring name = L"\"AUX" + std::to_wstring(n) + L"\"";
            WritePrivateProfileStringW((temps + L"\\Name").c_str(), v.c_str(), name.c_str(), file.c_str());
            WritePrivateProfileStringW((temps + L"\\LowLimit").c_str(), v.c_str(), L"\"0\"", file.c_str());
            WritePrivateProfileStringW((temps + L"\\HighLimit").c_str(), v.c_str(), L"\"80\"", file.c_str());
            WritePrivateProfileStringW((temps + L"\\Alarm").c_str(), v.c_str(), L"\"0\"", file.c_str());
        }
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
    }

    // A fresh copy of the installed layout: the real hardware monitor, stand-ins
    // for the other tools, a first-run registry and the chosen board.
    void Prepare(const BoardCase& b) {
        board = b;
        ASSERT_TRUE(test_support::CopyInstalledLayout(kInstalled, kTestRoot, Folder()));
        std::wstring stub = std::wstring(HP_BUILD_DIR) + L"\\tests\\monitor_tool\\hwmtool_stub_tool.exe";
        for (const wchar_t* p : kStubPaths) {
            std::wstring target = Folder() + p;
            CreateDirectoryW(target.substr(0, target.find_last_of(L'\\')).c_str(), nullptr);
            ASSERT_TRUE(CopyFileW(stub.c_str(), target.c_str(), FALSE)) << Narrow(target);
        }
        if (!b.withOverclocking) DeleteFileW((Folder() + L"KCHOC\\Overclocking.exe").c_str());
        AddTemperaturesWithoutReading();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
        ASSERT_TRUE(drvtest::SetBoardTypeValue(static_cast<DWORD>(b.type)));
        ReadPowerOnFanRegisters();
        MoveTo(GetSystemMetrics(SM_CXSCREEN) / 3, GetSystemMetrics(SM_CYSCREEN) - 20);
    }

    // Starts the panel; the panel starts the hardware monitor hidden.
    void StartSystem() {
        panel = Start(Folder() + L"HaldenPanel2.exe");
        ASSERT_NE(panel, nullptr);
        panelPid = GetProcessId(panel);
        ASSERT_TRUE(WaitFor([&] {
            hwm = FindWindowW(L"#32770", HP_TITLE_HWM);
            return hwm != nullptr || Ended(panel);
        }, 120000)) << "no hardware monitor window";
        ASSERT_FALSE(Ended(panel)) << "the panel ended";
        GetWindowThreadProcessId(hwm, &hwmPid);
        EXPECT_NE(hwmPid, panelPid);
        EXPECT_FALSE(IsWindowVisible(hwm)) << "started hidden";

        if (!board.withOverclocking) {
            // Its absence is reported; dismissed as a user would.
            std::wstring text;
            HWND box = nullptr;
            ASSERT_TRUE(WaitFor([&] { return (box = FindMessageBox(hwmPid, &text)) != nullptr; }, 30000))
                << "no report of the missing overclocking tool";
            EXPECT_EQ(L"Cannot find Overclocking.exe", text);
            wchar_t caption[64] = {};
            GetWindowTextW(box, caption, 64);
            EXPECT_STREQ(L"kchhwm", caption);
            HWND ok = FindWindowExW(box, nullptr, L"Button", nullptr);
            ASSERT_NE(ok, nullptr);
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ok), BN_CLICKED), reinterpret_cast<LPARAM>(ok));
            EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }, 10000));
        } else {
            // Started with the application name and a quoted path, the token
            // and the live driver handle.
            std::wstring log = Folder() + L"KCHOC\\Overclocking.log";
            ASSERT_TRUE(WaitFor([&] { return FindWindowW(L"#32770", HP_TITLE_OC) != nullptr; }, 30000));
            std::string line = ReadText(log);
            std::string path = Narrow(Folder() + L"KCHHWM\\..\\KCHOC\\Overclocking.exe");
            EXPECT_NE(line.find("start cmd=\"" + path + "\" -c3f07b62,246913,"), std::string::npos) << line;
            EXPECT_NE(line.find(" live=1"), std::string::npos) << line;
            EXPECT_EQ(FindMessageBox(hwmPid, nullptr), nullptr);
        }
        ASSERT_TRUE(WaitFor([&] {
            bar = FindBar(panelPid);
            return bar && IsWindowVisible(bar);
        }, 60000)) << "no bar";
        device = drvtest::OpenDevice();
        ASSERT_NE(INVALID_HANDLE_VALUE, device);
        EXPECT_EQ(static_cast<uint32_t>(board.type), drvtest::Ping(device).boardType);
    }

    // A peer reads the shared block: counts and names of the description,
    // values of the simulated board.
    void CheckSharedBlock() {
        ASSERT_TRUE(WaitFor([&] { return (blockMapping = OpenFileMappingW(FILE_MAP_READ, FALSE, HP_MAP_HWM_INFO)); }));
        block = static_cast<const HwmShareBlock*>(MapViewOfFile(blockMapping, FILE_MAP_READ, 0, 0, sizeof(HwmShareBlock)));
        ASSERT_NE(block, nullptr);
        // The first pass publishes the readings (polling starts before the
        // overclocking tool is looked for, so one period is long passed here).
        ASSERT_TRUE(WaitFor([&] { return block->fanCount > 0 && block->fans[0].speed > 0; }, 10000));

        std::vector<Sensor> volts = Described(L"Voltage", L"VIN_", L"VIN_COUNT");
        std::vector<Sensor> fans = Described(L"Fan", L"FAN_", L"FAN_COUNT");
        std::vector<Sensor> temps = Described(L"Temperature", L"TEMP_", L"TEMP_COUNT");
        EXPECT_EQ(RegInt(L"kchhwm", L"HWM_COUNT"), block->chipCount);
        ASSERT_EQ(static_cast<int>(volts.size()), block->voltageCount);
        ASSERT_EQ(static_cast<int>(fans.size()), block->fanCount);
        ASSERT_EQ(static_cast<int>(temps.size()), block->tempCount);
        EXPECT_EQ(3 + board.extraTemps, block->tempCount);
        EXPECT_EQ(board.superIo ? 1 : 2, block->chips[0].modelId);

        for (int i = 0; i < block->voltageCount; ++i) {
            const HwmShareVoltage& v = block->voltages[i];
            EXPECT_EQ(volts[i].name, BlockName(v.head.name)) << i;
            EXPECT_EQ(volts[i].name != L"NONE" ? 1 : 0, v.head.present) << i;
            float expected;
            if (board.superIo) {
                int raw = static_cast<int>(Monitor(0x20 + i));
                if (board.type == 2 && i == 1) raw -= 3;
                float ratio = volts[i].r1 + volts[i].r2 > 0 ? (volts[i].r1 + volts[i].r2) / volts[i].r2 : 1.0f;
                expected = raw * 16 / 1000.0f * ratio;
            } else {
                int raw = static_cast<int>(Ec(0xC30 + i));
                expected = (i < 4 ? raw : raw + 255) / 100.0f;
            }
            EXPECT_NEAR(expected, v.value, 0.06f * expected + 0.05f) << Narrow(volts[i].name);
        }
        static const BYTE kHigh[5] = {0x18, 0x19, 0x1A, 0x81, 0x83};
        static const BYTE kLow[5] = {0x0D, 0x0E, 0x0F, 0x80, 0x82};
        for (int i = 0; i < block->fanCount; ++i) {
            const HwmShareFan& f = block->fans[i];
            EXPECT_EQ(fans[i].name, BlockName(f.head.name)) << i;
            int expected;
            if (board.superIo) {
                uint32_t count = Monitor(kHigh[i]) * 256 + Monitor(kLow[i]);
                expected = count == 0xFFFF ? 0 : 1350000 / (2 * static_cast<int>(count < 38 ? 38 : count));
            } else {
                expected = static_cast<int>(Ec(0xC50 + 2 * i) * 256 + Ec(0xC51 + 2 * i));
            }
            EXPECT_NEAR(expected, f.speed, expected * 0.08 + 1) << Narrow(fans[i].name);
        }
        for (int i = 0; i < block->tempCount; ++i) {
            const HwmShareTemp& t = block->temps[i];
            EXPECT_EQ(temps[i].name, BlockName(t.head.name)) << i;
            if (i < 3) {
                int expected = board.superIo ? static_cast<int8_t>(Monitor(0x29 + i)) : static_cast<int8_t>(Ec(0xC20 + 2 * i));
                EXPECT_NEAR(expected, t.temperature, 3) << Narrow(temps[i].name);
            } else if (!board.superIo && i == 3) {
                EXPECT_EQ(0, t.temperature) << "the controller's fourth input reads 0";
            } else {
                EXPECT_EQ(-1, t.temperature) << "no reading: " << Narrow(temps[i].name);
            }
        }
    }

    // The panel's row shows the running tool instead of starting another.
    void ShowFromThePanel() {
        // The bar slides off the edge while the cursor is away: the cursor at
        // the edge brings it back.
        int screenW = GetSystemMetrics(SM_CXSCREEN);
        RECT r = WindowRect(bar);
        MoveTo(screenW - 1, r.top + 88 + 64);
        ASSERT_TRUE(WaitFor([&] { return WindowRect(bar).right == screenW; }, 15000)) << "the bar stays hidden";
        r = WindowRect(bar);
        POINT row = {r.left + 76, r.top + 88 + 64};
        MoveTo(row.x, row.y - 30);
        Sleep(100);
        MoveTo(row.x, row.y);
        Sleep(300);
        Click();
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(hwm) != FALSE; }, 15000)) << "not shown";
        EXPECT_EQ(FindWindowW(L"#32770", HP_TITLE_HWM), hwm);
        RECT w = WindowRect(hwm);
        EXPECT_EQ(532, w.right - w.left);
        EXPECT_EQ(719, w.bottom - w.top);
    }

    HWND PagePanel(int page) { return GetDlgItem(hwm, IDC_PANEL_VOLTAGE + page); }
    HWND PageList(int page) { return FindWindowExW(PagePanel(page), nullptr, L"ListBox", nullptr); }

    // Hovering a page button slides its page in; a click opens its detail view.
    void OpenPage(int page, const wchar_t* name) {
        RECT w = WindowRect(hwm);
        POINT button = {w.left + 346 + 64, w.top + 106 + 128 * page + 64};
        MoveTo(button.x - 40, button.y - 40);
        Sleep(100);
        MoveTo(button.x, button.y);
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(PagePanel(page)) != FALSE; }, 10000)) << "page " << page;
        for (int other = 0; other < 3; ++other) {
            if (other == page) continue;
            EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(PagePanel(other)); }, 5000)) << "page " << other;
        }
        Sleep(200);
        Click();
        // The detail view shows the limits in their blue.
        RECT panelRect = WindowRect(PagePanel(page));
        ASSERT_TRUE(WaitFor([&] { return CountColour(panelRect, 0xFF0A0A) > 40; }, 10000)) << "no limits shown";
        // Values in green on every page.
        EXPECT_GT(CountColour(panelRect, 0x0AFF0A), 40);
        Sleep(300);
        SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\hwmtool_board" + std::to_wstring(board.type) + L"_" + name + L".bmp");
    }

    // The screen point of a control of row `row` of a page's list.
    POINT ControlPoint(int page, int row, RECT hwmtool::RowControls::*control) {
        HWND list = PageList(page);
        RECT client = {};
        GetClientRect(list, &client);
        int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, row, 0));
        int top = 0;
        for (int i = 0; i < row; ++i) top += static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, i, 0));
        hwmtool::RowControls c = hwmtool::ComputeRowControls(static_cast<hwmtool::SensorKind>(page), 0, client.right,
                                                             height, hwmtool::kDetailOffsetMax);
        const RECT& r = c.*control;
        POINT p = {(r.left + r.right) / 2, top + (r.top + r.bottom) / 2};
        ClientToScreen(list, &p);
        return p;
    }

    // A click on the first voltage's low-limit minus button stores the limit
    // one step lower in the registry.
    void LowerFirstVoltageLimit() {
        std::wstring key = L"kchhwm\\HWM_0\\Voltage\\LowLimit";
        float before = hwmtool::TextToFloat(RegText(key, L"VIN_0"));
        ClickAt(ControlPoint(0, 0, &hwmtool::RowControls::lowMinus));
        wchar_t want[32];
        swprintf(want, 32, L"%.2f", before - 0.01f);
        EXPECT_TRUE(WaitFor([&] { return RegText(key, L"VIN_0") == want; }, 10000))
            << Narrow(RegText(key, L"VIN_0")) << " instead of " << Narrow(want);
    }

    bool Sounding() { return Get(BOARD_DEV_PORT, 0x42, 0) != 0; }
    // Silent, and no tone for a while (a tone change passes through silence).
    bool WaitForSilence(DWORD boundMs) {
        return WaitFor([&] {
            uint32_t from = SpeakerChanges();
            if (Sounding()) return false;
            Sleep(1200);
            return !Sounding() && Tones(from).empty();
        }, boundMs);
    }
    // The monitor's registers refused, as a chip that stops answering: the
    // Super I/O's ports, or the controller's first voltage.
    void FailReads(bool fail) {
        if (!fail) {
            drvtest::BoardOp(device, BOARD_OP_FAULT_CLEAR);
            return;
        }
        uint32_t kind = board.superIo ? BOARD_DEV_PORT : BOARD_DEV_EC;
        ASSERT_TRUE(drvtest::BoardOp(device, BOARD_OP_FAULT_SET, kind, board.superIo ? 0x295 : 0xC30, 0,
                                     BOARD_FAULT_REFUSE).ok);
    }

    // The first voltage with its alarm on: its chip not answering sounds the
    // siren, which falls silent when the chip answers again in range; a value
    // out of range sounds it, and it goes on while the reads fail; the alarm
    // switched off stops it.
    void Siren() {
        std::wstring alarmKey = L"kchhwm\\HWM_0\\Voltage\\Alarm";
        std::wstring lowKey = L"kchhwm\\HWM_0\\Voltage\\LowLimit", highKey = L"kchhwm\\HWM_0\\Voltage\\HighLimit";
        float value = block->voltages[0].value;
        ASSERT_GE(value, hwmtool::TextToFloat(RegText(lowKey, L"VIN_0")));
        ASSERT_LE(value, hwmtool::TextToFloat(RegText(highKey, L"VIN_0")));
        ASSERT_GT(value, 0.5f);
        ClickAt(ControlPoint(0, 0, &hwmtool::RowControls::alarmBox));
        ASSERT_TRUE(WaitFor([&] { return RegText(alarmKey, L"VIN_0") == L"1"; }, 10000)) << "alarm not switched on";
        uint32_t from = SpeakerChanges();
        EXPECT_FALSE(WaitFor([&] { return !Tones(from).empty(); }, 2000)) << "in range, yet sounding";

        drvtest::ReadLog(device, true);
        ASSERT_NO_FATAL_FAILURE(FailReads(true));
        EXPECT_TRUE(WaitFor([&] { return Tones(from).size() >= 2; }, 30000)) << "a failed read silenced the alarm";
        EXPECT_EQ(0.0f, block->voltages[0].value) << "published as read";
        std::string log;
        for (const BoardLogEntry& e : drvtest::ReadLog(device, false)) log += hwmtest::TraceLine(e) + "\n";
        EXPECT_NE(log.find("P 43=B6\nP 42=17\nP 42=04\nP 61?\nP 61="), std::string::npos) << "no first tone";
        EXPECT_NE(log.find("P 43=B6\nP 42=0B\nP 42=02\nP 61?\nP 61="), std::string::npos) << "no second tone";
        SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\hwmtool_board" + std::to_wstring(board.type) + L"_failed_read.bmp");
        FailReads(false);
        EXPECT_TRUE(WaitForSilence(20000)) << "siren goes on with the chip back";

        // The first voltage far above its high limit.
        if (board.superIo)
            ASSERT_TRUE(Set(BOARD_DEV_PORT, 0x295, 0x20, 0xF0));
        else
            ASSERT_TRUE(Set(BOARD_DEV_EC, 0xC30, 0, 250));
        from = SpeakerChanges();
        std::vector<uint32_t> tones;
        EXPECT_TRUE(WaitFor([&] { return (tones = Tones(from)).size() >= 3; }, 30000)) << "no siren";
        ASSERT_NO_FATAL_FAILURE(FailReads(true));
        ASSERT_TRUE(WaitFor([&] { return block->voltages[0].value == 0.0f; }, 15000)) << "no failed read published";
        size_t before = Tones(from).size();
        EXPECT_TRUE(WaitFor([&] { return (tones = Tones(from)).size() >= before + 4; }, 15000))
            << "the siren stopped as the reads failed";
        for (size_t k = 0; k < tones.size(); ++k) EXPECT_EQ(k % 2 ? 2281u : 1140u, tones[k]) << "tone " << k;
        FailReads(false);
        ClickAt(ControlPoint(0, 0, &hwmtool::RowControls::alarmBox));
        EXPECT_TRUE(WaitFor([&] { return RegText(alarmKey, L"VIN_0") == L"0"; }, 10000)) << "alarm not switched off";
        EXPECT_TRUE(WaitForSilence(15000)) << "siren goes on";
    }

    // The front panel tool's fan command sets duty-cycle mode and the duty.
    void FanCommand() {
        PostMessageW(hwm, WM_USER + 8, 0, 0x20040);  // 64 of 127: 50 %
        if (board.superIo) {
            EXPECT_TRUE(WaitFor([&] { return Monitor(0x15) == 63 && (Monitor(0x13) & 1) == 1; }, 10000))
                << "PWM register " << Monitor(0x15);
        } else {
            EXPECT_TRUE(WaitFor([&] { return Ec(0xC11) == 127 && (Ec(0xC10) & 3) == 2; }, 10000))
                << "duty " << Ec(0xC11) << " modes " << Ec(0xC10);
        }
        // Beyond the 0..127 scale the duty stays at 100 %.
        PostMessageW(hwm, WM_USER + 8, 0, 0x200FF);
        if (board.superIo) {
            EXPECT_TRUE(WaitFor([&] { return Monitor(0x15) == 127; }, 10000)) << "PWM register " << Monitor(0x15);
        } else {
            EXPECT_TRUE(WaitFor([&] { return Ec(0xC11) == 255; }, 10000)) << "duty " << Ec(0xC11);
        }
    }

    // What the first fan's row shows as its duty, read off the screen.
    int ShownDuty() {
        HWND list = PageList(1);
        RECT client = {};
        GetClientRect(list, &client);
        int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        RECT t = hwmtool::ComputeRowControls(hwmtool::SensorKind::Fan, 0, client.right, height,
                                             hwmtool::kDetailOffsetMax).dutyText;
        POINT origin = {t.left, t.top};
        ClientToScreen(list, &origin);
        int w = t.right - t.left, h = t.bottom - t.top;
        HFONT font = dutytext::CreateRowFont();
        int shown = dutytext::ReadDuty(CaptureScreen(origin.x, origin.y, w, h), w, h, font);
        DeleteObject(font);
        return shown;
    }

    // The duty in the chip: the Super I/O's duty register, the controller's duty byte.
    uint32_t DutyRegister() { return board.superIo ? Monitor(0x15) : Ec(0xC11); }
    uint32_t DutyRegisterFor(int percent) const {
        return static_cast<uint32_t>(board.superIo ? percent * 127 / 100 : percent * 255 / 100);
    }

    // The first fan at 100 % after the fan command: three clicks on its duty
    // minus button and one on plus, through the X server, set and show 97 %
    // and then 98 %.
    void DutyClicks() {
        ASSERT_NO_FATAL_FAILURE(OpenPage(1, L"fan_duty"));
        ASSERT_TRUE(WaitFor([&] { return ShownDuty() == 100; }, 10000)) << "shows " << ShownDuty();
        struct Step {
            RECT hwmtool::RowControls::*button;
            int clicks, percent;
        } steps[] = {{&hwmtool::RowControls::dutyMinus, 3, 97}, {&hwmtool::RowControls::dutyPlus, 1, 98}};
        for (const Step& s : steps) {
            POINT p = ControlPoint(1, 0, s.button);
            ASSERT_TRUE(test_support::MoveCursorTo(p.x, p.y));
            for (int i = 0; i < s.clicks; ++i) ASSERT_TRUE(test_support::xinput::Click());
            EXPECT_TRUE(WaitFor([&] { return DutyRegister() == DutyRegisterFor(s.percent); }, 10000))
                << "duty register " << DutyRegister() << " for " << s.percent << " %";
            EXPECT_TRUE(WaitFor([&] { return ShownDuty() == s.percent; }, 10000))
                << "shows " << ShownDuty() << " for " << s.percent << " %";
        }
        SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\hwmtool_board" + std::to_wstring(board.type) + L"_duty.bmp");
    }

    // The exit message ends the tool; the Super I/O's fan registers are back.
    void ExitTool() {
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, hwmPid);
        ASSERT_NE(process, nullptr);
        PostMessageW(hwm, RegisterWindowMessageW(HP_MSG_EXIT_HWM), 0, 0);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 10000)) << "the tool did not end";
        DWORD code = 99;
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        EXPECT_EQ(0u, code);
        EXPECT_EQ(nullptr, FindWindowW(L"#32770", HP_TITLE_HWM));
        std::vector<uint32_t> after = FanRegisters();
        if (board.superIo) {
            for (size_t i = 0; i < after.size(); ++i)
                EXPECT_EQ(fanRegsBefore[i], after[i]) << "register 0x" << std::hex << int(kSuperIoFanRegs[i]);
        } else {
            // The controller keeps the last fan setting (the library writes nothing there at release).
            EXPECT_EQ(2u, after[0] & 3);
            EXPECT_EQ(DutyRegisterFor(98), after[1]);
        }
    }

    void ClosePanel() {
        PostMessageW(bar, RegisterWindowMessageW(HP_MSG_EXIT_PANEL), 0, 0);
        EXPECT_TRUE(WaitFor([&] { return Ended(panel); }, 60000)) << "the panel did not end";
    }

    void Run(const BoardCase& b) {
        ASSERT_NO_FATAL_FAILURE(Prepare(b));
        ASSERT_NO_FATAL_FAILURE(StartSystem());
        ASSERT_NO_FATAL_FAILURE(CheckSharedBlock());
        ASSERT_NO_FATAL_FAILURE(ShowFromThePanel());
        ASSERT_NO_FATAL_FAILURE(OpenPage(1, L"fan"));
        ASSERT_NO_FATAL_FAILURE(OpenPage(2, L"temperature"));
        ASSERT_NO_FATAL_FAILURE(OpenPage(0, L"voltage"));
        ASSERT_NO_FATAL_FAILURE(LowerFirstVoltageLimit());
        ASSERT_NO_FATAL_FAILURE(Siren());
        ASSERT_NO_FATAL_FAILURE(FanCommand());
        ASSERT_NO_FATAL_FAILURE(DutyClicks());
        ASSERT_NO_FATAL_FAILURE(ExitTool());
        ClosePanel();
    }
};

}  // namespace

TEST_F(HwmToolE2E, Board1SuperIoWithoutOverclockingTool) { Run(kBoard1); }

TEST_F(HwmToolE2E, Board2SuperIoStartsOverclockingTool) { Run(kBoard2); }

TEST_F(HwmToolE2E, Board4EmbeddedController) { Run(kBoard4); }
