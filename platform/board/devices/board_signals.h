// What one chip on the board feeds to another, beyond the buses: the
// processor's base clock (a clock generator drives it, the time-stamp
// counter counts on it) and regulator outputs (monitor inputs measure them).
// The builder of each board model wires them before attaching the chips.
#pragma once

#include <stdint.h>

namespace board {

class BaseClockFollower {
public:
    // The base clock is about to change: the source still reports the old
    // frequency during the call.
    virtual void baseClockChanging() = 0;

protected:
    ~BaseClockFollower() = default;
};

class BaseClockSource {
public:
    virtual uint64_t baseClockHz() const = 0;
    void setFollower(BaseClockFollower* follower) { follower_ = follower; }

protected:
    ~BaseClockSource() = default;
    void announceChange() {
        if (follower_) follower_->baseClockChanging();
    }

private:
    BaseClockFollower* follower_ = nullptr;
};

class VoltageSource {
public:
    // Output `output` of the chip now, in microvolts; false when the chip
    // does not drive it.
    virtual bool outputMicrovolts(uint32_t output, uint32_t* microvolts) = 0;

protected:
    ~VoltageSource() = default;
};

// VR11 VID codes: 1.6125 V - 6.25 mV x code for 0x02-0xB2; the others turn
// the output off (false).
inline bool Vr11Microvolts(uint8_t code, uint32_t* microvolts) {
    if (code < 0x02 || code > 0xB2) return false;
    *microvolts = 1612500u - 6250u * code;
    return true;
}

// A monitor input wired to a regulator output (source null: not wired).
struct VoltageProbe {
    VoltageSource* source;
    uint32_t output;
};

}  // namespace board
