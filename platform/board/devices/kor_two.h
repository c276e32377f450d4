// The board maker's second SMBus voltage controller ("KorTwo"), SMBus 0x54
// (board types 2 and 3): one 8-bit code register per regulator output,
// each output with its own scale. Registers 0x00-0x0F; others are not
// acknowledged. 0x00 identification 0x52 (read-only); 0x01-0x04 the codes
// of outputs 1-4, which the outputs follow at once; the rest are stored.
// Power-on codes: 1: 127, 2: 114, 3: 127, 4: 127.
//
// Control-code registers: 0x00-0x0F.
#pragma once

#include <stdint.h>

#include "board/device.h"

namespace board {

class KorTwo : public SmbusDevice {
public:
    static constexpr uint8_t kSlave = 0x54;
    static constexpr uint32_t kRegisters = 0x10;

    constexpr explicit KorTwo(const char* name) : SmbusDevice(name, kSlave) {}

    void reset() override;
    bool readByteData(uint8_t reg, uint8_t* value) override;
    bool writeByteData(uint8_t reg, uint8_t value) override;
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;

private:
    uint8_t regs_[kRegisters] = {};
};

}  // namespace board
