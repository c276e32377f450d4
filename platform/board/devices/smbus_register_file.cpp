/*
 * Serves bus transfers and control codes from one 256-byte array. Bus writes, single or block,
 * pass through store(), which applies the read-only mask. Every successful bus access also sets
 * the address pointer that the next receiveByte() reads from.
 */
#include "devices/smbus_register_file.h"

namespace board {

void SmbusRegisterFile::reset() {
    for (uint32_t i = 0; i < 256; ++i) regs_[i] = initial_ ? initial_[i] : 0;
    pointer_ = 0;
}

void SmbusRegisterFile::store(uint8_t reg, uint8_t value) {
    uint8_t keep = readOnly_ ? readOnly_[reg] : 0;
    // With mask 0xF0, writing 0x3C over 0xA5 keeps 0xA0 and takes 0x0C, giving 0xAC.
    regs_[reg] = uint8_t((regs_[reg] & keep) | (value & ~keep));
}

bool SmbusRegisterFile::readByteData(uint8_t reg, uint8_t* value) {
    *value = regs_[reg];
    pointer_ = uint8_t(reg + 1);
    return true;
}

bool SmbusRegisterFile::writeByteData(uint8_t reg, uint8_t value) {
    store(reg, value);
    pointer_ = uint8_t(reg + 1);
    return true;
}

bool SmbusRegisterFile::readBlock(uint8_t reg, uint8_t* data, uint32_t count) {
    // Checked before anything is touched, so a refused block leaves data and pointer alone.
    // Register 250 with count 6 passes, and the pointer wraps to 0.
    if (uint32_t(reg) + count > 256) return false;
    for (uint32_t i = 0; i < count; ++i) data[i] = regs_[reg + i];
    pointer_ = uint8_t(reg + count);
    return true;
}

bool SmbusRegisterFile::writeBlock(uint8_t reg, const uint8_t* data, uint32_t count) {
    if (uint32_t(reg) + count > 256) return false;
    for (uint32_t i = 0; i < count; ++i) store(uint8_t(reg + i), data[i]);
    pointer_ = uint8_t(reg + count);
    return true;
}

bool SmbusRegisterFile::receiveByte(uint8_t* value) {
    *value = regs_[pointer_];
    pointer_ = uint8_t(pointer_ + 1);
    return true;
}

bool SmbusRegisterFile::sendByte(uint8_t value) {
    pointer_ = value;
    return true;
}

bool SmbusRegisterFile::peek(uint32_t reg, uint32_t* value) {
    if (reg < 256) {
        *value = regs_[reg];
        return true;
    }
    if (reg == 256) {
        *value = pointer_;
        return true;
    }
    return false;
}

bool SmbusRegisterFile::poke(uint32_t reg, uint32_t value) {
    if (reg < 256) {
        // Skips store(), so a poke also changes read-only bits.
        regs_[reg] = uint8_t(value);
        return true;
    }
    if (reg == 256) {
        pointer_ = uint8_t(value);
        return true;
    }
    return false;
}

}  // namespace board
