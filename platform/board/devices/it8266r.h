// ITE IT8266R VID controller, SMBus 0x6E (board type 1). Registers
// 0x00-0x1F; others are not acknowledged. Four outputs of eight levels each,
// one register pair per output (18/19, 20/21, 22/23, 24/25): level bit 0 is
// the first register's bit 6, bits 1 and 2 the second register's bits 0
// and 1; the other bits are stored. An output at level L gives
// 1.0 V + 75 mV x (7 - L). Power-on: every output at level 7 (1.000 V).
// Register 0 bit 3 set and then cleared restarts the soft start; the
// outputs keep their levels and the board counts the pulses.
//
// Control-code registers: 0x00-0x1F; 0x100-0x103 the outputs in
// microvolts and 0x110 the pulses seen (peek).
#pragma once

#include <stdint.h>

#include "board/device.h"
#include "devices/board_signals.h"

namespace board {

class It8266r : public SmbusDevice, public VoltageSource {
public:
    static constexpr uint8_t kSlave = 0x6E;
    static constexpr uint32_t kRegisters = 0x20;
    static constexpr uint32_t kOutputs = 4;
    static constexpr uint32_t kOutputReg = 0x100;
    static constexpr uint32_t kPulseReg = 0x110;

    constexpr explicit It8266r(const char* name) : SmbusDevice(name, kSlave) {}

    void reset() override;
    bool readByteData(uint8_t reg, uint8_t* value) override;
    bool writeByteData(uint8_t reg, uint8_t value) override;
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;

    bool outputMicrovolts(uint32_t output, uint32_t* microvolts) override;
    uint32_t level(uint32_t output) const;

private:
    uint8_t regs_[kRegisters] = {};
    uint32_t pulses_ = 0;
};

}  // namespace board
