// The installed set-up helper in the test prefix: its question, the Run value
// when it is told it runs on XP, and the log-on task on the prefix's own
// Windows 7 with its "Schedule" service.
#include <gtest/gtest.h>
#include <test_support/files.h>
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

// The helper under test, run from the installed folder and not from the build folder.
const std::wstring kBootcue = kInstalled + L"Bootcue.exe";
const char kQuestion[] = "Do you want to launch \"Halden Panel Ex\" on startup?";
const char kRunData[] = "\"C:\\Program Files\\Korvane\\HaldenPanel2\\KRAppLoader.exe\" \"-AutoRun 5000\"";

// Asked again at each use, so set-up, checks and clean-up agree on the one name that belongs to
// the current user.
std::wstring TaskName() { return TaskNameForUser(GetCurrentUserName()); }

// Both start-up entries belong to the real user of the prefix, so each test begins with neither.
// An earlier Run value is kept in savedRunValue and put back; an earlier task is deleted and not
// restored.
class BootcueE2E : public testing::Test {
protected:
    bool hadRunValue = false;
    std::wstring savedRunValue;

    void SetUp() override {
        ASSERT_TRUE(test_support::Exists(kBootcue)) << "the system is not installed";
        ASSERT_FALSE(TaskName().empty());
        // Must come before DeleteRunValue, or there would be nothing left to save.
        hadRunValue = ReadRunValue(&savedRunValue);
        DeleteRunValue();
        CAutoRunObject().DeleteAutoRunTask(TaskName());
    }

    void TearDown() override {
        DeleteRunValue();
        if (hadRunValue) {
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr) == ERROR_SUCCESS) {
                // The size is in bytes and counts the terminating null: a text of 3 characters is
                // stored as (3 + 1) * 2 = 8 bytes.
                RegSetValueExW(key, kRunValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(savedRunValue.c_str()),
                               static_cast<DWORD>((savedRunValue.size() + 1) * sizeof(wchar_t)));
                RegCloseKey(key);
            }
        }
        CAutoRunObject().DeleteAutoRunTask(TaskName());
    }

    // Starts Bootcue with arguments, answers its question with button and
    // waits for its end (exit code 0).
    HANDLE Answer(const std::wstring& arguments, int button) {
        HANDLE p = StartWith(kBootcue, arguments);
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        Box box = AnswerBox(p, button);
        EXPECT_TRUE(box.shown) << "no question";
        EXPECT_EQ(Narrow(box.caption), "Bootcue");
        EXPECT_EQ(Narrow(box.text), kQuestion);
        // The button is pressed but the process may still run. The caller owns the handle, waits
        // for the end and closes it.
        return p;
    }

    void AnswerAndEnd(const std::wstring& arguments, int button) {
        HANDLE p = Answer(arguments, button);
        if (!p) return;
        EXPECT_EQ(ExitCode(p), 0u);
        CloseHandle(p);
    }
};

TEST_F(BootcueE2E, WithoutAFolderNoQuestion) {
    // StartWith adds nothing for the empty text, while the blanks reach the helper as a tail of
    // four: its own separator and these three.
    for (const wchar_t* arguments : {L"", L"   "}) {
        SCOPED_TRACE(Narrow(arguments));
        HANDLE p = StartWith(kBootcue, arguments);
        ASSERT_NE(p, nullptr);
        // The wait also stops when the process ends, so a pass does not take the 30 s. If a box
        // does appear it gets OK, which lets the helper go on.
        Box box = AnswerBox(p, IDOK, 30000);
        EXPECT_FALSE(box.shown) << Narrow(box.text);
        EXPECT_EQ(ExitCode(p), 0u);
        CloseHandle(p);
    }
    std::wstring text;
    EXPECT_FALSE(ReadRunValue(&text));
}

TEST_F(BootcueE2E, RunValueOnXpWhateverTheFolderLooksLike) {
    test_support::ScopedReportedVersion xp(L"Bootcue.exe", L"winxp");
    ASSERT_TRUE(xp.ok());
    // With and without the final backslash, quoted, and with blanks around the quotes. In the
    // third, the usual argument rules would read the backslash and quote at the end as a literal
    // quote.
    const wchar_t* const folders[] = {
        L"C:\\Program Files\\Korvane\\HaldenPanel2\\",
        L"C:\\Program Files\\Korvane\\HaldenPanel2",
        L"\"C:\\Program Files\\Korvane\\HaldenPanel2\\\"",
        L" \"C:\\Program Files\\Korvane\\HaldenPanel2\" ",
    };
    for (const wchar_t* folder : folders) {
        SCOPED_TRACE(Narrow(folder));
        // Without this, a pass could succeed on the value that the pass before it wrote.
        DeleteRunValue();
        AnswerAndEnd(folder, IDOK);
        std::wstring text;
        DWORD type = 0, bytes = 0;
        ASSERT_TRUE(ReadRunValue(&text, &type, &bytes)) << "no Run value";
        EXPECT_EQ(Narrow(text), kRunData);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        // The text is cut at its first null, so only the size shows whether the null was stored:
        // 71 characters need 144 bytes, and 142 would mean it is missing.
        EXPECT_EQ(bytes, (text.size() + 1) * sizeof(wchar_t)) << "stored without its terminating null";
    }
    // The last pass left its value in place, so this shows that Cancel removes a value and does
    // not merely write none.
    AnswerAndEnd(folders[0], IDCANCEL);
    std::wstring text;
    EXPECT_FALSE(ReadRunValue(&text)) << "Cancel left the Run value";
    EXPECT_FALSE(test_support::Exists(JobFile(TaskName()))) << "a task on XP";
}

TEST_F(BootcueE2E, LogonTaskOnWindows7MadeKeptAndDeleted) {
    const std::wstring job = JobFile(TaskName());
    // Answer and not AnswerAndEnd, because the handle is needed below for the exit time.
    HANDLE p = Answer(kInstalled, IDOK);
    ASSERT_NE(p, nullptr);
    long long found = 0;
    ASSERT_TRUE(test_support::WaitFor([&] { return test_support::Exists(job); }, 30000, false)) << "no task";
    found = Now();
    // The wait for the end has to come before EndedAt, which has no exit time to read until then.
    // The difference is negative if the helper ended before the file was noticed, and that passes
    // too.
    EXPECT_EQ(ExitCode(p), 0u);
    // It stops looking once the task is there, well before its 5 s limit.
    EXPECT_LT(EndedAt(p) - found, 2000 * kMs);
    CloseHandle(p);

    CoInitialize(nullptr);
    ITaskScheduler* scheduler = nullptr;
    ASSERT_EQ(CreateSystemTaskScheduler(&scheduler), S_OK);
    ITask* task = nullptr;
    ASSERT_EQ(scheduler->Activate(TaskName().c_str(), IID_ITask, reinterpret_cast<IUnknown**>(&task)), S_OK);
    LPWSTR application = nullptr;
    task->GetApplicationName(&application);
    EXPECT_EQ(Narrow(application ? application : L""), Narrow(kInstalled + L"KRAppLoader.exe"));
    CoTaskMemFree(application);
    task->Release();
    scheduler->Release();
    CoUninitialize();
    std::wstring text;
    EXPECT_FALSE(ReadRunValue(&text)) << "a Run value on Windows 7";

    // Checked for content first, since two failed reads would also compare equal.
    const std::string before = test_support::ReadText(job);
    ASSERT_FALSE(before.empty());
    AnswerAndEnd(kInstalled, IDOK);
    EXPECT_EQ(test_support::ReadText(job), before) << "the existing task was changed";

    AnswerAndEnd(kInstalled, IDCANCEL);
    EXPECT_FALSE(test_support::Exists(job)) << "Cancel left the task";
}

}  // namespace
