/*
 * Runs the sensor alarm on two threads. A worker compares the records of the current sensor block
 * with their limits once per period and posts to a hidden window only when the siren should change
 * state. The window's thread owns the timer that sounds the tones, while the worker also silences
 * the speaker after a pass with nothing out of range. The job must be stopped before its window is
 * retired and the object freed, which is the order DestroyAlarm keeps.
 */
#include "monitor_library/alarm.h"

#include <algorithm>
#include <mutex>

using namespace hwm;

namespace {

// The abort flags of all jobs share one lock.
std::mutex& AbortLock() {
    static std::mutex lock;
    return lock;
}

// One more reference to the DLL this code lies in; none in a program.
HMODULE ReferenceOwnDll() {
    // The allocation base of an address inside a module is that module's handle; if it equals the
    // program's own handle, there is nothing to keep loaded.
    MEMORY_BASIC_INFORMATION info = {};
    if (!VirtualQuery(reinterpret_cast<LPCVOID>(&ReferenceOwnDll), &info, sizeof info)) return nullptr;
    HMODULE own = static_cast<HMODULE>(info.AllocationBase);
    if (!own || own == GetModuleHandleW(nullptr)) return nullptr;
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(own, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    // Loading a module that is already mapped only raises its reference count.
    return LoadLibraryW(path);
}

}  // namespace

// ---- the alarm check ----

namespace hwm {

namespace {

// Whether record i counts out of range in this pass; outAsRead compares the
// value the read gave (the failed read's value when failed).
bool Judge(std::vector<uint8_t>& lastOut, int i, bool watched, bool failed, bool outAsRead) {
    uint8_t& last = lastOut[static_cast<size_t>(i)];
    if (!watched) {
        last = 0;
        return false;
    }
    // A failed read leaves the memory untouched. With limits 0 to 80, a temperature of 90 sets it
    // to 1; a failed read then compares as 0, which is in range, yet the result stays true. After
    // a good reading of 40 the same failure gives false.
    if (failed) return outAsRead || last != 0;
    last = outAsRead ? 1 : 0;
    return outAsRead;
}

// The records of one kind; false when the job was told to stop.
template <typename Record, typename Compare, typename Stop>
bool CheckGroup(const Record* records, int count, SensorKind kind, const CKvcxhnSIOModel& model,
                std::vector<uint8_t>& lastOut, Compare outAsRead, Stop stopNow, bool* out) {
    if (!records) return true;
    // Entries of earlier passes survive the resize and new ones start at 0; a negative count
    // becomes an empty group.
    lastOut.resize(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        bool failed = model.ReadFailed(kind, i);
        // The loop goes on after a hit, so that the remembered state of the later records stays
        // current.
        if (Judge(lastOut, i, Watched(records[i].head), failed, outAsRead(records[i], failed))) *out = true;
        if (stopNow()) return false;
    }
    return true;
}

}  // namespace

AlarmCheck::Result AlarmCheck::Pass(const HwmInfo& info, const CKvcxhnSIOModel& model,
                                    const std::function<bool()>& stop) {
    // Calling an empty std::function throws, so it is tested first.
    auto stopNow = [&stop]() { return stop && stop(); };
    bool out = false;
    auto volts = [](const VoltageSensor& v, bool) { return Outside(v.value, v.lowLimit, v.highLimit); };
    auto fans = [](const FanSensor& f, bool) { return Outside(f.speed, f.lowLimit, f.highLimit); };
    auto temps = [](const TempSensor& t, bool failed) {
        return Outside(failed ? 0 : t.temperature, t.lowLimit, t.highLimit);
    };
    // Asking again after the group covers an empty one, where the loop never asks. A stop wins
    // over a record already found out of range.
    if (!CheckGroup(info.voltages, info.voltageCount, SensorKind::Voltage, model, lastOut_[0], volts, stopNow, &out) ||
        stopNow())
        return kStopped;
    if (!CheckGroup(info.fans, info.fanCount, SensorKind::Fan, model, lastOut_[1], fans, stopNow, &out) || stopNow())
        return kStopped;
    if (!CheckGroup(info.temps, info.tempCount, SensorKind::Temperature, model, lastOut_[2], temps, stopNow, &out) ||
        stopNow())
        return kStopped;
    return out ? kOutOfRange : kInRange;
}

}  // namespace hwm

// ---- CThreadJob ----

CThreadJob::CThreadJob() { wake_ = CreateEventW(nullptr, TRUE, FALSE, nullptr); }

// Closes the events without stopping a worker, so StopJob must have run before.
CThreadJob::~CThreadJob() {
    if (event_) CloseHandle(event_);
    if (wake_) CloseHandle(wake_);
}

BOOL CThreadJob::StartJob(HWND owner, int param1, int param2, DWORD periodMs, LPCWSTR text) {
    if (thread_) return FALSE;
    owner_ = owner;
    param1_ = param1;
    param2_ = param2;
    period_ = periodMs;
    lstrcpynW(text_, text ? text : L"", 128);
    InterlockedExchange(&stop_, 0);
    SetAbort(0);
    exitCode_ = 0;
    // The event is manual-reset and stays set after a stop; left so, it would make every Pause
    // return at once.
    if (wake_) ResetEvent(wake_);

    InterlockedIncrement(&startCounter_);
    // Unnamed: no other job or process can share or set it.
    event_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (event_) ResetEvent(event_);

    // In a DLL the worker keeps the module loaded while it runs, so that
    // unloading the library never pulls the code from under a live thread.
    module_ = ReferenceOwnDll();
    // Created suspended so that auto-delete is off before the worker can finish; otherwise the
    // thread object could free itself while StopJob still needs it.
    thread_ = AfxBeginThread(&CThreadJob::ThreadEntry, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!thread_) {
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
        if (event_) CloseHandle(event_);
        event_ = nullptr;
        InterlockedDecrement(&startCounter_);
        return FALSE;
    }
    thread_->m_bAutoDelete = FALSE;
    thread_->ResumeThread();
    return TRUE;
}

UINT __cdecl CThreadJob::ThreadEntry(LPVOID p) {
    CThreadJob* job = static_cast<CThreadJob*>(p);
    HMODULE module = job->module_;
    UINT code = job->Run();
    job->exitCode_ = code;
    HANDLE done = job->event_;
    // The job object may be gone once its end event is set: nothing of it is
    // touched afterwards.
    if (done) SetEvent(done);
    // Releases the reference and ends the thread in one call, so nothing returns into code that
    // may just have been unmapped.
    if (module) FreeLibraryAndExitThread(module, code);
    return code;
}

// The wait for the end event has no limit, so Run must return once the flags are set, and the
// worker must never call this itself. A further call finds neither event nor thread and returns
// the stored code.
UINT CThreadJob::StopJob() {
    SetAbort(1);
    RequestStop();
    if (event_) {
        WaitForSingleObject(event_, INFINITE);
        CloseHandle(event_);
        event_ = nullptr;
    }
    if (thread_) {
        InterlockedDecrement(&startCounter_);
        WaitForSingleObject(thread_->m_hThread, 5000);
        DWORD code = exitCode_;
        if (GetExitCodeThread(thread_->m_hThread, &code) && code != STILL_ACTIVE) exitCode_ = code;
        delete thread_;
        thread_ = nullptr;
    }
    return exitCode_;
}

void CThreadJob::RequestStop() {
    {
        std::lock_guard<std::mutex> hold(AbortLock());
        abort_ = 1;
    }
    InterlockedExchange(&stop_, 1);
    // Set after the flags, so the woken worker finds them; a request made before Pause still ends
    // that wait.
    if (wake_) SetEvent(wake_);
}

void CThreadJob::SetAbort(int value) {
    std::lock_guard<std::mutex> hold(AbortLock());
    abort_ = value;
}

int CThreadJob::GetAbort() {
    std::lock_guard<std::mutex> hold(AbortLock());
    return abort_;
}

// Stays TRUE from StartJob until StopJob, even if the worker has already returned.
BOOL CThreadJob::IsRunning() { return thread_ != nullptr; }

void CThreadJob::Pause() {
    if (wake_) WaitForSingleObject(wake_, period_);
    else Sleep(period_);
}

// ---- CAlarmObject ----

BEGIN_MESSAGE_MAP(CAlarmObject, CThreadJob)
    ON_WM_TIMER()
    ON_MESSAGE(CAlarmObject::kMsgSirenOn, &CAlarmObject::OnSirenOn)
    ON_MESSAGE(CAlarmObject::kMsgSirenOff, &CAlarmObject::OnSirenOff)
    ON_MESSAGE(CAlarmObject::kMsgRetire, &CAlarmObject::OnRetire)
END_MESSAGE_MAP()

CAlarmObject::CAlarmObject(HwmContext& context, const CKvcxhnSIOModel& model) : context_(context), model_(model) {}

CAlarmObject::~CAlarmObject() = default;

BOOL CAlarmObject::CreateAlarmWindow() {
    HWND parent = context_.hostWindow ? context_.hostWindow->m_hWnd : nullptr;
    if (!parent) return FALSE;
    if (!CreateEx(0, nullptr, L"", WS_CHILD, 0, 0, 0, 0, parent, nullptr)) return FALSE;
    window_ = m_hWnd;
    return TRUE;
}

bool CAlarmObject::CheckPass(const HwmInfo& info, bool* outOfRange) {
    AlarmCheck::Result result = check_.Pass(info, model_, [this] { return StopRequested() || GetAbort() != 0; });
    if (result == AlarmCheck::kOutOfRange) {
        *outOfRange = true;
        SirenWanted(true);
    }
    return result != AlarmCheck::kStopped;
}

// The timer lives on the window's thread: the worker only posts there.
void CAlarmObject::SirenWanted(bool on) {
    // Only changes are posted: ten passes out of range in a row send one message.
    if (on == sirenRequested_) return;
    sirenRequested_ = on;
    if (window_) ::PostMessageW(window_, on ? kMsgSirenOn : kMsgSirenOff, 0, 0);
}

UINT CAlarmObject::Run() {
    while (!StopRequested()) {
        // Fetched anew for each pass, since the block may be replaced or not set yet.
        HwmInfo* info = context_.sensorBlock;
        if (info) {
            bool outOfRange = false;
            if (!CheckPass(*info, &outOfRange)) break;
            if (!outOfRange) {
                SirenWanted(false);
                StopBeep(*context_.io);
            }
        }
        Pause();
    }
    // Both ways out of the loop lead here. This also resets the requested state, so a restarted
    // job can ask for the siren again.
    SirenWanted(false);
    StopBeep(*context_.io);
    return 0;
}

void CAlarmObject::StopSirenHere() {
    if (timerId_) KillTimer(timerId_);
    timerId_ = 0;
    toneSwitch_ = 0;
    StopBeep(*context_.io);
}

void CAlarmObject::OnTimer(UINT_PTR id) {
    // A tick already queued when the timer was killed finds timerId_ at 0 and cannot restart the
    // tone.
    if (id == timerId_ && timerId_ != 0) {
        // Each tone lasts one 500 ms tick, so the pair repeats every second.
        if (toneSwitch_ == 0) StartBeep(*context_.io, 4, 23);
        else StartBeep(*context_.io, 2, 11);
        toneSwitch_ = toneSwitch_ ? 0 : 1;
    }
    CWnd::OnTimer(id);
}

LRESULT CAlarmObject::OnSirenOn(WPARAM, LPARAM) {
    if (!timerId_) timerId_ = SetTimer(1, 500);
    return 0;
}

LRESULT CAlarmObject::OnSirenOff(WPARAM, LPARAM) {
    StopSirenHere();
    return 0;
}

LRESULT CAlarmObject::OnRetire(WPARAM, LPARAM) {
    StopSirenHere();
    DestroyWindow();
    return 0;
}

BOOL CAlarmObject::RetireWindow(bool mayWait) {
    HWND hwnd = m_hWnd;
    // Cleared first, so that SirenWanted has no window to post to.
    window_ = nullptr;
    if (!hwnd || !IsWindow(hwnd)) return TRUE;
    if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
        StopSirenHere();
        DestroyWindow();
        return m_hWnd == nullptr;
    }
    if (mayWait) {
        DWORD_PTR ignored = 0;
        // Only the thread that created a window can destroy it. The time limit keeps a hung one
        // from blocking the caller, and success is judged by the window, not by this call's
        // result.
        SendMessageTimeoutW(hwnd, kMsgRetire, 0, 0, SMTO_NORMAL, 5000, &ignored);
        if (m_hWnd == nullptr || !IsWindow(hwnd)) return TRUE;
    }
    // Left behind as an inert window: its messages no longer reach this code.
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&::DefWindowProcW));
    // Timer ticks no longer reach OnTimer, so a sounding tone has to be ended here.
    StopBeep(*context_.io);
    return FALSE;
}

// ---- the model's alarm slots ----

BOOL CKvcxhnSIOModel::CreateAlarm() {
    DestroyAlarm();
    alarm_ = new CAlarmObject(context_, *this);
    // On FALSE the object remains, and its job can still be started but has no window to sound the
    // siren.
    return alarm_->CreateAlarmWindow();
}

void CKvcxhnSIOModel::DestroyAlarm() {
    if (!alarm_) return;
    // The worker uses this object and the model, so it has to end before either goes away.
    if (alarm_->IsRunning()) StopAlarmJob();
    // A window that could not be taken down stays bound to its object: both
    // are left rather than freed under it.
    if (alarm_->RetireWindow(!context_.unloading)) delete alarm_;
    alarm_ = nullptr;
}

BOOL CKvcxhnSIOModel::StartAlarmJob() {
    if (!alarm_) return FALSE;
    return alarm_->StartJob(nullptr, 0, 0, 500, nullptr);
}

void CKvcxhnSIOModel::StopAlarmJob() {
    if (!alarm_ || !alarm_->IsRunning()) return;
    alarm_->SetAbort(1);
    alarm_->StopJob();
}

bool CKvcxhnSIOModel::AlarmJobRunning() const { return alarm_ && alarm_->IsRunning(); }
