// ICS 9LPRS139, the clock generator of board types 2 and 3: the ICS register
// block (ics_clock_chip.h) on a 32 MHz reference. Power-on: CPU PLL N 800,
// M 32, divider 3 (266.67 MHz, the M/N form of its own frequency tables);
// PCIe PLL N 250, M 8 (100 MHz), off until register 1 bit 3 is set; while
// off the PCIe clock is 100 MHz.
#pragma once

#include "devices/ics_clock_chip.h"

namespace board {

extern const IcsChipSpec kIcs9lprs139Spec;

class Ics9lprs139 : public IcsClockChip {
public:
    constexpr explicit Ics9lprs139(const char* name) : IcsClockChip(name, &kIcs9lprs139Spec) {}
};

}  // namespace board
