// The LED ring controller at SMBus slave 0x48 (8-bit form): ten LEDs that
// play a pattern of up to ten steps in a loop.
//
// The only transaction it acknowledges is a block write whose command is the
// speed code (1 fastest .. 5 slowest) and whose data are 2 to 20 bytes, an
// even number: per step the complement of the LED mask's low byte, then of
// its high byte (a lit LED is a 0 bit). Anything else is not acknowledged and
// changes nothing. An accepted write restarts the loop at step 0; each step
// lasts 18, 47, 136, 200 or 322 ms of board time for codes 1 to 5. At
// power-on all LEDs are off.
#pragma once

#include <stdint.h>

#include "board/device.h"

namespace board {

// Registers for tools and tests (read-only: `smbus get 0:0x48 REG`).
enum : uint32_t {
    LED_REG_SPEED = 0x00,     // command of the last accepted write, 0 before any
    LED_REG_BYTES = 0x01,     // its byte count
    LED_REG_STEPS = 0x02,     // its steps (bytes / 2)
    LED_REG_PROGRAMS = 0x03,  // accepted writes since power-on
    LED_REG_LIT = 0x04,       // the LEDs lit now: bit n is LED n (bits 0-9)
    LED_REG_STEP_NOW = 0x05,  // index of the step shown now
    LED_REG_PERIOD = 0x06,    // milliseconds per step, 0 before any write
    LED_REG_DATA = 0x10,      // 0x10..0x23: the bytes as written
    LED_REG_MASK = 0x40,      // 0x40..0x49: each step's mask, ~(b0 | b1 << 8) & 0x3FF
};

enum : uint32_t {
    LED_MAX_STEPS = 10,
    LED_MAX_BYTES = 20,
    LED_RING_BITS = 0x3FF,
};

// Step period of a speed code, 0 for a code the controller does not take.
uint32_t LedStepPeriodMs(uint32_t code);

class LedController : public SmbusDevice {
public:
    constexpr LedController(const char* name, uint8_t address) : SmbusDevice(name, address) {}

    void reset() override;
    bool writeBlock(uint8_t reg, const uint8_t* data, uint32_t count) override;
    bool peek(uint32_t reg, uint32_t* value) override;

    // The step shown and the LEDs lit at board time `now`.
    uint32_t stepAt(uint64_t now) const;
    uint16_t litAt(uint64_t now) const;

private:
    uint64_t now() const;

    uint8_t speed_ = 0;
    uint8_t bytes_ = 0;
    uint8_t data_[LED_MAX_BYTES] = {};
    uint16_t masks_[LED_MAX_STEPS] = {};
    uint32_t programs_ = 0;
    uint64_t start_ = 0;
};

}  // namespace board
