// The configuration tool end to end: the installed Kvcxhncfg.exe under Xvfb,
// driven with real mouse input, against the prefix's registry (the Run value)
// and its "Schedule" service (the log-on task). The prefix reports Windows 7,
// which uses the task; Kvcxhncfg.exe is told it runs on XP for the Run value.
// The ScheduleDisabled tests run only in a throwaway copy of the prefix whose
// "Schedule" service was disabled before its session started.
#include <driver_names.h>
#include <panel_shared.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "configuration_tool/autorun.h"
#include "test_support/driver.h"
#include "test_support/files.h"
#include "test_support/input.h"
#include "test_support/msgbox.h"
#include "test_support/panel_bar.h"
#include "test_support/process.h"
#include "test_support/wine_version.h"
#include "test_support/x_input.h"

namespace {

const wchar_t kInstalled[] = L"C:\\Program Files\\Korvane\\HaldenPanel2";
const wchar_t kTestRoot[] = L"C:\\hp cfg e2e";
const wchar_t kPanelKey[] = L"Software\\Korvane\\HaldenPanel2";
const int kBoxId = 1331;

std::wstring InstalledTool() { return std::wstring(kInstalled) + L"\\Kvcxhncfg\\Kvcxhncfg.exe"; }
std::wstring CopyFolder() { return std::wstring(kTestRoot) + L"\\HaldenPanel2\\"; }

template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs = 20000) {
    return test_support::WaitFor(pred, boundMs, false);
}

// Time for a window to react to input that should change nothing.
void Settle(DWORD ms = 800) { Sleep(ms); }

DWORD Pid(HWND w) {
    DWORD pid = 0;
    if (w) GetWindowThreadProcessId(w, &pid);
    return pid;
}

RECT WindowRect(HWND w) {
    RECT r = {};
    GetWindowRect(w, &r);
    return r;
}

HWND ConfigWindow() { return FindWindowW(HP_DIALOG_CLASS, HP_TITLE_CONFIG); }

int ConfigWindows() {
    int n = 0;
    for (HWND w = FindWindowExW(nullptr, nullptr, HP_DIALOG_CLASS, HP_TITLE_CONFIG); w;
         w = FindWindowExW(nullptr, w, HP_DIALOG_CLASS, HP_TITLE_CONFIG))
        ++n;
    return n;
}

HWND FindChildById(HWND parent, int id) {
    struct Search {
        int id;
        HWND found;
    } s = {id, nullptr};
    EnumChildWindows(
        parent,
        [](HWND w, LPARAM l) -> BOOL {
            auto* s = reinterpret_cast<Search*>(l);
            if (GetDlgCtrlID(w) == s->id) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

std::wstring JobFile(const std::wstring& taskName) {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\Tasks\\" + taskName + L".job";
}

// The application a task starts, as the scheduler reads it back; empty when
// there is no such task.
// The scheduler keeps an application it finds (the installed loader) as its
// full path, one it does not find as given.
std::wstring AsStored(const std::wstring& application) {
    if (GetFileAttributesW(application.c_str()) == INVALID_FILE_ATTRIBUTES) return application;
    wchar_t full[MAX_PATH] = {};
    return GetFullPathNameW(application.c_str(), MAX_PATH, full, nullptr) ? std::wstring(full) : application;
}

std::wstring TaskApplication(const std::wstring& name) {
    std::wstring app;
    CoInitialize(nullptr);
    ITaskScheduler* scheduler = nullptr;
    if (SUCCEEDED(CreateSystemTaskScheduler(&scheduler))) {
        ITask* task = nullptr;
        if (SUCCEEDED(scheduler->Activate(name.c_str(), IID_ITask, reinterpret_cast<IUnknown**>(&task)))) {
            LPWSTR text = nullptr;
            if (SUCCEEDED(task->GetApplicationName(&text)) && text) app = text;
            CoTaskMemFree(text);
            task->Release();
        }
        scheduler->Release();
    }
    CoUninitialize();
    return app;
}

// The Run value's data as stored, or "<none>".
std::wstring RunValueText(DWORD* bytes = nullptr) {
    HKEY key = nullptr;
    std::wstring text = L"<none>";
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return text;
    DWORD size = 0;
    if (RegQueryValueExW(key, kRunValueName, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
        RegQueryValueExW(key, kRunValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
        text = data.data();
        if (bytes) *bytes = size;
    }
    RegCloseKey(key);
    return text;
}

class ConfigTool : public testing::Test {
protected:
    std::wstring user = GetCurrentUserName();
    std::wstring taskName = TaskNameForUser(user);
    std::vector<HANDLE> started;
    bool hadRunValue = false;
    std::wstring savedRunValue;

    void SetUp() override {
        ASSERT_TRUE(test_support::Exists(InstalledTool())) << "the system is not installed";
        ASSERT_FALSE(taskName.empty()) << "no user name";
        savedRunValue = RunValueText();
        hadRunValue = savedRunValue != L"<none>";
        DeleteRunValue();
        if (CheckScheduleService()) CAutoRunObject().DeleteAutoRunTask(taskName);
        Away();
    }

    void TearDown() override {
        for (HWND w = ConfigWindow(); w; w = ConfigWindow()) {
            HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, Pid(w));
            if (!p) break;
            test_support::EndProcess(p);
        }
        for (HANDLE& p : started) test_support::EndProcess(p);
        if (CheckScheduleService()) CAutoRunObject().DeleteAutoRunTask(taskName);
        DeleteRunValue();
        if (hadRunValue) {
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr) == ERROR_SUCCESS) {
                RegSetValueExW(key, kRunValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(savedRunValue.c_str()),
                               static_cast<DWORD>((savedRunValue.size() + 1) * sizeof(wchar_t)));
                RegCloseKey(key);
            }
        }
        test_support::RemoveTree(kTestRoot);
    }

    // The cursor where no window of the tests lies.
    static void Away() { PointAt({5, GetSystemMetrics(SM_CYSCREEN) - 5}); }

    static void PointAt(POINT p) {
        EXPECT_TRUE(test_support::MoveCursorTo(p.x, p.y)) << "the pointer did not reach " << p.x << "," << p.y;
    }

    HANDLE Start(const std::wstring& exe = InstalledTool()) {
        HANDLE p = test_support::Start(exe);
        if (p) started.push_back(p);
        return p;
    }

    // The tool's window once it is on the screen with its check box.
    HWND Open(HANDLE process) {
        HWND w = nullptr;
        WaitFor([&] {
            w = ConfigWindow();
            return (w && IsWindowVisible(w) && FindChildById(w, kBoxId)) || test_support::Ended(process);
        });
        if (!w || Pid(w) != GetProcessId(process)) return nullptr;
        Settle(300);  // painted
        return w;
    }

    static HWND Box(HWND w) { return FindChildById(w, kBoxId); }
    static bool Ticked(HWND w) { return SendMessageW(Box(w), BM_GETCHECK, 0, 0) == BST_CHECKED; }

    // The tick as it shows: two pixels of its black stroke in the square.
    static bool MarkShown(HWND w) {
        RECT box = WindowRect(Box(w));
        // x and y of the square's inside, as the box draws it.
        const int x = box.left + 1;
        const int y = box.top + static_cast<int>((box.bottom - box.top) * 0.5 + 0.5) - 7 + 1;
        std::vector<DWORD> a = test_support::CaptureScreen(x + 1, y + 4, 1, 1);
        std::vector<DWORD> b = test_support::CaptureScreen(x + 4, y + 7, 1, 1);
        return a[0] == 0 && b[0] == 0;
    }

    static POINT BoxCentre(HWND w) {
        RECT r = WindowRect(Box(w));
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    static void ClickAt(POINT p) {
        PointAt(p);
        EXPECT_TRUE(test_support::xinput::Click());
    }

    void Screenshot(const wchar_t* name) {
        test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\" + name + L".bmp");
    }

    // One click on the box, then the tick and the system agree on `on`.
    void ClickBoxExpect(HWND w, bool on, const std::function<bool()>& systemHas) {
        ClickAt(BoxCentre(w));
        Away();
        EXPECT_TRUE(WaitFor([&] { return Ticked(w) == on && systemHas() == on; }, 15000))
            << "after the click the box shows " << Ticked(w) << ", the system has " << systemHas();
        Settle(300);
        EXPECT_EQ(on, Ticked(w)) << "one click, one change";
        EXPECT_EQ(on, MarkShown(w));
    }

    bool TaskExists() { return CAutoRunObject().IsAutoRunTaskExist(taskName) == 1; }
};

// Windows 7 uses the log-on task: it opens ticked when the task is there,
// unticking deletes it, ticking makes it again for the loader beside the
// tool's folder.
TEST_F(ConfigTool, LogonTaskPresent) {
    CAutoRunObject autoRun;
    ASSERT_EQ(1, autoRun.CreateAutoRunTask(L"C:\\Elsewhere\\KRAppLoader.exe", taskName, user));
    HANDLE tool = Start();
    ASSERT_NE(tool, nullptr);
    HWND w = Open(tool);
    ASSERT_NE(w, nullptr) << "no configuration window";
    RECT r = WindowRect(w);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN) / 2 - 266, r.left);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN) / 2 - 360, r.top);
    EXPECT_EQ(532, r.right - r.left);
    EXPECT_EQ(296, r.bottom - r.top);
    EXPECT_TRUE(Ticked(w));
    EXPECT_TRUE(MarkShown(w));
    Screenshot(L"cfgtool_task_ticked");

    ClickBoxExpect(w, false, [&] { return TaskExists(); });
    EXPECT_FALSE(test_support::Exists(JobFile(taskName)));
    Screenshot(L"cfgtool_task_unticked");

    ClickBoxExpect(w, true, [&] { return TaskExists(); });
    EXPECT_EQ(AsStored(std::wstring(kInstalled) + L"\\Kvcxhncfg\\../KRAppLoader.exe"), TaskApplication(taskName));
}

// Opens unticked without the task; a task that appears meanwhile is kept
// when the box is ticked.
TEST_F(ConfigTool, LogonTaskAbsentThenMadeElsewhere) {
    HANDLE tool = Start();
    HWND w = Open(tool);
    ASSERT_NE(w, nullptr) << "no configuration window";
    EXPECT_FALSE(Ticked(w));
    EXPECT_FALSE(MarkShown(w));
    CAutoRunObject autoRun;
    ASSERT_EQ(1, autoRun.CreateAutoRunTask(L"C:\\Elsewhere\\KRAppLoader.exe", taskName, user));
    const std::string job = test_support::ReadText(JobFile(taskName));
    ClickBoxExpect(w, true, [&] { return TaskExists(); });
    EXPECT_EQ(L"C:\\Elsewhere\\KRAppLoader.exe", TaskApplication(taskName));
    EXPECT_EQ(job, test_support::ReadText(JobFile(taskName))) << "the task was rewritten";
}

// Pressing on the box, leaving it and releasing elsewhere changes nothing
// (and does not move the window); a press anywhere else on the frame drags it.
TEST_F(ConfigTool, PressMoveOutReleaseAndDrag) {
    HANDLE tool = Start();
    HWND w = Open(tool);
    ASSERT_NE(w, nullptr) << "no configuration window";
    const RECT before = WindowRect(w);
    POINT c = BoxCentre(w);
    PointAt(c);
    ASSERT_TRUE(test_support::xinput::Xdotool("mousedown 1"));
    PointAt({c.x, before.top + 250});  // below the box, on the frame
    ASSERT_TRUE(test_support::xinput::Xdotool("mouseup 1"));
    Away();
    Settle();
    EXPECT_FALSE(Ticked(w));
    EXPECT_FALSE(TaskExists());
    RECT after = WindowRect(w);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);

    // A press on the frame's head, a move, a release: the window follows.
    PointAt({before.left + 150, before.top + 45});
    ASSERT_TRUE(test_support::xinput::Xdotool("mousedown 1"));
    for (int step = 1; step <= 4; ++step) PointAt({before.left + 150 + 10 * step, before.top + 45 + 8 * step});
    ASSERT_TRUE(test_support::xinput::Xdotool("mouseup 1"));
    Away();
    EXPECT_TRUE(WaitFor([&] {
        RECT r = WindowRect(w);
        return r.left == before.left + 40 && r.top == before.top + 32;
    }, 5000)) << "moved to " << WindowRect(w).left << "," << WindowRect(w).top;
    EXPECT_FALSE(Ticked(w));
}

// The close button and the exit message each end it; a second copy ends at
// once and leaves the first alone.
TEST_F(ConfigTool, EndsOnCloseButtonAndExitMessage) {
    HANDLE tool = Start();
    HWND w = Open(tool);
    ASSERT_NE(w, nullptr) << "no configuration window";

    HANDLE second = Start();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(WaitFor([&] { return test_support::Ended(second); })) << "a second copy stayed";
    EXPECT_EQ(1, ConfigWindows());

    RECT r = WindowRect(w);
    ClickAt({r.left + 468, r.top + 88});
    Away();
    EXPECT_TRUE(WaitFor([&] { return test_support::Ended(tool); }, 10000)) << "the close button did not end it";

    tool = Start();
    w = Open(tool);
    ASSERT_NE(w, nullptr) << "no configuration window";
    PostMessageW(w, RegisterWindowMessageW(HP_MSG_EXIT_CONFIG), 0, 0);
    EXPECT_TRUE(WaitFor([&] { return test_support::Ended(tool); }, 10000)) << "the exit message did not end it";
}

// XP uses the Run value: present opens ticked, unticking removes it, ticking
// writes it with the panel's folder; absent opens unticked.
TEST_F(ConfigTool, RunValueOnXp) {
    test_support::ScopedReportedVersion version(L"Kvcxhncfg.exe", L"winxp");
    ASSERT_TRUE(version.ok());
    ASSERT_TRUE(WriteRunValue(L"D:\\Elsewhere\\"));
    HANDLE tool = Start();
    HWND w = Open(tool);
    ASSERT_NE(w, nullptr) << "no configuration window";
    EXPECT_TRUE(Ticked(w));
    Screenshot(L"cfgtool_run_ticked");
    ClickBoxExpect(w, false, [] { return IsRunValuePresent(); });
    EXPECT_EQ(L"<none>", RunValueText());
    ClickBoxExpect(w, true, [] { return IsRunValuePresent(); });
    DWORD bytes = 0;
    const std::wstring expected = L"\"" + std::wstring(kInstalled) + L"\\KRAppLoader.exe\" \"-AutoRun 5000\"";
    EXPECT_EQ(expected, RunValueText(&bytes));
    EXPECT_EQ((expected.size() + 1) * sizeof(wchar_t), bytes) << "stored with its null";
    EXPECT_FALSE(TaskExists()) << "XP does not use the task";
    PostMessageW(w, RegisterWindowMessageW(HP_MSG_EXIT_CONFIG), 0, 0);
    ASSERT_TRUE(WaitFor([&] { return test_support::Ended(tool); }));

    ASSERT_TRUE(DeleteRunValue());
    tool = Start();
    w = Open(tool);
    ASSERT_NE(w, nullptr) << "no configuration window";
    EXPECT_FALSE(Ticked(w));
    EXPECT_FALSE(MarkShown(w));
}

// The panel's folder is the one that holds the tool's folder, whatever the
// latter is called.
TEST_F(ConfigTool, RenamedToolFolderStillNamesThePanelFolder) {
    test_support::ScopedReportedVersion version(L"Kvcxhncfg.exe", L"winxp");
    test_support::RemoveTree(kTestRoot);
    CreateDirectoryW(kTestRoot, nullptr);
    const std::wstring folder = test_support::MakeFolders(kTestRoot, L"HaldenPanel2\\Start options");
    ASSERT_TRUE(CopyFileW(InstalledTool().c_str(), (folder + L"\\Kvcxhncfg.exe").c_str(), FALSE));
    HANDLE tool = Start(folder + L"\\Kvcxhncfg.exe");
    HWND w = Open(tool);
    ASSERT_NE(w, nullptr) << "no configuration window";
    ClickBoxExpect(w, true, [] { return IsRunValuePresent(); });
    EXPECT_EQ(L"\"" + CopyFolder() + L"KRAppLoader.exe\" \"-AutoRun 5000\"", RunValueText());
}

// The panel's sixth row starts the tool; closing the panel ends it.
TEST_F(ConfigTool, PanelRowStartsIt) {
    drvtest::RemoveService();
    ASSERT_TRUE(test_support::CopyInstalledLayout(kInstalled, kTestRoot, CopyFolder()));
    // Nothing here but the configuration tool: the panel reports the missing
    // hardware monitor at its start.
    DeleteFileW((CopyFolder() + L"KCHHWM\\kchhwm.exe").c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
    ASSERT_TRUE(drvtest::SetBoardTypeValue(1));

    HANDLE panel = Start(CopyFolder() + L"HaldenPanel2.exe");
    ASSERT_NE(panel, nullptr);
    const DWORD pid = GetProcessId(panel);
    HWND bar = nullptr;
    bool reported = false;
    ASSERT_TRUE(WaitFor([&] {
        std::wstring text;
        if (HWND box = test_support::FindMessageBox(pid, &text)) {
            EXPECT_EQ(L"Cannot find kchhwm.exe", text);
            reported = true;
            test_support::PressButton(box);
        }
        bar = test_support::FindOwnedDialog(pid, L"HaldenPanel2Class");
        return (bar && IsWindowVisible(bar)) || test_support::Ended(panel);
    }, 90000)) << "no bar";
    ASSERT_FALSE(test_support::Ended(panel)) << "the panel ended";
    EXPECT_TRUE(reported);

    // The bar slides off the edge while the cursor is away; at the edge it
    // comes back. The row of slot 5 is then hovered from above and clicked.
    HWND w = nullptr;
    for (int attempt = 0; attempt < 2 && !w; ++attempt) {
        ASSERT_EQ("", test_support::ClickBarRow(bar, 5));
        WaitFor([&] { return (w = ConfigWindow()) != nullptr && IsWindowVisible(w) && Box(w); }, 10000);
    }
    ASSERT_NE(w, nullptr) << "the row did not start the tool";
    EXPECT_NE(pid, Pid(w));
    Settle(500);
    Screenshot(L"cfgtool_from_panel");

    PostMessageW(bar, RegisterWindowMessageW(HP_MSG_EXIT_PANEL), 0, 0);
    EXPECT_TRUE(WaitFor([&] { return test_support::Ended(panel); }, 60000)) << "the panel did not end";
    EXPECT_TRUE(WaitFor([&] { return ConfigWindow() == nullptr; }, 10000)) << "the panel's close left the tool";
    drvtest::RemoveService();
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
}

// Run only in a throwaway prefix whose "Schedule" service is disabled.
class ScheduleDisabled : public ConfigTool {
protected:
    void SetUp() override {
        ASSERT_FALSE(CheckScheduleService()) << "run this in a prefix whose Schedule service is disabled";
        ConfigTool::SetUp();
    }
};

// Without a task the box opens unticked and a click creates nothing.
TEST_F(ScheduleDisabled, ClickCreatesNothing) {
    HANDLE tool = Start();
    HWND w = Open(tool);
    ASSERT_NE(w, nullptr) << "no configuration window";
    EXPECT_FALSE(Ticked(w));
    ClickAt(BoxCentre(w));
    Away();
    Settle(1500);
    EXPECT_FALSE(Ticked(w)) << "shows a task that was not made";
    EXPECT_FALSE(MarkShown(w));
    EXPECT_FALSE(test_support::Exists(JobFile(taskName)));
    Screenshot(L"cfgtool_schedule_disabled");
    PostMessageW(w, RegisterWindowMessageW(HP_MSG_EXIT_CONFIG), 0, 0);
    EXPECT_TRUE(WaitFor([&] { return test_support::Ended(tool); }));
}

// A task made while the service still ran opens ticked, and unticking
// removes it although the service is off.
TEST_F(ScheduleDisabled, ExistingTaskIsShownAndRemoved) {
    // Its file in the scheduler's task folder, as the scheduler left it.
    CreateDirectoryW(SchedulerTaskFolder().c_str(), nullptr);
    const std::wstring made = std::wstring(HP_BUILD_DIR) + L"\\assets\\fixtures\\tasks\\logon.job";
    ASSERT_TRUE(CopyFileW(made.c_str(), JobFile(taskName).c_str(), FALSE)) << test_support::Narrow(made);
    HANDLE tool = Start();
    HWND w = Open(tool);
    ASSERT_NE(w, nullptr) << "no configuration window";
    EXPECT_TRUE(Ticked(w));
    EXPECT_TRUE(MarkShown(w));
    Screenshot(L"cfgtool_schedule_off_task");
    ClickBoxExpect(w, false, [&] { return TaskExists(); });
    EXPECT_FALSE(test_support::Exists(JobFile(taskName)));
    Screenshot(L"cfgtool_schedule_off_removed");
}

}  // namespace
