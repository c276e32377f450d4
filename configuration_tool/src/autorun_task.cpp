/*
 * Creates, finds and deletes the log-on task through the COM objects of Task Scheduler 1.0. Each
 * operation that reaches the scheduler opens a SchedulerSession, which holds COM and the scheduler
 * object for that one call. Creation goes through look-up, new item, first save, fill-in and
 * second save, and a failure after the first save takes the item out again. Search and deletion
 * fall back to the item's .job file in the task folder when no scheduler object can be had;
 * creation has no such fallback and also needs the service flag read in the constructor.
 */
#include <lmcons.h>

#include "configuration_tool/autorun.h"

const wchar_t kTaskParameters[] = L"-AutoRun";
const wchar_t kTaskComment[] = L"This task is used for \"Halden Panel\" auto executes when system logged on.";

namespace {

// The scheduler answers this when an item of the name exists already.
const HRESULT kItemExists = static_cast<HRESULT>(0x80070050);  // ERROR_FILE_EXISTS

template <class T>
void Release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// COM for one operation on this thread, and the scheduler object.
class SchedulerSession {
public:
    // CoInitialize returns S_FALSE when the thread is already initialised in the same mode; that
    // counts as success and must still be matched by CoUninitialize. When it fails, the factory is
    // not called and get() gives null.
    explicit SchedulerSession(TaskSchedulerFactory factory) {
        HRESULT hr = CoInitialize(nullptr);
        m_com = SUCCEEDED(hr);
        if (m_com && FAILED(factory(&m_scheduler))) m_scheduler = nullptr;
    }
    ~SchedulerSession() {
        // The scheduler goes before CoUninitialize: a COM object must not be released once its
        // library may have been unloaded.
        Release(m_scheduler);
        if (m_com) CoUninitialize();
    }
    SchedulerSession(const SchedulerSession&) = delete;
    SchedulerSession& operator=(const SchedulerSession&) = delete;

    ITaskScheduler* get() const { return m_scheduler; }

private:
    bool m_com = false;
    ITaskScheduler* m_scheduler = nullptr;
};

// Whether the scheduler lists an item whose file name is name + ".job".
// Item names are file names, so case does not matter.
bool ItemExists(ITaskScheduler* scheduler, const std::wstring& name) {
    const std::wstring file = name + L".job";
    IEnumWorkItems* items = nullptr;
    if (FAILED(scheduler->Enum(&items)) || !items) return false;
    bool found = false;
    for (;;) {
        LPWSTR* names = nullptr;
        ULONG fetched = 0;
        HRESULT hr = items->Next(10, &names, &fetched);
        if (FAILED(hr)) break;
        if (names) {
            // Next allocates the array and the names in it, so each name and then the array goes
            // back through CoTaskMemFree. A match does not leave this loop early, or the remaining
            // names of the batch would leak.
            for (ULONG i = 0; i < fetched; ++i) {
                if (names[i] && lstrcmpiW(names[i], file.c_str()) == 0) found = true;
                CoTaskMemFree(names[i]);
            }
            CoTaskMemFree(names);
        }
        // S_FALSE: fewer than asked for, the list is done.
        if (found || hr != S_OK || fetched == 0) break;
    }
    items->Release();
    return found;
}

HRESULT SaveItem(ITask* task) {
    IPersistFile* file = nullptr;
    HRESULT hr = task->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (FAILED(hr)) return hr;
    hr = file->Save(nullptr, TRUE);
    file->Release();
    return hr;
}

// Everything after the new item's first save; the caller deletes the item
// when this fails.
HRESULT FillItem(ITaskScheduler* scheduler, const std::wstring& applicationPath, const std::wstring& taskName,
                 const std::wstring& accountName) {
    ITask* task = nullptr;
    // Activate opens the item by name from its saved file, which is why the caller saves it once
    // before coming here.
    HRESULT hr = scheduler->Activate(taskName.c_str(), IID_ITask, reinterpret_cast<IUnknown**>(&task));
    if (FAILED(hr) || !task) return FAILED(hr) ? hr : E_POINTER;
    const std::wstring folder = TaskWorkingDirectory(applicationPath);
    ITaskTrigger* trigger = nullptr;
    WORD triggerIndex = 0;
    TASK_TRIGGER settings = LogonTrigger();
    // The chain stops at the first failing call and hr keeps that call's code, so SaveItem runs
    // only on a completely filled item. The null password goes with kTaskFlags: a task that runs
    // only while its user is logged on needs no stored password.
    if (SUCCEEDED(hr = task->SetApplicationName(applicationPath.c_str())) &&
        SUCCEEDED(hr = task->SetWorkingDirectory(folder.c_str())) && SUCCEEDED(hr = task->SetFlags(kTaskFlags)) &&
        SUCCEEDED(hr = task->SetAccountInformation(accountName.c_str(), nullptr)) &&
        SUCCEEDED(hr = task->SetParameters(kTaskParameters)) && SUCCEEDED(hr = task->SetComment(kTaskComment)) &&
        SUCCEEDED(hr = task->CreateTrigger(&triggerIndex, &trigger)) &&
        SUCCEEDED(hr = trigger ? trigger->SetTrigger(&settings) : E_POINTER))
        hr = SaveItem(task);
    Release(trigger);
    Release(task);
    return hr;
}

}  // namespace

TASK_TRIGGER LogonTrigger() {
    TASK_TRIGGER t = {};
    t.cbTriggerSize = sizeof(TASK_TRIGGER);
    t.wBeginYear = 2005;
    t.wBeginMonth = 1;
    t.wBeginDay = 1;
    t.TriggerType = TASK_EVENT_TRIGGER_AT_LOGON;
    return t;
}

std::wstring TaskWorkingDirectory(const std::wstring& applicationPath) {
    size_t slash = applicationPath.find_last_of(L'\\');
    return slash == std::wstring::npos ? applicationPath : applicationPath.substr(0, slash);
}

std::wstring GetCurrentUserName() {
    wchar_t name[UNLEN + 1] = {};
    DWORD size = UNLEN + 1;
    if (!GetUserNameW(name, &size)) return std::wstring();
    return name;
}

std::wstring TaskNameForUser(const std::wstring& userName) {
    return userName.empty() ? std::wstring() : L"KorvaneHaldenPanel" + userName;
}

HRESULT CreateSystemTaskScheduler(ITaskScheduler** scheduler) {
    *scheduler = nullptr;
    return CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                            reinterpret_cast<void**>(scheduler));
}

std::wstring SchedulerTaskFolder() {
    wchar_t windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    // When the buffer is too small the return value is the size needed, so n >= MAX_PATH means no
    // usable path. The empty result makes TaskFile return empty too, which turns the file fallback
    // off.
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    return std::wstring(windows) + L"\\Tasks";
}

BOOL CheckScheduleService() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return FALSE;
    BOOL ok = FALSE;
    if (SC_HANDLE service = OpenServiceW(manager, L"Schedule", SERVICE_START | SERVICE_QUERY_STATUS)) {
        SERVICE_STATUS status = {};
        if (QueryServiceStatus(service, &status))
            ok = status.dwCurrentState == SERVICE_RUNNING || StartServiceW(service, 0, nullptr);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return ok;
}

// The check runs once, here, and only CreateAutoRunTask reads the flag; a service started or
// stopped later does not change it. A null check counts as FALSE.
CAutoRunObject::CAutoRunObject(ScheduleServiceCheck check, TaskSchedulerFactory factory,
                               const std::wstring& taskFolder)
    : m_bScheduleService(check ? check() : FALSE), m_factory(factory), m_taskFolder(taskFolder) {}

std::wstring CAutoRunObject::TaskFile(const std::wstring& taskName) const {
    if (m_taskFolder.empty() || taskName.empty()) return std::wstring();
    return m_taskFolder + L"\\" + taskName + L".job";
}

CAutoRunObject::~CAutoRunObject() = default;

int CAutoRunObject::CreateAutoRunTask(const std::wstring& applicationPath, const std::wstring& taskName,
                                      const std::wstring& accountName) {
    if (!m_bScheduleService || taskName.empty()) return 0;
    SchedulerSession session(m_factory);
    ITaskScheduler* scheduler = session.get();
    if (!scheduler) return 0;
    // Look first: an existing task is kept as it is (some schedulers'
    // NewWorkItem replaces an item of the same name instead of failing).
    if (ItemExists(scheduler, taskName)) return 1;

    ITask* task = nullptr;
    HRESULT hr = scheduler->NewWorkItem(taskName.c_str(), CLSID_CTask, IID_ITask, reinterpret_cast<IUnknown**>(&task));
    if (FAILED(hr) || !task) {
        Release(task);
        // Another process can make the item between the look-up and NewWorkItem; kItemExists then
        // still means that a task is there, so the answer is 1.
        return hr == kItemExists ? 1 : 0;
    }
    // NewWorkItem makes the item in memory only; this save writes the file that FillItem needs. If
    // it fails, no deletion is tried.
    hr = SaveItem(task);
    Release(task);
    if (FAILED(hr)) return 0;
    if (FAILED(FillItem(scheduler, applicationPath, taskName, accountName))) {
        // No half-made task stays behind.
        scheduler->Delete(taskName.c_str());
        return 0;
    }
    return 1;
}

// Where the scheduler object cannot be had, its items are still the files
// of its task folder: a task made while its service ran stays findable and
// removable while the service is off.

int CAutoRunObject::DeleteAutoRunTask(const std::wstring& taskName) {
    {
        SchedulerSession session(m_factory);
        if (session.get()) {
            if (!taskName.empty()) session.get()->Delete(taskName.c_str());
            return 1;
        }
    }
    const std::wstring file = TaskFile(taskName);
    if (file.empty()) return 0;
    // Success is judged by the file being gone, not by DeleteFileW's answer, so a file that was
    // never there also gives 1.
    DeleteFileW(file.c_str());
    return GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

int CAutoRunObject::IsAutoRunTaskExist(const std::wstring& taskName) {
    if (taskName.empty()) return 0;
    {
        SchedulerSession session(m_factory);
        if (session.get()) return ItemExists(session.get(), taskName) ? 1 : 0;
    }
    const std::wstring file = TaskFile(taskName);
    const DWORD attributes = file.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}
