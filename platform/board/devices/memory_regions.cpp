/*
 * Backs two memory windows with byte arrays handed to their constructors: plain RAM, and a ROM
 * image that reset() builds afresh. The image is laid down in layers, filler first, then erased
 * blocks, then texts and the top bytes; later layers overwrite earlier ones, so their order
 * matters. Bus accesses copy without a bounds check here, so offset and length must already lie
 * within the region.
 */
#include "devices/memory_regions.h"

#include "board/board.h"

namespace board {

void RamRegion::reset() { FillBytes(storage_, 0, size()); }

bool RamRegion::read(uint32_t offset, uint32_t, uint8_t* data, uint32_t length) {
    CopyBytes(data, storage_ + offset, length);
    return true;
}

bool RamRegion::write(uint32_t offset, uint32_t, const uint8_t* data, uint32_t length) {
    CopyBytes(storage_ + offset, data, length);
    return true;
}

bool RamRegion::peek(uint32_t reg, uint32_t* value) {
    if (reg >= size()) return false;
    *value = storage_[reg];
    return true;
}

bool RamRegion::poke(uint32_t reg, uint32_t value) {
    if (reg >= size()) return false;
    storage_[reg] = uint8_t(value);
    return true;
}

// Copies the text without its terminator unless withZero is set, and drops whatever would run past
// the end of the image.
void BiosRom::put(uint32_t offset, const char* text, bool withZero) {
    while (*text && offset < BOARD_BIOS_SIZE) image_[offset++] = uint8_t(*text++);
    if (withZero && offset < BOARD_BIOS_SIZE) image_[offset] = 0;
}

void BiosRom::reset() {
    // Code-like filler that never holds '$', so the only marker is ours.
    uint32_t seed = 0x2F6E2B1u;
    // The seed is fixed, so the filler comes out identical after every reset.
    for (uint32_t i = 0; i < BOARD_BIOS_SIZE; ++i) {
        seed = seed * 1103515245u + 12345u;
        uint8_t b = uint8_t(seed >> 16);
        image_[i] = b == '$' ? uint8_t(0x90) : b;
    }
    // Erased blocks, as flash parts leave them.
    FillBytes(image_ + 0x8000, 0xFF, 0x4000);
    FillBytes(image_ + 0x16000, 0xFF, 0x2000);
    put(0x10040, "Korvane Halden BIOS (C) 2009 Korvane Computer Corp.", true);
    // Identification: text before the marker, the string and its zero, more text after.
    put(kIdOffset - 16, "BIOS DATE 06/18", false);
    // The 15 characters put above end one byte short of the marker; this space replaces the filler
    // byte left between them.
    image_[kIdOffset - 1] = ' ';
    put(kIdOffset, "$KB$", false);
    put(kIdOffset + 4, id_, true);
    // Looks for the zero that ends the identification. For a 3-character string end stops at
    // kIdOffset + 7, and the next text starts at kIdOffset + 8, keeping that zero in place.
    uint32_t end = kIdOffset + 4;
    while (id_[end - kIdOffset - 4]) ++end;
    put(end + 1, "ACPI BUILD 0409", true);
    // Reset vector, date and model byte at the top.
    static const uint8_t top[16] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0, '0', '6', '/', '1', '8', '/', '0', '9', 0x00, 0xFC, 0x00};
    CopyBytes(image_ + BOARD_BIOS_SIZE - 16, top, 16);
}

bool BiosRom::read(uint32_t offset, uint32_t, uint8_t* data, uint32_t length) {
    CopyBytes(data, image_ + offset, length);
    return true;
}

bool BiosRom::peek(uint32_t reg, uint32_t* value) {
    if (reg >= BOARD_BIOS_SIZE) return false;
    *value = image_[reg];
    return true;
}

bool BiosRom::poke(uint32_t reg, uint32_t value) {
    if (reg >= BOARD_BIOS_SIZE) return false;
    // Patches the image directly; the change lasts until reset() rebuilds it.
    image_[reg] = uint8_t(value);
    return true;
}

}  // namespace board
