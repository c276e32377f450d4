// The power event tool's orders and the log-on start of the panel, in a
// throwaway copy of the prefix whose "Schedule" service was disabled before
// its session started (helpers_session_e2e): restart and power off end every
// program with a window in the session, and the log-on runs the installed
// loader and panel. Never run in the shared test prefix. The tests run in
// the order written: the service is enabled again after the first.
#include <driver_names.h>
#include <panel_shared.h>

#include <gtest/gtest.h>
#include <test_support/driver.h>
#include <test_support/files.h>
#include <test_support/input.h>
#include <test_support/msgbox.h>
#include <test_support/process.h>
#include <test_support/wine_version.h>

#include <windows.h>

#include <objbase.h>

#include <string>

#include "configuration_tool/autorun.h"
#include "e2e_common.h"

namespace {

using namespace helpers_e2e;

const std::wstring kShutlet = kInstalled + L"shutlet.exe";
const std::wstring kBootcue = kInstalled + L"Bootcue.exe";
const std::wstring kBuild = HP_BUILD_DIR;
const std::wstring kSentinel = kBuild + L"\\tests\\helpers\\helpers_sentinel.exe";
// Outside the prefix: the build folder, on drive Z:.
const std::wstring kWork = kBuild + L"\\tests\\helpers\\session files";
const std::wstring kMarker = kWork + L"\\runonce marker.txt";
const wchar_t kRunOnceKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const wchar_t kPanelKey[] = L"Software\\Korvane\\HaldenPanel2";
const char kRunData[] = "\"C:\\Program Files\\Korvane\\HaldenPanel2\\KRAppLoader.exe\" \"-AutoRun 5000\"";

std::wstring TaskName() { return TaskNameForUser(GetCurrentUserName()); }

// Runs shutlet with its arguments as they stand; with relay set, Wine traces
// its calls into this program's standard error, which the runner copies.
DWORD RunShutlet(const std::wstring& arguments, bool relay = false) {
    if (relay) SetEnvironmentVariableW(L"WINEDEBUG", L"+relay");
    HANDLE p = StartWith(kShutlet, arguments);
    if (relay) SetEnvironmentVariableW(L"WINEDEBUG", L"-all");
    if (!p) return 0xFFFFFFFE;
    DWORD code = ExitCode(p, 120000);
    CloseHandle(p);
    return code;
}

class Sentinel {
public:
    explicit Sentinel(const std::wstring& name) : m_log(kWork + L"\\" + name + L".log") {
        DeleteFileW(m_log.c_str());
        m_process = StartWith(kSentinel, L"\"" + m_log + L"\"");
        test_support::WaitFor([&] { return log() == "up\n" || !m_process || test_support::Ended(m_process); }, 30000,
                              false);
    }
    ~Sentinel() {
        test_support::EndProcess(m_process);
    }
    std::string log() const { return test_support::ReadText(m_log); }
    bool Alive() const { return m_process && !test_support::Ended(m_process); }
    bool Ends() const { return m_process && WaitForSingleObject(m_process, 30000) == WAIT_OBJECT_0; }

private:
    std::wstring m_log;
    HANDLE m_process = nullptr;
};

// A RunOnce entry of the machine that writes the marker when it runs.
void SetRunOnceMarker() {
    DeleteFileW(kMarker.c_str());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::wstring command = L"\"" + kSentinel + L"\" --mark \"" + kMarker + L"\"";
    RegSetValueExW(key, L"hp helpers marker", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

class Session : public testing::Test {
protected:
    static void SetUpTestSuite() {
        CreateDirectoryW(kWork.c_str(), nullptr);
        // The copy holds whatever the shared prefix had: start with the
        // system would start the loader at the restart.
        DeleteRunValue();
        DeleteFileW(JobFile(TaskName()).c_str());
    }
    static void TearDownTestSuite() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, L"hp helpers marker");
            RegCloseKey(key);
        }
        test_support::RemoveTree(kWork);
    }
};

TEST_F(Session, BootcueWithoutScheduleMakesNoTaskAndEndsAtItsLimit) {
    ASSERT_FALSE(CheckScheduleService()) << "run in a prefix whose Schedule service is disabled";
    test_support::ScopedReportedVersion win7(L"Bootcue.exe", L"win7");
    HANDLE p = StartWith(kBootcue, kInstalled);
    ASSERT_NE(p, nullptr);
    Box box = AnswerBox(p, IDOK);
    long long answered = Now();
    EXPECT_TRUE(box.shown);
    EXPECT_EQ(ExitCode(p), 0u);
    EXPECT_GE(EndedAt(p) - answered, 5000 * kMs - kClockSlack) << "did not wait for the task";
    EXPECT_FALSE(test_support::Exists(JobFile(TaskName())));
    CloseHandle(p);

    // The service on demand again, for the log-on test.
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(scm, nullptr);
    SC_HANDLE service = OpenServiceW(scm, L"Schedule", SERVICE_CHANGE_CONFIG);
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    CloseServiceHandle(service);
    CloseServiceHandle(scm);
}

TEST_F(Session, SuspendAndANonOrderLeaveTheSessionAlone) {
    SetRunOnceMarker();
    Sentinel sentinel(L"suspend");
    ASSERT_TRUE(sentinel.Alive());
    // Wine's suspend does nothing: the call itself is the proof.
    EXPECT_EQ(RunShutlet(L"-3", true), 0u);
    EXPECT_TRUE(test_support::WaitFor(
        [] {
            return test_support::ReadText(HP_SESSION_STDERR).find("KERNEL32.SetSystemPowerState(00000001,00000001)") !=
                   std::string::npos;
        },
        10000, false))
        << "no SetSystemPowerState(TRUE, TRUE) in the trace";

    EXPECT_EQ(RunShutlet(L"-1 "), 0u);
    EXPECT_TRUE(sentinel.Alive());
    EXPECT_EQ(sentinel.log(), "up\n");
    EXPECT_FALSE(test_support::Exists(kMarker));
}

TEST_F(Session, PowerOffEndsTheProgramsWithoutARestart) {
    SetRunOnceMarker();
    Sentinel sentinel(L"power off");
    ASSERT_TRUE(sentinel.Alive());
    EXPECT_EQ(RunShutlet(L"-2"), 0u);
    EXPECT_TRUE(sentinel.Ends());
    EXPECT_EQ(sentinel.log(), "up\nquery\nend 1\n");
    EXPECT_FALSE(test_support::Exists(kMarker)) << "RunOnce ran: a restart";
}

TEST_F(Session, RestartEndsTheProgramsAndRunsRunOnce) {
    SetRunOnceMarker();
    Sentinel sentinel(L"restart");
    ASSERT_TRUE(sentinel.Alive());
    EXPECT_EQ(RunShutlet(L"-1"), 0u);
    EXPECT_TRUE(sentinel.Ends());
    EXPECT_EQ(sentinel.log(), "up\nquery\nend 1\n");
    EXPECT_TRUE(test_support::WaitFor([] { return test_support::Exists(kMarker); }, 30000, false))
        << "RunOnce did not run";
}

// The panel started by the loader that the log-on started: about five
// seconds after the loader, its bar shows. Closed again afterwards.
void ExpectPanelFromLoader(const std::wstring& screenshot) {
    HANDLE loader = nullptr, panel = nullptr;
    ASSERT_TRUE(test_support::WaitFor([&] { return (loader = OpenRunning(L"KRAppLoader.exe")) != nullptr; }, 30000,
                                      false))
        << "no loader";
    ASSERT_TRUE(test_support::WaitFor([&] { return (panel = OpenRunning(L"HaldenPanel2.exe")) != nullptr; }, 30000,
                                      false))
        << "no panel";
    EXPECT_EQ(ExitCode(loader), 0u);
    EXPECT_GE(CreatedAt(panel) - CreatedAt(loader), 5000 * kMs - kClockSlack);
    CloseHandle(loader);

    DWORD pid = GetProcessId(panel);
    HWND bar = nullptr;
    std::wstring box;
    test_support::WaitFor(
        [&] {
            bar = test_support::FindOwnedDialog(pid, L"HaldenPanel2Class");
            return (bar && IsWindowVisible(bar)) || test_support::FindMessageBox(pid, &box) ||
                   test_support::Ended(panel);
        },
        90000, false);
    EXPECT_TRUE(box.empty()) << Narrow(box);
    EXPECT_TRUE(bar && IsWindowVisible(bar)) << "no bar";
    if (bar) {
        RECT r = {};
        GetWindowRect(bar, &r);
        EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN)) << "the bar is not at the right edge";
        Sleep(1000);
        test_support::SaveScreen(kBuild + L"\\" + screenshot + L".bmp");
        PostMessageW(bar, RegisterWindowMessageW(HP_MSG_EXIT_PANEL), 0, 0);
    }
    EXPECT_EQ(WaitForSingleObject(panel, 60000), WAIT_OBJECT_0) << "the panel did not end";
    test_support::EndProcess(panel);
}

TEST_F(Session, LogOnStartsThePanelThroughTheRunValueAndTheTask) {
    // A first run of the installed panel, as after the installation.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
    drvtest::RemoveService();
    // Board type 1: the panel starts only tools that exist already.
    ASSERT_TRUE(drvtest::SetBoardTypeValue(1));
    ASSERT_TRUE(test_support::CopyTree(kBuild + L"\\install\\HaldenPanel2\\Reg", kInstalled + L"Reg"));
    test_support::MoveCursorTo(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);

    {
        test_support::ScopedReportedVersion xp(L"Bootcue.exe", L"winxp");
        HANDLE p = StartWith(kBootcue, kInstalled);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AnswerBox(p, IDOK).shown);
        EXPECT_EQ(ExitCode(p), 0u);
        CloseHandle(p);
    }
    std::wstring run;
    ASSERT_TRUE(ReadRunValue(&run));
    EXPECT_EQ(Narrow(run), kRunData);
    // Without options wineboot does what a log-on does: the Run entries.
    HANDLE boot = StartWith(L"C:\\windows\\system32\\wineboot.exe", L"");
    ASSERT_NE(boot, nullptr);
    CloseHandle(boot);
    ExpectPanelFromLoader(L"helpers_logon_run_value");
    DeleteRunValue();

    // Windows 7: the task. Wine's scheduler fires no log-on trigger, so its
    // settings are read and the command it holds is run once.
    test_support::ScopedReportedVersion win7(L"Bootcue.exe", L"win7");
    HANDLE p = StartWith(kBootcue, kInstalled);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AnswerBox(p, IDOK).shown);
    EXPECT_EQ(ExitCode(p), 0u);
    CloseHandle(p);
    ASSERT_TRUE(test_support::Exists(JobFile(TaskName())));

    CoInitialize(nullptr);
    ITaskScheduler* scheduler = nullptr;
    ASSERT_EQ(CreateSystemTaskScheduler(&scheduler), S_OK);
    ITask* task = nullptr;
    ASSERT_EQ(scheduler->Activate(TaskName().c_str(), IID_ITask, reinterpret_cast<IUnknown**>(&task)), S_OK);
    LPWSTR text = nullptr;
    task->GetApplicationName(&text);
    std::wstring application = text ? text : L"";
    CoTaskMemFree(text);
    text = nullptr;
    task->GetParameters(&text);
    std::wstring parameters = text ? text : L"";
    CoTaskMemFree(text);
    text = nullptr;
    task->GetWorkingDirectory(&text);
    std::wstring directory = text ? text : L"";
    CoTaskMemFree(text);
    DWORD flags = 0;
    task->GetFlags(&flags);
    bool atLogon = false;
    WORD triggers = 0;
    task->GetTriggerCount(&triggers);
    for (WORD i = 0; i < triggers; ++i) {
        ITaskTrigger* trigger = nullptr;
        if (FAILED(task->GetTrigger(i, &trigger))) continue;
        TASK_TRIGGER t = {};
        t.cbTriggerSize = sizeof t;
        trigger->GetTrigger(&t);
        trigger->Release();
        if (!(t.rgFlags & TASK_TRIGGER_FLAG_DISABLED) && t.TriggerType == TASK_EVENT_TRIGGER_AT_LOGON) atLogon = true;
    }
    task->Release();
    scheduler->Release();
    CoUninitialize();
    EXPECT_EQ(Narrow(application), Narrow(kInstalled + L"KRAppLoader.exe"));
    EXPECT_EQ(Narrow(parameters), "-AutoRun");
    EXPECT_EQ(Narrow(directory), Narrow(kInstalled.substr(0, kInstalled.size() - 1)));
    EXPECT_EQ(flags, static_cast<DWORD>(TASK_FLAG_RUN_ONLY_IF_LOGGED_ON));
    EXPECT_TRUE(atLogon) << "no log-on trigger";

    HANDLE started = StartWith(application, parameters, directory);
    ASSERT_NE(started, nullptr);
    CloseHandle(started);
    ExpectPanelFromLoader(L"helpers_logon_task");

    p = StartWith(kBootcue, kInstalled);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AnswerBox(p, IDCANCEL).shown);
    EXPECT_EQ(ExitCode(p), 0u);
    CloseHandle(p);
    EXPECT_FALSE(test_support::Exists(JobFile(TaskName())));
    drvtest::RemoveService();
}

}  // namespace
