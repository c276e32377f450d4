// Ports that are plain latches (a read gives what was last written), like
// the DMA page registers at 0x80-0x8F: the simplest chip on the port bus.
#pragma once

#include <stdint.h>

#include "board/device.h"

namespace board {

class RamPort : public PortDevice {
public:
    static constexpr uint16_t kMaxPorts = 32;

    // count is clamped to kMaxPorts.
    constexpr RamPort(const char* name, uint16_t first, uint16_t count, uint8_t initial = 0)
        : PortDevice(name, first, count > kMaxPorts ? kMaxPorts : count), initial_(initial) {}

    void reset() override;
    bool readByte(uint16_t port, uint8_t* value) override;
    bool writeByte(uint16_t port, uint8_t value) override;
    // reg: offset from the first port.
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;


private:
    uint8_t initial_;
    uint8_t latch_[kMaxPorts] = {};
};

}  // namespace board
