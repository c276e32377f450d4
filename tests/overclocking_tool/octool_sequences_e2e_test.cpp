// Two programs on the IT8720F's configuration ports at once, end to end:
// the hardware monitor library (kchhmw.dll in the monitor's stand-in, which
// detects the chip through its configuration mode) and Overclocking.exe
// (which reads the GPIO base and enables the range switch's output in two
// configuration sequences), started together again and again at offsets of
// 0 to 40 ms, both through KvIoDll and the stand-in driver on board type 1.
// The test plays the panel (driver, published blocks, inherited handle).
// From the board's access log: every access to the configuration ports
// belongs to one whole sequence, key to exit, of one program, and both
// programs always start (the monitor's model, the tool's window with the
// range of rail 3 read).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "board_control.h"
#include "board_trace.h"
#include "panel_stand_in.h"
#include "panel_shared.h"
#include "smbus_types.h"
#include "test_support/driver.h"
#include "test_support/files.h"
#include "test_support/msgbox.h"
#include "test_support/process.h"

using octest::Lines;

namespace {

const wchar_t kRoot[] = L"C:\\octool sequences";

std::wstring PanelFolder() { return std::wstring(kRoot) + L"\\HaldenPanel2\\"; }
std::wstring ToolFolder() { return PanelFolder() + L"KCHOC\\"; }
std::wstring ProbeFolder() { return std::wstring(kRoot) + L"\\probe\\"; }
std::wstring BuildFile(const wchar_t* rel) { return std::wstring(HP_BUILD_DIR) + L"\\" + rel; }

octest::PanelStandIn g_panel;

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(g_panel.Open());
        *g_panel.boardType = 1;
        test_support::RemoveTree(kRoot);
        test_support::MakeFolders(L"C:\\", L"octool sequences\\HaldenPanel2\\KCHOC\\Skin");
        test_support::MakeFolders(L"C:\\", L"octool sequences\\probe");
        const struct {
            const wchar_t* from;
            std::wstring to;
        } files[] = {
            {L"overclocking_tool\\Overclocking.exe", ToolFolder() + L"Overclocking.exe"},
            {L"platform\\cpu_info\\kvcpuid.dll", ToolFolder() + L"kvcpuid.dll"},
            {L"io_library\\KvIoDll.dll", PanelFolder() + L"KvIoDll.dll"},
            {L"tests\\monitor_library\\hwmlib_probe.exe", ProbeFolder() + L"hwmlib_probe.exe"},
            {L"monitor_library\\kchhmw.dll", ProbeFolder() + L"kchhmw.dll"},
            {L"io_library\\KvIoDll.dll", ProbeFolder() + L"KvIoDll.dll"},
        };
        for (const auto& f : files)
            ASSERT_TRUE(CopyFileW(BuildFile(f.from).c_str(), f.to.c_str(), FALSE)) << test_support::Narrow(f.to);
        ASSERT_TRUE(test_support::CopyTree(BuildFile(L"assets\\overclocking_tool\\Skin"), ToolFolder() + L"Skin"));
    }
    void TearDown() override {
        g_panel.Close();
        test_support::RemoveTree(kRoot);
    }
};

const auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// The configuration sequences each program makes on board type 1 from the
// power-on state: the monitor's detection (chip id at 0x20/0x21), the
// tool's GPIO base and its output enabled (logical device 7, read back once
// selected, logical device 0 selected again afterwards).
const Lines kKey = {"P 2E=87", "P 2E=01", "P 2E=55", "P 2E=55"};
Lines Sequence(const Lines& body) {
    Lines s = kKey;
    s.insert(s.end(), body.begin(), body.end());
    s.push_back("I 2E 02=02");
    return s;
}
const Lines kMonitor = Sequence({"I 2E 20?", "I 2E 21?"});
const Lines kToolBase = Sequence({"I 2E 07?", "I 2E 07=07", "I 2E 07?", "I 2E 62?", "I 2E 63?", "I 2E 07=00"});
const Lines kToolEnable = Sequence({"I 2E 07?", "I 2E 07=07", "I 2E 07?", "I 2E 26?", "I 2E 26=0B", "I 2E C1?",
                                    "I 2E C1=08", "I 2E C9?", "I 2E C9=08", "I 2E 07=00"});

bool ConfigAccess(const BoardLogEntry& e) {
    bool port = (e.kind == IOCMD_PORT_WRITE || e.kind == IOCMD_PORT_READ) && (e.address == 0x2E || e.address == 0x2F);
    bool indexed = (e.kind == IOCMD_INDEXED_WRITE || e.kind == IOCMD_INDEXED_READ) && e.address == 0x2E;
    return port || indexed;
}

struct Outcome {
    std::vector<std::string> problems;
    int monitor = 0, toolBase = 0, toolEnable = 0;
    bool baseRead = false;   // the tool read the GPIO base the chip holds
    bool rangeRead = false;  // and then the range pin
};

// Cuts the configuration-port accesses into sequences from a key to the
// exit write; each must be one program's whole sequence.
Outcome Check(const std::vector<BoardLogEntry>& log) {
    Outcome o;
    Lines seq;
    std::vector<BoardLogEntry> entries;
    for (const BoardLogEntry& e : log) {
        if (e.kind == IOCMD_PORT_READ && e.address == 0x801 && o.toolEnable) o.rangeRead = true;
        if (!ConfigAccess(e)) continue;
        seq.push_back(octest::BoardLine(e));
        entries.push_back(e);
        if (seq.back() != "I 2E 02=02") continue;
        if (seq == kMonitor) {
            ++o.monitor;
        } else if (seq == kToolEnable) {
            ++o.toolEnable;
        } else if (seq == kToolBase) {
            ++o.toolBase;
            // 0x62 and 0x63 are the fourth and third entry from the end.
            o.baseRead = (entries[entries.size() - 4].value & 0xFF) == 0x08 &&
                         (entries[entries.size() - 3].value & 0xFF) == 0x00;
        } else {
            o.problems.push_back("a mixed sequence:\n" + octest::Joined(seq));
        }
        seq.clear();
        entries.clear();
    }
    if (!seq.empty()) o.problems.push_back("a sequence without its exit:\n" + octest::Joined(seq));
    return o;
}

TEST(ConfigSequences, MonitorAndToolStartedTogetherNeverInterleave) {
    const UINT exitMessage = RegisterWindowMessageW(HP_MSG_EXIT_OC);
    // The tool goes first and the monitor follows 0 to 40 ms later: the
    // tool takes longer from its start to the chip, so this is where the
    // two meet there (without the lock one round in a few dozen broke both
    // sequences here). A round takes about half a second, a few under load.
    const int kRounds = 150;
    int close = 0;
    for (int round = 0; round < kRounds; ++round) {
        const DWORD offset = static_cast<DWORD>(round % 21) * 2;
        SCOPED_TRACE(testing::Message() << "round " << round << ": the monitor " << offset << " ms after the tool");
        ASSERT_TRUE(drvtest::BoardOp(g_panel.device, BOARD_OP_SELECT, 0, 0, 0, 1).ok);
        drvtest::ReadLog(g_panel.device, true);

        // The monitor's stand-in loads the library, starts the model (the
        // chip's detection), releases it and ends with 0 when it started.
        // (No output pipe: the tool, started with inherited handles at the
        // same time, would hold it open.)
        DWORD toolPid = 0, probePid = 0, toolError = 0, probeError = 0;
        const DWORD t0 = GetTickCount();
        HANDLE tool = octest::StartWithToken(ToolFolder() + L"Overclocking.exe", octest::LaunchToken(g_panel.inherited),
                                             &toolPid, &toolError);
        Sleep(offset);
        HANDLE probe = octest::StartWithToken(ProbeFolder() + L"hwmlib_probe.exe", L" detect", &probePid, &probeError);
        EXPECT_NE(nullptr, tool) << "error " << toolError;
        ASSERT_NE(nullptr, probe) << "error " << probeError;

        // The log is read as it fills, so that the ring never runs over; when
        // each program's first configuration read shows, roughly.
        std::vector<BoardLogEntry> log;
        uint32_t next = 0;
        bool gap = false;
        long toolAt = -1, monitorAt = -1;
        auto drain = [&] {
            for (const BoardLogEntry& e : drvtest::ReadLog(g_panel.device, true)) {
                gap |= next && e.sequence != next;
                next = e.sequence + 1;
                log.push_back(e);
                bool config = e.kind == IOCMD_INDEXED_READ && e.address == 0x2E;
                if (config && e.reg == 0x20 && monitorAt < 0) monitorAt = static_cast<long>(GetTickCount() - t0);
                if (config && e.reg == 0x07 && toolAt < 0) toolAt = static_cast<long>(GetTickCount() - t0);
            }
        };
        HWND window = nullptr;
        bool started = test_support::WaitFor(
            [&] {
                drain();
                if (!window) window = octest::ToolWindowOf(toolPid);
                return window && Check(log).toolEnable >= 1 && test_support::Ended(probe);
            },
            60000, false, 2);
        drain();
        EXPECT_TRUE(started) << "the tool's window, its two sequences and the monitor's end did not all come";
        EXPECT_EQ(nullptr, test_support::FindMessageBox(toolPid, nullptr)) << "the tool reported a failure";
        DWORD probeCode = 99;
        GetExitCodeProcess(probe, &probeCode);
        EXPECT_EQ(0u, probeCode) << "the monitor's model did not start";

        if (window) PostMessageW(window, exitMessage, 0, 0);
        if (tool && WaitForSingleObject(tool, 20000) != WAIT_OBJECT_0) ADD_FAILURE() << "the tool did not end";
        test_support::EndProcess(tool);
        test_support::EndProcess(probe);
        drain();

        EXPECT_FALSE(gap) << "entries of the log were lost";
        Outcome o = Check(log);
        for (const std::string& p : o.problems) ADD_FAILURE() << p;
        EXPECT_EQ(1, o.monitor) << "the monitor detected the chip once";
        EXPECT_EQ(1, o.toolBase);
        EXPECT_EQ(1, o.toolEnable);
        EXPECT_TRUE(o.baseRead) << "the tool did not read the GPIO base 0x0800";
        EXPECT_TRUE(o.rangeRead) << "the tool did not read rail 3's range";
        close += toolAt >= 0 && monitorAt >= 0 && std::labs(toolAt - monitorAt) <= 10;
        if (HasFailure()) break;
    }
    // The rounds in which the two came to the chip within about 10 ms of
    // each other (the log is read every few ms).
    printf("%d rounds; in %d of them the two reached the configuration ports within about 10 ms\n", kRounds, close);
}

}  // namespace
