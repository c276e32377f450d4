// The board maker's first SMBus voltage controller ("KorOne"), SMBus 0x5E
// (board type 1): eight regulator channels of sixteen levels. Registers
// 0x00-0x0F; others are not acknowledged.
//   0x00       identification 0x51 (read-only)
//   0x01-0x08  channel 1-8 level in bits 4-7; bits 0-3 are stored only
//   0x09       bit 3: 1 the channels run at their strapped levels, 0 they
//              follow their level registers
//   0x0A       confirmation: register 9's bit 3 takes effect only when a
//              write here carries the inverse of it in bit 3
// Power-on: every level register 0x33, register 9 0x08, register 10 0x00,
// channels at the strapped level 3. What a level means in volts is up to the
// regulator behind each channel (on type 1 the range switch is an IT8720F
// GPIO output).
//
// Control-code registers: 0x00-0x0F; 0x101-0x108 the level channel 1-8
// runs at and 0x110 1 while the level registers drive them (peek).
#pragma once

#include <stdint.h>

#include "board/device.h"

namespace board {

class KorOne : public SmbusDevice {
public:
    static constexpr uint8_t kSlave = 0x5E;
    static constexpr uint32_t kRegisters = 0x10;
    static constexpr uint8_t kStrapLevel = 3;
    static constexpr uint32_t kLevelReg = 0x100;
    static constexpr uint32_t kControlReg = 0x110;

    constexpr explicit KorOne(const char* name) : SmbusDevice(name, kSlave) {}

    void reset() override;
    bool readByteData(uint8_t reg, uint8_t* value) override;
    bool writeByteData(uint8_t reg, uint8_t value) override;
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;

    // Channel 1-8; 0 for any other.
    uint8_t level(uint32_t channel) const;
    bool registersDrive() const { return registersDrive_; }

private:
    uint8_t regs_[kRegisters] = {};
    bool registersDrive_ = false;
};

}  // namespace board
