// ICS 9LRS4105, the clock generator of board type 4: the ICS register block
// (ics_clock_chip.h) on a 32 MHz reference, at SMBus 0xD2 and also wired to
// the embedded controller, whose firmware programs its CPU PLL
// (ec_overclock_firmware.h). Power-on: CPU PLL N 800, M 48, divider 4
// (133.33 MHz); PCIe PLL N 250, M 8 (100 MHz), off until register 1 bit 3
// is set; while off the PCIe clock is 100 MHz.
#pragma once

#include "devices/ics_clock_chip.h"

namespace board {

extern const IcsChipSpec kIcs9lrs4105Spec;

class Ics9lrs4105 : public IcsClockChip {
public:
    constexpr explicit Ics9lrs4105(const char* name) : IcsClockChip(name, &kIcs9lrs4105Spec) {}
};

}  // namespace board
