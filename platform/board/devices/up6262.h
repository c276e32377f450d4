// uPI uP6262 three-channel regulator controller, SMBus 0x60 or 0x6A. The
// overclocking software leaves it alone; the board carries it so that the
// access log shows it untouched. Registers 0x00-0x0F; others are not
// acknowledged. 0x00 identification 0x62 (read-only); 0x01-0x03 the step
// (0-63, bits 6-7 read 0) of channels 1-3, power-on 1; the rest are stored.
//
// Control-code registers: 0x00-0x0F.
#pragma once

#include <stdint.h>

#include "board/device.h"

namespace board {

class Up6262 : public SmbusDevice {
public:
    static constexpr uint32_t kRegisters = 0x10;
    static constexpr uint8_t kPowerOnStep = 1;

    constexpr Up6262(const char* name, uint8_t slave) : SmbusDevice(name, slave) {}

    void reset() override;
    bool readByteData(uint8_t reg, uint8_t* value) override;
    bool writeByteData(uint8_t reg, uint8_t value) override;
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;

private:
    void store(uint8_t reg, uint8_t value);

    uint8_t regs_[kRegisters] = {};
};

}  // namespace board
