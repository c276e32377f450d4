// The memory controller hub's register window (MCHBAR, 16 KB at the base
// that host bridge register 0x48 holds: 0xFED14000 on the 4-series and X48
// boards). Only the clock configuration byte at +0xC00 is modelled: bits
// 0-2 the FSB strap (0: 266, 4: 333, 6: 400 MHz, else 200), bits 4-6 the
// memory data rate (3: 800, 4: 1066, 5: 1333, 6: 1600). Everything else
// reads 0; writes are refused. The window does not follow a rewritten 0x48.
//
// Control-code registers: offset 0xC00 (the byte).
#pragma once

#include <stdint.h>

#include "board/device.h"

namespace board {

class MchBar : public MemoryRegion {
public:
    static constexpr uint32_t kBase = 0xFED14000u;
    static constexpr uint32_t kSize = 0x4000;
    static constexpr uint32_t kClockConfig = 0xC00;

    constexpr explicit MchBar(const char* name) : MemoryRegion(name, kBase, kSize) {}

    // Power-on clock configuration byte; call before attaching.
    void configure(uint8_t clockConfig) { powerOn_ = clockConfig; }

    void reset() override { clockConfig_ = powerOn_; }
    bool read(uint32_t offset, uint32_t unit, uint8_t* data, uint32_t length) override;
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;

private:
    uint8_t powerOn_ = 0;
    uint8_t clockConfig_ = 0;
};

}  // namespace board
