// A plain SMBus slave with 256 byte registers, like a 24C02 EEPROM or an
// SPD chip: byte data and block transfers reach the registers directly;
// receive/send byte use an address pointer that every access moves on.
// Bits set in the read-only mask keep their value on writes.
#pragma once

#include <stdint.h>

#include "board/device.h"

namespace board {

class SmbusRegisterFile : public SmbusDevice {
public:
    constexpr SmbusRegisterFile(const char* name, uint8_t address) : SmbusDevice(name, address) {}

    // Power-on contents and read-only bits (null: all zero / all writable);
    // call before attaching.
    void configure(const uint8_t* initial, const uint8_t* readOnlyMask) {
        initial_ = initial;
        readOnly_ = readOnlyMask;
    }

    void reset() override;
    bool readByteData(uint8_t reg, uint8_t* value) override;
    bool writeByteData(uint8_t reg, uint8_t value) override;
    bool readBlock(uint8_t reg, uint8_t* data, uint32_t count) override;
    bool writeBlock(uint8_t reg, const uint8_t* data, uint32_t count) override;
    bool receiveByte(uint8_t* value) override;
    bool sendByte(uint8_t value) override;
    // reg 0..255: a register; 256: the address pointer.
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;


private:
    void store(uint8_t reg, uint8_t value);

    const uint8_t* initial_ = nullptr;
    const uint8_t* readOnly_ = nullptr;
    uint8_t regs_[256] = {};
    uint8_t pointer_ = 0;
};

}  // namespace board
