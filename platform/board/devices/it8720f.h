// ITE IT8720F Super I/O: the hardware monitor bank behind its index/data
// ports (0x295/0x296 on the boards here), the configuration bank behind
// 0x2E/0x2F, entered with the key 0x87 0x01 0x55 0x55, and the GPIO simple
// I/O ports at the base that logical device 7 registers 0x62/0x63 hold.
#pragma once

#include <stdint.h>

#include "board/device.h"
#include "devices/board_signals.h"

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
// A voltage input wired to a regulator output measures it: its nominal
// count is the output / 16 mV (0 while the output is off); poking its
// nominal value cuts the wire.
class It8720fMonitor : public PortDevice {
public:
    static constexpr uint32_t kVoltageInputs = 9;

    constexpr It8720fMonitor(const char* name, uint16_t indexPort) : PortDevice(name, indexPort, 2) {}

    // Nominal values used from the next reset (attach) on; no input wired.
    void configure(const It8720fNominal* nominal) {
        config_ = nominal;
        for (VoltageProbe& p : probes_) p = VoltageProbe{nullptr, 0};
    }
    // Voltage input 0-8 measures `source`'s output (after configure).
    void connect(uint32_t input, VoltageSource* source, uint32_t output) {
        if (input < kVoltageInputs) probes_[input] = VoltageProbe{source, output};
    }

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
    int32_t nominalVoltage(uint32_t input);

    const It8720fNominal* config_ = nullptr;
    VoltageProbe probes_[kVoltageInputs] = {};
    It8720fNominal nominal_ = {};
    uint8_t index_ = 0;
    uint8_t regs_[256] = {};
    uint32_t pinned_[8] = {};
};

class It8720fGpio;

// Configuration bank. Reads give 0xFF outside configuration mode.
// Control-code registers: 0x00-0x2F the global registers; 0x100 * ldn + r
// (r 0x30-0xFF, ldn 0-10) a logical device's registers; 0xFF00 (peek only)
// 1 while in configuration mode. Power-on GPIO base (logical device 7,
// 0x62/0x63): 0x0800, as the BIOS leaves it.
class It8720fConfig : public PortDevice {
public:
    static constexpr uint32_t kDevices = 11;
    static constexpr uint32_t kConfigModeReg = 0xFF00;
    static constexpr uint16_t kGpioBase = 0x0800;

    constexpr It8720fConfig(const char* name, uint16_t indexPort) : PortDevice(name, indexPort, 2) {}

    // The GPIO ports that follow logical device 7's base; call before attaching.
    void setGpio(It8720fGpio* gpio) { gpio_ = gpio; }
    // A register as the chip holds it (ldn ignored below 0x30), 0 for none.
    uint8_t value(uint32_t ldn, uint8_t reg);
    uint16_t gpioBase();

    void reset() override;
    bool readByte(uint16_t port, uint8_t* value) override;
    bool writeByte(uint16_t port, uint8_t value) override;
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;

private:
    uint8_t* slot(uint8_t reg);
    uint8_t* slotOf(uint32_t ldn, uint8_t reg);
    void gpioMoved();

    It8720fGpio* gpio_ = nullptr;
    uint8_t keyPos_ = 0;  // 4: configuration mode
    uint8_t index_ = 0;
    uint8_t global_[0x30] = {};
    uint8_t device_[kDevices][0xD0] = {};
};

// GPIO simple I/O: the data registers of sets 1-5 at base .. base + 4
// (base = logical device 7's 0x62/0x63 with bits 0-2 ignored; base 0
// decodes nothing). A bit is a driven output when its pin is switched to
// GPIO (global 0x25 + set), simple I/O is enabled (0xC0 + set) and the
// output is enabled (0xC8 + set, all in logical device 7): it then reads
// back its latch; any other pin reads 1 (pulled up). Writes set the latches
// (power-on all ones). On board type 1 set 2 bit 3 switches the range of a
// regulator: pin high, low range.
// Control-code registers: 0-4 the latches; 0x100 the level of set 2 bit 3.
class It8720fGpio : public PortDevice {
public:
    static constexpr uint32_t kSets = 5;
    static constexpr uint32_t kRangePinReg = 0x100;

    constexpr It8720fGpio(const char* name, It8720fConfig* config)
        : PortDevice(name, It8720fConfig::kGpioBase, kSets), config_(config) {}

    void reset() override;
    bool readByte(uint16_t port, uint8_t* value) override;
    bool writeByte(uint16_t port, uint8_t value) override;
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;

    // Called by the configuration bank when the base registers change.
    void follow(uint16_t base);
    // Pin levels of set 0-4 as the board sees them.
    uint8_t pins(uint32_t set);

private:
    It8720fConfig* config_;
    uint8_t latch_[kSets] = {};
};

}  // namespace board
