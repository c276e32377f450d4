/*
 * Answers reads of a memory window with zeros apart from one clock configuration byte, which
 * poke() can change until the next reset.
 */
#include "devices/mch_bar.h"

#include "board/board.h"

namespace board {

bool MchBar::read(uint32_t offset, uint32_t, uint8_t* data, uint32_t length) {
    FillBytes(data, 0, length);
    // Testing the offset first keeps the subtraction from wrapping. A 4-byte read at 0xBFE gets
    // the byte in data[2].
    if (offset <= kClockConfig && kClockConfig - offset < length) data[kClockConfig - offset] = clockConfig_;
    return true;
}

bool MchBar::peek(uint32_t reg, uint32_t* value) {
    if (reg >= kSize) return false;
    *value = reg == kClockConfig ? clockConfig_ : 0;
    return true;
}

bool MchBar::poke(uint32_t reg, uint32_t value) {
    if (reg != kClockConfig) return false;
    clockConfig_ = uint8_t(value);
    return true;
}

}  // namespace board
