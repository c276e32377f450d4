#include "engine/cpu_clock.h"

#include <mmsystem.h>

#include <algorithm>
#include <cmath>

namespace oc {

ClockProcessState& ProcessClockState() {
    static ClockProcessState state;
    return state;
}

double ChooseCpuClock(uint64_t tscDelta, double counterSeconds, double mmSeconds) {
    bool hasQ = counterSeconds > 0, hasM = mmSeconds > 0;
    double fq = hasQ ? static_cast<double>(tscDelta) / counterSeconds / 1000000.0 : 0;
    double fm = hasM ? static_cast<double>(tscDelta) / mmSeconds / 1000000.0 : 0;
    if (hasQ && hasM) return 0.995 * fm < fq && fq < 1.005 * fm ? fq : fm;
    return hasQ ? fq : fm;
}

bool RampWanted(const ClockRamp& ramp, int slider, double chip) {
    return slider != ramp.sliderFrom || std::fabs(chip - ramp.chipFrom) >= 0.5;
}

double NextRampStep(double position, int target) {
    if (position < target) return std::min(std::floor(position) + 1.0, static_cast<double>(target));
    if (position > target) return std::max(std::ceil(position) - 1.0, static_cast<double>(target));
    return target;
}

namespace {

// The finest multimedia timer resolution for the duration of a measurement.
class FineTimer {
public:
    FineTimer() {
        TIMECAPS caps = {};
        if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR && timeBeginPeriod(caps.wPeriodMin) == TIMERR_NOERROR)
            period_ = caps.wPeriodMin;
    }
    ~FineTimer() {
        if (period_) timeEndPeriod(period_);
    }

private:
    UINT period_ = 0;
};

// Waits for the event while answering messages that other threads send to
// this one (the clock thread's slider requests land here while the window
// thread waits for it).
bool WaitDispatchingSent(HANDLE event, DWORD boundMs) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= boundMs) return false;
        DWORD r = MsgWaitForMultipleObjects(1, &event, FALSE, boundMs - elapsed, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0) return true;
        if (r != WAIT_OBJECT_0 + 1) return false;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace

struct CRealCpuClock::Shared {
    uint32_t boardType = 0;
    WORD smbusBase = 0;
    std::shared_ptr<ChipAccess> io;
    std::shared_ptr<CpuIdQueries> cpu;
    std::shared_ptr<TimeSources> time;
    ClockProcessState* state = nullptr;
    std::unique_ptr<CKRClockgenModule> driver;

    std::wstring name;
    int32_t scaling = 0;
    double reference = 0;
    DWORD period = 3000;

    HANDLE done = nullptr;
    HANDLE stop = nullptr;
    HANDLE thread = nullptr;
    DWORD stopBound = kStopBoundMs;
    volatile LONG applyCount = 0;

    std::timed_mutex hostLock;
    OcDialogSide* host = nullptr;

    ~Shared() {
        driver.reset();
        if (thread) CloseHandle(thread);
        if (stop) CloseHandle(stop);
        if (done) CloseHandle(done);
    }

    template <typename Fn>
    void WithHost(Fn fn) {
        std::lock_guard<std::timed_mutex> hold(hostLock);
        if (host) fn(*host);
    }
    bool Stopping() const { return WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; }

    void Measure(ClockReading* r);
    void ShowBase();
    void ShowPcie(int32_t mhz);
    enum class Round { Idle, Stepped, NoAnswer };
    Round RampRound(ClockRamp& ramp, ClockSlider slider);
    double ReadChip(ClockSlider slider);
    void Run();
};

void CRealCpuClock::Shared::Measure(ClockReading* r) {
    *r = ClockReading();
    ClockProcessState& st = *state;
    DWORD_PTR oldMask = SetThreadAffinityMask(GetCurrentThread(), 1);
    if (st.firstSample) {
        st.counter = time->PerformanceCounter();
        st.tsc = time->TimeStampCounter();
        st.mmTime = time->MultimediaTime();
        st.firstSample = false;
        if (oldMask) SetThreadAffinityMask(GetCurrentThread(), oldMask);
        return;
    }
    uint32_t mm = time->MultimediaTime();
    uint64_t tsc = time->TimeStampCounter();
    int64_t counter = time->PerformanceCounter();
    int64_t frequency = time->PerformanceFrequency();
    double tq = frequency > 0 ? static_cast<double>(counter - st.counter) / static_cast<double>(frequency) : 0;
    double tm = static_cast<uint32_t>(mm - st.mmTime) / 1000.0;
    double clock = ChooseCpuClock(tsc - st.tsc, tq, tm);
    r->multiplier = QueryRatio(cpu.get(), CPUID_QUERY_CUR_RATIO);
    // The counter runs at the reference ratio, the core at the current one.
    if (scaling) clock = clock * r->multiplier / reference;
    r->cpuClock = clock;
    r->baseClock = r->multiplier != 0 ? clock / r->multiplier : 0;
    if (driver) {
        r->memoryClock = driver->GetMemoryClock(static_cast<float>(r->baseClock));
        r->pcieClock = driver->GetPcieClock(false);
        r->pcieClock2 = 0;
    }
    st.counter = counter;
    st.tsc = tsc;
    st.mmTime = mm;
    if (oldMask) SetThreadAffinityMask(GetCurrentThread(), oldMask);
}

namespace {

// The slider was given `position` for a chip that read `chip`.
void ShownAt(ClockRamp& ramp, int position, double chip) {
    ramp.shown = true;
    ramp.sliderFrom = position;
    ramp.chipFrom = ramp.chip = chip;
}

}  // namespace

// The base clock slider starts at what the chip says; until the chip has
// answered, the slider is left alone and no base clock ramp starts.
void CRealCpuClock::Shared::ShowBase() {
    float fsb = driver->GetFsb(false);
    if (!(fsb > 0)) return;
    ShownAt(state->base, static_cast<int>(fsb), fsb);
    WithHost([&](OcDialogSide& h) {
        h.SetSliderPos(ClockSlider::Base, static_cast<int>(fsb));
        h.InvalidateDialogRect(kBaseClockValueRect);
    });
}

void CRealCpuClock::Shared::ShowPcie(int32_t mhz) {
    if (mhz <= 0) return;
    ShownAt(state->pcie, mhz, mhz);
    WithHost([&](OcDialogSide& h) {
        h.SetSliderPos(ClockSlider::Pcie1, mhz);
        h.InvalidateDialogRect(kPcie1ValueRect);
    });
}

// What the chip runs at now; 0 or less when it could not say.
double CRealCpuClock::Shared::ReadChip(ClockSlider slider) {
    return slider == ClockSlider::Base ? driver->GetFsb(false) : driver->GetPcieClock(false);
}

// One round of a clock's ramp. It starts from the chip's own reading, not
// from a measurement (which lags behind and averages over earlier rounds),
// and only when the slider or the chip moved since the slider last stood
// for the chip's clock: an untouched slider writes nothing, even where it
// shows the chip's clock cut to a whole MHz.
CRealCpuClock::Shared::Round CRealCpuClock::Shared::RampRound(ClockRamp& ramp, ClockSlider slider) {
    if (!ramp.starting && ramp.position == 0) return Round::Idle;
    int p = 0;
    bool known = false;
    WithHost([&](OcDialogSide& h) { known = h.GetSliderPos(slider, &p); });
    if (!known) return Round::NoAnswer;
    if (ramp.starting) {
        ramp.starting = false;
        double now = ReadChip(slider);
        if (now > 0) ramp.chip = now;
        if (!ramp.shown || ramp.chip <= 0 || p <= 0 || !RampWanted(ramp, p, ramp.chip)) return Round::Idle;
        ramp.position = ramp.chip;
    }
    if (p <= 0 || ramp.position == p) {
        // On the slider: it stands for the chip's clock from now on.
        ramp.position = 0;
        double now = ReadChip(slider);
        if (p > 0) ShownAt(ramp, p, now > 0 ? now : p);
        return Round::Idle;
    }
    double next = NextRampStep(ramp.position, p);
    if (slider == ClockSlider::Base)
        driver->SetFsb(static_cast<float>(next));
    else
        driver->SetPcieClock(static_cast<float>(next));
    ramp.position = ramp.chip = next;
    return Round::Stepped;
}

void CRealCpuClock::Shared::Run() {
    ClockProcessState& st = *state;
    const bool type1 = boardType == 1;
    ClockReading r;
    if (st.firstRun) {
        {
            FineTimer fine;
            Measure(&r);
            time->Pause(1);
            Measure(&r);
        }
        ShowBase();
        if (type1) ShowPcie(r.pcieClock);
        st.firstRun = false;
    }
    // Only the first PCIe slider exists; the second PCIe clock reads 0.
    auto busy = [&] {
        return st.base.starting || st.base.position != 0 || (type1 && (st.pcie.starting || st.pcie.position != 0));
    };
    while (!Stopping()) {
        if (!st.base.shown) ShowBase();
        LONG pending = InterlockedCompareExchange(&applyCount, 0, 0);
        if (!pending) {
            {
                FineTimer fine;
                Measure(&r);
            }
            WithHost([&](OcDialogSide& h) { h.UpdateClockViewer(r, name); });
            if (type1 && !st.pcie.shown) ShowPcie(r.pcieClock);
            WaitForSingleObject(stop, period);
            continue;
        }
        // Applies pressed during a ramp join it: it follows the sliders anyway.
        if (!busy()) {
            st.base.starting = true;
            st.pcie.starting = type1;
        }
        Round base = RampRound(st.base, ClockSlider::Base);
        Round pcie = type1 ? RampRound(st.pcie, ClockSlider::Pcie1) : Round::Idle;
        if (!busy())
            InterlockedExchangeAdd(&applyCount, -pending);
        else if (base != Round::Stepped && pcie != Round::Stepped)
            WaitForSingleObject(stop, 50);  // the sliders did not answer: try again shortly
    }
}

DWORD WINAPI CRealCpuClock::ClockThreadProc(LPVOID arg) {
    auto* holder = static_cast<std::shared_ptr<Shared>*>(arg);
    std::shared_ptr<Shared> s = *holder;
    delete holder;
    s->Run();
    SetEvent(s->done);
    return 0;
}

CRealCpuClock::CRealCpuClock(uint32_t boardType, WORD smbusBase0, std::shared_ptr<ChipAccess> io,
                             std::shared_ptr<CpuIdQueries> cpuInfo, std::shared_ptr<TimeSources> time,
                             ClockProcessState* state)
    : shared_(std::make_shared<Shared>()) {
    Shared& s = *shared_;
    s.boardType = boardType;
    s.smbusBase = smbusBase0;
    s.io = std::move(io);
    s.cpu = std::move(cpuInfo);
    s.time = std::move(time);
    s.state = state ? state : &ProcessClockState();
    ReadTscRatio();
    ReadCpuName();
    if (s.io && s.time) s.driver = MakeClockgen(boardType, *s.io, *s.time);
    if (!s.driver) return;
    s.driver->Init(smbusBase0);
    // Both events exist before the thread can signal or wait on them.
    s.done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    s.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CRealCpuClock::~CRealCpuClock() {
    Stop();
    shared_.reset();
}

bool CRealCpuClock::Stop() {
    Shared& s = *shared_;
    if (!s.thread || stopped_ != Stopped::No) return stopped_ != Stopped::LeftRunning;
    SetEvent(s.stop);
    if (WaitDispatchingSent(s.done, s.stopBound)) {
        WaitForSingleObject(s.thread, 1000);
        stopped_ = Stopped::Ended;
        return true;
    }
    // Left running: it must not reach the dialog any more.
    if (s.hostLock.try_lock_for(std::chrono::seconds(2))) {
        s.host = nullptr;
        s.hostLock.unlock();
    }
    stopped_ = Stopped::LeftRunning;
    return false;
}

void CRealCpuClock::SetStopBound(DWORD ms) { shared_->stopBound = ms; }

bool CRealCpuClock::Start(OcDialogSide* dialog) {
    Shared& s = *shared_;
    if (!s.driver || s.thread || !s.done || !s.stop) return false;
    s.host = dialog;
    auto* holder = new std::shared_ptr<Shared>(shared_);
    s.thread = CreateThread(nullptr, 0, ClockThreadProc, holder, 0, nullptr);
    if (!s.thread) {
        delete holder;
        return false;
    }
    return true;
}

void CRealCpuClock::RequestApply() { InterlockedIncrement(&shared_->applyCount); }

void CRealCpuClock::SetPeriod(DWORD ms) { shared_->period = ms; }

void CRealCpuClock::MeasureCpuClock(ClockReading* reading) { shared_->Measure(reading); }

void CRealCpuClock::ReadTscRatio() {
    Shared& s = *shared_;
    double x = QueryRatio(s.cpu.get(), CPUID_QUERY_REF_RATIO);
    s.reference = x > 0 ? x : 0;
    s.scaling = s.reference > 0 && s.cpu ? s.cpu->QueryNumber(CPUID_QUERY_TSC_SCALING) : 0;
}

void CRealCpuClock::ReadCpuName() { shared_->name = QueryName(shared_->cpu.get()); }

const std::wstring& CRealCpuClock::CpuName() const { return shared_->name; }
int32_t CRealCpuClock::Scaling() const { return shared_->scaling; }
double CRealCpuClock::ReferenceMultiplier() const { return shared_->reference; }
CKRClockgenModule* CRealCpuClock::Clockgen() const { return shared_->driver.get(); }

}  // namespace oc
