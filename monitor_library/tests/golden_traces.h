// The accesses the monitor library must make, written out by hand from the
// chip's set-up sequence. Shared by the unit tests (in-process board) and
// the end-to-end tests (stand-in driver). The IT8720F sits at 0x295/0x296
// with its configuration ports at 0x2E/0x2F and the board's power-on values.
#pragma once

#include <string>
#include <vector>

namespace hwmtest {

using Lines = std::vector<std::string>;

inline Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Vendor id, configuration key and chip id.
inline Lines IdentifyTrace() {
    return {"I 295 58?", "I 295 5B?", "P 2E=87", "P 2E=01", "P 2E=55", "P 2E=55", "I 2E 20?", "I 2E 21?"};
}

// Board type 2's extra set-up inside configuration mode (power-on values:
// logical device 0 selected, 0x26 = 0x03, 0xF3 = 0x02, 0xBB = 0x03).
inline Lines BoardType2Trace() {
    return {"I 2E 07?",    "I 2E 07=07", "I 2E 26?",    "I 2E 26=13", "I 2E 07=00", "I 2E 07=04",
            "I 2E F3?",    "I 2E F3=00", "I 2E 07=07", "I 2E BB?",    "I 2E BB=00", "I 295 0A?",
            "I 295 0A=60", "I 295 89=31", "I 295 8A=01", "I 295 8B=02", "I 295 8C=01", "I 295 8D=00",
            "I 295 8E=21", "I 295 55?",   "I 295 55=80", "I 2E 07=04", "I 2E F3?",    "I 2E F3=02",
            "I 2E 07=07", "I 2E BB?",    "I 2E BB=03"};
}

inline Lines SaveFanRegistersTrace() {
    return {"I 295 13?", "I 295 14?", "I 295 15?", "I 295 16?", "I 295 17?", "I 295 60?",
            "I 295 68?", "I 295 70?", "I 295 61?", "I 295 69?", "I 295 71?", "I 295 62?",
            "I 295 6A?", "I 295 72?", "I 295 63?", "I 295 6B?", "I 295 73?", "I 295 64?",
            "I 295 6C?", "I 295 74?", "I 295 65?", "I 295 6D?", "I 295 75?", "I 295 0B?"};
}

// The whole start of the IT8720F model on a board of the given published type.
inline Lines It8720fStartTrace(int boardType) {
    Lines leave = {"I 2E 02=02", "I 295 00?", "I 295 00=19", "I 295 50=FF"};
    Lines type51;
    if (boardType == 1) type51 = {"I 295 51=31"};
    if (boardType == 2) type51 = {"I 295 51=38"};
    return Concat({IdentifyTrace(), boardType == 2 ? BoardType2Trace() : Lines{}, leave, type51,
                   SaveFanRegistersTrace()});
}

// A wrong vendor id: the configuration ports are never touched.
inline Lines WrongVendorTrace() { return {"I 295 58?", "I 295 5B?"}; }

// A wrong chip id: configuration mode is left again, nothing more.
inline Lines WrongChipTrace() { return Concat({IdentifyTrace(), {"I 2E 02=02"}}); }

// The 24 fan-control registers written back, in their saved order, with the
// values a test gave them before the start (value of register r: r ^ 0x5A,
// but 0x13 = 0x77 and 0x15-0x17 = 0x80, 0x81, 0x33).
inline unsigned char SavedValue(unsigned reg) {
    switch (reg) {
        case 0x13: return 0x77;
        case 0x15: return 0x80;
        case 0x16: return 0x81;
        case 0x17: return 0x33;
        default: return static_cast<unsigned char>(reg ^ 0x5A);
    }
}
inline Lines RestoreTrace() {
    return {"I 295 13=77", "I 295 14=4E", "I 295 15=80", "I 295 16=81", "I 295 17=33", "I 295 60=3A",
            "I 295 68=32", "I 295 70=2A", "I 295 61=3B", "I 295 69=33", "I 295 71=2B", "I 295 62=38",
            "I 295 6A=30", "I 295 72=28", "I 295 63=39", "I 295 6B=31", "I 295 73=29", "I 295 64=3E",
            "I 295 6C=36", "I 295 74=2E", "I 295 65=3F", "I 295 6D=37", "I 295 75=2F", "I 295 0B=51"};
}

// With those saved values fans 0 and 1 run smart (enabled, bit 7 set) and
// fan 2 at 40 % duty (enabled, 0x33); fan 1 to duty cycle, then 50 %, then
// fan 2 to full speed:
inline Lines FanSettingsTrace() {
    return {// SetSmartFanMode(1, 2)
            "I 295 13=77", "I 295 16=72", "I 295 68=7F", "I 295 69=7F", "I 295 6A=7F", "I 295 6B=00",
            "I 295 6C=00", "I 295 6D=7F",
            // SetSmartFanPWM(1, 50)
            "I 295 16=3F",
            // SetSmartFanMode(2, 1)
            "I 295 13=73", "I 295 17=50", "I 295 70=7F", "I 295 71=7F", "I 295 72=7F", "I 295 73=00",
            "I 295 74=00", "I 295 75=7F"};
}

}  // namespace hwmtest
