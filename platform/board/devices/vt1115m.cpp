/*
 * Models a regulator whose running code changes on the bus only through a fixed series of writes.
 * writeByteData() advances position_ on each match, parks the code in pending_ and copies it to
 * the VID register at the last step; outputMicrovolts() derives the voltage from that register.
 */
#include "devices/vt1115m.h"

namespace board {

namespace {

struct Step {
    uint8_t reg;
    uint8_t value;
};

// The eleventh step takes any code.
constexpr Step kSequence[13] = {
    {0x1D, 0x55}, {0x19, 0x00}, {0x1D, 0x55}, {0x29, 0x29}, {0x1D, 0x00}, {0x1D, 0x55}, {0x1D, 0x00},
    {0x1D, 0x55}, {0x1D, 0x00}, {0x19, 0x00}, {0x18, 0x00}, {0x1D, 0x55}, {0x19, 0x10},
};
// Zero-based index of the eleventh step, where only the register is compared.
constexpr uint8_t kCodeStep = 10;

bool Matches(uint8_t step, uint8_t reg, uint8_t value) {
    return kSequence[step].reg == reg && (step == kCodeStep || kSequence[step].value == value);
}

}  // namespace

void Vt1115m::reset() {
    for (uint32_t i = 0; i < kRegisters; ++i) regs_[i] = 0;
    regs_[kVidRegister] = powerOnVid_;
    pending_ = 0;
    position_ = 0;
}

bool Vt1115m::readByteData(uint8_t reg, uint8_t* value) {
    if (reg >= kRegisters) return false;
    *value = regs_[reg];
    return true;
}

bool Vt1115m::writeByteData(uint8_t reg, uint8_t value) {
    if (reg >= kRegisters) return false;
    if (position_ < 13 && Matches(position_, reg, value)) {
        ++position_;
    } else {
        // The breaking write may itself be the first step: at position 3, 0x1D=0x55 leads to
        // position 1, not 0.
        position_ = Matches(0, reg, value) ? 1 : 0;
        if (reg == kVidRegister) return false;  // outside the sequence: not taken
    }
    if (reg == kVidRegister) {
        // regs_ keeps the old code, so the output holds its voltage until the last step.
        pending_ = value;
        return true;
    }
    regs_[reg] = value;
    if (position_ == 13) {
        regs_[kVidRegister] = pending_;
        position_ = 0;
    }
    return true;
}

bool Vt1115m::outputMicrovolts(uint32_t output, uint32_t* microvolts) {
    if (output != 0) return false;
    uint32_t uv = 0;
    bool on = Vr11Microvolts(regs_[kVidRegister], &uv);
    *microvolts = uv;
    return on;
}

bool Vt1115m::peek(uint32_t reg, uint32_t* value) {
    if (reg < kRegisters) {
        *value = regs_[reg];
        return true;
    }
    if (reg == kOutputReg) {
        uint32_t uv = 0;
        outputMicrovolts(0, &uv);
        *value = uv;
        return true;
    }
    if (reg == kSequenceReg) {
        *value = position_;
        return true;
    }
    return false;
}

bool Vt1115m::poke(uint32_t reg, uint32_t value) {
    if (reg >= kRegisters) return false;
    // Bypasses the sequence and leaves position_ and pending_ as they are.
    regs_[reg] = uint8_t(value);
    return true;
}

}  // namespace board
