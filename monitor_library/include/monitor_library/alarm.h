// The alarm job: a worker thread that checks the tool's sensor records every
// 500 ms, and a hidden child window whose timer alternates the two siren
// tones on the PC speaker while any watched sensor is out of range.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "fx/fx.h"
#include "monitor_library/sio_model.h"

class CWinThread;

namespace hwm {

template <typename T>
bool Outside(T value, T low, T high) {
    return value > high || value < low;
}

// A record takes part when it is present and its alarm is on; it is out of
// range strictly above its high or below its low limit.
inline bool Watched(const HwmSensorHead& head) { return head.present != 0 && head.alarmOn != 0; }
inline bool OutOfRange(const VoltageSensor& v) { return Watched(v.head) && Outside(v.value, v.lowLimit, v.highLimit); }
inline bool OutOfRange(const FanSensor& f) { return Watched(f.head) && Outside(f.speed, f.lowLimit, f.highLimit); }
inline bool OutOfRange(const TempSensor& t) {
    return Watched(t.head) && Outside(t.temperature, t.lowLimit, t.highLimit);
}

// One pass of the alarm check over the tool's records. A sensor whose chip
// did not answer is compared as a failed read reads: 0 V and 0 rpm, as the
// records show them, and 0 degrees for a temperature, which the records show
// as no reading. One that was out of range at its last reading stays out
// while its reads fail: a chip that stops answering never silences an alarm.
class AlarmCheck {
public:
    enum Result { kInRange, kOutOfRange, kStopped };
    // stop is asked after every record and after each group (may be empty).
    Result Pass(const HwmInfo& info, const CKvcxhnSIOModel& model, const std::function<bool()>& stop);

private:
    std::vector<uint8_t> lastOut_[3];  // per kind: out of range at the last reading
};

}  // namespace hwm

// A worker thread with a start, a stop, an abort flag and an end event.
class CThreadJob : public CWnd {
public:
    CThreadJob();
    ~CThreadJob() override;

    virtual UINT Run() = 0;
    // Nonzero when the worker thread was created. owner may be null.
    virtual BOOL StartJob(HWND owner, int param1, int param2, DWORD periodMs, LPCWSTR text);
    // Sets the abort and stop flags, waits for the worker's end event and for
    // the thread itself, and gives the worker's exit code (0 without one).
    virtual UINT StopJob();
    virtual void SetAbort(int value);
    virtual int GetAbort();
    virtual BOOL IsRunning();

    // Sets the flags and wakes the worker without waiting for it.
    void RequestStop();

    LONG StartCount() const { return startCounter_; }

protected:
    bool StopRequested() const { return stop_ != 0; }
    // Waits one period, or less when the job is told to stop.
    void Pause();

    volatile LONG startCounter_ = 0;
    HWND owner_ = nullptr;
    int param1_ = 0;
    UINT exitCode_ = 0;
    volatile LONG stop_ = 0;
    int abort_ = 0;
    int param2_ = 0;
    DWORD period_ = 0;
    wchar_t text_[128] = {};
    CWinThread* thread_ = nullptr;
    HANDLE event_ = nullptr;

private:
    static UINT __cdecl ThreadEntry(LPVOID job);
    HANDLE wake_ = nullptr;
    HMODULE module_ = nullptr;  // kept loaded by the worker while it runs
};

class CAlarmObject : public CThreadJob {
public:
    CAlarmObject(hwm::HwmContext& context, const CKvcxhnSIOModel& model);
    ~CAlarmObject() override;

    // The hidden child window of the host window; FALSE without one.
    virtual BOOL CreateAlarmWindow();

    UINT Run() override;

    // On the window's thread: stops the siren and silences the speaker, then
    // destroys the window. From another thread the window's own thread is
    // asked to do it when mayWait; otherwise, or when that fails, the window
    // is left inert (default processing only). TRUE when no window is left.
    BOOL RetireWindow(bool mayWait);

    UINT_PTR TimerId() const { return timerId_; }
    int ToneSwitch() const { return toneSwitch_; }

    // Private messages from the worker to the window's thread.
    static const UINT kMsgSirenOn = WM_APP + 0x2A1;
    static const UINT kMsgSirenOff = WM_APP + 0x2A2;
    static const UINT kMsgRetire = WM_APP + 0x2A3;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnSirenOn(WPARAM, LPARAM);
    afx_msg LRESULT OnSirenOff(WPARAM, LPARAM);
    afx_msg LRESULT OnRetire(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    // One pass over the records; false when the job was told to stop.
    bool CheckPass(const HwmInfo& info, bool* outOfRange);
    void SirenWanted(bool on);
    void StopSirenHere();

    hwm::HwmContext& context_;
    const CKvcxhnSIOModel& model_;
    hwm::AlarmCheck check_;  // worker side
    UINT_PTR timerId_ = 0;
    int toneSwitch_ = 0;
    HWND window_ = nullptr;  // for the worker's posts
    bool sirenRequested_ = false;  // worker side
};
