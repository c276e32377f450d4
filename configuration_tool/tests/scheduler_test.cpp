// The log-on task on the prefix's real "Schedule" service through Task
// Scheduler 1.0: create, find, keep, delete, and the settings as the
// scheduler gives them back.
#include <gtest/gtest.h>

#include <objbase.h>

#include <vector>

#include "configuration_tool/autorun.h"
#include "test_support/files.h"

namespace {

// The ".." and the forward slash are part of the tested input: the loader lies one folder above
// Kvcxhncfg, while the working directory is expected to be Kvcxhncfg itself.
const wchar_t kApp[] = L"C:\\Program Files\\Korvane\\HaldenPanel2\\Kvcxhncfg\\../KRAppLoader.exe";
// Twenty characters, as long as a Windows account name may be.
const wchar_t kLongUser[] = L"abcdefghijklmnopqrst";

// The scheduler keeps an application it finds (the installed loader) as its
// full path, one it does not find as given.
std::wstring AsStored(const std::wstring& application) {
    // The expected value depends on the machine: without the file the path is compared exactly as
    // it was passed in.
    if (GetFileAttributesW(application.c_str()) == INVALID_FILE_ATTRIBUTES) return application;
    wchar_t full[MAX_PATH] = {};
    // GetFullPathNameW resolves the ".." and turns the slash round, which gives C:\Program
    // Files\Korvane\HaldenPanel2\KRAppLoader.exe for kApp.
    return GetFullPathNameW(application.c_str(), MAX_PATH, full, nullptr) ? std::wstring(full) : application;
}

std::wstring JobFile(const std::wstring& taskName) {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\Tasks\\" + taskName + L".job";
}

// One COM session and scheduler object for the test's own looks.
class Scheduler {
public:
    // COM must be initialised on this thread before the object is created. If creation fails,
    // m_scheduler stays null and operator bool answers false, so callers test the object before
    // they use the arrow.
    Scheduler() {
        CoInitialize(nullptr);
        CreateSystemTaskScheduler(&m_scheduler);
    }
    ~Scheduler() {
        // The interface has to be released while COM is still initialised, so CoUninitialize comes
        // last.
        if (m_scheduler) m_scheduler->Release();
        CoUninitialize();
    }
    ITaskScheduler* operator->() const { return m_scheduler; }
    explicit operator bool() const { return m_scheduler != nullptr; }

    // A bare item saved under name, as another program would leave it.
    bool AddPlainItem(const std::wstring& name) {
        ITask* task = nullptr;
        // NewWorkItem only makes the item in memory; it reaches the task folder through the Save
        // below.
        if (FAILED(m_scheduler->NewWorkItem(name.c_str(), CLSID_CTask, IID_ITask,
                                            reinterpret_cast<IUnknown**>(&task))))
            return false;
        IPersistFile* file = nullptr;
        // A null file name makes Save write to the item's own file. If QueryInterface fails, file
        // is still null and Save is skipped.
        bool ok = SUCCEEDED(task->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                  SUCCEEDED(file->Save(nullptr, TRUE));
        if (file) file->Release();
        task->Release();
        return ok;
    }

private:
    ITaskScheduler* m_scheduler = nullptr;
};

// Takes over a string the scheduler allocated: the text is copied, then freed with CoTaskMemFree,
// which accepts null. The caller must not use the pointer afterwards, and sets it to null before
// the next getter so that a failed call cannot free it twice.
std::wstring Take(LPWSTR text) {
    std::wstring out = text ? text : L"";
    CoTaskMemFree(text);
    return out;
}

class LogonTask : public testing::Test {
protected:
    std::vector<std::wstring> made;

    // The name is noted before any task exists under it, so TearDown also cleans up after a test
    // that stops halfway.
    std::wstring Name(const std::wstring& user) {
        std::wstring name = TaskNameForUser(user);
        made.push_back(name);
        return name;
    }

    void TearDown() override {
        Scheduler scheduler;
        if (!scheduler) return;
        // Some of these names have no task by now, because the test deleted it or never made it,
        // so the result of Delete is ignored.
        for (const std::wstring& name : made) scheduler->Delete(name.c_str());
    }

    // The settings as the scheduler reads them back from its file.
    void ExpectSettings(const std::wstring& name) {
        // A scheduler object of its own reads the task here, separate from the one that created
        // it.
        Scheduler scheduler;
        ASSERT_TRUE(scheduler);
        ITask* task = nullptr;
        ASSERT_EQ(S_OK, scheduler->Activate(name.c_str(), IID_ITask, reinterpret_cast<IUnknown**>(&task)));
        LPWSTR text = nullptr;
        task->GetApplicationName(&text);
        EXPECT_EQ(AsStored(kApp), Take(text));
        text = nullptr;
        task->GetWorkingDirectory(&text);
        EXPECT_EQ(L"C:\\Program Files\\Korvane\\HaldenPanel2\\Kvcxhncfg", Take(text));
        text = nullptr;
        task->GetParameters(&text);
        EXPECT_EQ(L"-AutoRun", Take(text));
        text = nullptr;
        task->GetComment(&text);
        EXPECT_EQ(L"This task is used for \"Halden Panel\" auto executes when system logged on.", Take(text));
        DWORD flags = 0;
        task->GetFlags(&flags);
        EXPECT_EQ(0x2000u, flags);

        // One enabled trigger. Wine adds a disabled daily trigger when it
        // reloads an item first saved without triggers.
        WORD count = 0;
        task->GetTriggerCount(&count);
        int enabled = 0;
        for (WORD i = 0; i < count; ++i) {
            ITaskTrigger* trigger = nullptr;
            if (FAILED(task->GetTrigger(i, &trigger))) continue;
            TASK_TRIGGER t = {};
            // The structure's size is filled in before the call, as Task Scheduler 1.0 asks.
            t.cbTriggerSize = sizeof t;
            trigger->GetTrigger(&t);
            trigger->Release();
            // Disabled triggers are left out before counting, so the extra one from Wine does not
            // break the check for exactly one.
            if (t.rgFlags & TASK_TRIGGER_FLAG_DISABLED) continue;
            ++enabled;
            EXPECT_EQ(TASK_EVENT_TRIGGER_AT_LOGON, t.TriggerType);
            EXPECT_EQ(48, t.cbTriggerSize);
            EXPECT_EQ(2005, t.wBeginYear);
            EXPECT_EQ(1, t.wBeginMonth);
            EXPECT_EQ(1, t.wBeginDay);
            // These fields are unsigned 16-bit numbers added as int, so the sum is 0 only when
            // each of them is 0.
            EXPECT_EQ(0, t.wEndYear + t.wEndMonth + t.wEndDay + t.wStartHour + t.wStartMinute);
            EXPECT_EQ(0u, t.MinutesDuration + t.MinutesInterval + t.rgFlags);
            EXPECT_EQ(0, t.wRandomMinutesInterval);
        }
        EXPECT_EQ(1, enabled);
        task->Release();
    }
};

TEST_F(LogonTask, ScheduleServiceRuns) { EXPECT_TRUE(CheckScheduleService()); }

TEST_F(LogonTask, CreateFindKeepDelete) {
    const std::wstring name = Name(L"cfgtest");
    CAutoRunObject autoRun;
    ASSERT_TRUE(autoRun.m_bScheduleService);
    EXPECT_EQ(0, autoRun.IsAutoRunTaskExist(name));

    ASSERT_EQ(1, autoRun.CreateAutoRunTask(kApp, name, L"cfgtest"));
    EXPECT_EQ(1, autoRun.IsAutoRunTaskExist(name));
    EXPECT_EQ(1, autoRun.IsAutoRunTaskExist(L"KORVANEHALDENPANELCFGTEST")) << "names of files ignore case";
    ExpectSettings(name);

    // Creating it again, even for another program, keeps the task as it is.
    const std::string before = test_support::ReadText(JobFile(name));
    // Two failed reads would both give empty text and compare equal below, so the first one must
    // have content.
    ASSERT_FALSE(before.empty()) << test_support::Narrow(JobFile(name));
    // The answer is 1 although nothing is written; the unchanged bytes of the job file prove that
    // the other program's path was not stored.
    EXPECT_EQ(1, autoRun.CreateAutoRunTask(L"D:\\other\\KRAppLoader.exe", name, L"cfgtest"));
    EXPECT_EQ(before, test_support::ReadText(JobFile(name)));

    EXPECT_EQ(1, autoRun.DeleteAutoRunTask(name));
    EXPECT_EQ(0, autoRun.IsAutoRunTaskExist(name));
    EXPECT_FALSE(test_support::Exists(JobFile(name)));
    EXPECT_EQ(1, autoRun.DeleteAutoRunTask(name)) << "a missing task still answers 1";
}

TEST_F(LogonTask, FoundAmongTwelveItems) {
    Scheduler scheduler;
    ASSERT_TRUE(scheduler);
    // Eleven plain items and the log-on task make twelve, more than one batch of ten names, so the
    // search has to ask for a further batch.
    for (int i = 0; i < 11; ++i) {
        std::wstring other = L"cfgtool test item " + std::to_wstring(i);
        made.push_back(other);
        ASSERT_TRUE(scheduler.AddPlainItem(other));
    }
    const std::wstring name = Name(L"cfgtwelve");
    CAutoRunObject autoRun;
    EXPECT_EQ(0, autoRun.IsAutoRunTaskExist(name)) << "the whole list is read without a match";
    ASSERT_EQ(1, autoRun.CreateAutoRunTask(kApp, name, L"cfgtwelve"));
    EXPECT_EQ(1, autoRun.IsAutoRunTaskExist(name));
    // This name is the existing one without its last letter: a match on the beginning alone must
    // not count.
    EXPECT_EQ(0, autoRun.IsAutoRunTaskExist(Name(L"cfgtwelv")));
}

TEST_F(LogonTask, LongestUserName) {
    const std::wstring name = Name(kLongUser);
    // The prefix has 18 characters and the user name 20, so the task name has 38 and nothing is
    // cut off.
    EXPECT_EQ(L"KorvaneHaldenPanelabcdefghijklmnopqrst", name);
    CAutoRunObject autoRun;
    ASSERT_EQ(1, autoRun.CreateAutoRunTask(kApp, name, kLongUser));
    EXPECT_EQ(1, autoRun.IsAutoRunTaskExist(name));
    ExpectSettings(name);
}

TEST(CurrentUser, NamesTheTask) {
    std::wstring user = GetCurrentUserName();
    ASSERT_FALSE(user.empty());
    EXPECT_EQ(L"KorvaneHaldenPanel" + user, TaskNameForUser(user));
    // Without a user the result is empty, not the bare prefix, which would look like a valid task
    // name.
    EXPECT_EQ(L"", TaskNameForUser(L""));
}

}  // namespace
