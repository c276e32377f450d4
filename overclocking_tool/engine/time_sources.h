// The clocks the CPU clock measurement reads and the pauses the clock
// generator drivers make, injected so that tests and benchmarks can put
// their own behind them.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <memory>

#include "engine/chip_access.h"

namespace oc {

class TimeSources {
public:
    virtual ~TimeSources() = default;
    virtual int64_t PerformanceCounter() = 0;
    virtual int64_t PerformanceFrequency() = 0;
    virtual uint32_t MultimediaTime() = 0;  // timeGetTime, ms
    virtual uint64_t TimeStampCounter() = 0;
    virtual void Pause(DWORD ms) = 0;
};

// The machine's clocks. The time-stamp counter is MSR 0x10 read through the
// driver (under Wine rdtsc is the host's and cannot follow the simulated
// base clock; on real hardware both are the same counter); when the first
// read of it fails, rdtsc is used from then on.
class SystemTimeSources : public TimeSources {
public:
    explicit SystemTimeSources(std::shared_ptr<ChipAccess> io) : io_(std::move(io)) {}
    int64_t PerformanceCounter() override;
    int64_t PerformanceFrequency() override;
    uint32_t MultimediaTime() override;
    uint64_t TimeStampCounter() override;
    void Pause(DWORD ms) override { Sleep(ms); }
    // Whether the counter comes from rdtsc (decided at the first read).
    bool UsesRdtsc() const { return state_ == Source::Rdtsc; }

private:
    enum class Source { Undecided, Msr, Rdtsc };
    std::shared_ptr<ChipAccess> io_;
    Source state_ = Source::Undecided;
    uint64_t last_ = 0;
};

}  // namespace oc
