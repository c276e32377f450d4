/*
 * Holds the chip's 32 registers and derives the CPU and PCIe clocks from them. Writes from the
 * bus, from wired firmware and from the control code all store first and then call update(), which
 * recomputes both clocks. reset() must come first, as it loads the registers and fixes the
 * strapped CPU frequency that update() falls back on while the CPU PLL is off.
 */
#include "devices/ics_clock_chip.h"

namespace board {

namespace {

constexpr uint8_t kIdRegister = 7;
constexpr uint8_t kByteCount = 8;

// PCIe MHz by register 19 bits 0-4 while the PLL is off.
uint32_t PcieCodeMHz(uint8_t code) {
    code &= 0x1F;
    if (code < 8) return 100;
    if (code < 16) return 101;
    if (code < 20) return 103;
    if (code < 24) return 105;
    if (code < 28) return 107;
    return 110;
}

}  // namespace

uint32_t IcsClockChip::CpuDivider(uint8_t selector) {
    static constexpr uint8_t kDividers[16] = {2, 3, 5, 9, 4, 6, 10, 18, 8, 12, 20, 4, 4, 4, 4, 4};
    return kDividers[selector & 0x0F];
}

// Register 12 = 100 and register 11 = 0x20 give N 800 and M 32; with divider 3, 32 MHz x 800 / 96
// = 266.67 MHz. The product needs 64 bits, since N can reach 2046. A result of 0 means no lock.
uint64_t IcsClockChip::pll(uint8_t mRegister, uint8_t nRegister, uint32_t divider) const {
    uint32_t m = regs_[mRegister] & 0x3Fu;
    uint32_t n = 8u * regs_[nRegister] + 2u * (regs_[mRegister] >> 6);
    if (m == 0 || n == 0) return 0;
    return uint64_t(spec_->referenceHz) * n / (uint64_t(m) * divider);
}

uint64_t IcsClockChip::defaultPcieHz() const {
    return uint64_t(spec_->pcieCodeTable ? PcieCodeMHz(regs_[19]) : 100u) * 1000000u;
}

void IcsClockChip::reset() {
    for (uint32_t i = 0; i < kRegisters; ++i) regs_[i] = spec_->powerOn[i];
    // The strap is what the power-on registers describe.
    strapHz_ = pll(11, 12, CpuDivider(regs_[29]));
    cpuHz_ = strapHz_;
    pcieHz_ = (regs_[1] & 0x08) ? pll(15, 16, 10) : defaultPcieHz();
}

void IcsClockChip::update() {
    uint64_t cpu = (regs_[1] & 0x10) ? pll(11, 12, CpuDivider(regs_[29])) : strapHz_;
    // An unlocked PLL (0) keeps the old clock, and an unchanged result announces nothing.
    if (cpu != 0 && cpu != cpuHz_) {
        // Announced before the assignment, so baseClockHz() still returns the old rate during the
        // call. PCIe changes are not announced.
        announceChange();
        cpuHz_ = cpu;
    }
    uint64_t pcie = (regs_[1] & 0x08) ? pll(15, 16, 10) : defaultPcieHz();
    if (pcie != 0) pcieHz_ = pcie;
}

void IcsClockChip::store(uint32_t reg, uint8_t value) {
    // A write to the identification register is silently dropped; poke() skips this function and
    // can change it.
    if (reg != kIdRegister) regs_[reg] = value;
}

void IcsClockChip::setRegister(uint32_t reg, uint8_t value) {
    if (reg >= kRegisters) return;
    store(reg, value);
    update();
}

bool IcsClockChip::readByteData(uint8_t reg, uint8_t* value) {
    if (reg >= kRegisters) return false;
    *value = regs_[reg];
    return true;
}

bool IcsClockChip::writeByteData(uint8_t reg, uint8_t value) {
    if (reg >= kRegisters) return false;
    store(reg, value);
    update();
    return true;
}

bool IcsClockChip::readBlock(uint8_t reg, uint8_t* data, uint32_t count) {
    // The limit is the current value of register 8, so 0 there refuses any non-empty transfer. A
    // range running past register 31 is refused whole rather than wrapped: register 30 with count
    // 4 fails.
    if (count > regs_[kByteCount] || uint32_t(reg) + count > kRegisters) return false;
    for (uint32_t i = 0; i < count; ++i) data[i] = regs_[reg + i];
    return true;
}

// The whole block lands before the outputs move.
bool IcsClockChip::writeBlock(uint8_t reg, const uint8_t* data, uint32_t count) {
    // Checked before anything is stored, so a refused block changes nothing. A block that rewrites
    // register 8 is still judged by the old count.
    if (count > regs_[kByteCount] || uint32_t(reg) + count > kRegisters) return false;
    for (uint32_t i = 0; i < count; ++i) store(reg + i, data[i]);
    update();
    return true;
}

bool IcsClockChip::peek(uint32_t reg, uint32_t* value) {
    if (reg < kRegisters) {
        *value = regs_[reg];
        return true;
    }
    if (reg == kCpuKHzReg || reg == kPcieKHzReg) {
        // Rounded to the nearest kHz: 266,666,666 Hz reads as 266,667.
        uint64_t hz = reg == kCpuKHzReg ? cpuHz_ : pcieHz_;
        *value = uint32_t((hz + 500) / 1000);
        return true;
    }
    return false;
}

bool IcsClockChip::poke(uint32_t reg, uint32_t value) {
    if (reg >= kRegisters) return false;
    regs_[reg] = uint8_t(value);
    update();
    return true;
}

}  // namespace board
