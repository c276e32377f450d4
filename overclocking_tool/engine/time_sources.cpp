#include "engine/time_sources.h"

#include <mmsystem.h>
#include <x86intrin.h>

namespace oc {

int64_t SystemTimeSources::PerformanceCounter() {
    LARGE_INTEGER v;
    QueryPerformanceCounter(&v);
    return v.QuadPart;
}

int64_t SystemTimeSources::PerformanceFrequency() {
    LARGE_INTEGER v;
    QueryPerformanceFrequency(&v);
    return v.QuadPart;
}

uint32_t SystemTimeSources::MultimediaTime() { return timeGetTime(); }

uint64_t SystemTimeSources::TimeStampCounter() {
    if (state_ != Source::Rdtsc) {
        DWORD low = 0, high = 0;
        if (io_ && io_->CallMsrProtocol(1, 0x10, &low, &high)) {
            state_ = Source::Msr;
            last_ = (static_cast<uint64_t>(high) << 32) | low;
            return last_;
        }
        // Once the counter has come from the MSR, a failed read must not
        // mix in the other counter: the sample repeats the last value.
        if (state_ == Source::Msr) return last_;
        state_ = Source::Rdtsc;
    }
    return __rdtsc();
}

}  // namespace oc
