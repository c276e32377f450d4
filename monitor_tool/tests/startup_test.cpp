// kchhwm.exe itself, started with a launch token beside the fake library
// (copied in as kchhmw.dll): its start-up checks and reports, the failure
// path, the fan command, and its end on the exit message while a polling pass
// runs. The fake notes every library call in fake.log beside it.
#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include "hwm_records.h"
#include "panel_shared.h"
#include "registry_backup.h"
#include "test_support/files.h"
#include "test_support/msgbox.h"
#include "test_support/process.h"

namespace {

// Path below HKLM. The fixture's backup deletes this key before a test body runs, so the tool
// finds just the values the test has written with Describe or Value.
const wchar_t kKey[] = L"Software\\Korvane\\HaldenPanel2\\kchhwm";
// The path holds a space, which is why StartTool puts the program name in quotes.
const wchar_t kRoot[] = L"C:\\hwmtool startup";

std::wstring ToolFolder() { return std::wstring(kRoot) + L"\\KCHHWM\\"; }
std::wstring BuildFile(const wchar_t* rel) { return std::wstring(HP_BUILD_DIR) + L"\\" + rel; }

using test_support::RemoveTree;
std::string ReadFileText(const std::wstring& path) { return test_support::ReadText(path); }
void WriteFileText(const std::wstring& path, const std::string& text) { test_support::WriteText(path, text); }

// Reads the log afresh on each call, so two calls give two snapshots that a test can compare. The
// carriage return is cut off because getline splits at the line feed alone and whole lines are
// compared later.
std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileText(ToolFolder() + L"fake.log"));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Index of the first line at or after from that begins with prefix, or -1. A line shorter than the
// prefix simply does not match.
int Find(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (lines[static_cast<size_t>(i)].compare(0, prefix.size(), prefix) == 0) return i;
    return -1;
}

// Searches from the end, so a test can tell from the last begin and the last end line whether a
// pass is still open.
int FindLast(const std::vector<std::string>& lines, const std::string& prefix) {
    for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i)
        if (lines[static_cast<size_t>(i)].compare(0, prefix.size(), prefix) == 0) return i;
    return -1;
}

template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs = 20000) {
    return test_support::WaitFor(pred, boundMs, false);
}

HWND FindBox(DWORD pid, std::wstring* text) { return test_support::FindMessageBox(pid, text); }
void Dismiss(HWND box) { test_support::PressButton(box); }

// Fixture with a private copy of the tool, a private log and an emptied registry key. The registry
// member is built before SetUp and destroyed after TearDown, so the process is dealt with before
// the old key comes back.
class Startup : public ::testing::Test {
protected:
    RegistryBackup registry{kKey};
    HANDLE process = nullptr;
    DWORD pid = 0;

    void SetUp() override {
        // Clears what an earlier run may have left, such as an old log or a swapped library.
        RemoveTree(kRoot);
        CreateDirectoryW(kRoot, nullptr);
        CreateDirectoryW(ToolFolder().c_str(), nullptr);
        ASSERT_TRUE(CopyFileW(BuildFile(L"monitor_tool\\kchhwm.exe").c_str(), (ToolFolder() + L"kchhwm.exe").c_str(), FALSE));
        // The fake takes the name the tool loads. It is a copy of the build's file, so a test may
        // delete or replace it without harm to the next one.
        ASSERT_TRUE(CopyFileW(BuildFile(L"monitor_tool\\tests\\fake_kchhmw.dll").c_str(),
                              (ToolFolder() + L"kchhmw.dll").c_str(), FALSE));
        Config("");
    }
    void TearDown() override {
        // The process has to go first, because Windows does not delete the file of a running
        // program.
        test_support::EndProcess(process);
        RemoveTree(kRoot);
    }

    void Config(const std::string& text) {
        WriteFileText(ToolFolder() + L"fake.cfg", text);
        DeleteFileW((ToolFolder() + L"fake.log").c_str());
    }
    // Writes one string value under the tool's key, or under sub within it; missing keys on the
    // path are created. The size is in bytes and counts the terminator: "46" takes (2 + 1) * 2 = 6
    // bytes.
    void Value(const std::wstring& sub, const wchar_t* name, const std::wstring& text) {
        std::wstring path = std::wstring(kKey) + (sub.empty() ? L"" : L"\\" + sub);
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    // `chips` IT8720F chips with two voltages and a fan each.
    void Describe(int chips) {
        Value(L"", L"HWM_COUNT", std::to_wstring(chips));
        Value(L"", L"VIN_COUNT", std::to_wstring(2 * chips));
        Value(L"", L"FAN_COUNT", std::to_wstring(chips));
        Value(L"", L"TEMP_COUNT", L"0");
        for (int m = 0; m < chips; ++m) {
            std::wstring k = L"HWM_" + std::to_wstring(m);
            Value(k, L"ModelID", L"1");
            Value(k, L"ConfigIndexAddr", L"46");
            Value(k + L"\\Voltage", L"COUNT", L"2");
            // Sensor numbers run on across the chips instead of starting again: chip 0 has VIN_0
            // and VIN_1, chip 1 has VIN_2 and VIN_3 and the fan FAN_1.
            Value(k + L"\\Voltage\\Name", (L"VIN_" + std::to_wstring(2 * m)).c_str(), L"VCORE");
            Value(k + L"\\Voltage\\Name", (L"VIN_" + std::to_wstring(2 * m + 1)).c_str(), L"DRAM");
            Value(k + L"\\Fan", L"COUNT", L"1");
            Value(k + L"\\Fan\\Name", (L"FAN_" + std::to_wstring(m)).c_str(), L"CPU");
        }
    }

    // Replaces process and pid, so a test that starts the tool twice closes or saves the old
    // handle first. args must begin with a blank unless it is empty, as it is put straight behind
    // the quoted program name.
    void StartTool(const std::wstring& args) {
        std::wstring exe = ToolFolder() + L"kchhwm.exe";
        std::wstring cmd = L"\"" + exe + L"\"" + args;
        STARTUPINFOW si = {sizeof(si)};
        PROCESS_INFORMATION pi = {};
        // CreateProcessW may write into the command line, hence the pointer into cmd's own buffer.
        // The tool's folder becomes the working directory.
        ASSERT_TRUE(CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, ToolFolder().c_str(),
                                   &si, &pi));
        CloseHandle(pi.hThread);
        process = pi.hProcess;
        pid = pi.dwProcessId;
    }
    // Builds one argument of three fields, each closed by a comma; the last is the driver handle,
    // the part the tests vary.
    void StartWithToken(const wchar_t* handle = L"1234") {
        StartTool(std::wstring(L" -") + HP_TOKEN_WORD + L"," + HP_TOKEN_NUMBER + L"," + handle + L",");
    }
    bool Ended(DWORD ms = 20000) { return WaitForSingleObject(process, ms) == WAIT_OBJECT_0; }

    // Waits for the tool's message box, checks its text and presses OK.
    void ExpectBox(const std::wstring& text, bool prefixOnly = false) {
        std::wstring seen;
        HWND box = nullptr;
        // The lambda fills box and seen as it polls, and the checks below use the values of its
        // last, successful call.
        ASSERT_TRUE(WaitFor([&] { return (box = FindBox(pid, &seen)) != nullptr; })) << "no message box";
        if (prefixOnly)
            EXPECT_EQ(text, seen.substr(0, text.size()));
        else
            EXPECT_EQ(text, seen);
        wchar_t caption[64] = {};
        GetWindowTextW(box, caption, 64);
        EXPECT_STREQ(L"kchhwm", caption);
        Dismiss(box);
        // Waits until the box is really gone, so that a later search cannot find the same box
        // again.
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));
    }

    // Class and title could also match a window of another process, so the window counts only if
    // the process started last owns it; otherwise the result is null.
    HWND ToolWindow() {
        HWND w = FindWindowW(HP_DIALOG_CLASS, HP_TITLE_HWM);
        DWORD owner = 0;
        if (w) GetWindowThreadProcessId(w, &owner);
        return owner == pid ? w : nullptr;
    }

    // A full start: the window exists and the missing overclocking tool is reported.
    void StartFully() {
        StartWithToken();
        ExpectBox(L"Cannot find Overclocking.exe");
        ASSERT_TRUE(WaitFor([&] { return ToolWindow() != nullptr; }));
    }
};

}  // namespace

TEST_F(Startup, WithoutAValidTokenTheToolEndsSilently) {
    Describe(1);
    // Four refused command lines: no argument, no handle field, the word in capitals, and a number
    // that is one too high.
    const wchar_t* lines[] = {L"", L" -c3f07b62,246913,", L" -C3F07B62,246913,1234,", L" -c3f07b62,246914,1234,"};
    for (const wchar_t* args : lines) {
        StartTool(args);
        ASSERT_TRUE(Ended()) << "still running";
        DWORD code = 99;
        GetExitCodeProcess(process, &code);
        EXPECT_EQ(0u, code);
        EXPECT_EQ(nullptr, FindBox(pid, nullptr));
        CloseHandle(process);
        // Cleared so that TearDown does not get a handle that is already closed.
        process = nullptr;
    }
    // One check after the loop covers all four starts, since nothing deletes the log between them.
    EXPECT_TRUE(LogLines().empty()) << "the library was loaded";
}

TEST_F(Startup, DriverHandleZeroIsReported) {
    Describe(1);
    // Word and number are valid here, so the zero handle alone causes the report. The empty log
    // below shows that no library call was noted before it.
    StartWithToken(L"0");
    ExpectBox(L"It is an error that cannot initial driver!");
    EXPECT_TRUE(Ended());
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Startup, MissingLibraryIsReported) {
    Describe(1);
    DeleteFileW((ToolFolder() + L"kchhmw.dll").c_str());
    StartWithToken();
    ExpectBox(L"Cannot initial hardware monitor dll file");
    EXPECT_TRUE(Ended());
}

TEST_F(Startup, LibraryThatRefusesTheDriverIsReported) {
    Describe(1);
    // prefixOnly is set where the message goes on with an address, which can differ from run to
    // run; the fixed part in front of it is compared.
    struct Case {
        const wchar_t* library;
        const char* cfg;
        const wchar_t* text;
        bool prefixOnly;
    } cases[] = {
        {L"fake_partial.dll", "", L"Cannot initial driver!", false},  // no InitialHWM export
        {L"fake_kchhmw.dll", "initial_result=0\n", L"Cannot initial driver! (Address: 0x", true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(CopyFileW(BuildFile((std::wstring(L"monitor_tool\\tests\\") + c.library).c_str()).c_str(),
                              (ToolFolder() + L"kchhmw.dll").c_str(), FALSE));
        // Also drops the log of the case before, so the search for InitHWMModel below sees this
        // start alone.
        Config(c.cfg);
        StartWithToken();
        ExpectBox(c.text, c.prefixOnly);
        EXPECT_TRUE(Ended());
        EXPECT_EQ(-1, Find(LogLines(), "InitHWMModel"));
        CloseHandle(process);
        process = nullptr;
    }
}

TEST_F(Startup, MissingDescriptionIsReportedAndTheModelReleased) {
    StartWithToken();
    ExpectBox(L"Cannot initial hardware monitor, please try again!");
    EXPECT_TRUE(Ended());
    std::vector<std::string> log = LogLines();
    // Describe was not called, so the tool's key is missing. Index 0 means that handing over the
    // driver is the first logged call, ahead of the report.
    EXPECT_EQ(0, Find(log, "InitialHWM driver=1234"));
    EXPECT_EQ(-1, Find(log, "InitHWMModel"));
}

// The second chip's model fails after the first one's started: the library
// releases its model while the store still holds the records it reads.
TEST_F(Startup, ModelFailureReleasesTheModelBeforeTheRecords) {
    Describe(2);
    Config("model_fail_call=2\n");
    StartWithToken();
    ExpectBox(L"Initial Hardware Monitor Model Fail! (Address: 0x", true);
    ASSERT_TRUE(Ended());
    std::vector<std::string> log = LogLines();
    int second = Find(log, "InitHWMModel 2");
    ASSERT_GE(second, 0);
    EXPECT_NE(std::string::npos, log[static_cast<size_t>(second)].find("-> 0"));
    // The search starts at the failed call, so a release logged earlier would not count.
    int freed = Find(log, "FreeHWMModel", second);
    ASSERT_GT(freed, second);
    // Two chips with two voltages each make volts=4. The name VCORE comes out of the first record,
    // which must therefore still exist during the release.
    EXPECT_EQ("FreeHWMModel chips=2 volts=4 first=VCORE", log[static_cast<size_t>(freed)]);
    EXPECT_EQ(-1, Find(log, "GetHWMInfo"));
}

TEST_F(Startup, SecondCopyEndsSilentlyAndTheFirstStays) {
    Describe(1);
    StartFully();
    // The second start overwrites process and pid, so the first copy's values are saved here and
    // put back once the second has ended.
    HANDLE first = process;
    DWORD firstPid = pid;
    HWND window = ToolWindow();
    EXPECT_FALSE(IsWindowVisible(window));
    StartWithToken();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(nullptr, FindBox(pid, nullptr));
    CloseHandle(process);
    process = first;
    pid = firstPid;
    // A wait of 0 ms just asks for the state: WAIT_TIMEOUT means that the first copy still runs.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(process, 0));
    EXPECT_EQ(window, ToolWindow());
    PostMessageW(window, RegisterWindowMessageW(HP_MSG_EXIT_HWM), 0, 0);
    EXPECT_TRUE(Ended());
}

TEST_F(Startup, FanCommandSetsTheModeAndABoundedDuty) {
    Describe(1);
    StartFully();
    HWND window = ToolWindow();
    // Bits 16 and up of lParam carry the mode, the low byte the duty. The expected duties fit a
    // scale of 127 for full speed: 0x7F gives 100, 0x40 gives 64 * 100 / 127 = 50, and 0xFF is
    // held at 100. Mode 1 logs no fan call, and mode 0 logs the mode without a duty.
    struct Case {
        LPARAM lParam;
        const char* mode;  // expected log lines, or null for none
        const char* pwm;
    } cases[] = {
        {0x2007F, "SetSmartFanMode 0 2", "SetSmartFanPWM 0 100"},
        {0x20040, "SetSmartFanMode 0 2", "SetSmartFanPWM 0 50"},
        {0x200FF, "SetSmartFanMode 0 2", "SetSmartFanPWM 0 100"},
        {0x10000, nullptr, nullptr},
        {0x00000, "SetSmartFanMode 0 0", nullptr},
    };
    for (const Case& c : cases) {
        size_t before = LogLines().size();
        // Sent rather than posted, so that the command has been handled on return.
        DWORD_PTR result = 1;
        ASSERT_TRUE(SendMessageTimeoutW(window, WM_USER + 8, 0, c.lParam, SMTO_NORMAL, 10000, &result));
        // result began as 1, so 0 is an answer from the window and not the start value.
        EXPECT_EQ(0u, result);
        std::vector<std::string> log = LogLines();
        std::vector<std::string> fan;
        // Only lines added since the command are looked at, and the 11 characters of "SetSmartFan"
        // filter out the polling lines that arrive in between.
        for (size_t i = before; i < log.size(); ++i)
            if (log[i].compare(0, 11, "SetSmartFan") == 0) fan.push_back(log[i]);
        std::vector<std::string> want;
        if (c.mode) want.push_back(c.mode);
        if (c.pwm) want.push_back(c.pwm);
        EXPECT_EQ(want, fan) << std::hex << c.lParam;
    }
    PostMessageW(window, RegisterWindowMessageW(HP_MSG_EXIT_HWM), 0, 0);
    EXPECT_TRUE(Ended());
}

// The exit message in the middle of a slow polling pass: the tool waits for
// the pass, releases the model, and ends.
TEST_F(Startup, ExitDuringAPollingPassWaitsForIt) {
    Describe(1);
    // Each pass takes at least 1.5 seconds, which leaves time to see one running and post the exit
    // message into it.
    Config("info_delay_ms=1500\n");
    StartFully();
    HWND window = ToolWindow();
    ASSERT_TRUE(WaitFor([&] {
        std::vector<std::string> log = LogLines();
        // True while a pass is open. Before the first pass ends there is no end line, so a begin
        // at index 5 gives 5 > -1; with neither line it is -1 > -1, which is false.
        return FindLast(log, "GetHWMInfo begin") > FindLast(log, "GetHWMInfo end");
    })) << "no pass seen running";
    PostMessageW(window, RegisterWindowMessageW(HP_MSG_EXIT_HWM), 0, 0);
    ASSERT_TRUE(Ended());
    DWORD code = 99;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(0u, code);
    std::vector<std::string> log = LogLines();
    int freed = Find(log, "FreeHWMModel");
    ASSERT_GE(freed, 0);
    EXPECT_GT(freed, FindLast(log, "GetHWMInfo end")) << "the model went while a pass ran";
    // Together with the check above: the last pass that began also ended, and the release came
    // after that.
    EXPECT_LT(FindLast(log, "GetHWMInfo begin"), FindLast(log, "GetHWMInfo end"));
    EXPECT_EQ("FreeHWMModel chips=1 volts=2 first=VCORE", log[static_cast<size_t>(freed)]);
}

// The published block carries the description while the tool runs.
TEST_F(Startup, PublishesTheDescription) {
    Describe(1);
    StartFully();
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, HP_MAP_HWM_INFO);
    ASSERT_NE(nullptr, mapping);
    auto* block = static_cast<const HwmShareBlock*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(HwmShareBlock)));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(1, block->chipCount);
    EXPECT_EQ(2, block->voltageCount);
    EXPECT_EQ(1, block->fanCount);
    EXPECT_EQ(0, block->tempCount);
    // Index 1 is the sensor that Describe wrote as VIN_1, the second voltage of chip 0.
    EXPECT_STREQ(L"DRAM", block->voltages[1].head.name);
    EXPECT_STREQ(L"CPU", block->fans[0].head.name);
    UnmapViewOfFile(block);
    CloseHandle(mapping);
    PostMessageW(ToolWindow(), RegisterWindowMessageW(HP_MSG_EXIT_HWM), 0, 0);
    EXPECT_TRUE(Ended());
}
