// VIA VT1115M VR11 core regulator, SMBus 0xE0 (board type 1's CPU core).
// Registers 0x00-0x3F; others are not acknowledged.
//
// 0x18 holds the VID code the output runs at (VR11: 1.6125 V - 6.25 mV x
// code for codes 0x02-0xB2, off otherwise). The register is guarded: a
// write to it is taken only as the eleventh of this unlock sequence of
// byte writes, and any other write to it is not acknowledged:
//   0x1D=0x55 0x19=0x00 0x1D=0x55 0x29=0x29 0x1D=0x00 0x1D=0x55 0x1D=0x00
//   0x1D=0x55 0x1D=0x00 0x19=0x00 0x18=code 0x1D=0x55 0x19=0x10
// The code taken is held and drives the output when the sequence ends
// (0x19=0x10); a write that breaks the sequence drops it (reads do not
// count). A write that starts the sequence anew restarts it. Writes to the
// other registers are stored.
//
// Control-code registers: 0x00-0x3F (a poke of 0x18 sets the running code);
// 0x100 output in microvolts and 0x101 the sequence position 0-13 (peek).
#pragma once

#include <stdint.h>

#include "board/device.h"
#include "devices/board_signals.h"

namespace board {

class Vt1115m : public SmbusDevice, public VoltageSource {
public:
    static constexpr uint8_t kSlave = 0xE0;
    static constexpr uint8_t kVidRegister = 0x18;
    static constexpr uint32_t kRegisters = 0x40;
    static constexpr uint32_t kOutputReg = 0x100;
    static constexpr uint32_t kSequenceReg = 0x101;

    constexpr Vt1115m(const char* name, uint8_t powerOnVid) : SmbusDevice(name, kSlave), powerOnVid_(powerOnVid) {}

    void reset() override;
    bool readByteData(uint8_t reg, uint8_t* value) override;
    bool writeByteData(uint8_t reg, uint8_t value) override;
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;

    // Output 0: the core voltage.
    bool outputMicrovolts(uint32_t output, uint32_t* microvolts) override;

private:
    uint8_t powerOnVid_;
    uint8_t regs_[kRegisters] = {};
    uint8_t pending_ = 0;
    uint8_t position_ = 0;  // sequence writes matched so far
};

}  // namespace board
