// A PCI function that is nothing but its configuration space: identity,
// class, BARs and a few registers, with per-register writable bits.
#pragma once

#include <stdint.h>

#include "board/device.h"

namespace board {

struct PciRegInit {
    uint8_t reg;  // dword aligned
    uint32_t value;
    uint32_t writeMask;  // bits the bus may change
};

struct PciFunctionInit {
    uint16_t vendor;
    uint16_t device;
    uint32_t classCode;  // base class, subclass, programming interface (24 bits)
    uint8_t revision;
    uint8_t headerType;  // bit 7: multi-function device
    const PciRegInit* regs;
    uint32_t regCount;
};

class PciConfigFunction : public PciFunction {
public:
    constexpr PciConfigFunction(const char* name, uint8_t bus, uint8_t device, uint8_t function)
        : PciFunction(name, bus, device, function) {}

    // Chooses what reset() loads; call before attaching.
    void configure(const PciFunctionInit* init) { init_ = init; }

    void reset() override;
    uint32_t readConfig(uint8_t reg) override;
    void writeConfig(uint8_t reg, uint32_t value) override;
    // reg: any config offset (its dword is read / set whole, writable bits or not).
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;

    uint16_t vendor() const { return uint16_t(config_[0] & 0xFFFF); }


private:
    const PciFunctionInit* init_ = nullptr;
    uint32_t config_[64] = {};
    uint32_t writable_[64] = {};
};

}  // namespace board
