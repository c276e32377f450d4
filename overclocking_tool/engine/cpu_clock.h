// The overclocking tool's clock object: the board's clock generator driver
// and one worker thread that measures the real CPU clock every period and,
// after Apply, moves the base clock (and on board type 1 the PCIe clock) to
// the sliders 1 MHz per round.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>

#include "chips/clockgen.h"
#include "engine/chip_access.h"
#include "engine/cpu_info.h"
#include "engine/dialog_side.h"
#include "engine/time_sources.h"

namespace oc {

// One clock that Apply ramps to its slider: the base clock, or on board
// type 1 the PCIe clock.
struct ClockRamp {
    // The slider was given the chip's clock (retried every round until the
    // chip answers); before that nothing is ramped.
    bool shown = false;
    // The slider position that stands for the chip's present clock: the one
    // it was given from the chip, or a ramp's target once reached; and what
    // the chip read then.
    int sliderFrom = 0;
    double chipFrom = 0;
    // The chip's clock as last read or written (0: never known).
    double chip = 0;
    // During a ramp: the clock the chip was last given (0: no ramp).
    double position = 0;
    // An Apply has asked for a ramp that has not started yet.
    bool starting = false;
};

// What survives clock objects and their threads within one process.
struct ClockProcessState {
    // The previous measurement's sample.
    bool firstSample = true;
    int64_t counter = 0;
    uint64_t tsc = 0;
    uint32_t mmTime = 0;
    // The first run (sliders from the chip) has not happened yet.
    bool firstRun = true;
    ClockRamp base;
    ClockRamp pcie;
};
// The process's one set.
ClockProcessState& ProcessClockState();

// --- the arithmetic, without any state ---

// MHz of a counter difference over the two timers' seconds: the performance
// counter's figure when it lies within 0.5% of the multimedia timer's, else
// the latter's. A timer span of 0 gives no figure from that timer; 0 when
// neither gives one.
double ChooseCpuClock(uint64_t tscDelta, double counterSeconds, double mmSeconds);

// Whether an Apply has work for a clock whose chip now reads `chip`: its
// slider left the position that stands for the chip's clock, or the chip
// no longer runs there (half a MHz or more away, as after a resume).
bool RampWanted(const ClockRamp& ramp, int slider, double chip);
// The clock a ramp gives the chip next on its way from `position` to the
// slider's `target`: the next whole MHz towards it (at most 1 MHz on), so
// that it ends on the target itself.
double NextRampStep(double position, int target);

class CRealCpuClock {
public:
    // Reads the processor data, makes the board type's clock generator driver
    // and initialises it. The thread waits for Start. cpuInfo may be null.
    CRealCpuClock(uint32_t boardType, WORD smbusBase0, std::shared_ptr<ChipAccess> io,
                  std::shared_ptr<CpuIdQueries> cpuInfo, std::shared_ptr<TimeSources> time,
                  ClockProcessState* state = nullptr);
    // Stop(), unless done before.
    virtual ~CRealCpuClock();
    CRealCpuClock(const CRealCpuClock&) = delete;
    CRealCpuClock& operator=(const CRealCpuClock&) = delete;

    static constexpr DWORD kStopBoundMs = 10000;

    // Starts the thread once the dialog's sliders exist. False without a
    // clock generator (no thread on other board types) or when already started.
    bool Start(OcDialogSide* dialog);
    // The dialog's Apply: the thread ramps to the sliders. Presses during a
    // ramp are counted, none is lost.
    void RequestApply();
    // The pause between two measurements (3000 ms); set before Start.
    void SetPeriod(DWORD ms);
    // Stops the thread and waits for it, dispatching messages sent to this
    // thread meanwhile, for at most the bound (kStopBoundMs unless set). False
    // when it did not end: it may go on using the chip access and the
    // processor queries, whose libraries must then stay loaded.
    bool Stop();
    void SetStopBound(DWORD ms);

    // One measurement since the previous one (the first gives zeros).
    void MeasureCpuClock(ClockReading* reading);
    void ReadTscRatio();
    void ReadCpuName();

    const std::wstring& CpuName() const;
    int32_t Scaling() const;
    double ReferenceMultiplier() const;
    CKRClockgenModule* Clockgen() const;

private:
    // Everything the thread touches; the thread holds it too, so that it
    // outlives the object should the thread not end within the bound.
    struct Shared;
    static DWORD WINAPI ClockThreadProc(LPVOID arg);

    std::shared_ptr<Shared> shared_;
    enum class Stopped { No, Ended, LeftRunning } stopped_ = Stopped::No;
};

}  // namespace oc
