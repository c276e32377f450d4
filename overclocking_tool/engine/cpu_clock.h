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

// What survives clock objects and their threads within one process.
struct ClockProcessState {
    // The previous measurement's sample.
    bool firstSample = true;
    int64_t counter = 0;
    uint64_t tsc = 0;
    uint32_t mmTime = 0;
    // Ramp positions: -1 before the first run, 0 when no step is pending.
    float basePosition = -1.0f;
    int32_t pciePosition[2] = {-1, -1};
    // Whether the sliders were set from the chip yet (retried every round).
    bool baseShown = false;
    bool pcieShown = false;
};
// The process's one set.
ClockProcessState& ProcessClockState();

// --- the arithmetic, without any state ---

// MHz of a counter difference over the two timers' seconds: the performance
// counter's figure when it lies within 0.5% of the multimedia timer's, else
// the latter's. A timer span of 0 gives no figure from that timer; 0 when
// neither gives one.
double ChooseCpuClock(uint64_t tscDelta, double counterSeconds, double mmSeconds);

// Where a ramp starts: the measured clock rounded to a whole MHz (0: none).
float RampStart(double measured);
// One round of a ramp towards the slider: 0 when the position (rounded)
// has reached it, else one MHz closer, to be written.
struct RampStep {
    float position = 0;
    bool write = false;
};
RampStep StepRamp(float position, int slider);

class CRealCpuClock {
public:
    // Reads the processor data, makes the board type's clock generator driver
    // and initialises it. The thread waits for Start. cpuInfo may be null.
    CRealCpuClock(uint32_t boardType, WORD smbusBase0, std::shared_ptr<ChipAccess> io,
                  std::shared_ptr<CpuIdQueries> cpuInfo, std::shared_ptr<TimeSources> time,
                  ClockProcessState* state = nullptr);
    // Stops the thread and waits for it, dispatching messages sent to this
    // thread meanwhile, for at most kStopBoundMs.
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
};

}  // namespace oc
