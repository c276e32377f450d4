/*
 * Stores one LED pattern and works out from board time which step is showing, so no timer has to
 * advance it. writeBlock() records the program and its start time; stepAt() and litAt() derive the
 * step and its mask from these on demand, and peek() returns both stored and derived values.
 */
#include "devices/led_controller.h"

#include "board/board.h"

namespace board {

uint32_t LedStepPeriodMs(uint32_t code) {
    switch (code) {
        case 1: return 18;
        case 2: return 47;
        case 3: return 136;
        case 4: return 200;
        case 5: return 322;
        default: return 0;
    }
}

void LedController::reset() {
    speed_ = 0;
    bytes_ = 0;
    FillBytes(data_, 0, sizeof data_);
    for (uint32_t i = 0; i < LED_MAX_STEPS; ++i) masks_[i] = 0;
    programs_ = 0;
    start_ = 0;
}

uint64_t LedController::now() const { return board() ? board()->nowMs() : 0; }

bool LedController::writeBlock(uint8_t reg, const uint8_t* data, uint32_t count) {
    // A period of 0 doubles as the test for an unknown speed code. The checks come before the
    // first assignment, so a refused block leaves the running pattern intact.
    if (LedStepPeriodMs(reg) == 0 || count < 2 || count > LED_MAX_BYTES || count % 2 != 0) return false;
    speed_ = reg;
    bytes_ = uint8_t(count);
    FillBytes(data_, 0, sizeof data_);
    CopyBytes(data_, data, count);
    for (uint32_t i = 0; i < LED_MAX_STEPS; ++i) {
        // Bytes 0xFE 0xFF join to 0xFFFE, whose complement within the ring bits is 0x001: only LED
        // 0 is lit. Entries past the new program are cleared.
        masks_[i] = i < count / 2 ? uint16_t(~(data[2 * i] | data[2 * i + 1] << 8) & LED_RING_BITS) : 0;
    }
    ++programs_;
    start_ = now();
    return true;
}

uint32_t LedController::stepAt(uint64_t t) const {
    uint32_t period = LedStepPeriodMs(speed_);
    uint32_t steps = bytes_ / 2u;
    if (period == 0 || steps == 0) return 0;
    // A time before the start counts as 0 elapsed; the unsigned difference would otherwise wrap to
    // a huge value.
    uint64_t elapsed = t > start_ ? t - start_ : 0;
    // With code 1 and three steps, 60 ms is 60 / 18 = 3 whole periods, which wraps to step 0.
    return uint32_t((elapsed / period) % steps);
}

uint16_t LedController::litAt(uint64_t t) const {
    if (bytes_ == 0) return 0;
    return masks_[stepAt(t)];
}

bool LedController::peek(uint32_t reg, uint32_t* value) {
    switch (reg) {
        case LED_REG_SPEED: *value = speed_; return true;
        case LED_REG_BYTES: *value = bytes_; return true;
        case LED_REG_STEPS: *value = bytes_ / 2u; return true;
        case LED_REG_PROGRAMS: *value = programs_; return true;
        case LED_REG_LIT: *value = litAt(now()); return true;
        case LED_REG_STEP_NOW: *value = stepAt(now()); return true;
        case LED_REG_PERIOD: *value = LedStepPeriodMs(speed_); return true;
        default: break;
    }
    if (reg >= LED_REG_DATA && reg < LED_REG_DATA + LED_MAX_BYTES) {
        *value = data_[reg - LED_REG_DATA];
        return true;
    }
    if (reg >= LED_REG_MASK && reg < LED_REG_MASK + LED_MAX_STEPS) {
        *value = masks_[reg - LED_REG_MASK];
        return true;
    }
    return false;
}

}  // namespace board
