// ITE IT8720F Super I/O: the hardware monitor bank behind its index/data
// ports (0x295/0x296 on the boards here) and the configuration bank behind
// 0x2E/0x2F, entered with the key 0x87 0x01 0x55 0x55.
#pragma once

#include <stdint.h>

#include "board/device.h"

namespace board {

// Nominal readings of one board's monitor.
struct It8720fNominal {
    uint8_t voltage[9];     // registers 0x20-0x28, 16 mV counts
    int8_t temperature[3];  // registers 0x29-0x2B, degrees Celsius
    uint16_t fanRpm[5];     // fans 0-4; 0 = no fan connected
};

// Hardware monitor bank. Control-code registers (peek/poke):
//   0x00-0xFF   the register as the bus reads it; poking a sensor register
//               pins it to that exact value
//   0x100 + r   nominal value of voltage or temperature register r (unpins it)
//   0x200 + n   nominal speed of fan n in rpm, 0 = no fan (unpins its counts)
class It8720fMonitor : public PortDevice {
public:
    constexpr It8720fMonitor(const char* name, uint16_t indexPort) : PortDevice(name, indexPort, 2) {}

    // Nominal values used from the next reset (attach) on.
    void configure(const It8720fNominal* nominal) { config_ = nominal; }

    void reset() override;
    bool readByte(uint16_t port, uint8_t* value) override;
    bool writeByte(uint16_t port, uint8_t value) override;
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;

private:
    uint8_t current(uint8_t reg);
    bool pinned(uint8_t reg) const { return (pinned_[reg >> 5] >> (reg & 31)) & 1u; }
    void pin(uint8_t reg, bool on);
    uint16_t fanCount(int fan);

    const It8720fNominal* config_ = nullptr;
    It8720fNominal nominal_ = {};
    uint8_t index_ = 0;
    uint8_t regs_[256] = {};
    uint32_t pinned_[8] = {};
};

// Configuration bank. Reads give 0xFF outside configuration mode.
// Control-code registers: 0x00-0x2F the global registers; 0x100 * ldn + r
// (r 0x30-0xFF, ldn 0-10) a logical device's registers; 0xFF00 (peek only)
// 1 while in configuration mode.
class It8720fConfig : public PortDevice {
public:
    static constexpr uint32_t kDevices = 11;
    static constexpr uint32_t kConfigModeReg = 0xFF00;

    constexpr It8720fConfig(const char* name, uint16_t indexPort) : PortDevice(name, indexPort, 2) {}

    void reset() override;
    bool readByte(uint16_t port, uint8_t* value) override;
    bool writeByte(uint16_t port, uint8_t value) override;
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;

private:
    uint8_t* slot(uint8_t reg);
    uint8_t* slotOf(uint32_t ldn, uint8_t reg);

    uint8_t keyPos_ = 0;  // 4: configuration mode
    uint8_t index_ = 0;
    uint8_t global_[0x30] = {};
    uint8_t device_[kDevices][0xD0] = {};
};

}  // namespace board
