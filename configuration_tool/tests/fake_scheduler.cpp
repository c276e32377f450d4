/*
 * Implements the Task Scheduler's COM interfaces in memory, over one World that a test scripts
 * beforehand and reads afterwards. Factory hands out a Scheduler, whose NewWorkItem and Activate
 * give a Task that works on its own copy of an Item. Triggers edit that copy too, and only a save
 * through Persist puts it among the saved items. Steps that can be scripted to fail ask Fails
 * before they change an item or create an object. Call Reset between tests, once the objects of
 * the last one are released, because their destructors still count in the World.
 */
#include "fake_scheduler.h"

#include <objbase.h>

namespace fake {

namespace {

// Shared by all the objects here without a lock, and the reference counts are plain integers, so
// calls must stay on one thread.
World g_world;

// The import libraries carry no definition of this one.
const IID kIidEnumWorkItems = {0x148BD528, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};

// No caller asks about Step::None, so with failAt left at its default nothing fails.
bool Fails(Step step) { return g_world.failAt == step; }

// The caller owns the copy and frees it with CoTaskMemFree, as COM expects of returned strings.
// Gives null when the allocation fails.
LPWSTR CopyOut(const std::wstring& text) {
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (out) memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return out;
}

// Reference counting shared by the fakes; each live object is counted.
template <class Interface>
class Counted : public Interface {
public:
    Counted() { ++g_world.liveObjects; }
    // Virtual because Release deletes through this base: the derived destructor has to run to give
    // back the reference it holds on its task.
    virtual ~Counted() { --g_world.liveObjects; }
    ULONG WINAPI AddRef() override { return ++m_refs; }
    ULONG WINAPI Release() override {
        // Kept in a local, since m_refs no longer exists after the delete.
        ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

private:
    // Starts with the creator's reference, so a new object is handed out without a further AddRef.
    ULONG m_refs = 1;
};

class Task;

// Stands for one trigger of a task. It holds a reference on the task, so the task outlives it even
// when the caller releases the task first.
class Trigger : public Counted<ITaskTrigger> {
public:
    Trigger(Task* task, WORD index);
    ~Trigger() override;
    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_ITaskTrigger) {
            AddRef();
            *out = static_cast<ITaskTrigger*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT WINAPI SetTrigger(const PTASK_TRIGGER trigger) override;
    HRESULT WINAPI GetTrigger(PTASK_TRIGGER) override { return E_NOTIMPL; }
    HRESULT WINAPI GetTriggerString(LPWSTR*) override { return E_NOTIMPL; }

private:
    Task* m_task;
    // An index rather than a pointer, because adding another trigger may move the vector's
    // elements. It stays valid since triggers are only appended.
    WORD m_index;
};

class Persist;

// Edits a private copy of an item. A setter that fails midway therefore leaves the stored item
// untouched, and changes that are never saved are lost with the object.
class Task : public Counted<ITask> {
public:
    Task(const std::wstring& name, const Item& item, bool fresh) : m_name(name), m_item(item), m_fresh(fresh) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override;

    // The flag does not change after a save, so saving a new task twice asks about FirstSave both
    // times. A successful save replaces the whole stored item of that name, triggers included.
    HRESULT Save() {
        if (Fails(m_fresh ? Step::FirstSave : Step::SecondSave)) return g_world.failWith;
        g_world.saved[m_name] = m_item;
        return S_OK;
    }
    Item& item() { return m_item; }

// Makes one string setter that can fail at its own step and stores a null argument as an empty
// string.
#define FAKE_SET(method, step, field)                         \
    HRESULT WINAPI method(LPCWSTR value) override {           \
        if (Fails(Step::step)) return g_world.failWith;       \
        m_item.field = value ? value : L"";                   \
        return S_OK;                                          \
    }
    FAKE_SET(SetApplicationName, SetApplicationName, application)
    FAKE_SET(SetWorkingDirectory, SetWorkingDirectory, workingDirectory)
    FAKE_SET(SetParameters, SetParameters, parameters)
    FAKE_SET(SetComment, SetComment, comment)
#undef FAKE_SET
    HRESULT WINAPI SetFlags(DWORD flags) override {
        if (Fails(Step::SetFlags)) return g_world.failWith;
        m_item.flags = flags;
        return S_OK;
    }
    HRESULT WINAPI SetAccountInformation(LPCWSTR account, LPCWSTR password) override {
        if (Fails(Step::SetAccountInformation)) return g_world.failWith;
        if (password) return E_INVALIDARG;  // the task runs only while the user is logged on
        m_item.account = account ? account : L"";
        return S_OK;
    }
    HRESULT WINAPI CreateTrigger(WORD* index, ITaskTrigger** trigger) override {
        *trigger = nullptr;
        if (Fails(Step::CreateTrigger)) return g_world.failWith;
        TASK_TRIGGER blank = {};
        blank.cbTriggerSize = sizeof blank;
        // The slot exists from here on, so a task saved after SetTrigger failed would keep a blank
        // trigger. The first one gets index 0.
        m_item.triggers.push_back(blank);
        *index = static_cast<WORD>(m_item.triggers.size() - 1);
        *trigger = new Trigger(this, *index);
        return S_OK;
    }

    // Not used by the operations under test.
    HRESULT WINAPI DeleteTrigger(WORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetTriggerCount(WORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetTrigger(WORD, ITaskTrigger**) override { return E_NOTIMPL; }
    HRESULT WINAPI GetTriggerString(WORD, LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetRunTimes(const LPSYSTEMTIME, const LPSYSTEMTIME, WORD*, LPSYSTEMTIME*) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI GetNextRunTime(SYSTEMTIME*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetIdleWait(WORD, WORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetIdleWait(WORD*, WORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI Run() override { return E_NOTIMPL; }
    HRESULT WINAPI Terminate() override { return E_NOTIMPL; }
    HRESULT WINAPI EditWorkItem(HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetMostRecentRunTime(SYSTEMTIME*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetStatus(HRESULT*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetExitCode(DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetComment(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetCreator(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI GetCreator(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetWorkItemData(WORD, BYTE[]) override { return E_NOTIMPL; }
    HRESULT WINAPI GetWorkItemData(WORD*, BYTE**) override { return E_NOTIMPL; }
    HRESULT WINAPI SetErrorRetryCount(WORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetErrorRetryCount(WORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetErrorRetryInterval(WORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetErrorRetryInterval(WORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetFlags(DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetAccountInformation(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetApplicationName(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetParameters(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetWorkingDirectory(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetPriority(DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetPriority(DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetTaskFlags(DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetTaskFlags(DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetMaxRunTime(DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetMaxRunTime(DWORD*) override { return E_NOTIMPL; }

private:
    std::wstring m_name;
    Item m_item;
    // True for a task from NewWorkItem, false for one opened by Activate; it chooses the step that
    // Save can fail at.
    bool m_fresh;
};

// Defined after Task because both bodies need the complete class.
Trigger::Trigger(Task* task, WORD index) : m_task(task), m_index(index) { m_task->AddRef(); }
Trigger::~Trigger() { m_task->Release(); }

HRESULT WINAPI Trigger::SetTrigger(const PTASK_TRIGGER trigger) {
    if (Fails(Step::SetTrigger)) return g_world.failWith;
    // The structure must state its own size, so a caller that forgets to fill in cbTriggerSize is
    // refused.
    if (!trigger || trigger->cbTriggerSize != sizeof(TASK_TRIGGER)) return E_INVALIDARG;
    m_task->item().triggers[m_index] = *trigger;
    return S_OK;
}

// A separate object for IPersistFile that passes saving on to its task. It is counted on its own
// and keeps the task alive, so forgetting to release one leaves two live objects.
class Persist : public Counted<IPersistFile> {
public:
    explicit Persist(Task* task) : m_task(task) { m_task->AddRef(); }
    ~Persist() override { m_task->Release(); }
    // The task answers for both, so asking either of them for IUnknown gives the same pointer, as
    // COM identity requires.
    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override { return m_task->QueryInterface(iid, out); }
    HRESULT WINAPI GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT WINAPI IsDirty() override { return E_NOTIMPL; }
    HRESULT WINAPI Load(LPCOLESTR, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI Save(LPCOLESTR file, BOOL remember) override {
        // A null file name with remember set means saving to the item's current file, the one form
        // accepted here.
        if (file || !remember) return E_INVALIDARG;  // saved where it was made
        return m_task->Save();
    }
    HRESULT WINAPI SaveCompleted(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT WINAPI GetCurFile(LPOLESTR*) override { return E_NOTIMPL; }

private:
    Task* m_task;
};

HRESULT WINAPI Task::QueryInterface(REFIID iid, void** out) {
    if (iid == IID_IUnknown || iid == IID_ITask || iid == IID_IScheduledWorkItem) {
        AddRef();
        *out = static_cast<ITask*>(this);
        return S_OK;
    }
    // Each request makes a new Persist, whose starting reference goes to the caller, so there is
    // no AddRef on this path.
    if (iid == IID_IPersistFile) {
        *out = static_cast<IPersistFile*>(new Persist(this));
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Takes its list when it is created: saved items in name order with .job added, then the World's
// other names unchanged. Saving or deleting items during an enumeration does not affect it.
class Names : public Counted<IEnumWorkItems> {
public:
    Names() {
        for (const auto& item : g_world.saved) m_names.push_back(item.first + L".job");
        m_names.insert(m_names.end(), g_world.others.begin(), g_world.others.end());
    }
    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == kIidEnumWorkItems) {
            AddRef();
            *out = static_cast<IEnumWorkItems*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Gives at most the wanted number of names, and S_FALSE once it falls short. With three names
    // and two wanted, the calls return 2 with S_OK, then 1 with S_FALSE. With only two names the
    // first call still returns S_OK, and the end shows as an empty batch on the next.
    HRESULT WINAPI Next(ULONG wanted, LPWSTR** names, ULONG* fetched) override {
        *names = nullptr;
        *fetched = 0;
        ULONG n = 0;
        while (n < wanted && m_next + n < m_names.size()) ++n;
        // Empty batches are recorded too, so a test can see how far the caller went on asking.
        g_world.batches.push_back(n);
        // An empty batch leaves the array null. Otherwise the caller frees each string and then
        // the array.
        if (n > 0) {
            *names = static_cast<LPWSTR*>(CoTaskMemAlloc(n * sizeof(LPWSTR)));
            for (ULONG i = 0; i < n; ++i) (*names)[i] = CopyOut(m_names[m_next + i]);
        }
        m_next += n;
        *fetched = n;
        return n == wanted ? S_OK : S_FALSE;
    }
    HRESULT WINAPI Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT WINAPI Reset() override { return E_NOTIMPL; }
    HRESULT WINAPI Clone(IEnumWorkItems**) override { return E_NOTIMPL; }

private:
    std::vector<std::wstring> m_names;
    size_t m_next = 0;
};

// Has no state of its own, so an item saved through one Scheduler is found through the next.
class Scheduler : public Counted<ITaskScheduler> {
public:
    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_ITaskScheduler) {
            AddRef();
            *out = static_cast<ITaskScheduler*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT WINAPI Enum(IEnumWorkItems** items) override {
        *items = nullptr;
        if (Fails(Step::Enum)) return g_world.failWith;
        *items = new Names;
        return S_OK;
    }
    HRESULT WINAPI Activate(LPCWSTR name, REFIID iid, IUnknown** out) override {
        *out = nullptr;
        if (Fails(Step::Activate)) return g_world.failWith;
        // The key is the name as given to NewWorkItem, matched exactly and without the .job that
        // Names adds.
        auto found = g_world.saved.find(name);
        if (found == g_world.saved.end()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        if (iid != IID_ITask) return E_NOINTERFACE;
        *out = new Task(name, found->second, false);
        return S_OK;
    }
    // A Task already open keeps its copy, and saving it afterwards brings the item back.
    HRESULT WINAPI Delete(LPCWSTR name) override {
        return g_world.saved.erase(name) ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    // Like some schedulers, an item of the same name is replaced, not refused.
    HRESULT WINAPI NewWorkItem(LPCWSTR name, REFCLSID cls, REFIID iid, IUnknown** out) override {
        *out = nullptr;
        // Counted before the scripted failure, so failed attempts show as well.
        ++g_world.newWorkItemCalls;
        if (Fails(Step::NewWorkItem)) return g_world.failWith;
        // Nothing is stored yet: the task starts from an empty Item, and an older item of that
        // name stays until the new one is saved.
        if (cls != CLSID_CTask || iid != IID_ITask) return E_INVALIDARG;
        *out = new Task(name, Item(), true);
        return S_OK;
    }
    HRESULT WINAPI SetTargetComputer(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI GetTargetComputer(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI AddWorkItem(LPCWSTR, IScheduledWorkItem*) override { return E_NOTIMPL; }
    HRESULT WINAPI IsOfType(LPCWSTR, REFIID) override { return E_NOTIMPL; }
};

}  // namespace

World& TheWorld() { return g_world; }

// An object that outlives this call takes liveObjects from 0 to -1 when it goes.
void Reset() { g_world = World(); }

// Counts failed calls too. On success the caller owns the single reference; on failure it gets
// null and the error COM gives for a class that is not registered.
HRESULT Factory(ITaskScheduler** scheduler) {
    ++g_world.factoryCalls;
    *scheduler = nullptr;
    if (g_world.factoryFails) return REGDB_E_CLASSNOTREG;
    *scheduler = new Scheduler;
    return S_OK;
}

}  // namespace fake
