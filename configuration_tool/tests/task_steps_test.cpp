// The task operations against the scripted scheduler: the settings of a new
// task, an existing task kept, the answer to each NewWorkItem error, and a
// failure at every step after the first save leaving no task, no object and
// no COM initialisation behind.
#include <gtest/gtest.h>

#include "configuration_tool/autorun.h"
#include "fake_scheduler.h"

namespace {

const wchar_t kApp[] = L"C:\\Program Files\\Korvane\\HaldenPanel2\\Kvcxhncfg\\../KRAppLoader.exe";
const wchar_t kName[] = L"KorvaneHaldenPanelmaria";

BOOL ServiceRuns() { return TRUE; }
BOOL ServiceDisabled() { return FALSE; }

class TaskSteps : public testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    fake::World& world() { return fake::TheWorld(); }

    // Nothing the operation made is still referenced, and COM is back to
    // where it was on this thread.
    void ExpectAllReleased() {
        EXPECT_EQ(0, world().liveObjects) << "interfaces still referenced";
        HRESULT hr = CoInitialize(nullptr);
        EXPECT_EQ(S_OK, hr) << "COM was left initialised";
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

TEST_F(TaskSteps, NewTaskCarriesEverySetting) {
    CAutoRunObject autoRun(ServiceRuns, fake::Factory);
    ASSERT_EQ(1, autoRun.CreateAutoRunTask(kApp, kName, L"maria"));
    ExpectAllReleased();
    ASSERT_EQ(1u, world().saved.count(kName));
    const fake::Item& item = world().saved[kName];
    EXPECT_EQ(kApp, item.application);
    EXPECT_EQ(L"C:\\Program Files\\Korvane\\HaldenPanel2\\Kvcxhncfg", item.workingDirectory);
    EXPECT_EQ(0x2000u, item.flags);
    EXPECT_EQ(L"maria", item.account);
    EXPECT_EQ(L"-AutoRun", item.parameters);
    EXPECT_EQ(L"This task is used for \"Halden Panel\" auto executes when system logged on.", item.comment);
    ASSERT_EQ(1u, item.triggers.size());
    TASK_TRIGGER expected = {};
    expected.cbTriggerSize = 48;
    expected.wBeginYear = 2005;
    expected.wBeginMonth = 1;
    expected.wBeginDay = 1;
    expected.TriggerType = TASK_EVENT_TRIGGER_AT_LOGON;
    EXPECT_EQ(0, memcmp(&expected, &item.triggers[0], sizeof expected)) << "one log-on trigger, the rest 0";
    EXPECT_EQ(1, autoRun.IsAutoRunTaskExist(kName));
}

// The scheduler would replace the item: it is not even asked for a new one.
TEST_F(TaskSteps, ExistingTaskIsKept) {
    fake::Item mine;
    mine.application = L"D:\\elsewhere\\KRAppLoader.exe";
    world().saved[L"KORVANEHALDENPANELMARIA"] = mine;
    CAutoRunObject autoRun(ServiceRuns, fake::Factory);
    EXPECT_EQ(1, autoRun.CreateAutoRunTask(kApp, kName, L"maria"));
    EXPECT_EQ(0, world().newWorkItemCalls);
    ASSERT_EQ(1u, world().saved.size());
    EXPECT_EQ(L"D:\\elsewhere\\KRAppLoader.exe", world().saved.begin()->second.application);
    ExpectAllReleased();
}

TEST_F(TaskSteps, NewWorkItemRefused) {
    struct Case {
        HRESULT error;
        int result;
    };
    const Case cases[] = {
        {static_cast<HRESULT>(0x80070050), 1},  // the item exists after all
        {E_ACCESSDENIED, 0},
        {E_OUTOFMEMORY, 0},
    };
    for (const Case& c : cases) {
        fake::Reset();
        world().failAt = fake::Step::NewWorkItem;
        world().failWith = c.error;
        CAutoRunObject autoRun(ServiceRuns, fake::Factory);
        EXPECT_EQ(c.result, autoRun.CreateAutoRunTask(kApp, kName, L"maria")) << std::hex << c.error;
        EXPECT_TRUE(world().saved.empty());
        ExpectAllReleased();
    }
}

TEST_F(TaskSteps, FailureAfterTheFirstSaveLeavesNoTask) {
    const fake::Step steps[] = {
        fake::Step::FirstSave,     fake::Step::Activate,      fake::Step::SetApplicationName,
        fake::Step::SetWorkingDirectory, fake::Step::SetFlags, fake::Step::SetAccountInformation,
        fake::Step::SetParameters, fake::Step::SetComment,    fake::Step::CreateTrigger,
        fake::Step::SetTrigger,    fake::Step::SecondSave,
    };
    for (fake::Step step : steps) {
        fake::Reset();
        world().failAt = step;
        CAutoRunObject autoRun(ServiceRuns, fake::Factory);
        EXPECT_EQ(0, autoRun.CreateAutoRunTask(kApp, kName, L"maria")) << "step " << static_cast<int>(step);
        EXPECT_TRUE(world().saved.empty()) << "half-made task left at step " << static_cast<int>(step);
        ExpectAllReleased();
    }
}

TEST_F(TaskSteps, WithoutTheServiceNothingIsAsked) {
    CAutoRunObject autoRun(ServiceDisabled, fake::Factory);
    EXPECT_FALSE(autoRun.m_bScheduleService);
    EXPECT_EQ(0, autoRun.CreateAutoRunTask(kApp, kName, L"maria"));
    EXPECT_EQ(0, world().factoryCalls);
    EXPECT_TRUE(world().saved.empty());
}

// Without a scheduler object (one that needs its service, which is off),
// nothing is created, and the task is the file <name>.job in the task
// folder: found there and removed from there.
TEST_F(TaskSteps, NoSchedulerObjectLeavesTheTaskFolder) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring tasks = std::wstring(temp) + L"cfgtool tasks " + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(tasks.c_str(), nullptr));
    const std::wstring job = tasks + L"\\KORVANEHALDENPANELMARIA.job";
    auto exists = [](const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; };
    world().factoryFails = true;
    CAutoRunObject autoRun(ServiceRuns, fake::Factory, tasks);

    EXPECT_EQ(0, autoRun.CreateAutoRunTask(kApp, kName, L"maria"));
    EXPECT_FALSE(exists(tasks + L"\\" + kName + L".job"));
    EXPECT_EQ(0, autoRun.IsAutoRunTaskExist(kName));
    EXPECT_EQ(1, autoRun.DeleteAutoRunTask(kName)) << "no task left to remove";

    HANDLE file = CreateFileW(job.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    EXPECT_EQ(1, autoRun.IsAutoRunTaskExist(kName)) << "names of files ignore case";
    EXPECT_EQ(0, autoRun.IsAutoRunTaskExist(L"KorvaneHaldenPanelmari"));
    EXPECT_EQ(1, autoRun.DeleteAutoRunTask(kName));
    EXPECT_FALSE(exists(job));
    EXPECT_EQ(0, autoRun.IsAutoRunTaskExist(kName));

    // A folder of that name is no task and is not removed as one.
    ASSERT_TRUE(CreateDirectoryW(job.c_str(), nullptr));
    EXPECT_EQ(0, autoRun.IsAutoRunTaskExist(kName));
    EXPECT_EQ(0, autoRun.DeleteAutoRunTask(kName));
    EXPECT_TRUE(exists(job));
    RemoveDirectoryW(job.c_str());

    // No task folder known: nothing is found or removed.
    CAutoRunObject nowhere(ServiceRuns, fake::Factory, L"");
    EXPECT_EQ(0, nowhere.IsAutoRunTaskExist(kName));
    EXPECT_EQ(0, nowhere.DeleteAutoRunTask(kName));
    EXPECT_EQ(0, world().liveObjects);
    ExpectAllReleased();
    RemoveDirectoryW(tasks.c_str());
}

TEST_F(TaskSteps, DeleteAnswersOneWhetherOrNotTheTaskExisted) {
    world().saved[kName] = fake::Item();
    CAutoRunObject autoRun(ServiceRuns, fake::Factory);
    EXPECT_EQ(1, autoRun.DeleteAutoRunTask(kName));
    EXPECT_TRUE(world().saved.empty());
    EXPECT_EQ(1, autoRun.DeleteAutoRunTask(kName));
    ExpectAllReleased();
}

// Names come in batches of ten; the last, shorter batch ends the list.
TEST_F(TaskSteps, FoundAmongManyItems) {
    for (int i = 0; i < 11; ++i) world().others.push_back(L"Other task " + std::to_wstring(i) + L".job");
    world().others.push_back(L"korvanehaldenpanelMaria.JOB");
    world().others.push_back(L"KorvaneHaldenPanelmariaX.job");
    CAutoRunObject autoRun(ServiceRuns, fake::Factory);
    EXPECT_EQ(1, autoRun.IsAutoRunTaskExist(kName));
    EXPECT_EQ((std::vector<ULONG>{10, 3}), world().batches);
    EXPECT_EQ(0, autoRun.IsAutoRunTaskExist(L"KorvaneHaldenPanelmari"));
    EXPECT_EQ(0, autoRun.IsAutoRunTaskExist(L"KorvaneHaldenPanel"));
    ExpectAllReleased();

    world().failAt = fake::Step::Enum;
    EXPECT_EQ(0, autoRun.IsAutoRunTaskExist(kName));
    ExpectAllReleased();
}

}  // namespace
