/*
 * Builds multi-byte port accesses and SMBus block transfers from the devices' single-byte
 * handlers, lowest address first, and gives up at the first byte that fails.
 */
#include "board/device.h"

namespace board {

bool PortDevice::read(uint16_t port, unsigned width, uint32_t* value) {
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) {
        uint8_t b = 0;
        if (!readByte(uint16_t(port + i), &b)) return false;
        // Little-endian: 0x34 at the port and 0x12 at the next one read as 0x1234.
        v |= uint32_t(b) << (8 * i);
    }
    *value = v;
    return true;
}

bool PortDevice::write(uint16_t port, unsigned width, uint32_t value) {
    // Bytes already written stay written when a later one fails.
    for (unsigned i = 0; i < width; ++i)
        if (!writeByte(uint16_t(port + i), uint8_t(value >> (8 * i)))) return false;
    return true;
}

bool SmbusDevice::readBlock(uint8_t reg, uint8_t* data, uint32_t count) {
    // Register 0xF0 takes 16 bytes but not 17, which would wrap round to register 0.
    if (uint32_t(reg) + count > 256) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!readByteData(uint8_t(reg + i), &data[i])) return false;
    return true;
}

bool SmbusDevice::writeBlock(uint8_t reg, const uint8_t* data, uint32_t count) {
    if (uint32_t(reg) + count > 256) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!writeByteData(uint8_t(reg + i), data[i])) return false;
    return true;
}

}  // namespace board
