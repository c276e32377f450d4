/*
 * Stores the register file of a four-output voltage controller and derives each output from its
 * register pair on demand, so a write or poke changes the voltage at once. Bus writes to register
 * 0 are also watched for the soft-start pulse. Nothing but reset() clears the pulse count.
 */
#include "devices/it8266r.h"

namespace board {

void It8266r::reset() {
    for (uint32_t i = 0; i < kRegisters; ++i) regs_[i] = 0;
    for (uint32_t k = 0; k < kOutputs; ++k) {
        regs_[18 + 2 * k] = 0x40;
        regs_[19 + 2 * k] = 0x03;
    }
    pulses_ = 0;
}

uint32_t It8266r::level(uint32_t output) const {
    if (output >= kOutputs) return 0;
    uint8_t first = regs_[18 + 2 * output], second = regs_[19 + 2 * output];
    // First register 0x40 and second 0x01 give level 1 + 2 = 3, which is 1.0 V + 4 x 75 mV = 1.300
    // V.
    return uint32_t((first >> 6) & 1) | uint32_t(second & 3) << 1;
}

bool It8266r::outputMicrovolts(uint32_t output, uint32_t* microvolts) {
    // Checked here because level() returns 0 for a bad output, which would pass for 1.525 V.
    if (output >= kOutputs) return false;
    *microvolts = 1000000u + 75000u * (7u - level(output));
    return true;
}

bool It8266r::readByteData(uint8_t reg, uint8_t* value) {
    if (reg >= kRegisters) return false;
    *value = regs_[reg];
    return true;
}

bool It8266r::writeByteData(uint8_t reg, uint8_t value) {
    if (reg >= kRegisters) return false;
    // Compares the old byte with the new one, so it must precede the store. A poke bypasses this
    // and counts no pulse.
    if (reg == 0 && (regs_[0] & 0x08) && !(value & 0x08)) ++pulses_;
    regs_[reg] = value;
    return true;
}

bool It8266r::peek(uint32_t reg, uint32_t* value) {
    if (reg < kRegisters) {
        *value = regs_[reg];
        return true;
    }
    if (reg >= kOutputReg && reg < kOutputReg + kOutputs) return outputMicrovolts(reg - kOutputReg, value);
    if (reg == kPulseReg) {
        *value = pulses_;
        return true;
    }
    return false;
}

bool It8266r::poke(uint32_t reg, uint32_t value) {
    if (reg >= kRegisters) return false;
    regs_[reg] = uint8_t(value);
    return true;
}

}  // namespace board
