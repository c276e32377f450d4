// The CPU clock object: the measurement's arithmetic, the ramp's step
// function, and the thread on the recording fake with a virtual clock whose
// time-stamp counter runs at the fake chip's base clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "engine/cpu_clock.h"
#include "fake_chips.h"
#include "fake_dialog.h"
#include "test_support/process.h"

using namespace oc;
using namespace octest;

namespace {

// ---- arithmetic ----

TEST(ClockMeasure, CounterOrTimerFigure) {
    struct Case {
        double fq, fm;  // MHz by each timer
        double used;
    } cases[] = {{1000, 1004, 1000}, {1000, 1006, 1006}, {1000, 995.5, 1000}, {1000, 994, 994}};
    const uint64_t dtsc = 2000000000ull;
    for (const Case& c : cases)
        EXPECT_NEAR(c.used, ChooseCpuClock(dtsc, dtsc / (c.fq * 1e6), dtsc / (c.fm * 1e6)), 1e-6) << c.fm;
    EXPECT_NEAR(2000.0, ChooseCpuClock(dtsc, 0, 1.0), 1e-9) << "a counter span of 0: the timer's figure";
    EXPECT_NEAR(1000.0, ChooseCpuClock(dtsc, 2.0, 0), 1e-9) << "a timer span of 0: the counter's figure";
    EXPECT_EQ(0.0, ChooseCpuClock(dtsc, 0, 0));
    EXPECT_EQ(0.0, ChooseCpuClock(dtsc, -1.0, 0));
}

TEST(ClockRamp, WholeMegahertzStepsEndingOnTheSlider) {
    struct Case {
        double chip;
        int slider;
        std::vector<double> writes;
    } cases[] = {
        {200.0, 203, {201, 202, 203}},
        {133.33, 140, {134, 135, 136, 137, 138, 139, 140}},
        {266.667, 264, {266, 265, 264}},
        {266.667, 270, {267, 268, 269, 270}},
        {266.667, 266, {266}},  // a moved slider ends on its own value, not on a rounded chip
        {140.2, 140, {140}},
        {140.0, 140, {}},
    };
    for (const Case& c : cases) {
        std::vector<double> writes;
        double position = c.chip;
        for (int round = 0; round < 20 && position != c.slider; ++round) {
            position = NextRampStep(position, c.slider);
            writes.push_back(position);
        }
        EXPECT_EQ(c.writes, writes) << c.chip << " -> " << c.slider;
    }
    // A slider moved down during a ramp turns it round from where it is.
    EXPECT_EQ(204.0, NextRampStep(205.0, 190));
}

TEST(ClockRamp, ApplyFindsWorkWhenTheSliderOrTheChipMoved) {
    ClockRamp ramp;
    ramp.sliderFrom = 266;  // given the chip's 266.667 cut to a whole MHz
    ramp.chipFrom = 266.667;
    struct Case {
        int slider;
        double chip;
        bool wanted;
    } cases[] = {
        {266, 266.667, false}, {266, 266.9, false}, {266, 266.2, false},
        {267, 266.667, true},  {265, 266.667, true},  // the user moved it
        {266, 266.1, true},    {266, 300.0, true},    // the chip runs elsewhere (reset on resume)
    };
    for (const Case& c : cases) EXPECT_EQ(c.wanted, RampWanted(ramp, c.slider, c.chip)) << c.slider << " " << c.chip;
}

TEST(ClockMeasure, CounterFromMsr10OrRdtscFromTheFirstSample) {
    auto chips = std::make_shared<FakeChips>();
    chips->msr[0x10] = 0x123456789ull;
    SystemTimeSources msr(chips);
    EXPECT_EQ(0x123456789ull, msr.TimeStampCounter());
    EXPECT_FALSE(msr.UsesRdtsc());
    chips->failMsr = true;
    EXPECT_EQ(0x123456789ull, msr.TimeStampCounter()) << "a later failure repeats the last count";
    EXPECT_FALSE(msr.UsesRdtsc());

    auto none = std::make_shared<FakeChips>();
    SystemTimeSources fallback(none);
    uint64_t a = fallback.TimeStampCounter();
    EXPECT_TRUE(fallback.UsesRdtsc());
    none->msr[0x10] = 5;
    Sleep(1);
    uint64_t b = fallback.TimeStampCounter();
    EXPECT_GT(b, a) << "rdtsc from then on";
    EXPECT_NE(5u, b);
}

// ---- a virtual machine for the thread ----

// Every clock derives from one virtual time that moves 1 s at each pause and
// after each completed sample; the time-stamp counter runs at rateMHz.
class VirtualTime : public TimeSources {
public:
    int64_t PerformanceCounter() override { return now_ * 1000; }
    int64_t PerformanceFrequency() override {
        Advance(1000);  // the last call of a sample
        return 1000000;
    }
    uint32_t MultimediaTime() override { return static_cast<uint32_t>(now_); }
    uint64_t TimeStampCounter() override {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<uint64_t>(tsc_);
    }
    void Pause(DWORD) override { Advance(1000); }
    void SetRate(double mhz) {
        std::lock_guard<std::mutex> hold(lock_);
        rate_ = mhz;
    }

private:
    void Advance(int64_t ms) {
        std::lock_guard<std::mutex> hold(lock_);
        tsc_ += rate_ * 1000.0 * ms;
        now_ += ms;
    }
    std::mutex lock_;
    std::atomic<int64_t> now_{100000};
    double tsc_ = 0;
    double rate_ = 0;
};

class FakeCpu : public CpuIdQueries {
public:
    const char* name = "Korvane Test CPU @ 2.66GHz";
    const char* reference = "9";
    const char* current = "9";
    int32_t scaling = 1;
    void QueryText(uint32_t id, char (&text)[256]) override {
        const char* t = id == CPUID_QUERY_NAME ? name : id == CPUID_QUERY_REF_RATIO ? reference
                                                      : id == CPUID_QUERY_CUR_RATIO ? current : "";
        strncpy(text, t, 255);
    }
    int32_t QueryNumber(uint32_t id) override { return id == CPUID_QUERY_TSC_SCALING ? scaling : 0; }
};

TEST(ClockMeasure, ScalingAndMultipliers) {
    struct Case {
        const char *reference, *current;
        int32_t scaling;
        double tscMHz;
        double cpu, base, multiplier;
    } cases[] = {
        {"20", "6", 1, 2660, 798, 133, 6},     // the counter at the reference ratio
        {"20", "6", 0, 2660, 2660, 443.333, 6},
        {"10.5", "10.5", 1, 1400, 1400, 133.333, 10.5},
        {"0", "9", 1, 1200, 1200, 133.333, 9},  // no reference: no scaling
        {"", "", 1, 1200, 1200, 0, 0},
    };
    for (const Case& c : cases) {
        auto cpu = std::make_shared<FakeCpu>();
        cpu->reference = c.reference;
        cpu->current = c.current;
        cpu->scaling = c.scaling;
        auto time = std::make_shared<VirtualTime>();
        time->SetRate(c.tscMHz);
        ClockProcessState state;
        CRealCpuClock clock(0, 0x400, std::make_shared<FakeChips>(), cpu, time, &state);
        ClockReading r;
        clock.MeasureCpuClock(&r);
        EXPECT_EQ(0.0, r.cpuClock) << "the first call only takes the start sample";
        time->Pause(0);
        clock.MeasureCpuClock(&r);
        EXPECT_NEAR(c.cpu, r.cpuClock, 1e-3) << c.reference << "/" << c.current;
        EXPECT_NEAR(c.base, r.baseClock, 1e-3);
        EXPECT_EQ(c.multiplier, r.multiplier);
        EXPECT_EQ(0, r.memoryClock) << "no driver on board type 0";
    }
    ClockProcessState state;
    CRealCpuClock none(2, 0x400, std::make_shared<FakeChips>(), nullptr, std::make_shared<VirtualTime>(), &state);
    EXPECT_EQ(L"", none.CpuName());
    EXPECT_EQ(0.0, none.ReferenceMultiplier());
    EXPECT_EQ(0, none.Scaling());
}

// A 9LPRS139 (divider 8) or 9LPRS919 whose base clock the virtual counter follows.
struct Machine {
    std::shared_ptr<FakeChips> chips = std::make_shared<FakeChips>();
    std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>();
    std::shared_ptr<FakeCpu> cpu = std::make_shared<FakeCpu>();
    FakeDialog dialog;
    ClockProcessState state;
    std::mutex lock;
    std::vector<int> baseWrites, pcieWrites;
    uint32_t type;

    explicit Machine(uint32_t boardType) : type(boardType) {
        std::vector<BYTE>& r = chips->Slave(0xD2);
        r[8] = 31;
        r[29] = 0x08;
        if (type == 2) {
            r[11] = 0x83;  // N 100, M 3: 133.33 MHz
            r[12] = 12;
        } else {
            r[11] = 0x09;  // N 1676, M 9: 333.29 MHz on 14.318
            r[12] = 1676 >> 3;
            r[11] |= static_cast<BYTE>((1676 & 6) << 5);
        }
        last = r;
        time->SetRate(Base() * 9);
        // Each programming (a full block write) by the PLL it changed; one
        // that changes neither is the base clock's (no PCIe ramp there).
        chips->afterSmbusWrite = [this](BYTE slave, BYTE command, BYTE count) {
            if (slave != 0xD2 || command != 0) return;
            std::vector<BYTE>& now = chips->smbus[0xD2];
            if (count == 31) {
                std::lock_guard<std::mutex> hold(lock);
                if (now[15] != last[15] || now[16] != last[16])
                    pcieWrites.push_back(Pcie());
                else
                    baseWrites.push_back(static_cast<int>(Base() + 0.5));
                time->SetRate(Base() * 9);
            }
            last = now;
            if (count == 31 && onProgrammed) onProgrammed();
        };
    }
    // Board type 2's chip at 266.67 MHz: divider 3, N 800, M 32.
    void At266() {
        chips->Locked([&] {
            std::vector<BYTE>& r = chips->Slave(0xD2);
            r[29] = 0x01;
            r[11] = 0x20;
            r[12] = 100;
            last = r;
        });
        time->SetRate(Base() * 9);
    }
    double Base() {
        std::vector<BYTE>& r = chips->smbus[0xD2];
        int n = PllN(r[11], r[12]), m = r[11] & 0x3F;
        return type == 2 ? Pll32(n, m, CpuDivider(r[29])) : Pll14318(n, m, CpuDivider(r[29]));
    }
    int Pcie() {
        std::vector<BYTE>& r = chips->smbus[0xD2];
        if (!(r[1] & 0x08)) return 100;
        return static_cast<int>(Pll14318Rounded(PllN(r[15], r[16]), r[15] & 0x3F, 10));
    }
    std::unique_ptr<CRealCpuClock> Clock() {
        auto c = std::make_unique<CRealCpuClock>(type, 0x400, chips, cpu, time, &state);
        c->SetPeriod(5);
        return c;
    }
    std::vector<int> BaseWrites() {
        std::lock_guard<std::mutex> hold(lock);
        return baseWrites;
    }
    std::vector<int> PcieWrites() {
        std::lock_guard<std::mutex> hold(lock);
        return pcieWrites;
    }
    bool SliderWasSet(ClockSlider s, int pos) {
        std::lock_guard<std::mutex> hold(dialog.lock);
        for (int v : dialog.sliderSets)
            if (v == static_cast<int>(s) * 10000 + pos) return true;
        return false;
    }
    // Programmings of the clock generator (full block writes to 0xD2) so far.
    int Programmings() {
        int n = 0;
        chips->Locked([&] {
            for (const std::string& l : chips->log) n += l.rfind("B D2 00+31=", 0) == 0;
        });
        return n;
    }
    std::vector<BYTE> last;
    // Called on the clock thread after each programming.
    std::function<void()> onProgrammed;
};

using test_support::WaitFor;

TEST(ClockThread, ApplyRampsTheBaseClockAndTheMeasurementFollows) {
    Machine m(2);
    auto clock = m.Clock();
    ASSERT_TRUE(clock->Start(&m.dialog));
    EXPECT_FALSE(clock->Start(&m.dialog)) << "one thread";
    ASSERT_TRUE(WaitFor([&] { return m.SliderWasSet(ClockSlider::Base, 133); }, 10000, false));
    ASSERT_TRUE(WaitFor([&] { return m.dialog.Readings() >= 2; }, 10000, false));
    {
        std::lock_guard<std::mutex> hold(m.dialog.lock);
        const ClockReading& r = m.dialog.readings.back();
        EXPECT_NEAR(133.33, r.baseClock, 0.01);
        EXPECT_NEAR(1200.0, r.cpuClock, 0.1);
        EXPECT_EQ(L"Korvane Test CPU @ 2.66GHz", m.dialog.cpuName);
    }
    m.dialog.SetSlider(ClockSlider::Base, 140);
    clock->RequestApply();
    const std::vector<int> ramp = {134, 135, 136, 137, 138, 139, 140};
    ASSERT_TRUE(WaitFor([&] { return m.BaseWrites() == ramp; }, 10000, false)) << m.BaseWrites().size();
    size_t seen = m.dialog.Readings();
    ASSERT_TRUE(WaitFor([&] { return m.dialog.Readings() >= seen + 2; }, 10000, false)) << "measuring again";
    {
        std::lock_guard<std::mutex> hold(m.dialog.lock);
        EXPECT_NEAR(140.0, m.dialog.readings.back().baseClock, 140.0 * 0.005);
    }
    clock.reset();
    EXPECT_EQ(ramp, m.BaseWrites()) << "nothing written after the targets were reached";
    EXPECT_TRUE(m.PcieWrites().empty()) << "no PCIe ramp on board type 2";
}

TEST(ClockThread, PcieRampOnBoardType1) {
    Machine m(1);
    m.dialog.sliderExists[2] = false;
    auto clock = m.Clock();
    ASSERT_TRUE(clock->Start(&m.dialog));
    ASSERT_TRUE(WaitFor([&] { return m.SliderWasSet(ClockSlider::Pcie1, 100); }, 10000, false));
    ASSERT_TRUE(WaitFor([&] { return m.SliderWasSet(ClockSlider::Base, 333); }, 10000, false));
    m.dialog.SetSlider(ClockSlider::Pcie1, 103);
    clock->RequestApply();
    const std::vector<int> ramp = {101, 102, 103};
    ASSERT_TRUE(WaitFor([&] { return m.PcieWrites() == ramp; }, 10000, false)) << m.PcieWrites().size();
    size_t seen = m.dialog.Readings();
    ASSERT_TRUE(WaitFor([&] { return m.dialog.Readings() > seen; }, 10000, false));
    clock.reset();
    EXPECT_TRUE(m.BaseWrites().empty()) << "the base clock was on its slider";
    EXPECT_EQ(ramp, m.PcieWrites());
}

TEST(ClockThread, NoSliderAndNoRampUntilTheChipAnswers) {
    Machine m(2);
    m.chips->failSlaves.insert(0xD2);
    auto clock = m.Clock();
    ASSERT_TRUE(clock->Start(&m.dialog));
    ASSERT_TRUE(WaitFor([&] { return m.dialog.Readings() >= 2; }, 10000, false));
    m.dialog.SetSlider(ClockSlider::Base, 140);
    clock->RequestApply();
    ASSERT_TRUE(WaitFor([&] { return m.dialog.Readings() >= 4; }, 10000, false)) << "the Apply ended at once";
    {
        std::lock_guard<std::mutex> hold(m.dialog.lock);
        EXPECT_TRUE(m.dialog.sliderSets.empty()) << "the slider keeps its place";
    }
    m.chips->Locked([&] { m.chips->failSlaves.clear(); });
    ASSERT_TRUE(WaitFor([&] { return m.SliderWasSet(ClockSlider::Base, 133); }, 10000, false)) << "retried";
    clock.reset();
    EXPECT_TRUE(m.BaseWrites().empty());
}

// Waits until the thread has taken an Apply in and gone back to measuring:
// a reading only comes from a round without a pending Apply.
bool ApplyHandled(Machine& m, CRealCpuClock& clock) {
    size_t seen = m.dialog.Readings();
    clock.RequestApply();
    return WaitFor([&] { return m.dialog.Readings() >= seen + 2; }, 10000, false);
}

// What Apply writes, by where the slider stands: nothing for an untouched
// slider, also where it shows the chip's clock cut to a whole MHz; exactly
// the slider's value for a moved one; nothing for a second Apply after it.
TEST(ClockThread, ApplyWritesWhatTheSliderShows) {
    struct Case {
        const char* name;
        uint32_t type;
        bool at266;
        int shown;   // the slider position the thread gives from the chip
        int moveTo;  // 0: untouched
        std::vector<int> writes;
    } cases[] = {
        {"266.67 MHz, untouched", 2, true, 266, 0, {}},
        {"133.33 MHz, untouched", 2, false, 133, 0, {}},
        {"333.29 MHz, untouched", 1, false, 333, 0, {}},
        {"266.67 MHz, moved up", 2, true, 266, 270, {267, 268, 269, 270}},
        {"266.67 MHz, moved down", 2, true, 266, 264, {266, 265, 264}},
        {"266.67 MHz, one up", 2, true, 266, 267, {267}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m(c.type);
        if (c.at266) m.At266();
        auto clock = m.Clock();
        ASSERT_TRUE(clock->Start(&m.dialog));
        ASSERT_TRUE(WaitFor([&] { return m.SliderWasSet(ClockSlider::Base, c.shown); }, 10000, false));
        if (c.moveTo) m.dialog.SetSlider(ClockSlider::Base, c.moveTo);
        ASSERT_TRUE(ApplyHandled(m, *clock));
        EXPECT_EQ(c.writes, m.BaseWrites());
        ASSERT_TRUE(ApplyHandled(m, *clock)) << "again, the slider untouched since";
        clock.reset();
        EXPECT_EQ(c.writes, m.BaseWrites());
        EXPECT_EQ(static_cast<int>(c.writes.size()), m.Programmings()) << "no PCIe programming either";
    }
}

// Further Applies (front panel settings in a row) while the ramp runs: one
// between two steps, one in the round that finds the slider reached. The
// ramp goes on to the slider and stops there.
TEST(ClockThread, AppliesDuringARampNeverTurnItAway) {
    const std::vector<int> ramp = {134, 135, 136, 137, 138, 139, 140};
    struct Case {
        const char* name;
        int after;         // the write after which the Apply comes
        bool onSliderRead;  // in the next round (else at once)
    } cases[] = {{"mid-ramp", 136, false}, {"last step", 140, false}, {"last round", 140, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m(2);
        auto clock = m.Clock();
        CRealCpuClock* raw = clock.get();
        bool sent = false;
        auto maybeApply = [&] {
            std::lock_guard<std::mutex> hold(m.lock);
            if (!sent && !m.baseWrites.empty() && m.baseWrites.back() == c.after) {
                sent = true;
                raw->RequestApply();
            }
        };
        if (c.onSliderRead)
            m.dialog.onSliderRead = maybeApply;
        else
            m.onProgrammed = maybeApply;
        ASSERT_TRUE(clock->Start(&m.dialog));
        ASSERT_TRUE(WaitFor([&] { return m.SliderWasSet(ClockSlider::Base, 133); }, 10000, false));
        m.dialog.SetSlider(ClockSlider::Base, 140);
        ASSERT_TRUE(ApplyHandled(m, *clock));
        ASSERT_TRUE(ApplyHandled(m, *clock));
        clock.reset();
        EXPECT_TRUE(sent);
        EXPECT_EQ(ramp, m.BaseWrites());
    }
}

// A chip set back behind the tool's back (the firmware on resume) is ramped
// to the slider again by the next Apply.
TEST(ClockThread, ApplyRampsAChipThatWasResetBackToTheSlider) {
    Machine m(2);
    auto clock = m.Clock();
    ASSERT_TRUE(clock->Start(&m.dialog));
    ASSERT_TRUE(WaitFor([&] { return m.SliderWasSet(ClockSlider::Base, 133); }, 10000, false));
    m.dialog.SetSlider(ClockSlider::Base, 136);
    ASSERT_TRUE(ApplyHandled(m, *clock));
    ASSERT_EQ((std::vector<int>{134, 135, 136}), m.BaseWrites());
    m.chips->Locked([&] {
        std::vector<BYTE>& r = m.chips->smbus[0xD2];
        r[11] = 0x83;
        r[12] = 12;
        m.last = r;
    });
    ASSERT_TRUE(ApplyHandled(m, *clock));
    clock.reset();
    EXPECT_EQ((std::vector<int>{134, 135, 136, 134, 135, 136}), m.BaseWrites());
}

// A first PCIe reading that failed leaves the PCIe slider at the trackbar's
// low end; an Apply before the slider has the chip's clock ramps nothing.
TEST(ClockThread, NoPcieRampBeforeTheSliderHasTheChipsClock) {
    Machine m(1);
    m.chips->Locked([&] { m.chips->Slave(0xD2)[19] = 20; });  // PCIe PLL off: 105 MHz by its code
    int failed = 0;
    m.chips->failSmbusWhen = [&](const std::string& line) {
        if (line != "B D2 01+31?" || failed == 2) return false;
        ++failed;  // the two readings of the first run
        return true;
    };
    m.dialog.SetSlider(ClockSlider::Pcie1, 100);
    auto clock = m.Clock();
    clock->RequestApply();  // waiting before the thread's first round
    ASSERT_TRUE(clock->Start(&m.dialog));
    ASSERT_TRUE(WaitFor([&] { return m.SliderWasSet(ClockSlider::Pcie1, 105); }, 10000, false)) << "retried";
    ASSERT_TRUE(ApplyHandled(m, *clock));
    clock.reset();
    EXPECT_EQ(2, failed);
    EXPECT_TRUE(m.PcieWrites().empty());
    EXPECT_TRUE(m.BaseWrites().empty());
}

// A thread held up in a chip access past the bound is reported and keeps
// what it uses (the chip access, the processor queries) until it ends; it
// does not reach the dialog any more.
TEST(ClockThread, AThreadLeftRunningKeepsWhatItUses) {
    Machine m(2);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> held{false};
    m.onProgrammed = [&] {
        held = true;
        WaitForSingleObject(release, INFINITE);
    };
    auto clock = m.Clock();
    clock->SetStopBound(300);
    ASSERT_TRUE(clock->Start(&m.dialog));
    ASSERT_TRUE(WaitFor([&] { return m.SliderWasSet(ClockSlider::Base, 133); }, 10000, false));
    m.dialog.SetSlider(ClockSlider::Base, 140);
    clock->RequestApply();
    ASSERT_TRUE(WaitFor([&] { return held.load(); }, 10000, false));
    EXPECT_FALSE(clock->Stop());
    EXPECT_FALSE(clock->Stop()) << "the same answer again";
    size_t sets = 0, readings = 0;
    {
        std::lock_guard<std::mutex> hold(m.dialog.lock);
        sets = m.dialog.sliderSets.size();
        readings = m.dialog.readings.size();
    }
    clock.reset();
    EXPECT_EQ(2, m.chips.use_count()) << "the thread still holds the chip access";
    EXPECT_EQ(2, m.cpu.use_count()) << "and the processor queries";
    SetEvent(release);
    EXPECT_TRUE(WaitFor([&] { return m.chips.use_count() == 1 && m.cpu.use_count() == 1; }, 10000, false));
    CloseHandle(release);
    std::lock_guard<std::mutex> hold(m.dialog.lock);
    EXPECT_EQ(sets, m.dialog.sliderSets.size());
    EXPECT_EQ(readings, m.dialog.readings.size());
}

TEST(ClockThread, NoThreadWithoutAClockGenerator) {
    Machine m(2);
    ClockProcessState state;
    CRealCpuClock clock(3, 0x400, m.chips, m.cpu, m.time, &state);
    EXPECT_EQ(nullptr, clock.Clockgen());
    EXPECT_FALSE(clock.Start(&m.dialog));
}

// A dialog whose slider requests go to a window of the thread that destroys
// the clock, as SendMessage to a trackbar would.
class SendingDialog : public FakeDialog {
public:
    HWND window = nullptr;
    std::atomic<bool> entered{false}, returned{false};
    bool GetSliderPos(ClockSlider, int* pos) override {
        entered = true;
        *pos = static_cast<int>(SendMessageW(window, WM_APP, 0, 0));
        returned = true;
        return true;
    }
};

LRESULT CALLBACK SliderWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP) return 150;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(ClockThread, DestructionAnswersTheThreadsSentMessages) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = SliderWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"oc_engine_test_slider";
    RegisterClassW(&wc);
    Machine m(2);
    SendingDialog dialog;
    dialog.window = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, dialog.window);
    auto clock = m.Clock();
    ASSERT_TRUE(clock->Start(&dialog));
    clock->RequestApply();
    // The thread now waits in SendMessage for this thread, which does not pump.
    ASSERT_TRUE(WaitFor([&] { return dialog.entered.load(); }, 10000, false));
    EXPECT_FALSE(dialog.returned.load());
    clock.reset();
    EXPECT_TRUE(dialog.returned.load()) << "answered while the destructor waited, and the thread ended";
    DestroyWindow(dialog.window);
}

}  // namespace
