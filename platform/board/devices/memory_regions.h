// Physical memory: read/write RAM over storage that the model provides, and
// the BIOS area 0xE0000-0xFFFFF (read-only) with the identification string.
#pragma once

#include <stdint.h>

#include "board/device.h"
#include "board_control.h"

namespace board {

class RamRegion : public MemoryRegion {
public:
    constexpr RamRegion(const char* name, uint32_t base, uint8_t* storage, uint32_t size)
        : MemoryRegion(name, base, size), storage_(storage) {}

    void reset() override;  // all zero
    bool read(uint32_t offset, uint32_t unit, uint8_t* data, uint32_t length) override;
    bool write(uint32_t offset, uint32_t unit, const uint8_t* data, uint32_t length) override;
    // reg: offset of one byte.
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;


private:
    uint8_t* storage_;
};

class BiosRom : public MemoryRegion {
public:
    // Where "$KB$" + the identification string + a zero byte lie in the area.
    static constexpr uint32_t kIdOffset = 0x15A40;

    // storage: BOARD_BIOS_SIZE bytes.
    constexpr BiosRom(const char* name, uint8_t* storage)
        : MemoryRegion(name, BOARD_BIOS_BASE, BOARD_BIOS_SIZE), image_(storage) {}

    // The string after "$KB$"; call before attaching (reset() lays out the area).
    void setIdentification(const char* id) { id_ = id; }

    void reset() override;
    bool read(uint32_t offset, uint32_t unit, uint8_t* data, uint32_t length) override;
    // The shadow is write-protected after POST: writes are refused.
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;


private:
    void put(uint32_t offset, const char* text, bool withZero);

    const char* id_ = "";
    uint8_t* image_;
};

}  // namespace board
