// The embedded controller's hardware-monitor map, 0xC10-0xC3F and
// 0xC50-0xC57 of its RAM (0xC40-0xC4F belong to the overclocking firmware):
// fan modes and duty cycles (read and write), temperatures, voltages and fan
// speeds (read only, already scaled by the controller's firmware).
//   0xC10        fan modes, two bits per fan (0 smart, 1 full speed, 2 duty)
//   0xC11-0xC14  duty cycle of fans 0-3, 0-255
//   0xC20/22/24  temperatures 0-2, signed degrees Celsius
//   0xC30-0xC33  voltages 0-3 in 10 mV; 0xC34-0xC36 voltages 4-6 in 10 mV above 2.55 V
//   0xC50-0xC57  fan speeds 0-3 in rpm, high byte first
// Poking a reading through the control code pins it to that exact value
// until the board is built again. A voltage input wired to a regulator
// output measures it (its nominal byte follows the output).
#pragma once

#include <stdint.h>

#include "board/device.h"
#include "devices/board_signals.h"
#include "devices/ec_window.h"

namespace board {

struct EcMonitorNominal {
    int8_t temperature[3];
    uint8_t voltage[7];
    uint16_t fanRpm[4];     // at full speed; 0 = no fan
    uint8_t fanModes;       // 0xC10 at power-on
    uint8_t duty[4];        // 0xC11-0xC14 at power-on
};

class EcMonitor : public EcRegion, public EcBank {
public:
    static constexpr uint32_t kFirst = 0xC10;
    static constexpr uint32_t kCount = 0x48;  // 0xC10-0xC57, 0xC40-0xC4F not claimed
    static constexpr uint32_t kVoltageInputs = 7;

    constexpr explicit EcMonitor(const char* name)
        : EcRegion(name, kFirst, 0x30), fans_("EC fan speeds", this, 0xC50, 8) {}

    // The second stretch (fan speeds); attach it after the monitor.
    EcWindow* fanWindow() { return &fans_; }

    // Call before attaching; no input wired.
    void configure(const EcMonitorNominal* nominal) {
        config_ = nominal;
        for (VoltageProbe& p : probes_) p = VoltageProbe{nullptr, 0};
    }
    // Voltage input 0-6 measures `source`'s output (after configure).
    void connect(uint32_t input, VoltageSource* source, uint32_t output) {
        if (input < kVoltageInputs) probes_[input] = VoltageProbe{source, output};
    }

    void reset() override;
    bool readByte(uint32_t address, uint8_t* value) override;
    bool writeByte(uint32_t address, uint8_t value) override;
    bool peek(uint32_t address, uint32_t* value) override;
    bool poke(uint32_t address, uint32_t value) override;

    void bankReset() override {}
    bool bankRead(uint32_t address, uint8_t* value) override { return readByte(address, value); }
    bool bankWrite(uint32_t address, uint8_t value) override { return writeByte(address, value); }
    bool bankPeek(uint32_t address, uint32_t* value) override { return peek(address, value); }
    bool bankPoke(uint32_t address, uint32_t value) override { return poke(address, value); }

private:
    bool mine(uint32_t address) const { return claims(address) || fans_.claims(address); }
    int32_t nominalVoltage(uint32_t input);
    uint8_t current(uint32_t offset);
    uint16_t fanSpeed(uint32_t fan);
    bool pinned(uint32_t offset) const { return (pinned_[offset >> 5] >> (offset & 31)) & 1u; }

    EcWindow fans_;
    const EcMonitorNominal* config_ = nullptr;
    VoltageProbe probes_[kVoltageInputs] = {};
    EcMonitorNominal nominal_ = {};
    uint8_t bytes_[kCount] = {};
    uint32_t pinned_[3] = {};
};

}  // namespace board
