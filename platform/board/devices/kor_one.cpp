/*
 * Emulates a small register file whose eight channels run either at a fixed strap level or at the
 * high nibble of their own registers. Bus writes only store bytes; registersDrive_ tells level()
 * which source applies, and outside reset() it changes only on a write to the confirmation
 * register, so the mode register has to be written first.
 */
#include "devices/kor_one.h"

namespace board {

namespace {
constexpr uint8_t kId = 0x51;
constexpr uint8_t kMode = 0x09;
constexpr uint8_t kConfirm = 0x0A;
}  // namespace

void KorOne::reset() {
    for (uint32_t i = 0; i < kRegisters; ++i) regs_[i] = 0;
    regs_[0] = kId;
    // 0x33 carries the strap level in its high nibble, so handing control to untouched registers
    // leaves every channel at level 3.
    for (uint32_t c = 1; c <= 8; ++c) regs_[c] = kStrapLevel * 0x11;
    regs_[kMode] = 0x08;
    registersDrive_ = false;
}

uint8_t KorOne::level(uint32_t channel) const {
    if (channel < 1 || channel > 8) return 0;
    return registersDrive_ ? uint8_t(regs_[channel] >> 4) : kStrapLevel;
}

bool KorOne::readByteData(uint8_t reg, uint8_t* value) {
    if (reg >= kRegisters) return false;
    *value = regs_[reg];
    return true;
}

bool KorOne::writeByteData(uint8_t reg, uint8_t value) {
    if (reg >= kRegisters) return false;
    if (reg == 0) return true;  // identification
    regs_[reg] = value;
    // Bit 3 must differ between the two: with mode 0x00, confirming with 0x08 lets the registers
    // drive, while confirming with 0x00 leaves the drive as it was.
    if (reg == kConfirm && ((value ^ regs_[kMode]) & 0x08)) registersDrive_ = !(regs_[kMode] & 0x08);
    return true;
}

bool KorOne::peek(uint32_t reg, uint32_t* value) {
    if (reg < kRegisters) {
        *value = regs_[reg];
        return true;
    }
    if (reg > kLevelReg && reg <= kLevelReg + 8) {
        *value = level(reg - kLevelReg);
        return true;
    }
    if (reg == kControlReg) {
        *value = registersDrive_ ? 1u : 0u;
        return true;
    }
    return false;
}

bool KorOne::poke(uint32_t reg, uint32_t value) {
    if (reg >= kRegisters) return false;
    // Bypasses the confirmation step, so poking the mode or confirmation register never switches
    // the drive.
    regs_[reg] = uint8_t(value);
    return true;
}

}  // namespace board
