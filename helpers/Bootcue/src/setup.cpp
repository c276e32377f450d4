/*
 * Turns the command line into the panel's folder, asks the user and switches the start at log-on
 * on or off. RunBootcue holds the whole flow and reaches the system only through SetupSystem, so
 * it can run against a recording one; SystemSetup passes the calls on to the autorun library and
 * to Windows. PrepareScheduler has to come before the task calls, because it makes the object they
 * work on.
 */
#include "Bootcue/setup.h"

#include "configuration_tool/autorun.h"

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// For text of blanks only, the first loop runs to the end and the second stops at once; substr may
// start at the size and then gives an empty string.
std::wstring Trimmed(const std::wstring& text) {
    size_t first = 0, end = text.size();
    while (first < end && IsBlank(text[first])) ++first;
    while (end > first && IsBlank(text[end - 1])) --end;
    return text.substr(first, end - first);
}

}  // namespace

std::wstring InstallFolderFromArguments(const wchar_t* arguments) {
    // Installers quote folders with blanks; quotes in the Run value or the
    // task's path would break them.
    std::wstring folder = Trimmed(arguments ? arguments : L"");
    // The size check keeps a single quote character from counting as both the opening and the
    // closing one, which would make size() - 2 wrap around.
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
        folder = Trimmed(folder.substr(1, folder.size() - 2));
    // An empty folder stays empty, as RunBootcue takes that for "no folder"; with a backslash
    // added it would pass for a path.
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

SystemSetup::SystemSetup() = default;

// Defined here, where CAutoRunObject is a complete type; the header only declares it, and
// unique_ptr could not delete it there.
SystemSetup::~SystemSetup() = default;

// The object is made here and not in the constructor, so a run without a folder never makes one.
// The task methods use m_tasks without a check and rely on this call.
BOOL SystemSetup::PrepareScheduler() {
    m_tasks = std::make_unique<CAutoRunObject>();
    return m_tasks->m_bScheduleService;
}

bool SystemSetup::AskStartWithSystem() {
    // Esc and the close button also give IDCANCEL, so they switch the start off just as Cancel
    // does.
    return MessageBoxW(nullptr, kBootcueQuestion, kBootcueCaption, MB_OKCANCEL) != IDCANCEL;
}

DWORD SystemSetup::OsType() { return GetOSType(); }

std::wstring SystemSetup::UserName() { return GetCurrentUserName(); }

int SystemSetup::IsTaskThere(const std::wstring& taskName) { return m_tasks->IsAutoRunTaskExist(taskName); }

int SystemSetup::CreateTask(const std::wstring& application, const std::wstring& taskName,
                            const std::wstring& account) {
    return m_tasks->CreateAutoRunTask(application, taskName, account);
}

int SystemSetup::DeleteTask(const std::wstring& taskName) { return m_tasks->DeleteAutoRunTask(taskName); }

// The leading :: picks the library's function; without it the member would call itself without
// end. The same holds for DeleteRunValue.
void SystemSetup::WriteRunValue(const std::wstring& panelFolder) { ::WriteRunValue(panelFolder); }

void SystemSetup::DeleteRunValue() { ::DeleteRunValue(); }

DWORD SystemSetup::Ticks() { return GetTickCount(); }

void SystemSetup::Pause(DWORD ms) { Sleep(ms); }

int RunBootcue(const wchar_t* arguments, SetupSystem& system) {
    const std::wstring folder = InstallFolderFromArguments(arguments);
    if (folder.empty()) return 0;
    const BOOL scheduleService = system.PrepareScheduler();
    const bool yes = system.AskStartWithSystem();

    if (MechanismForOSType(system.OsType()) == AutoStartMechanism::RunValue) {
        if (yes)
            system.WriteRunValue(folder);
        else
            system.DeleteRunValue();
        return 0;
    }

    const std::wstring user = system.UserName();
    const std::wstring taskName = TaskNameForUser(user);
    // Without a task name there is nothing to create, delete or wait for, whatever the answer was.
    if (taskName.empty()) return 0;
    if (!yes) {
        system.DeleteTask(taskName);
        return 0;
    }
    // An existing task is kept as it is.
    if (scheduleService && !system.IsTaskThere(taskName))
        system.CreateTask(folder + L"KRAppLoader.exe", taskName, user);
    // The scheduler may show a new task a little later; without the service
    // nothing was made and the limit ends the wait.
    const DWORD start = system.Ticks();
    while (!system.IsTaskThere(taskName) && system.Ticks() - start < kTaskWaitLimitMs) system.Pause(kTaskPollMs);
    // The exit code does not tell whether the task showed up. The unsigned tick difference of the
    // wait stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms.
    return 0;
}
