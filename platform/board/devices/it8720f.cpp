/*
 * Models three cooperating parts of one chip: a hardware monitor, a configuration bank and GPIO
 * ports. The monitor is reached through an index and a data port, and computes its readings from
 * nominal values, wired regulators and time-based drift. The configuration bank ignores register
 * accesses until a key sequence has been written. It tells the GPIO block to move whenever the
 * base address changes, and the GPIO block reads the bank back to find which pins it drives.
 */
#include "devices/it8720f.h"

#include "board/board.h"
#include "devices/sensor_drift.h"

namespace board {

namespace {

// A board whose builder set nothing: plain desktop readings.
constexpr It8720fNominal kDefaultNominal = {
    {75, 112, 206, 186, 187, 75, 69, 186, 188},
    {40, 35, 45},
    {2000, 1500, 1200, 0, 0},
};

// Indexed by fan; the two bytes of a count are not adjacent, so FanOf() searches both tables.
constexpr uint8_t kFanLow[5] = {0x0D, 0x0E, 0x0F, 0x80, 0x82};
constexpr uint8_t kFanHigh[5] = {0x18, 0x19, 0x1A, 0x81, 0x83};

constexpr uint8_t kAutoControl[6] = {0x00, 0x14, 0x50, 0x46, 0x04, 0x7F};

bool IsVoltage(uint32_t reg) { return reg >= 0x20 && reg <= 0x28; }
bool IsTemperature(uint32_t reg) { return reg >= 0x29 && reg <= 0x2B; }

// Fan whose count byte `reg` is, -1 for none; *high tells which byte.
int FanOf(uint32_t reg, bool* high) {
    for (int n = 0; n < 5; ++n) {
        if (reg == kFanLow[n]) {
            *high = false;
            return n;
        }
        if (reg == kFanHigh[n]) {
            *high = true;
            return n;
        }
    }
    return -1;
}

// Registers the bus cannot write: readings and identification.
bool ReadOnly(uint32_t reg) {
    bool high = false;
    return IsVoltage(reg) || IsTemperature(reg) || FanOf(reg, &high) >= 0 || reg == 0x58 || reg == 0x5B;
}

}  // namespace

// Discards poked values and pins by copying the configuration again, or the defaults if none was
// given.
void It8720fMonitor::reset() {
    nominal_ = config_ ? *config_ : kDefaultNominal;
    index_ = 0;
    for (uint32_t i = 0; i < 256; ++i) regs_[i] = 0;
    for (uint32_t i = 0; i < 8; ++i) pinned_[i] = 0;
    regs_[0x00] = 0x18;  // monitoring not started yet
    regs_[0x0B] = 0x09;
    regs_[0x13] = 0x77;  // fan outputs 0-2 on, automatic control
    regs_[0x14] = 0xC0;
    regs_[0x15] = 0x80;
    regs_[0x16] = 0x81;
    regs_[0x17] = 0x82;
    regs_[0x58] = 0x90;  // vendor
    regs_[0x5B] = 0x12;
    // The blocks start at 0x60, 0x68 and 0x70; the last two bytes of each stay 0.
    for (uint32_t fan = 0; fan < 3; ++fan)
        for (uint32_t k = 0; k < 6; ++k) regs_[0x60 + 8 * fan + k] = kAutoControl[k];
}

// One bit per register: 0x29 is word 1, bit 9. While it is set, current() returns the stored byte.
void It8720fMonitor::pin(uint8_t reg, bool on) {
    if (on)
        pinned_[reg >> 5] |= 1u << (reg & 31);
    else
        pinned_[reg >> 5] &= ~(1u << (reg & 31));
}

uint16_t It8720fMonitor::fanCount(int fan) {
    int32_t rpm = nominal_.fanRpm[fan];
    // The highest count stands for no fan. The clamp below stops at 0xFFFE so that a very slow fan
    // is never mistaken for a missing one.
    if (rpm <= 0) return 0xFFFF;
    uint64_t now = board() ? board()->nowMs() : 0;
    rpm += SensorVariation(now, 32u + uint32_t(fan), rpm / 100, rpm / 50, 240000);
    // Keeps the division below from dividing by zero.
    if (rpm < 1) rpm = 1;
    // The count falls as speed rises: 2000 rpm gives 1,350,000 / 4000 = 337.
    int32_t count = 1350000 / (2 * rpm);
    return uint16_t(ClampInt(count, 1, 0xFFFE));
}

// A wired input's count from the regulator's output, 16 mV a count.
int32_t It8720fMonitor::nominalVoltage(uint32_t input) {
    const VoltageProbe& p = probes_[input];
    if (!p.source) return nominal_.voltage[input];
    uint32_t uv = 0;
    if (!p.source->outputMicrovolts(p.output, &uv)) return 0;
    // Rounds to the nearest count: 3.3 V gives 3,308,000 / 16,000 = 206. Anything above 4.08 V
    // reads 255.
    return ClampInt(int32_t((uv + 8000u) / 16000u), 0, 255);
}

uint8_t It8720fMonitor::current(uint8_t reg) {
    // Tested first, so that a poked reading comes back exactly, without drift.
    if (pinned(reg)) return regs_[reg];
    uint64_t now = board() ? board()->nowMs() : 0;
    if (IsVoltage(reg)) {
        uint32_t i = reg - 0x20u;
        int32_t nominal = nominalVoltage(i);
        if (nominal == 0) return 0;  // nothing to measure, nothing to drift
        return uint8_t(ClampInt(nominal + SensorVariation(now, i, 1, 2, 180000), 0, 255));
    }
    if (IsTemperature(reg)) {
        uint32_t i = reg - 0x29u;
        // Goes through int8_t to keep the sign: -5 degrees reads as 0xFB.
        return uint8_t(int8_t(ClampInt(nominal_.temperature[i] + SensorVariation(now, 16u + i, 0, 2, 300000), -128, 127)));
    }
    bool high = false;
    int fan = FanOf(reg, &high);
    if (fan >= 0) {
        // Each call yields one byte of the whole count: 337 (0x0151) reads as 0x51 from the low
        // register and 0x01 from the high one.
        uint16_t count = fanCount(fan);
        return uint8_t(high ? count >> 8 : count);
    }
    return regs_[reg];
}

bool It8720fMonitor::readByte(uint16_t port, uint8_t* value) {
    *value = port == firstPort() ? index_ : current(index_);
    return true;
}

// The index stays put after a data access, so repeated data writes hit the same register. Writes
// to read-only registers are acknowledged and dropped.
bool It8720fMonitor::writeByte(uint16_t port, uint8_t value) {
    if (port == firstPort())
        index_ = value;
    else if (!ReadOnly(index_))
        regs_[index_] = value;
    return true;
}

// Below 0x100 this returns what the bus would read, drift included. From 0x120 the voltages and
// temperatures come without drift, and from 0x200 the nominal fan speeds in rpm.
bool It8720fMonitor::peek(uint32_t reg, uint32_t* value) {
    if (reg < 0x100) {
        *value = current(uint8_t(reg));
        return true;
    }
    // A wired input reports its regulator's present output here, not the configured value.
    if (reg >= 0x100 && reg < 0x200 && IsVoltage(reg - 0x100)) {
        *value = uint32_t(nominalVoltage(reg - 0x120));
        return true;
    }
    if (reg >= 0x100 && reg < 0x200 && IsTemperature(reg - 0x100)) {
        *value = uint32_t(int32_t(nominal_.temperature[reg - 0x129]));
        return true;
    }
    if (reg >= 0x200 && reg < 0x205) {
        *value = nominal_.fanRpm[reg - 0x200];
        return true;
    }
    return false;
}

bool It8720fMonitor::poke(uint32_t reg, uint32_t value) {
    if (reg < 0x100) {
        regs_[reg] = uint8_t(value);
        bool high = false;
        // Only computed readings need a pin; any other register, identification included, simply
        // keeps the poked byte.
        if (IsVoltage(reg) || IsTemperature(reg) || FanOf(reg, &high) >= 0) pin(uint8_t(reg), true);
        return true;
    }
    if (reg >= 0x100 && reg < 0x200 && IsVoltage(reg - 0x100)) {
        nominal_.voltage[reg - 0x120] = uint8_t(value);
        // The regulator must be disconnected, or nominalVoltage() would go on measuring it and
        // ignore the new value.
        probes_[reg - 0x120] = VoltageProbe{nullptr, 0};
        // Lifts an earlier pin, which would otherwise hide the new nominal value.
        pin(uint8_t(reg - 0x100), false);
        return true;
    }
    if (reg >= 0x100 && reg < 0x200 && IsTemperature(reg - 0x100)) {
        nominal_.temperature[reg - 0x129] = int8_t(value);
        pin(uint8_t(reg - 0x100), false);
        return true;
    }
    if (reg >= 0x200 && reg < 0x205) {
        uint32_t fan = reg - 0x200;
        nominal_.fanRpm[fan] = uint16_t(value);
        // Both bytes are released together, so the count is not left half pinned and half
        // computed.
        pin(kFanLow[fan], false);
        pin(kFanHigh[fan], false);
        return true;
    }
    return false;
}

// ---- configuration bank ----

void It8720fConfig::reset() {
    keyPos_ = 0;
    index_ = 0;
    for (uint32_t i = 0; i < sizeof global_; ++i) global_[i] = 0;
    // Each logical device stores registers 0x30-0xFF, hence 0xD0 bytes indexed by register - 0x30.
    for (uint32_t d = 0; d < kDevices; ++d)
        for (uint32_t i = 0; i < 0xD0; ++i) device_[d][i] = 0;
    global_[0x20] = 0x87;  // chip id
    global_[0x21] = 0x20;
    global_[0x22] = 0x08;  // revision
    global_[0x26] = 0x03;
    // Logical device 4: the environment controller at 0x290.
    device_[4][0x30 - 0x30] = 0x01;
    device_[4][0x60 - 0x30] = 0x02;
    device_[4][0x61 - 0x30] = 0x90;
    device_[4][0xF3 - 0x30] = 0x02;
    // Logical device 7: GPIO, simple I/O at the BIOS's base.
    device_[7][0xBB - 0x30] = 0x03;
    device_[7][0x62 - 0x30] = uint8_t(kGpioBase >> 8);
    device_[7][0x63 - 0x30] = uint8_t(kGpioBase);
    // Must follow the two base bytes above, since it reads them back to place the GPIO ports.
    gpioMoved();
}

uint8_t It8720fConfig::value(uint32_t ldn, uint8_t reg) {
    uint8_t* s = slotOf(ldn, reg);
    return s ? *s : 0;
}

uint16_t It8720fConfig::gpioBase() { return uint16_t(value(7, 0x62) << 8 | value(7, 0x63)); }

void It8720fConfig::gpioMoved() {
    if (gpio_) gpio_->follow(gpioBase());
}

// Registers below 0x30 are shared by all logical devices, so the device number is ignored for
// them. Higher ones return null for a device that does not exist.
uint8_t* It8720fConfig::slotOf(uint32_t ldn, uint8_t reg) {
    if (reg < 0x30) return &global_[reg];
    if (ldn >= kDevices) return nullptr;
    return &device_[ldn][reg - 0x30];
}

// Global register 0x07 selects the logical device that registers from 0x30 up refer to.
uint8_t* It8720fConfig::slot(uint8_t reg) { return slotOf(global_[0x07], reg); }

bool It8720fConfig::readByte(uint16_t port, uint8_t* value) {
    // keyPos_ counts the key bytes matched so far; 4 means configuration mode, and until then both
    // ports read 0xFF.
    if (keyPos_ < 4) {
        *value = 0xFF;
        return true;
    }
    if (port == firstPort()) {
        *value = index_;
        return true;
    }
    uint8_t* s = slot(index_);
    *value = s ? *s : 0xFF;
    return true;
}

bool It8720fConfig::writeByte(uint16_t port, uint8_t value) {
    static constexpr uint8_t kKey[4] = {0x87, 0x01, 0x55, 0x55};
    if (keyPos_ < 4) {
        if (port == firstPort()) {
            // A wrong byte restarts the match, but one equal to the first key byte counts as a new
            // start, so a repeated first byte does not spoil the sequence. Data port writes in
            // this state are ignored and leave the progress alone.
            if (value == kKey[keyPos_])
                ++keyPos_;
            else
                keyPos_ = value == kKey[0] ? 1 : 0;
        }
        return true;
    }
    if (port == firstPort()) {
        index_ = value;
        return true;
    }
    // Handled before the general store, so a bus write never changes the stored byte of this
    // register.
    if (index_ == 0x02) {
        if (value & 0x02) keyPos_ = 0;  // back to waiting for the key
        return true;
    }
    if (index_ == 0x20 || index_ == 0x21 || index_ == 0x22) return true;  // identification
    if (uint8_t* s = slot(index_)) *s = value;
    // Either half of the base moves the ports at once, so between the two writes they sit at a mix
    // of the new and the old byte.
    if (global_[0x07] == 7 && (index_ == 0x62 || index_ == 0x63)) gpioMoved();
    return true;
}

bool It8720fConfig::peek(uint32_t reg, uint32_t* value) {
    if (reg == kConfigModeReg) {
        *value = keyPos_ == 4 ? 1u : 0u;
        return true;
    }
    // The register number is device x 256 + register: 0x762 is register 0x62 of device 7. Global
    // registers answer only below 0x30, so 0x710 is refused.
    uint8_t* s = reg < 0x30 ? &global_[reg] : (reg & 0xFF) >= 0x30 ? slotOf(reg >> 8, uint8_t(reg)) : nullptr;
    if (!s || reg > 0xFFFF) return false;
    *value = *s;
    return true;
}

// Needs no key and can also change the identification registers.
bool It8720fConfig::poke(uint32_t reg, uint32_t value) {
    if (reg == kConfigModeReg) return false;
    uint8_t* s = reg < 0x30 ? &global_[reg] : (reg & 0xFF) >= 0x30 ? slotOf(reg >> 8, uint8_t(reg)) : nullptr;
    if (!s || reg > 0xFFFF) return false;
    *s = uint8_t(value);
    if (reg == 0x762 || reg == 0x763) gpioMoved();
    return true;
}

// ---- GPIO simple I/O ----

void It8720fGpio::reset() {
    for (uint8_t& l : latch_) l = 0xFF;
    // Uses the base the bank holds now; if the bank is reset later, its gpioMoved() moves the
    // attached ports again.
    follow(config_ ? config_->gpioBase() : It8720fConfig::kGpioBase);
}

void It8720fGpio::follow(uint16_t base) {
    // The base is aligned to 8: 0x0805 becomes 0x0800. A base below 8 becomes 0 and asks for no
    // ports.
    base &= 0xFFF8;
    relocate(base, base ? uint16_t(kSets) : uint16_t(0));
}

uint8_t It8720fGpio::pins(uint32_t set) {
    if (set >= kSets) return 0xFF;
    uint8_t driven = 0xFF;
    // A pin is driven when its bit is set in all three registers: global 0x25 + set, and 0xC0 +
    // set and 0xC8 + set of device 7. With no bank attached, all eight are driven.
    if (config_)
        driven = uint8_t(config_->value(0, uint8_t(0x25 + set)) & config_->value(7, uint8_t(0xC0 + set)) &
                         config_->value(7, uint8_t(0xC8 + set)));
    // Pins not driven read as 1: latch 0x00 with driven 0x08 reads 0xF7.
    return uint8_t((latch_[set] & driven) | ~driven);
}

bool It8720fGpio::readByte(uint16_t port, uint8_t* value) {
    *value = pins(port - firstPort());
    return true;
}

bool It8720fGpio::writeByte(uint16_t port, uint8_t value) {
    // Stored even for pins not driven at the moment; the value shows once the configuration
    // enables them.
    latch_[port - firstPort()] = value;
    return true;
}

// Returns the latch as written, unlike a port read, which also depends on which pins are driven.
bool It8720fGpio::peek(uint32_t reg, uint32_t* value) {
    if (reg < kSets) {
        *value = latch_[reg];
        return true;
    }
    // Reports pin 3 of set 1 as the outside sees it, so it reads 1 while that pin is not driven.
    if (reg == kRangePinReg) {
        *value = (pins(1) >> 3) & 1u;
        return true;
    }
    return false;
}

bool It8720fGpio::poke(uint32_t reg, uint32_t value) {
    if (reg >= kSets) return false;
    latch_[reg] = uint8_t(value);
    return true;
}

}  // namespace board
