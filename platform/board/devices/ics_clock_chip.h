// The register block that the ICS clock generators of these boards share
// (9LPRS919, 9LPRS139, 9LRS4105; one file each for what differs): 32 byte
// registers at SMBus 0xD2, reached by byte-data and block transfers.
//
//   1      bit 3: PCIe PLL from registers 15/16 (else the default PCIe clock)
//          bit 4: CPU PLL from registers 11/12 (else the strapped frequency)
//   7      vendor and revision (read-only)
//   8      byte count: a block transfer longer than this is refused
//   11/12  CPU PLL: M = r11 bits 0-5, N = 8 x r12 + 2 x r11 bits 6-7
//   15/16  PCIe PLL, the same layout
//   19     PCIe frequency code while the PCIe PLL is off (9LPRS919)
//   29     bits 0-3: CPU divider select (2 3 5 9 4 6 10 18 8 12 20, 11-15: 4)
//   others stored as written (spread, output enables, strobes)
//
// Clocks: reference x N / (M x divider), the PCIe divider being 10. N bit 0
// has no storage. A PLL setting with M or N of 0 does not lock: the output
// keeps its last frequency. The strapped CPU frequency is what the power-on
// registers give. Outputs follow a register write at once.
//
// Control-code registers (peek/poke): 0-31 the registers (a poke acts like
// a write, read-only bits included, without the byte count check);
// 0x100 the CPU clock in kHz, 0x101 the PCIe clock in kHz (peek only).
#pragma once

#include <stdint.h>

#include "board/device.h"
#include "devices/board_signals.h"

namespace board {

struct IcsChipSpec {
    const uint8_t* powerOn;  // 32 register values
    uint32_t referenceHz;    // 14318000 or 32000000
    bool pcieCodeTable;      // PCIe clock from register 19 while its PLL is off
};

class IcsClockChip : public SmbusDevice, public BaseClockSource {
public:
    static constexpr uint32_t kRegisters = 32;
    static constexpr uint8_t kSlave = 0xD2;
    static constexpr uint32_t kCpuKHzReg = 0x100;
    static constexpr uint32_t kPcieKHzReg = 0x101;

    constexpr IcsClockChip(const char* name, const IcsChipSpec* spec) : SmbusDevice(name, kSlave), spec_(spec) {}

    void reset() override;
    bool readByteData(uint8_t reg, uint8_t* value) override;
    bool writeByteData(uint8_t reg, uint8_t value) override;
    bool readBlock(uint8_t reg, uint8_t* data, uint32_t count) override;
    bool writeBlock(uint8_t reg, const uint8_t* data, uint32_t count) override;
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;

    uint64_t baseClockHz() const override { return cpuHz_; }
    uint64_t pcieHz() const { return pcieHz_; }

    // The chip's own side door, for firmware wired to it: no byte count,
    // read-only bits kept.
    uint8_t registerValue(uint32_t reg) const { return reg < kRegisters ? regs_[reg] : 0; }
    void setRegister(uint32_t reg, uint8_t value);

    static uint32_t CpuDivider(uint8_t selector);

protected:
    ~IcsClockChip() = default;

private:
    void store(uint32_t reg, uint8_t value);
    void update();
    uint64_t pll(uint8_t mRegister, uint8_t nRegister, uint32_t divider) const;
    uint64_t defaultPcieHz() const;

    const IcsChipSpec* spec_;
    uint8_t regs_[kRegisters] = {};
    uint64_t strapHz_ = 0;
    uint64_t cpuHz_ = 0;
    uint64_t pcieHz_ = 0;
};

}  // namespace board
