// Start of the panel at log-on: the operating-system type code, which
// mechanism that code uses, the Run value and the log-on task of the Task
// Scheduler 1.0. Plain Win32 and COM (no window class library): the
// configuration tool and the set-up helper both link it.
//
// Every task operation initialises COM on the calling thread (single-threaded
// apartment) for its own duration.
#pragma once

#include <windows.h>
#include <mstask.h>

#include <string>

#include "panel/os_probe.h"

// ---- operating-system type ---------------------------------------------------

// Codes of GetOSType; see OsTypeFromFacts. The top bit (OS_TYPE_64BIT) marks a
// 64-bit processor.
constexpr DWORD OS_TYPE_NOT_KNOWN = 0xFFFFFFFFu;

// The code for one set of system facts: -1 for a platform other than NT and
// for versions it does not know (5.3 and above under 6, 6.1 and above); 1 for
// NT 4 and older; 2 (2000); 4 (XP); 8 (5.2 on a 32-bit processor);
// 0x80000004 / 0x80000008 (5.2 on a 64-bit processor, workstation / other);
// 16 / 32 (6.0 workstation / other), with the top bit on a 64-bit processor.
// Under WOW64 the native processor architecture counts.
DWORD OsTypeFromFacts(const OsFacts& facts);

// The code of the running system.
DWORD GetOSType();

enum class AutoStartMechanism {
    RunValue,  // codes 1, 2, 4, 8
    LogonTask  // every other code, 0xFFFFFFFF included
};
AutoStartMechanism MechanismForOSType(DWORD osType);

// ---- the Run value -------------------------------------------------------------

// HKEY_CURRENT_USER\<kRunKeyPath>, value kRunValueName (REG_SZ).
extern const wchar_t kRunKeyPath[];
extern const wchar_t kRunValueName[];

// "\"<panelFolder>KRAppLoader.exe\" \"-AutoRun 5000\"" (panelFolder ends in a
// backslash).
std::wstring RunValueData(const std::wstring& panelFolder);

// Writes the value with its terminating null, creating the Run key when it is
// missing. False when the key or the value could not be written.
bool WriteRunValue(const std::wstring& panelFolder);
// Removes the value. False when the key could not be opened or the value not
// be removed (a missing value counts as removed).
bool DeleteRunValue();
// True when the value's text contains "KRAppLoader.exe" (case-sensitive);
// data stored without its terminating null is read correctly.
bool IsRunValuePresent();

// ---- the log-on task ------------------------------------------------------------

// The current user's name (GetUserNameW), or empty when it cannot be read.
std::wstring GetCurrentUserName();
// "KorvaneHaldenPanel<user>"; empty for an empty user name (no task then).
std::wstring TaskNameForUser(const std::wstring& userName);

// TRUE when the "Schedule" service runs or a start request for it succeeded
// (not waited for), FALSE otherwise.
BOOL CheckScheduleService();

// The settings of the task (read back by the tests).
extern const wchar_t kTaskParameters[];  // "-AutoRun"
extern const wchar_t kTaskComment[];
constexpr DWORD kTaskFlags = TASK_FLAG_RUN_ONLY_IF_LOGGED_ON;
// The one trigger: at log-on, from 2005-01-01, nothing else set.
TASK_TRIGGER LogonTrigger();
// The working directory for an application path: the path up to (not
// including) its last backslash; the whole path when it has none.
std::wstring TaskWorkingDirectory(const std::wstring& applicationPath);

// Seams of CAutoRunObject: the service check run when it is built, and how it
// gets a scheduler object (called with COM initialised; S_OK and an object
// with one reference to give away, or a failure).
using ScheduleServiceCheck = BOOL (*)();
using TaskSchedulerFactory = HRESULT (*)(ITaskScheduler** scheduler);
// The system's Task Scheduler object (CoCreateInstance of CLSID_CTaskScheduler).
HRESULT CreateSystemTaskScheduler(ITaskScheduler** scheduler);
// The folder in which Task Scheduler 1.0 keeps each work item as the file
// <name>.job: "<Windows folder>\Tasks".
std::wstring SchedulerTaskFolder();

// Creates, finds and deletes the log-on task. Item names are file names: they
// are compared without regard to case.
class CAutoRunObject {
public:
    explicit CAutoRunObject(ScheduleServiceCheck check = CheckScheduleService,
                            TaskSchedulerFactory factory = CreateSystemTaskScheduler,
                            const std::wstring& taskFolder = SchedulerTaskFolder());
    virtual ~CAutoRunObject();
    CAutoRunObject(const CAutoRunObject&) = delete;
    CAutoRunObject& operator=(const CAutoRunObject&) = delete;

    // 1 when the task was created or already existed (an existing task is
    // kept as it is), 0 otherwise: at once when the service flag is FALSE.
    // A step failing after the new item's first save deletes that item again.
    int CreateAutoRunTask(const std::wstring& applicationPath, const std::wstring& taskName,
                          const std::wstring& accountName);
    // Asks the scheduler to delete the item: 1 when the scheduler could be
    // reached (whether or not the item existed). A scheduler that cannot be
    // had (some need their service running) leaves the item's file in the
    // task folder to be removed: 1 when no such file is left, 0 otherwise.
    int DeleteAutoRunTask(const std::wstring& taskName);
    // 1 when an item named taskName + ".job" exists, 0 otherwise; without a
    // scheduler object, whether the task folder holds that file.
    int IsAutoRunTaskExist(const std::wstring& taskName);

    // The service flag: CheckScheduleService's answer when the object was built.
    BOOL m_bScheduleService;

private:
    // The item's file in the task folder.
    std::wstring TaskFile(const std::wstring& taskName) const;

    TaskSchedulerFactory m_factory;
    std::wstring m_taskFolder;
};
