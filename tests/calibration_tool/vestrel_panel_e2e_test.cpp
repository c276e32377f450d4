// The voltage calibration tool started from the panel's fifth row on board 1:
// the real panel, hardware monitor, overclocking tool, Vestrel and front
// panel tool (the simulated front panel on COM1), KvIoDll and the stand-in
// driver in a test-only copy of the installed layout; stub programs stand in
// for the other tools. The calibration request reaches the overclocking
// tool, whose temperature preset writes the rails' chips on the simulated
// board and starts the front panel tool, and its answer ends Vestrel.
#include <board_control.h>
#include <driver_names.h>
#include <hwm_records.h>
#include <io_request.h>
#include <panel_shared.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support/driver.h"
#include "test_support/files.h"
#include "test_support/fpanel.h"
#include "test_support/input.h"
#include "test_support/msgbox.h"
#include "test_support/panel_bar.h"
#include "test_support/process.h"
#include "test_support/wine_version.h"

namespace {

const wchar_t kInstalled[] = L"C:\\Program Files\\Korvane\\HaldenPanel2";
const wchar_t kTestRoot[] = L"C:\\hp vestrel panel e2e";
const wchar_t kPanelKey[] = L"Software\\Korvane\\HaldenPanel2";
const wchar_t* const kStubPaths[] = {L"Corvex Light\\CorvexLight.exe", L"OCDeck\\KvOcDeck.exe",
                                     L"Kvcxhncfg\\Kvcxhncfg.exe"};

std::wstring Folder() { return std::wstring(kTestRoot) + L"\\HaldenPanel2\\"; }

template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs = 30000) {
    return test_support::WaitFor(pred, boundMs, true);
}

using test_support::Ended;

using test_support::MoveCursorTo;

DWORD Pid(HWND w) {
    DWORD pid = 0;
    if (w) GetWindowThreadProcessId(w, &pid);
    return pid;
}

bool SmbusWrite(const BoardLogEntry& e, BYTE slave) {
    return (e.kind & IOCMD_SMBUS_WRITE) && (e.address & 0xFF) == slave;
}

class VestrelPanelE2E : public testing::Test {
protected:
    HANDLE panel = nullptr;
    HWND bar = nullptr;
    HANDLE device = INVALID_HANDLE_VALUE;
    HANDLE sensorMapping = nullptr;
    const HwmShareBlock* sensors = nullptr;
    test_support::FpanelClient frontPanel;  // the simulated front panel behind COM1
    HANDLE fpProcess = nullptr;

    void SetUp() override {
        ASSERT_TRUE(test_support::Exists(std::wstring(kInstalled) + L"\\Vestrel\\Vestrel.exe"))
            << "the system is not installed";
        ASSERT_TRUE(frontPanel.Reset()) << "the simulated front panel is not running";
        ASSERT_TRUE(frontPanel.Attach());
        drvtest::RemoveService();
    }

    void TearDown() override {
        test_support::EndProcess(fpProcess);
        if (sensors) UnmapViewOfFile(sensors);
        if (sensorMapping) CloseHandle(sensorMapping);
        if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
        test_support::EndProcess(panel);
        test_support::EndWindowOwners({HP_TITLE_VESTREL, HP_TITLE_HWM, HP_TITLE_OC, HP_TITLE_CXOCPANEL}, HP_DIALOG_CLASS);
        drvtest::RemoveService();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
    }

    uint32_t Get(uint32_t kind, uint32_t address, uint32_t reg) {
        drvtest::Reply r =
            drvtest::BoardOp(device, BOARD_OP_REG_GET, kind, address, reg, 0, 0, sizeof(BoardControlReply));
        BoardControlReply reply = {};
        if (r.ok && r.returned >= sizeof reply) memcpy(&reply, r.out.data(), sizeof reply);
        return reply.value;
    }
    uint32_t Smbus(BYTE slave, uint32_t reg) { return Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, slave), reg); }

    // The temperature the hardware monitor publishes under that name, as the
    // overclocking tool reads it; -1000 while there is none.
    int SharedTemperature(const wchar_t* name) {
        if (!sensors) {
            if (!sensorMapping) sensorMapping = OpenFileMappingW(FILE_MAP_READ, FALSE, HP_MAP_HWM_INFO);
            if (sensorMapping)
                sensors = static_cast<const HwmShareBlock*>(
                    MapViewOfFile(sensorMapping, FILE_MAP_READ, 0, 0, sizeof(HwmShareBlock)));
            if (!sensors) return -1000;
        }
        int value = -1000;
        for (int i = 0; i < std::min<int32_t>(sensors->tempCount, HWM_SHARE_TEMPS); ++i) {
            const HwmShareTemp& t = sensors->temps[i];
            if (_wcsnicmp(t.head.name, name, HWM_SHARE_NAME_UNITS) == 0) value = t.temperature;
        }
        return value;
    }

    void Prepare() {
        using test_support::Exists;
        test_support::RemoveTree(kTestRoot);
        CreateDirectoryW(kTestRoot, nullptr);
        ASSERT_TRUE(test_support::CopyTree(kInstalled, Folder().substr(0, Folder().size() - 1)));
        for (const wchar_t* sys : {HP_DRIVER_FILE_32, HP_DRIVER_FILE_64}) {
            std::wstring above = std::wstring(kInstalled) + L"\\..\\" + sys;
            if (Exists(above)) CopyFileW(above.c_str(), (std::wstring(kTestRoot) + L"\\" + sys).c_str(), FALSE);
        }
        std::wstring stub = std::wstring(HP_BUILD_DIR) + L"\\tests\\monitor_tool\\hwmtool_stub_tool.exe";
        for (const wchar_t* p : kStubPaths) {
            std::wstring target = Folder() + p;
            CreateDirectoryW(target.substr(0, target.find_last_of(L'\\')).c_str(), nullptr);
            ASSERT_TRUE(CopyFileW(stub.c_str(), target.c_str(), FALSE)) << test_support::Narrow(target);
        }
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
        ASSERT_TRUE(drvtest::SetBoardTypeValue(1));
        ASSERT_TRUE(frontPanel.ClearLog());
        MoveCursorTo(GetSystemMetrics(SM_CXSCREEN) / 3, GetSystemMetrics(SM_CYSCREEN) - 20);
    }

    // The panel starts the hardware monitor, which starts the overclocking tool.
    void StartSystem() {
        panel = test_support::Start(Folder() + L"HaldenPanel2.exe");
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(WaitFor([&] {
            bar = test_support::FindOwnedDialog(GetProcessId(panel), L"HaldenPanel2Class");
            return (bar && IsWindowVisible(bar)) || Ended(panel);
        }, 120000)) << "no bar";
        ASSERT_FALSE(Ended(panel));
        device = drvtest::OpenDevice();
        ASSERT_NE(INVALID_HANDLE_VALUE, device);
        ASSERT_EQ(1u, drvtest::Ping(device).boardType);
        ASSERT_TRUE(WaitFor([&] { return FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OC) != nullptr; }, 60000))
            << "the monitor tool did not start the overclocking tool";
    }

    // The board's access log as it grows: read and emptied while waiting, so
    // the board's fixed-size log never fills with the monitor's polling.
    std::vector<BoardLogEntry> log;
    void Collect() {
        for (const BoardLogEntry& e : drvtest::ReadLog(device, true)) log.push_back(e);
    }
};

}  // namespace

TEST_F(VestrelPanelE2E, FifthRowOnBoard1AppliesThePresetAndEndsOnTheAnswer) {
    // Vestrel refuses the prefix's Windows 7; Vista is one it runs on.
    test_support::ScopedReportedVersion version(L"Vestrel.exe", L"vista");
    ASSERT_TRUE(version.ok());
    ASSERT_NO_FATAL_FAILURE(Prepare());
    ASSERT_NO_FATAL_FAILURE(StartSystem());

    // A hot CPU: its sensor held at 100 degrees. The monitor's smoothed value,
    // the one the overclocking tool reads, climbs past 65 within a poll or
    // two and stays there: the preset's hottest band.
    drvtest::Reply pinned = drvtest::BoardOp(device, BOARD_OP_REG_SET, BOARD_DEV_PORT, 0x295, 0x29, 100);
    ASSERT_TRUE(pinned.ok);
    int cpu = 0;
    ASSERT_TRUE(WaitFor([&] { return (cpu = SharedTemperature(L"CPU")) >= 66; }, 30000)) << "CPU " << cpu;
    const uint32_t coreBefore = Smbus(0xE0, 0x100);

    drvtest::ReadLog(device, true);
    ASSERT_EQ("", test_support::ClickBarRow(bar, 4));
    test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\vestrel_panel_fifth_row.bmp");
    HWND calibration = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        Collect();
        return (calibration = FindWindowW(HP_DIALOG_CLASS, HP_TITLE_VESTREL)) != nullptr;
    })) << "the row did not start Vestrel";
    HANDLE vestrel = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Pid(calibration));
    EXPECT_TRUE(WaitFor([&] {
        Collect();
        return !IsWindow(calibration) && (!vestrel || Ended(vestrel));
    })) << "Vestrel did not end";
    Collect();
    if (vestrel) {
        DWORD code = 99;
        GetExitCodeProcess(vestrel, &code);
        EXPECT_EQ(0u, code);
        CloseHandle(vestrel);
    }
    EXPECT_EQ(nullptr, test_support::FindMessageBox(Pid(FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OC)), nullptr));

    // The answer came after the preset's writes, in the preset's order: rail
    // 0 on the IT8266R (0x6E, level 7: register 18 bit 6, register 19 bits
    // 0-1), rail 1 on the VT1115M (0xE0, VID 64 + 2 behind its unlock
    // sequence), rail 3 on the KorOne (0x5E, channels 5 and 6 at level 3)
    // and the IT8720F's GPIO set 2 at 0x801 (bit 3 high: the low range).
    struct Rail {
        const char* chip;
        std::vector<BoardLogEntry> writes;
    } rails[] = {{"IT8266R", {}}, {"VT1115M", {}}, {"KorOne and GPIO", {}}};
    for (const BoardLogEntry& e : log) {
        if (SmbusWrite(e, 0x6E)) rails[0].writes.push_back(e);
        if (SmbusWrite(e, 0xE0)) rails[1].writes.push_back(e);
        if (SmbusWrite(e, 0x5E) || ((e.kind & IOCMD_PORT_WRITE) && e.address == 0x801)) rails[2].writes.push_back(e);
    }
    for (const Rail& r : rails) EXPECT_FALSE(r.writes.empty()) << r.chip << ": no write in the board's log";
    for (size_t i = 1; i < 3; ++i) {
        if (rails[i - 1].writes.empty() || rails[i].writes.empty()) continue;
        EXPECT_LT(rails[i - 1].writes.back().sequence, rails[i].writes.front().sequence)
            << rails[i - 1].chip << " not before " << rails[i].chip;
    }
    auto wrote = [](const std::vector<BoardLogEntry>& writes, uint32_t reg, uint32_t mask, uint32_t value) {
        return std::any_of(writes.begin(), writes.end(),
                           [&](const BoardLogEntry& e) { return e.reg == reg && (e.value & mask) == value; });
    };
    EXPECT_TRUE(wrote(rails[0].writes, 18, 0x40, 0x40));
    EXPECT_TRUE(wrote(rails[0].writes, 19, 0x03, 0x03));
    EXPECT_TRUE(wrote(rails[1].writes, 0x18, 0xFF, 66));
    EXPECT_EQ(1200000u, Smbus(0xE0, 0x100)) << "the core regulator's output in uV, " << coreBefore << " before";
    EXPECT_TRUE(wrote(rails[2].writes, 5, 0xFF, 0x33));
    EXPECT_TRUE(wrote(rails[2].writes, 6, 0xFF, 0x33));
    EXPECT_TRUE(std::any_of(rails[2].writes.begin(), rails[2].writes.end(), [](const BoardLogEntry& e) {
        return (e.kind & IOCMD_PORT_WRITE) && (e.value & 0x08);
    })) << "the GPIO's range output not set";
    // Writing the core voltage started the front panel tool from the layout's
    // CxOcPanel folder, which opened COM1 and sent the panel key 1.
    HWND frontPanelTool = FindWindowW(HP_DIALOG_CLASS, HP_TITLE_CXOCPANEL);
    ASSERT_NE(nullptr, frontPanelTool) << "the front panel tool was not started";
    const DWORD fpPid = Pid(frontPanelTool);
    fpProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, fpPid);
    ASSERT_NE(nullptr, fpProcess);
    const std::wstring image = test_support::ImageOf(fpPid);
    EXPECT_EQ(0, _wcsicmp((Folder() + L"CxOcPanel\\CxOcPanel.exe").c_str(), image.c_str()))
        << test_support::Narrow(image);
    EXPECT_EQ(Pid(FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OC)), test_support::ParentOf(fpPid))
        << "not started by the overclocking tool";
    EXPECT_TRUE(WaitFor([&] { return frontPanel.Count("tx 01") == 1; })) << "key 1 did not reach the front panel";
    EXPECT_EQ(std::vector<uint8_t>{1}, frontPanel.Received());
    EXPECT_EQ(1, frontPanel.Count("open"));

    // The panel's close ends every tool, the front panel tool with its port.
    PostMessageW(bar, RegisterWindowMessageW(HP_MSG_EXIT_PANEL), 0, 0);
    EXPECT_TRUE(WaitFor([&] { return Ended(panel); }, 60000)) << "the panel did not end";
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(fpProcess, 20000)) << "the front panel tool did not end";
    DWORD code = 99;
    GetExitCodeProcess(fpProcess, &code);
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(WaitFor([&] { return frontPanel.StatusValue("open") == 0; })) << "COM1 stayed open";
}
