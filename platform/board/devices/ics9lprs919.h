// ICS 9LPRS919, the clock generator of board type 1: the ICS register block
// (ics_clock_chip.h) on a 14.318 MHz reference. Power-on: CPU PLL N 1490,
// M 16, divider 4 (333.34 MHz); PCIe PLL off, register 19 code 0 (100 MHz;
// its PLL registers hold N 1746, M 25 for 99.997 MHz once it is switched on).
#pragma once

#include "devices/ics_clock_chip.h"

namespace board {

extern const IcsChipSpec kIcs9lprs919Spec;

class Ics9lprs919 : public IcsClockChip {
public:
    constexpr explicit Ics9lprs919(const char* name) : IcsClockChip(name, &kIcs9lprs919Spec) {}
};

}  // namespace board
