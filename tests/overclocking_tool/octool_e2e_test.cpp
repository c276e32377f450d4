// The overclocking tool end to end on board models 1, 2 and 4: the real
// panel, the real hardware monitor tool (which starts Overclocking.exe), the
// real front panel tool with the simulated front panel on COM1, KvIoDll and
// the stand-in driver in a test-only copy of the installed layout; stub
// programs stand in for the remaining tools. On board 2 a stand-in monitor
// tool leaves the start to the panel's row. Driven as a user and the tool's
// peers drive it: real mouse input on the bar and the dialog, the front
// panel tool's messages, the panel's close; checked on the simulated board's
// chips and on the front panel's line.
#include <board_control.h>
#include <driver_names.h>
#include <panel_shared.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "../front_panel/fpanel_window.h"
#include "slider_thumb.h"
#include "io_request.h"
#include "test_support/driver.h"
#include "test_support/files.h"
#include "test_support/fpanel.h"
#include "test_support/input.h"
#include "test_support/msgbox.h"
#include "test_support/panel_bar.h"
#include "test_support/process.h"

namespace {

const wchar_t kInstalled[] = L"C:\\Program Files\\Korvane\\HaldenPanel2";
const wchar_t kTestRoot[] = L"C:\\hp oc e2e";
const wchar_t kPanelKey[] = L"Software\\Korvane\\HaldenPanel2";

// Tools that a stub stands in for here.
const wchar_t* const kStubPaths[] = {L"Corvex Light\\CorvexLight.exe", L"Vestrel\\Vestrel.exe", L"OCDeck\\KvOcDeck.exe",
                                     L"Kvcxhncfg\\Kvcxhncfg.exe"};

std::wstring Folder() { return std::wstring(kTestRoot) + L"\\HaldenPanel2\\"; }
std::string Narrow(const std::wstring& w) { return test_support::Narrow(w, '?'); }

template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs = 30000) {
    return test_support::WaitFor(pred, boundMs, true);
}

using test_support::Ended;

// ---- input ----

using test_support::MoveCursorTo;

void ClickAt(POINT p) {
    MoveCursorTo(p.x - 3, p.y - 2);
    MoveCursorTo(p.x, p.y);
    Sleep(60);
    test_support::SendLeftDown();
    Sleep(60);
    test_support::SendLeftUp();
    Sleep(60);
}

POINT OnScreen(HWND wnd, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(wnd, &p);
    return p;
}

RECT WindowRect(HWND w) {
    RECT r = {};
    GetWindowRect(w, &r);
    return r;
}

struct Found {
    int id;
    HWND hwnd;
};

BOOL CALLBACK MatchId(HWND w, LPARAM l) {
    auto* f = reinterpret_cast<Found*>(l);
    if (GetDlgCtrlID(w) == f->id) {
        f->hwnd = w;
        return FALSE;
    }
    return TRUE;
}

HWND Descendant(HWND parent, int id) {
    Found f = {id, nullptr};
    EnumChildWindows(parent, MatchId, reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
}

// ---- the boards ----

struct BoardCase {
    int type;
    const wchar_t* model;
    double ratio;           // the processor's multiplier
    bool standInMonitor;    // a stub stands in for kchhwm: the panel's row starts the tool
    int stepList, stepRow;  // the voltage row stepped up and applied
};

const BoardCase kBoard1 = {1, L"KRV-X48T", 9.0, false, 1320, 1};  // Vcore: the VT1115M
const BoardCase kBoard2 = {2, L"KRV-P45H", 9.0, true, 1320, 2};   // CPU PLL: KorTwo register 2
const BoardCase kBoard4 = {4, L"KRV-X58E", 20.0, false, 1321, 0};  // IOH: EC rail 0xC43

class OcE2E : public testing::Test {
protected:
    HANDLE panel = nullptr;
    DWORD panelPid = 0;
    HWND bar = nullptr;
    HWND oc = nullptr;
    DWORD ocPid = 0;
    HANDLE ocProcess = nullptr;
    HANDLE device = INVALID_HANDLE_VALUE;
    BoardCase board = kBoard1;
    // The front panel tool that the overclocking tool starts on board 1, and
    // the simulated front panel behind COM1.
    test_support::FpanelClient frontPanel;
    HWND fpWindow = nullptr;
    DWORD fpPid = 0;
    HANDLE fpProcess = nullptr;

    void SetUp() override {
        ASSERT_TRUE(test_support::Exists(std::wstring(kInstalled) + L"\\KCHOC\\Overclocking.exe"))
            << "the system is not installed";
        ASSERT_TRUE(frontPanel.Reset()) << "the simulated front panel is not running";
        ASSERT_TRUE(frontPanel.Attach());
        drvtest::RemoveService();
    }

    void TearDown() override {
        test_support::EndProcess(fpProcess);
        if (ocProcess) CloseHandle(ocProcess);
        if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
        test_support::EndProcess(panel);
        test_support::EndWindowOwners({HP_TITLE_HWM, HP_TITLE_OC, HP_TITLE_OCDECK, HP_TITLE_CXOCPANEL});
        drvtest::RemoveService();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
    }

    // ---- the board through the private control code ----
    uint32_t Get(uint32_t kind, uint32_t address, uint32_t reg) { return drvtest::RegGet(device, kind, address, reg); }
    uint32_t Smbus(BYTE slave, uint32_t reg) { return Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, slave), reg); }
    uint32_t Ec(uint32_t address) { return Get(BOARD_DEV_EC, address, 0); }
    double ChipMHz() { return Smbus(0xD2, 0x100) / 1000.0; }

    // Settings written to the overclocking chips in the board's log: the
    // clock generator, the regulators and the embedded controller's rail and
    // clock registers (the monitor tool's own traffic is elsewhere). The clock
    // generator's byte count, set around each block read of a measurement and
    // put back, is no setting.
    int ChipWrites(const std::vector<BoardLogEntry>& log) {
        int writes = 0;
        for (const BoardLogEntry& e : log) {
            uint32_t slave = e.address & 0xFF;
            bool byteCount = slave == 0xD2 && e.reg == 8 && e.length == 1;
            bool smbus = (e.kind & IOCMD_SMBUS_WRITE) && !byteCount &&
                         (slave == 0xD2 || slave == 0xE0 || slave == 0x6E || slave == 0x5E || slave == 0x54);
            bool ec = (e.kind & IOCMD_EC_WRITE) && e.address >= 0xC40;
            if (smbus || ec) ++writes;
        }
        return writes;
    }

    // ---- the layout ----
    void Prepare(const BoardCase& b) {
        board = b;
        using test_support::Exists;
        ASSERT_TRUE(test_support::CopyInstalledLayout(kInstalled, kTestRoot, Folder()));
        std::wstring stub = std::wstring(HP_BUILD_DIR) + L"\\tests\\monitor_tool\\hwmtool_stub_tool.exe";
        for (const wchar_t* p : kStubPaths) {
            std::wstring target = Folder() + p;
            CreateDirectoryW(target.substr(0, target.find_last_of(L'\\')).c_str(), nullptr);
            ASSERT_TRUE(CopyFileW(stub.c_str(), target.c_str(), FALSE)) << Narrow(target);
        }
        if (b.standInMonitor) {
            std::wstring monitorStub = std::wstring(HP_BUILD_DIR) + L"\\tests\\panel\\panel_stub_tool.exe";
            ASSERT_TRUE(CopyFileW(monitorStub.c_str(), (Folder() + L"KCHHWM\\kchhwm.exe").c_str(), FALSE));
        }
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
        ASSERT_TRUE(drvtest::SetBoardTypeValue(static_cast<DWORD>(b.type)));
        ASSERT_TRUE(frontPanel.ClearLog());
        MoveCursorTo(GetSystemMetrics(SM_CXSCREEN) / 3, GetSystemMetrics(SM_CYSCREEN) - 20);
    }

    void TakeToolProcess() {
        GetWindowThreadProcessId(oc, &ocPid);
        ocProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ocPid);
        ASSERT_NE(nullptr, ocProcess);
    }

    void ClickRow(int k) { ASSERT_EQ("", test_support::ClickBarRow(bar, k)); }

    // The panel starts; the monitor tool starts the overclocking tool hidden
    // (or, with the stand-in monitor, a click on the row starts it).
    void StartSystem() {
        panel = test_support::Start(Folder() + L"HaldenPanel2.exe");
        ASSERT_NE(panel, nullptr);
        panelPid = GetProcessId(panel);
        ASSERT_TRUE(WaitFor([&] {
            bar = test_support::FindOwnedDialog(panelPid, L"HaldenPanel2Class");
            return (bar && IsWindowVisible(bar)) || Ended(panel);
        }, 120000)) << "no bar";
        ASSERT_FALSE(Ended(panel));
        device = drvtest::OpenDevice();
        ASSERT_NE(INVALID_HANDLE_VALUE, device);
        ASSERT_EQ(static_cast<uint32_t>(board.type), drvtest::Ping(device).boardType);
        if (!board.standInMonitor) {
            ASSERT_TRUE(WaitFor([&] { return (oc = FindWindowW(L"#32770", HP_TITLE_OC)) != nullptr; }, 60000))
                << "the monitor tool did not start the overclocking tool";
        } else {
            ASSERT_TRUE(WaitFor([&] { return FindWindowW(L"#32770", HP_TITLE_HWM) != nullptr; }, 60000));
            EXPECT_EQ(nullptr, FindWindowW(L"#32770", HP_TITLE_OC));
            ASSERT_NO_FATAL_FAILURE(ClickRow(1));
            ASSERT_TRUE(WaitFor([&] { return (oc = FindWindowW(L"#32770", HP_TITLE_OC)) != nullptr; }))
                << "the row did not start the tool";
        }
        ASSERT_NO_FATAL_FAILURE(TakeToolProcess());
        EXPECT_FALSE(IsWindowVisible(oc)) << "started hidden";
        EXPECT_EQ(nullptr, test_support::FindMessageBox(ocPid, nullptr));
    }

    void ShowFromThePanel() {
        ASSERT_NO_FATAL_FAILURE(ClickRow(1));
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(oc) != FALSE; }, 15000)) << "not shown";
        EXPECT_EQ(FindWindowW(L"#32770", HP_TITLE_OC), oc) << "one tool";
        RECT w = WindowRect(oc);
        EXPECT_EQ(532, w.right - w.left);
        EXPECT_EQ(720, w.bottom - w.top);
    }

    // ---- the clock viewer ----
    struct Viewer {
        double cpu = 0, base = 0, ratio = 0;
        std::wstring text;
    };
    Viewer ReadViewer() {
        Viewer v;
        HWND viewer = FindWindowExW(oc, nullptr, L"Static", nullptr);
        wchar_t buf[512] = {};
        if (viewer) GetWindowTextW(viewer, buf, 512);
        v.text = buf;
        std::vector<std::wstring> lines;
        size_t start = 0;
        for (size_t nl; (nl = v.text.find(L'\n', start)) != std::wstring::npos; start = nl + 1)
            lines.push_back(v.text.substr(start, nl - start));
        lines.push_back(v.text.substr(start));
        if (lines.size() >= 3) {
            swscanf(lines[1].c_str(), L"%lf MHz", &v.cpu);
            swscanf(lines[2].c_str(), L"%lf X %lf", &v.base, &v.ratio);
        }
        return v;
    }

    // The viewer's clock is the model's base clock times its multiplier.
    void ViewerShowsTheClock() {
        // The first reading spans only the few milliseconds since the
        // thread's first samples; a full period later it settles.
        Viewer v;
        double chip = ChipMHz();
        WaitFor([&] {
            v = ReadViewer();
            return std::fabs(v.cpu - chip * board.ratio) < chip * board.ratio * 0.01;
        }, 2 * 3000 + 1500);
        EXPECT_EQ(board.ratio, v.ratio) << Narrow(v.text);
        EXPECT_NEAR(chip * board.ratio, v.cpu, chip * board.ratio * 0.01) << Narrow(v.text);
        EXPECT_NEAR(chip, v.base, chip * 0.01) << Narrow(v.text);
        EXPECT_NE(std::wstring::npos, v.text.find(L"\nMemory: ")) << Narrow(v.text);
        EXPECT_EQ(board.type == 1, v.text.find(L"\nPCIe: ") != std::wstring::npos) << Narrow(v.text);
    }

    void Screenshot() {
        // The lists' measured values arrive with the panel's first refresh.
        Sleep(board.standInMonitor ? 500 : 3500);
        test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\octool_board" + std::to_wstring(board.type) +
                                 L".bmp");
    }

    // ---- the base clock ----
    HWND Slider() { return GetDlgItem(oc, 1314); }
    int SliderPos() { return static_cast<int>(SendMessageW(Slider(), TBM_GETPOS, 0, 0)); }

    // Drags the thumb right by dx pixels, then the arrows: up twice, down once.
    int MoveSliderByMouse(int dx) {
        int before = SliderPos();
        int x = octest::ThumbCentreX(Slider());
        EXPECT_GE(x, 0) << "no thumb found";
        RECT r = WindowRect(Slider());
        int y = (r.top + r.bottom) / 2;
        MoveCursorTo(x, y);
        Sleep(100);
        test_support::SendLeftDown();
        Sleep(100);
        for (int step = 2; step <= dx; step += 2) {
            MoveCursorTo(x + step, y);
            Sleep(30);
        }
        test_support::SendLeftUp();
        Sleep(200);
        int dragged = SliderPos();
        EXPECT_GT(dragged, before) << "the drag moved nothing";
        POINT up = OnScreen(oc, 440, 166), down = OnScreen(oc, 300, 166);
        ClickAt(up);
        ClickAt(up);
        ClickAt(down);
        EXPECT_TRUE(WaitFor([&] { return SliderPos() == dragged + 1; }, 5000)) << SliderPos() << " after the arrows";
        return SliderPos();
    }

    // Apply moves the chip's clock 1 MHz a round to the slider; the viewer's
    // measured base clock follows within two measurement rounds. The rounds
    // are counted in the board's log: one clock generator programming each
    // (a full block write to 0xD2, or on board 4 the controller's clock
    // request, whose 0xCA2/0xCA3 carry the MHz).
    void ApplyRampsTheClock(int target) {
        double start = ChipMHz();
        drvtest::ReadLog(device, true);
        ClickAt(OnScreen(oc, 266, 616));
        std::vector<BoardLogEntry> log;
        DWORD began = GetTickCount();
        while (std::fabs(ChipMHz() - target) > 0.6 && GetTickCount() - began < 60000) {
            std::vector<BoardLogEntry> more = drvtest::ReadLog(device, true);
            log.insert(log.end(), more.begin(), more.end());
            Sleep(20);
        }
        ASSERT_NEAR(target, ChipMHz(), 0.6) << "the ramp did not reach the slider";
        Sleep(300);
        std::vector<BoardLogEntry> more = drvtest::ReadLog(device, true);
        log.insert(log.end(), more.begin(), more.end());
        int rounds = 0;
        std::vector<int> programmed;
        int low = 0;
        for (const BoardLogEntry& e : log) {
            if (!(e.kind & IOCMD_EC_WRITE) && !(e.kind & IOCMD_SMBUS_WRITE)) continue;
            if ((e.kind & IOCMD_SMBUS_WRITE) && (e.address & 0xFF) == 0xD2 && e.width == SMBUS_PROTOCOL_BLOCK &&
                e.length == 31)
                ++rounds;
            if (e.kind & IOCMD_EC_WRITE) {
                if (e.address == 0xCA2) low = e.value & 0xFF;
                if (e.address == 0xCA3) programmed.push_back((e.value & 0xFF) << 8 | low);
                if (e.address == 0xCA1 && (e.value & 1)) ++rounds;
            }
        }
        int distance = std::abs(target - static_cast<int>(start + 0.5));
        EXPECT_NEAR(distance, rounds, 1) << "from " << start << " to " << target << " MHz";
        for (size_t i = 1; i < programmed.size(); ++i)
            EXPECT_EQ(1, std::abs(programmed[i] - programmed[i - 1])) << programmed[i - 1] << " -> " << programmed[i];
        if (!programmed.empty()) {
            EXPECT_EQ(target, programmed.back());
        }
        EXPECT_EQ(board.type == 4, !programmed.empty());
        Viewer v;
        EXPECT_TRUE(WaitFor([&] { return std::fabs((v = ReadViewer()).base - ChipMHz()) < ChipMHz() * 0.01; },
                            2 * 3000 + 1500))
            << Narrow(v.text);
    }

    // ---- the voltage panel ----
    // One click on a row's up arrow, then Apply: the rail's chip follows.
    void VoltageStepReachesTheRegulator() {
        HWND list = Descendant(oc, board.stepList);
        ASSERT_NE(nullptr, list);
        uint32_t before = 0;
        switch (board.type) {
            case 1: before = Smbus(0xE0, 0x100); break;
            case 2: before = Smbus(0x54, 2); break;
            case 4: before = Ec(0xC4B); break;
        }
        ClickAt(OnScreen(list, 380, 30 + 20 * board.stepRow));
        ClickAt(OnScreen(oc, 266, 616));
        switch (board.type) {
            case 1: {
                // One VID code higher: 6.25 mV more, through the regulator's unlock sequence.
                EXPECT_TRUE(WaitFor([&] { return Smbus(0xE0, 0x100) == before + 6250; }, 15000))
                    << Smbus(0xE0, 0x100) << " uV";
                ASSERT_NO_FATAL_FAILURE(FrontPanelToolStarted());
                break;
            }
            case 2:
                EXPECT_TRUE(WaitFor([&] { return Smbus(0x54, 2) == before + 1; }, 15000)) << Smbus(0x54, 2);
                break;
            case 4:
                // Written to 0xC43 and taken by the controller (its read-back register).
                EXPECT_TRUE(WaitFor([&] { return Ec(0xC4B) == before + 1; }, 15000)) << Ec(0xC4B);
                EXPECT_EQ(before + 1, Ec(0xC43));
                break;
        }
    }

    // ---- the front panel tool ----
    // Writing the core voltage started the front panel tool from the layout's
    // CxOcPanel folder (a token it did not accept would have ended it at
    // once). It opened COM1 and sent the panel key 1; board type 1 takes no
    // echo, so the bar's front panel row shows it with the keys disabled.
    void FrontPanelToolStarted() {
        ASSERT_TRUE(WaitFor([&] { return (fpWindow = fptest::FindToolWindow()) != nullptr; }))
            << "the front panel tool was not started";
        GetWindowThreadProcessId(fpWindow, &fpPid);
        fpProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, fpPid);
        ASSERT_NE(nullptr, fpProcess);
        std::wstring image = test_support::ImageOf(fpPid);
        EXPECT_EQ(0, _wcsicmp((Folder() + L"CxOcPanel\\CxOcPanel.exe").c_str(), image.c_str())) << Narrow(image);
        EXPECT_EQ(ocPid, test_support::ParentOf(fpPid)) << "not started by the overclocking tool";
        ASSERT_TRUE(WaitFor([&] { return frontPanel.Count("tx 01") == 1; })) << "key 1 did not reach the front panel";
        EXPECT_EQ(std::vector<uint8_t>{1}, frontPanel.Received());
        EXPECT_EQ(1, frontPanel.Count("open"));
        EXPECT_EQ("115200", frontPanel.Status()["baud"]);
        EXPECT_FALSE(IsWindowVisible(fpWindow)) << "started hidden";
        ASSERT_NO_FATAL_FAILURE(ClickRow(3));
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(fpWindow) != FALSE; }, 15000)) << "the row did not show it";
        EXPECT_TRUE(WaitFor([&] { return fptest::TextPixels(fpWindow) > 30; }, 15000)) << "its display shows nothing";
        EXPECT_TRUE(fptest::KeysEnabled(fpWindow, false)) << "the keys are usable without the panel's answer";
        test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\octool_board1_front_panel.bmp");
    }

    // ---- the front panel tool's requests, as it sends them ----
    void PeerRequests() {
        const UINT query = WM_USER + 7, set = WM_USER + 8;
        auto request = [](int code, int item) { return static_cast<LPARAM>(code << 16 | item); };
        int clock = SliderPos() - 2;
        switch (board.type) {
            case 1:
                EXPECT_EQ(1300, SendMessageW(oc, query, 0, request(50, 0)));
                EXPECT_EQ(-999, SendMessageW(oc, query, 0, request(1, 0)));
                EXPECT_EQ(1700, SendMessageW(oc, query, 0, request(10, 1)));
                // The core voltage at VID 0x30: answered, applied, the front
                // panel tool (running now) not started again.
                EXPECT_EQ(1313, SendMessageW(oc, set, 0, request(0x30, 0)));
                EXPECT_TRUE(WaitFor([&] { return Smbus(0xE0, 0x100) == 1312500u; }, 15000));
                break;
            case 2:
                EXPECT_EQ(50, SendMessageW(oc, query, 0, request(5, 0)));
                EXPECT_EQ(1500, SendMessageW(oc, query, 0, request(0, 7)));
                EXPECT_EQ(request(1, 5), SendMessageW(oc, query, 0, request(1, 5)));
                // QPI PLL: the panel's code minus 0x72 is the index of KorTwo register 2.
                EXPECT_EQ(1659, SendMessageW(oc, set, 0, request(4, 2)));
                EXPECT_TRUE(WaitFor([&] { return Smbus(0x54, 2) == 118u; }, 15000));
                break;
            case 4:
                EXPECT_EQ(954, SendMessageW(oc, query, 0, request(0, 1)));
                EXPECT_EQ(-1, SendMessageW(oc, query, 0, request(0, 7)));
                // IOH (rail 3, 0xC41): code 3 is 135, 1.740 V.
                SendMessageW(oc, set, 1, clock * 100 + 33);
                EXPECT_EQ(clock, SliderPos());
                EXPECT_EQ(1740, SendMessageW(oc, set, 0, request(3, 3)));
                EXPECT_TRUE(WaitFor([&] { return Ec(0xC49) == 135u; }, 15000)) << Ec(0xC49);
                // The Apply that the setting pressed also moves the clock to the slider.
                EXPECT_TRUE(WaitFor([&] { return std::fabs(ChipMHz() - clock) < 0.6; }, 30000)) << ChipMHz();
                break;
        }
        if (board.type == 1) {
            // The one front panel tool goes on; nothing more reached the panel.
            EXPECT_EQ(fpWindow, fptest::FindToolWindow());
            EXPECT_FALSE(Ended(fpProcess));
            EXPECT_EQ(1, frontPanel.Count("open"));
            EXPECT_EQ(std::vector<uint8_t>{1}, frontPanel.Received());
        }
    }

    // The panel's close ends the tool in bounded time; the tool writes
    // nothing to the chips on its way out.
    void ClosePanel() {
        // The Apply a request pressed writes rail after rail on the tool's
        // thread, with pauses that a loaded machine stretches past any quiet
        // spell: the tool takes a sent message only once that Apply is over.
        DWORD_PTR ignored = 0;
        EXPECT_NE(0, SendMessageTimeoutW(oc, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &ignored)) << "the tool is stuck";
        bool quiet = false;
        drvtest::ReadLog(device, true);
        for (int i = 0; i < 60 && !quiet; ++i) {
            Sleep(300);
            quiet = ChipWrites(drvtest::ReadLog(device, true)) == 0;
        }
        ASSERT_TRUE(quiet) << "the chips are still being written";
        PostMessageW(bar, RegisterWindowMessageW(HP_MSG_EXIT_PANEL), 0, 0);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ocProcess, 20000)) << "the tool did not end";
        DWORD code = 99;
        GetExitCodeProcess(ocProcess, &code);
        EXPECT_EQ(0u, code);
        std::vector<BoardLogEntry> log = drvtest::ReadLog(device, true);
        if (drvtest::Ping(device).magic == BOARD_CONTROL_MAGIC) {
            EXPECT_EQ(0, ChipWrites(log));
        }
        EXPECT_TRUE(WaitFor([&] { return Ended(panel); }, 60000)) << "the panel did not end";
        // The close ends the front panel tool too, which closes the port; on
        // the other boards nothing opened it.
        if (fpProcess) {
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(fpProcess, 20000)) << "the front panel tool did not end";
            code = 99;
            GetExitCodeProcess(fpProcess, &code);
            EXPECT_EQ(0u, code);
            EXPECT_TRUE(WaitFor([&] { return frontPanel.StatusValue("open") == 0; })) << "COM1 stayed open";
        }
        EXPECT_EQ(board.type == 1 ? 1 : 0, frontPanel.Count("open"));
    }

    void Run(const BoardCase& b) {
        ASSERT_NO_FATAL_FAILURE(Prepare(b));
        ASSERT_NO_FATAL_FAILURE(StartSystem());
        ASSERT_NO_FATAL_FAILURE(ShowFromThePanel());
        ASSERT_NO_FATAL_FAILURE(ViewerShowsTheClock());
        Screenshot();
        int target = MoveSliderByMouse(board.type == 1 ? 4 : 8);
        ASSERT_NO_FATAL_FAILURE(ApplyRampsTheClock(target));
        ASSERT_NO_FATAL_FAILURE(VoltageStepReachesTheRegulator());
        ASSERT_NO_FATAL_FAILURE(PeerRequests());
        ClosePanel();
    }
};

}  // namespace

TEST_F(OcE2E, Board1StartedByTheMonitorTool) { Run(kBoard1); }

TEST_F(OcE2E, Board2StartedFromThePanelsRow) { Run(kBoard2); }

TEST_F(OcE2E, Board4StartedByTheMonitorTool) { Run(kBoard4); }
