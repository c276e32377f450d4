// The processor's time-stamp counter, MSR 0x10. It counts at the base
// clock times the processor's reference ratio (an invariant counter: the
// current ratio does not matter) on the host's high-resolution time, so it
// runs on while the board clock is frozen. A base clock change re-anchors
// it: the count never jumps. It starts from 0 when the board is built; a
// write sets the count and it goes on counting from there.
// The control code reads and sets the count through BOARD_DEV_MSR.
#pragma once

#include <stdint.h>

#include "board/device.h"
#include "devices/board_signals.h"

namespace board {

class TimeStampCounter : public MsrDevice, public BaseClockFollower {
public:
    static constexpr uint32_t kIndex = 0x10;

    constexpr explicit TimeStampCounter(const char* name) : MsrDevice(name, kIndex) {}

    // Call before attaching: what drives the base clock, and the reference
    // ratio times two (21 for 10.5).
    void configure(const BaseClockSource* source, uint32_t ratioTimesTwo) {
        source_ = source;
        ratioTimesTwo_ = ratioTimesTwo;
    }

    void reset() override;
    bool readMsr(uint64_t* value) override;
    bool writeMsr(uint64_t value) override;
    void baseClockChanging() override;

    uint64_t rateHz() const;

private:
    uint64_t now() const;
    uint64_t countAt(uint64_t ns) const;

    const BaseClockSource* source_ = nullptr;
    uint32_t ratioTimesTwo_ = 0;
    uint64_t anchorNs_ = 0;
    uint64_t anchorCount_ = 0;
};

// floor(a * b / c) without overflow, for a and c below 2^31.
uint64_t MulDiv64(uint64_t a, uint64_t b, uint64_t c);

}  // namespace board
