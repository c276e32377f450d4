/*
 * Holds sixteen byte registers that bus accesses and control codes share. Only bus writes go
 * through store(), which guards the identification and trims the step registers; a poke can change
 * any bit.
 */
#include "devices/up6262.h"

namespace board {

namespace {
constexpr uint8_t kId = 0x62;
}  // namespace

void Up6262::reset() {
    for (uint32_t i = 0; i < kRegisters; ++i) regs_[i] = 0;
    regs_[0] = kId;
    for (uint32_t c = 1; c <= 3; ++c) regs_[c] = kPowerOnStep;
}

void Up6262::store(uint8_t reg, uint8_t value) {
    // The write is still acknowledged, as writeByteData() returns true regardless.
    if (reg == 0) return;
    // Writing 0xC5 to register 2 stores 0x05.
    regs_[reg] = reg <= 3 ? uint8_t(value & 0x3F) : value;
}

bool Up6262::readByteData(uint8_t reg, uint8_t* value) {
    if (reg >= kRegisters) return false;
    *value = regs_[reg];
    return true;
}

bool Up6262::writeByteData(uint8_t reg, uint8_t value) {
    if (reg >= kRegisters) return false;
    store(reg, value);
    return true;
}

bool Up6262::peek(uint32_t reg, uint32_t* value) {
    if (reg >= kRegisters) return false;
    *value = regs_[reg];
    return true;
}

bool Up6262::poke(uint32_t reg, uint32_t value) {
    if (reg >= kRegisters) return false;
    regs_[reg] = uint8_t(value);
    return true;
}

}  // namespace board
