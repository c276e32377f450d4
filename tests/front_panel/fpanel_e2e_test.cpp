// The front panel tool end to end on board 2: a test-only copy of the
// installed layout with the real control panel, hardware monitor and front
// panel tools, KvIoDll and the stand-in driver; a recording stand-in for
// the overclocking tool; the simulated front panel on COM1. Driven as a
// user does (real mouse clicks on the shown window, a person pressing the
// panel's own buttons) and checked where the peers see it: the bytes on
// the line, the stand-in's log of requests, the Super I/O's fan registers.
#include <board_control.h>
#include <driver_names.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fpanel_window.h"
#include "io_request.h"
#include "panel_shared.h"
#include "test_support/driver.h"
#include "test_support/files.h"
#include "test_support/fpanel.h"
#include "test_support/input.h"
#include "test_support/msgbox.h"
#include "test_support/panel_bar.h"
#include "test_support/process.h"

namespace {

const wchar_t kInstalled[] = L"C:\\Program Files\\Korvane\\HaldenPanel2";
const wchar_t kTestRoot[] = L"C:\\hp fpanel e2e";
const wchar_t kPanelKey[] = L"Software\\Korvane\\HaldenPanel2";
const wchar_t* const kStubPaths[] = {L"KCHOC\\Overclocking.exe", L"Corvex Light\\CorvexLight.exe",
                                     L"Vestrel\\Vestrel.exe", L"OCDeck\\KvOcDeck.exe", L"Kvcxhncfg\\Kvcxhncfg.exe"};

std::wstring Folder() { return std::wstring(kTestRoot) + L"\\HaldenPanel2\\"; }

using fptest::WaitFor;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class FrontPanelE2E : public testing::Test {
protected:
    test_support::FpanelClient panel;
    HANDLE system = nullptr;
    DWORD systemPid = 0;
    HWND bar = nullptr;
    HWND tool = nullptr;
    DWORD toolPid = 0;
    HANDLE device = INVALID_HANDLE_VALUE;

    void SetUp() override {
        ASSERT_TRUE(test_support::Exists(std::wstring(kInstalled) + L"\\CxOcPanel\\CxOcPanel.exe"))
            << "the system is not installed";
        ASSERT_TRUE(panel.Reset()) << "the simulated front panel is not running";
        ASSERT_TRUE(panel.Attach());
        drvtest::RemoveService();
    }

    void TearDown() override {
        if (HasFailure()) {
            // The line's story helps more than the last assertion.
            std::vector<test_support::FpanelClient::Entry> log = panel.Log();
            for (size_t i = log.size() > 40 ? log.size() - 40 : 0; i < log.size(); ++i)
                printf("  panel: %.3f %s\n", log[i].time, log[i].what.c_str());
        }
        if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
        test_support::EndProcess(system);
        test_support::EndWindowOwners({HP_TITLE_CXOCPANEL, HP_TITLE_HWM, HP_TITLE_OC, HP_TITLE_OCDECK}, HP_DIALOG_CLASS);
        drvtest::RemoveService();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
        panel.Attach();
        panel.Mute(false);
    }

    // --- the system -------------------------------------------------------------------

    void Prepare() {
        test_support::RemoveTree(kTestRoot);
        CreateDirectoryW(kTestRoot, nullptr);
        ASSERT_TRUE(test_support::CopyTree(kInstalled, Folder().substr(0, Folder().size() - 1)));
        for (const wchar_t* sys : {HP_DRIVER_FILE_32, HP_DRIVER_FILE_64}) {
            std::wstring above = std::wstring(kInstalled) + L"\\..\\" + sys;
            if (test_support::Exists(above))
                CopyFileW(above.c_str(), (std::wstring(kTestRoot) + L"\\" + sys).c_str(), FALSE);
        }
        std::wstring stub = std::wstring(HP_BUILD_DIR) + L"\\tests\\monitor_tool\\hwmtool_stub_tool.exe";
        for (const wchar_t* p : kStubPaths) {
            std::wstring target = Folder() + p;
            CreateDirectoryW(target.substr(0, target.find_last_of(L'\\')).c_str(), nullptr);
            ASSERT_TRUE(CopyFileW(stub.c_str(), target.c_str(), FALSE)) << test_support::Narrow(target);
        }
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
        ASSERT_TRUE(drvtest::SetBoardTypeValue(2));
        ASSERT_TRUE(panel.ClearLog());
    }

    // The panel starts the hardware monitor, which starts the overclocking tool.
    void StartSystem() {
        system = test_support::Start(Folder() + L"HaldenPanel2.exe", L"", false);
        ASSERT_NE(nullptr, system);
        systemPid = GetProcessId(system);
        ASSERT_TRUE(WaitFor([&] {
            return (FindWindowW(HP_DIALOG_CLASS, HP_TITLE_HWM) && FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OC)) ||
                   test_support::Ended(system);
        }, 120000)) << "no hardware monitor or overclocking window";
        ASSERT_FALSE(test_support::Ended(system));
        ASSERT_TRUE(WaitFor([&] {
            bar = test_support::FindOwnedDialog(systemPid, L"HaldenPanel2Class");
            return bar && IsWindowVisible(bar);
        }, 60000)) << "no bar";
        device = drvtest::OpenDevice();
        ASSERT_NE(INVALID_HANDLE_VALUE, device);
        ASSERT_EQ(2u, drvtest::Ping(device).boardType);
    }

    void ClickRow(int row) { ASSERT_EQ("", test_support::ClickBarRow(bar, row)); }
    void ClickFrontPanelRow() { ClickRow(3); }

    void OpenTool() {
        ASSERT_NO_FATAL_FAILURE(ClickFrontPanelRow());
        ASSERT_TRUE(WaitFor([&] { return (tool = fptest::FindToolWindow()) != nullptr; }, 30000)) << "not started";
        GetWindowThreadProcessId(tool, &toolPid);
        EXPECT_FALSE(IsWindowVisible(tool));
        // Key 1 at start; the keys come alive with its echo.
        ASSERT_TRUE(WaitFor([&] { return panel.Count("tx 01") == 1; })) << "no key 1 at start";
        EXPECT_EQ(std::vector<uint8_t>{1}, panel.Received());
        ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(tool); })) << "keys not enabled by the echo";
        ASSERT_NO_FATAL_FAILURE(ClickFrontPanelRow());
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(tool) != FALSE; })) << "the second click did not show it";
        RECT w = {};
        GetWindowRect(tool, &w);
        EXPECT_EQ(532, w.right - w.left);
        EXPECT_EQ(346, w.bottom - w.top);
        test_support::MoveCursorTo(w.left + 266, w.top + 300);
    }

    // --- keys ----------------------------------------------------------------------------

    void Sent(int key) { fptest::Sent(panel, tool, key); }
    // A click that the tool holds back in this state. Input is handled in
    // order, so the next Sent shows that it sent nothing; a press at the
    // panel may overtake it and must not come in between.
    void HeldBack(int key) { fptest::ClickKey(tool, key); }

    // A person presses the panel's own button: the window follows.
    void Pressed(int key) {
        std::vector<DWORD> before = fptest::Display(tool);
        ASSERT_TRUE(panel.Press(key));
        ASSERT_TRUE(WaitFor([&] { return fptest::Display(tool) != before; })) << "the window did not follow " << key;
    }

    void ExpectInStep(const char* when) { fptest::ExpectInStep(panel, tool, when); }
    void PressAll(std::initializer_list<int> keys) { fptest::PressAll(panel, tool, keys); }

    void Shot(const wchar_t* name) {
        ASSERT_TRUE(WaitFor([&] { return fptest::TextPixels(tool) > 20; })) << test_support::Narrow(name)
                                                                            << ": nothing shown";
        fptest::Shot(std::wstring(L"board2_") + name);
    }

    long Page() { return panel.StatusValue("page"); }

    // --- the stand-in's log and the board ----------------------------------------------

    std::vector<std::string> Requests() {
        std::vector<std::string> out;
        for (const std::string& l : Lines(test_support::ReadText(Folder() + L"KCHOC\\Overclocking.log")))
            if (l.compare(0, 6, "query ") == 0 || l.compare(0, 6, "apply ") == 0 || l.compare(0, 6, "clock ") == 0)
                out.push_back(l);
        return out;
    }
    // The requests that came after the first `from`.
    std::vector<std::string> RequestsSince(size_t from, size_t count) {
        std::vector<std::string> all;
        WaitFor([&] { return (all = Requests()).size() >= from + count; });
        return std::vector<std::string>(all.begin() + std::min(from, all.size()), all.end());
    }

    uint32_t Monitor(uint32_t reg) {
        drvtest::Reply r = drvtest::BoardOp(device, BOARD_OP_REG_GET, BOARD_DEV_PORT, 0x295, reg, 0, 0,
                                            sizeof(BoardControlReply));
        BoardControlReply reply = {};
        if (r.ok && r.returned >= sizeof reply) memcpy(&reply, r.out.data(), sizeof reply);
        return reply.value;
    }

    // --- the real overclocking tool ------------------------------------------------------

    HWND oc = nullptr;

    uint32_t Smbus(BYTE slave, uint32_t reg) {
        drvtest::Reply r = drvtest::BoardOp(device, BOARD_OP_REG_GET, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, slave), reg,
                                            0, 0, sizeof(BoardControlReply));
        BoardControlReply reply = {};
        if (r.ok && r.returned >= sizeof reply) memcpy(&reply, r.out.data(), sizeof reply);
        return reply.value;
    }
    bool SetSmbus(BYTE slave, uint32_t reg, uint32_t value) {
        return drvtest::BoardOp(device, BOARD_OP_REG_SET, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, slave), reg, value).ok !=
               FALSE;
    }
    double ChipMHz() { return Smbus(0xD2, 0x100) / 1000.0; }
    int SliderPos() { return static_cast<int>(SendMessageW(GetDlgItem(oc, 1314), TBM_GETPOS, 0, 0)); }

    // The board's access log as it grows, each entry with the tick it was seen at.
    struct Seen {
        BoardLogEntry entry;
        DWORD tick;
    };
    std::vector<Seen> seen;
    void Collect() {
        DWORD now = GetTickCount();
        for (const BoardLogEntry& e : drvtest::ReadLog(device, true)) seen.push_back({e, now});
    }
    static bool SmbusEntry(const BoardLogEntry& e, uint32_t kind, BYTE slave) {
        return (e.kind & kind) && (e.address & 0xFF) == slave;
    }
    // A read of the clock generator's registers; a write of them (not the
    // byte count, register 8, which a measurement sets and puts back).
    static bool ClockRead(const BoardLogEntry& e) {
        return SmbusEntry(e, IOCMD_SMBUS_READ, 0xD2) && e.length > 1;
    }
    static bool ClockWrite(const BoardLogEntry& e) {
        return SmbusEntry(e, IOCMD_SMBUS_WRITE, 0xD2) && e.length > 1;
    }
    int ClockWritesSince(size_t from) {
        int n = 0;
        for (size_t i = from; i < seen.size(); ++i) n += ClockWrite(seen[i].entry);
        return n;
    }
    // Waits until a register of the KorTwo holds a value, and only then
    // takes the board's log: the write that set it is in the log by then.
    bool RegisterThenLog(uint32_t reg, uint32_t value, DWORD boundMs = 30000) {
        return WaitFor([&] {
            if (Smbus(0x54, reg) != value) return false;
            Collect();
            return true;
        }, boundMs);
    }
    // The codes written to the KorTwo's register 2 (the QPI PLL rail).
    std::vector<uint32_t> QpiWritesSince(size_t from) {
        std::vector<uint32_t> codes;
        for (size_t i = from; i < seen.size(); ++i)
            if (SmbusEntry(seen[i].entry, IOCMD_SMBUS_WRITE, 0x54) && seen[i].entry.reg == 2)
                codes.push_back(seen[i].entry.value & 0xFF);
        return codes;
    }

    // SMBus writes since `from` (the clock generator's, the rails'), other
    // than the byte count a clock measurement sets and puts back.
    std::string SmbusWritesSince(size_t from) {
        std::ostringstream out;
        for (size_t i = from; i < seen.size(); ++i) {
            const BoardLogEntry& e = seen[i].entry;
            if (!(e.kind & IOCMD_SMBUS_WRITE) || ((e.address & 0xFF) == 0xD2 && e.length <= 1)) continue;
            out << " slave 0x" << std::hex << (e.address & 0xFF) << " reg " << std::dec << e.reg;
        }
        return out.str();
    }

    // The clock thread measures, no ramp under way: two reads of the clock
    // generator at least a second apart with no write after them (a ramp goes
    // on without pauses; measurements come every 3 s).
    bool WaitMeasuring(size_t from) {
        return WaitFor([&] {
            Collect();
            bool have = false;
            DWORD first = 0;
            for (size_t i = from; i < seen.size(); ++i) {
                if (ClockWrite(seen[i].entry)) have = false;
                if (!ClockRead(seen[i].entry)) continue;
                if (!have) {
                    have = true;
                    first = seen[i].tick;
                } else if (seen[i].tick - first >= 1000) {
                    return true;
                }
            }
            return false;
        }, 30000);
    }

    // The clock generator's traffic since `from`, for a failure's message.
    std::string ClockTraffic(size_t from) {
        std::ostringstream out;
        int shown = 0;
        for (size_t i = seen.size(); i > from && shown < 40; --i) {
            const BoardLogEntry& e = seen[i - 1].entry;
            if ((e.address & 0xFF) != 0xD2) continue;
            out << "\n  " << seen[i - 1].tick << (e.kind & IOCMD_SMBUS_WRITE ? " write" : " read") << " reg " << e.reg
                << " length " << e.length;
            ++shown;
        }
        return out.str();
    }

    // The recording stand-in makes way for the real overclocking tool, which
    // the bar's Overclocking row starts.
    void SwapInTheRealOverclockingTool() {
        HWND standIn = FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OC);
        ASSERT_NE(nullptr, standIn);
        DWORD pid = 0;
        GetWindowThreadProcessId(standIn, &pid);
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        ASSERT_NE(nullptr, process);
        PostMessageW(standIn, RegisterWindowMessageW(HP_MSG_EXIT_OC), 0, 0);
        DWORD ended = WaitForSingleObject(process, 20000);
        CloseHandle(process);
        ASSERT_EQ(WAIT_OBJECT_0, ended) << "the stand-in did not end";
        // The board's strap runs the clock at 266.67 MHz, far above the
        // panel's values (133-160 MHz), and a ramp takes 1 MHz a round: the
        // clock generator is set to 136 MHz first (its PLL: M 32, N 408 on
        // the 32 MHz reference, divider 3; register 1 bit 4 selects the PLL).
        ASSERT_TRUE(SetSmbus(0xD2, 11, 0x20));
        ASSERT_TRUE(SetSmbus(0xD2, 12, 51));
        ASSERT_TRUE(SetSmbus(0xD2, 1, Smbus(0xD2, 1) | 0x10));
        ASSERT_NEAR(136.0, ChipMHz(), 0.01);
        ASSERT_TRUE(CopyFileW((std::wstring(kInstalled) + L"\\KCHOC\\Overclocking.exe").c_str(),
                              (Folder() + L"KCHOC\\Overclocking.exe").c_str(), FALSE));
        ASSERT_NO_FATAL_FAILURE(ClickRow(1));
        ASSERT_TRUE(WaitFor([&] { return (oc = FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OC)) != nullptr; }, 30000))
            << "the row did not start the overclocking tool";
        // Ready once its clock thread has set the slider from the clock generator.
        ASSERT_TRUE(WaitFor([&] { return SliderPos() == static_cast<int>(ChipMHz()); }, 20000))
            << "slider " << SliderPos() << ", chip " << ChipMHz() << " MHz";
    }

    void ExpectBox(const wchar_t* text) { fptest::ExpectBox(toolPid, text, L"board2_transmit_error"); }
    void PowerEvent(WPARAM event) { fptest::PowerEvent(tool, event); }
};

}  // namespace

TEST_F(FrontPanelE2E, Board2WithTheRealPanelAndMonitor) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    ASSERT_NO_FATAL_FAILURE(StartSystem());
    ASSERT_NO_FATAL_FAILURE(OpenTool());

    // The clock page: nothing to the left, nothing to open, no level above.
    Shot(L"clock");
    ASSERT_NO_FATAL_FAILURE(HeldBack(2));
    ASSERT_NO_FATAL_FAILURE(HeldBack(4));
    ASSERT_NO_FATAL_FAILURE(HeldBack(3));
    ASSERT_NO_FATAL_FAILURE(Sent(5));
    EXPECT_EQ(1, Page());
    Shot(L"monitor");
    ASSERT_NO_FATAL_FAILURE(Sent(3));
    Shot(L"monitor_fan");
    ASSERT_NO_FATAL_FAILURE(HeldBack(4));
    ASSERT_NO_FATAL_FAILURE(HeldBack(3));
    ASSERT_NO_FATAL_FAILURE(Sent(5));
    Shot(L"monitor_temperature");
    // A person at the panel steps the readings; the window goes along.
    ASSERT_NO_FATAL_FAILURE(Pressed(5));
    Shot(L"monitor_voltage");
    ASSERT_NO_FATAL_FAILURE(Sent(2));
    ASSERT_NO_FATAL_FAILURE(Sent(5));
    Shot(L"overclock");

    // Opening the overclocking page brings the live values: queried, not applied.
    size_t mark = Requests().size();
    ASSERT_NO_FATAL_FAILURE(Sent(3));
    std::vector<std::string> got = RequestsSince(mark, 5);
    EXPECT_EQ((std::vector<std::string>{"query item=0 code=12 answer=1120", "query item=7 code=4 answer=1040",
                                        "query item=1 code=5 answer=1050", "query item=3 code=10 answer=1100",
                                        "query item=2 code=14 answer=1140"}),
              got);
    Shot(L"overclock_list");
    ASSERT_NO_FATAL_FAILURE(Sent(5));
    for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(Pressed(5));
    ASSERT_NO_FATAL_FAILURE(HeldBack(5));  // the last item
    mark = Requests().size();
    ASSERT_NO_FATAL_FAILURE(Sent(3));
    EXPECT_EQ(std::vector<std::string>{"query item=2 code=14 answer=1140"}, RequestsSince(mark, 1));
    Shot(L"overclock_qpi");
    // A step on a value is applied.
    mark = Requests().size();
    ASSERT_NO_FATAL_FAILURE(Sent(5));
    EXPECT_EQ(std::vector<std::string>{"apply item=2 code=15 answer=1150"}, RequestsSince(mark, 1));
    EXPECT_EQ(0x81, panel.StatusValue("qpi"));
    ASSERT_NO_FATAL_FAILURE(HeldBack(3));
    ASSERT_NO_FATAL_FAILURE(Sent(2));
    ASSERT_NO_FATAL_FAILURE(Sent(2));
    ASSERT_NO_FATAL_FAILURE(Sent(5));

    // The stored-profile setting page, down to the save prompt.
    Shot(L"deck_setting");
    ASSERT_NO_FATAL_FAILURE(Sent(3));
    Shot(L"deck_setting_mode");
    ASSERT_NO_FATAL_FAILURE(Sent(3));
    Shot(L"deck_setting_item");
    ASSERT_NO_FATAL_FAILURE(HeldBack(4));
    ASSERT_NO_FATAL_FAILURE(Sent(5));
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Pressed(5));
    ASSERT_NO_FATAL_FAILURE(HeldBack(5));
    ASSERT_NO_FATAL_FAILURE(Sent(3));
    Shot(L"deck_save_ok");
    ASSERT_NO_FATAL_FAILURE(Sent(4));
    ASSERT_NO_FATAL_FAILURE(Sent(3));
    Shot(L"deck_value");
    ASSERT_NO_FATAL_FAILURE(HeldBack(3));
    ASSERT_NO_FATAL_FAILURE(Sent(1));
    EXPECT_EQ(0, Page());

    // Key 7: profile Turbo1 on the profile use page, its block applied: the
    // base clock first, then the five rails in their order.
    mark = Requests().size();
    ASSERT_NO_FATAL_FAILURE(Sent(7));
    EXPECT_EQ((std::vector<std::string>{"clock 14500", "apply item=0 code=20 answer=1200",
                                        "apply item=7 code=6 answer=1060", "apply item=1 code=8 answer=1080",
                                        "apply item=3 code=12 answer=1120", "apply item=2 code=24 answer=1240"}),
              RequestsSince(mark, 6));
    EXPECT_EQ(4, Page());
    Shot(L"deck_use_value");
    ASSERT_NO_FATAL_FAILURE(Sent(2));
    Shot(L"deck_use_item");
    ASSERT_NO_FATAL_FAILURE(Sent(2));
    Shot(L"deck_use_mode");
    ASSERT_NO_FATAL_FAILURE(Sent(2));
    Shot(L"deck_use");

    // Fan control: the duty and smart fan reach fan 0 of the Super I/O
    // through the hardware monitor.
    ASSERT_NO_FATAL_FAILURE(Sent(5));
    Shot(L"fan");
    ASSERT_NO_FATAL_FAILURE(HeldBack(5));
    ASSERT_NO_FATAL_FAILURE(Sent(3));
    Shot(L"fan_pwm_control");
    ASSERT_NO_FATAL_FAILURE(Sent(3));
    EXPECT_TRUE(WaitFor([&] { return Monitor(0x15) == 50 * 127 / 100 && (Monitor(0x13) & 1); }))
        << "PWM register " << Monitor(0x15);
    Shot(L"fan_pwm_duty");
    ASSERT_NO_FATAL_FAILURE(Sent(5));
    EXPECT_TRUE(WaitFor([&] { return Monitor(0x15) == 51 * 127 / 100; })) << "PWM register " << Monitor(0x15);
    ASSERT_NO_FATAL_FAILURE(Sent(2));
    ASSERT_NO_FATAL_FAILURE(Sent(5));
    ASSERT_NO_FATAL_FAILURE(HeldBack(5));
    ASSERT_NO_FATAL_FAILURE(Sent(3));
    EXPECT_TRUE(WaitFor([&] { return Monitor(0x15) == 0x82; })) << "not smart: PWM register " << Monitor(0x15);
    Shot(L"fan_smart");
    ASSERT_NO_FATAL_FAILURE(HeldBack(4));
    ASSERT_NO_FATAL_FAILURE(Sent(5));

    // A block cut short: the box, nothing applied, and the link starts
    // over from home (key 1, answered while the box is up).
    mark = Requests().size();
    ASSERT_TRUE(panel.CutNextBlock());
    ASSERT_NO_FATAL_FAILURE(Sent(6));
    ASSERT_NO_FATAL_FAILURE(ExpectBox(L"Data transmit error!"));
    EXPECT_EQ(mark, Requests().size());
    EXPECT_EQ(1, panel.Received().back());
    ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(tool); })) << "no link after the broken block";
    EXPECT_EQ(0, Page());
    EXPECT_EQ(0, panel.StatusValue("level"));
    // Key 6 again, its block whole; then a frame split over two reads still
    // arrives whole (a base clock step, applied).
    ASSERT_NO_FATAL_FAILURE(Sent(6));
    RequestsSince(mark, 6);
    mark = Requests().size();
    ASSERT_TRUE(panel.SplitNextFrame());
    ASSERT_NO_FATAL_FAILURE(Sent(5));
    EXPECT_EQ(std::vector<std::string>{"clock 13400"}, RequestsSince(mark, 1));

    // The panel falls silent: the not-connected text, the keys disabled;
    // a dead panel does not move either.
    std::vector<DWORD> shown = fptest::Display(tool);
    ASSERT_TRUE(panel.Mute(true));
    size_t sentBefore = panel.Received().size();
    fptest::ClickKey(tool, 1);
    ASSERT_TRUE(WaitFor([&] { return panel.Received().size() == sentBefore + 1; })) << "key 1 not sent";
    EXPECT_EQ(1, panel.Received().back());
    EXPECT_EQ(4, Page()) << "the muted panel went home";
    EXPECT_EQ(3, panel.StatusValue("level"));
    EXPECT_TRUE(WaitFor([&] { return fptest::KeysEnabled(tool, false); })) << "the keys stay usable";
    ASSERT_TRUE(WaitFor([&] { return fptest::Display(tool) != shown; })) << "the display still shows the page";
    Shot(L"not_connected");
    ASSERT_TRUE(panel.Mute(false));
    ASSERT_TRUE(panel.Press(1));
    ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(tool); })) << "a later echo does not link again";

    // Suspend and resume: the port closes and opens again, key 1 goes out.
    ASSERT_NO_FATAL_FAILURE(PowerEvent(PBT_APMQUERYSUSPEND));
    EXPECT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 0; }));
    size_t before = panel.Received().size();
    ASSERT_NO_FATAL_FAILURE(PowerEvent(PBT_APMRESUMESUSPEND));
    EXPECT_TRUE(WaitFor([&] { return panel.Received().size() == before + 1; })) << "no key 1 after resume";
    ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(tool); }));

    // COM1 without its device: the resume finds no panel and the keys stay
    // disabled; once it is back, the next resume opens the port and starts
    // the link over with key 1.
    ASSERT_TRUE(panel.Detach());
    ASSERT_NO_FATAL_FAILURE(PowerEvent(PBT_APMQUERYSUSPEND));
    EXPECT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 0; }));
    ASSERT_NO_FATAL_FAILURE(PowerEvent(PBT_APMRESUMESUSPEND));
    ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(tool, false); }));
    ASSERT_TRUE(panel.Attach());
    before = panel.Received().size();
    ASSERT_NO_FATAL_FAILURE(PowerEvent(PBT_APMQUERYSUSPEND));
    ASSERT_NO_FATAL_FAILURE(PowerEvent(PBT_APMRESUMESUSPEND));
    EXPECT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 1; }));
    ASSERT_TRUE(WaitFor([&] { return panel.Received().size() == before + 1; })) << "no key 1 at the resume";
    EXPECT_EQ(1, panel.Received().back());
    ASSERT_NO_FATAL_FAILURE(ExpectInStep("after the resume"));

    // With the real overclocking tool, from the panel's own buttons.
    ASSERT_NO_FATAL_FAILURE(SwapInTheRealOverclockingTool());
    test_support::MoveCursorTo(GetSystemMetrics(SM_CXSCREEN) / 3, GetSystemMetrics(SM_CYSCREEN) - 20);
    // The overclocking page's live values: its clock stepped from 133 to 134
    // MHz moves the slider and waits for Apply; the clock thread measures on
    // and writes no clock. Opening the list and a value only ask.
    drvtest::ReadLog(device, true);
    seen.clear();
    ASSERT_NO_FATAL_FAILURE(Pressed(5));
    ASSERT_NO_FATAL_FAILURE(Pressed(5));
    ASSERT_NO_FATAL_FAILURE(Pressed(3));
    ASSERT_NO_FATAL_FAILURE(Pressed(3));
    Collect();
    mark = seen.size();
    ASSERT_NO_FATAL_FAILURE(Pressed(5));
    EXPECT_EQ(134, SliderPos());
    ASSERT_NO_FATAL_FAILURE(Pressed(2));
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Pressed(5));
    ASSERT_NO_FATAL_FAILURE(Pressed(3));
    ASSERT_TRUE(WaitMeasuring(mark)) << "the clock thread does not measure, newest first:" << ClockTraffic(mark);
    EXPECT_EQ(0, ClockWritesSince(0)) << "the base clock moved before Apply";
    EXPECT_NEAR(136, ChipMHz(), 0.01);
    EXPECT_TRUE(QpiWritesSince(0).empty()) << "a query wrote the rail";
    // A QPI PLL step is applied: the panel's code less 0x72 is the code of
    // KorTwo register 2 above 114; the Apply moves the waiting clock too.
    ASSERT_NO_FATAL_FAILURE(Pressed(5));
    const uint32_t qpi = 114 + static_cast<uint32_t>(panel.StatusValue("qpi") - 0x72);
    EXPECT_TRUE(RegisterThenLog(2, qpi)) << "KorTwo register 2: " << Smbus(0x54, 2) << ", not " << qpi;
    EXPECT_EQ(std::vector<uint32_t>{qpi}, QpiWritesSince(mark));
    EXPECT_TRUE(WaitFor([&] { return std::fabs(ChipMHz() - 134) < 0.6; }, 30000)) << ChipMHz() << " MHz";
    Shot(L"real_oc_qpi_step");

    // Key 7: Turbo1's block, its QPI PLL 0x8A is code 24, 138 in register
    // 2; each rail presses Apply, which takes the clock to 145 MHz.
    mark = seen.size();
    ASSERT_NO_FATAL_FAILURE(Pressed(7));
    EXPECT_TRUE(RegisterThenLog(2, 138)) << "KorTwo register 2: " << Smbus(0x54, 2);
    std::vector<uint32_t> written = QpiWritesSince(mark);
    ASSERT_FALSE(written.empty()) << "no write of the QPI PLL rail in the board's log";
    EXPECT_EQ(138u, written.back());
    EXPECT_TRUE(WaitFor([&] { return std::fabs(ChipMHz() - 145) < 0.6; }, 30000)) << ChipMHz() << " MHz";
    Shot(L"real_oc_turbo1");

    // Two quick keys in a row, 8 and then 6: the overclocking tool takes
    // seconds over Turbo2's block (each rail presses Apply), and the answer
    // to key 6 comes meanwhile, its block in two parts 63 ms apart. Both
    // blocks reach it whole and in order: Turbo2's QPI PLL 0x96 (150 in
    // register 2), then Normal's 0x80 (128) and its 133 MHz; no box.
    mark = seen.size();
    ASSERT_TRUE(panel.Press(8));
    ASSERT_TRUE(panel.Ok("split 4 63"));
    ASSERT_TRUE(panel.Press(6));
    EXPECT_TRUE(RegisterThenLog(2, 128, 60000)) << "KorTwo register 2: " << Smbus(0x54, 2);
    written = QpiWritesSince(mark);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(128u, written.back());
    EXPECT_NE(written.end(), std::find(written.begin(), written.end(), 150u)) << "Turbo2's block was not applied";
    EXPECT_TRUE(WaitFor([&] { return std::fabs(ChipMHz() - 133) < 0.6; }, 60000)) << ChipMHz() << " MHz";
    EXPECT_EQ(133, SliderPos());
    std::wstring box;
    EXPECT_EQ(nullptr, test_support::FindMessageBox(toolPid, &box)) << test_support::Narrow(box);
    EXPECT_EQ(4, Page());
    EXPECT_EQ(0, panel.StatusValue("sel1")) << "Normal";
    Shot(L"real_oc_two_quick_keys");

    // Broken exchanges reach no hardware: a block later than its limit, an
    // echo 7 with its block around a resume and around a refused suspend
    // (bytes the panel never sent as a block), a line error on the echo of
    // key 6 (the rest of its answer holds 0x33, a smart fan frame, and
    // 0x05, an echo). For each: no write to the clock generator or a rail
    // in the board's log, the fan registers as they were, the box where an
    // answer broke, and the next key handled with both menus in step.
    ASSERT_NO_FATAL_FAILURE(ExpectInStep("before the broken exchanges"));
    struct Broken {
        const char* what;
        std::function<void()> breakIt;
        bool box;
    };
    const Broken brokenCases[] = {
        {"a block later than its limit",
         [&] {
             ASSERT_NO_FATAL_FAILURE(PressAll({1, 5, 5}));
             ASSERT_TRUE(panel.Ok("late 1500"));
             ASSERT_TRUE(panel.Press(3));
         },
         true},
        {"a resume between an echo 7 and its block",
         [&] {
             ASSERT_NO_FATAL_FAILURE(PressAll({1}));
             ASSERT_TRUE(panel.Raw({0x07}));
             ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(tool, false); })) << "the echo was not read";
             ASSERT_NO_FATAL_FAILURE(PowerEvent(PBT_APMRESUMESUSPEND));
             ASSERT_TRUE(panel.Raw({0xA4, 0x38, 0x14, 0x04, 0x08, 0x0C, 0x8A}));
         },
         false},
        {"a refused suspend between an echo 7 and its block",
         [&] {
             ASSERT_NO_FATAL_FAILURE(PressAll({1}));
             ASSERT_TRUE(panel.Raw({0x07}));
             ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(tool, false); })) << "the echo was not read";
             ASSERT_NO_FATAL_FAILURE(PowerEvent(PBT_APMQUERYSUSPEND));
             ASSERT_NO_FATAL_FAILURE(PowerEvent(PBT_APMQUERYSUSPENDFAILED));
             ASSERT_TRUE(panel.Raw({0x08, 0x39, 0x14, 0x04, 0x08, 0x0C, 0x8A}));
             ASSERT_TRUE(panel.Press(5));
         },
         false},
        {"a line error on the echo of key 6",
         [&] {
             ASSERT_NO_FATAL_FAILURE(PressAll({1}));
             ASSERT_TRUE(panel.Ok("error 0 00"));
             ASSERT_TRUE(panel.Press(6));
         },
         true},
    };
    for (const Broken& c : brokenCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WaitMeasuring(seen.size())) << "a ramp under way";
        const size_t from = seen.size();
        const double mhz = ChipMHz();
        const uint32_t duty = Monitor(0x15), mode = Monitor(0x13);
        ASSERT_NO_FATAL_FAILURE(c.breakIt());
        if (c.box) {
            ASSERT_NO_FATAL_FAILURE(ExpectBox(L"Data transmit error!"));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectInStep("after it"));
        Sent(5);
        ASSERT_NO_FATAL_FAILURE(ExpectInStep("the next key"));
        Collect();
        EXPECT_EQ("", SmbusWritesSince(from)) << "written from a broken exchange";
        EXPECT_NEAR(mhz, ChipMHz(), 0.01);
        EXPECT_EQ(duty, Monitor(0x15)) << "fan duty";
        EXPECT_EQ(mode, Monitor(0x13)) << "fan mode";
        std::wstring shown;
        EXPECT_EQ(nullptr, test_support::FindMessageBox(toolPid, &shown)) << test_support::Narrow(shown);
    }
    Shot(L"real_oc_after_broken_exchanges");

    // The exit message ends the tool and closes the port.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, toolPid);
    ASSERT_NE(nullptr, process);
    PostMessageW(tool, RegisterWindowMessageW(HP_MSG_EXIT_CXOCPANEL), 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 20000));
    DWORD code = 99;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 0; }));

    PostMessageW(bar, RegisterWindowMessageW(HP_MSG_EXIT_PANEL), 0, 0);
    EXPECT_TRUE(WaitFor([&] { return test_support::Ended(system); }, 60000)) << "the panel did not end";
}
