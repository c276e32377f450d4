/*
 * Emulates a plain sixteen-byte register file: a bus write is stored at once, with no mode or
 * confirmation step in between.
 */
#include "devices/kor_two.h"

namespace board {

namespace {
constexpr uint8_t kId = 0x52;
constexpr uint8_t kPowerOnCodes[4] = {127, 114, 127, 127};
}  // namespace

void KorTwo::reset() {
    for (uint32_t i = 0; i < kRegisters; ++i) regs_[i] = 0;
    regs_[0] = kId;
    for (uint32_t i = 0; i < 4; ++i) regs_[1 + i] = kPowerOnCodes[i];
}

bool KorTwo::readByteData(uint8_t reg, uint8_t* value) {
    if (reg >= kRegisters) return false;
    *value = regs_[reg];
    return true;
}

bool KorTwo::writeByteData(uint8_t reg, uint8_t value) {
    if (reg >= kRegisters) return false;
    // A write to the identification register is acknowledged but dropped, so the bus sees success
    // and the byte keeps its value.
    if (reg != 0) regs_[reg] = value;
    return true;
}

bool KorTwo::peek(uint32_t reg, uint32_t* value) {
    if (reg >= kRegisters) return false;
    *value = regs_[reg];
    return true;
}

bool KorTwo::poke(uint32_t reg, uint32_t value) {
    if (reg >= kRegisters) return false;
    // Unlike a bus write, this can also replace the identification byte.
    regs_[reg] = uint8_t(value);
    return true;
}

}  // namespace board
