// The accesses the overclocking engine makes on each simulated board model
// from its power-on state, written out by hand from the chips' register
// sequences and the models' power-on values (trace lines of board_trace.h).
#pragma once

#include "fake_chips.h"

namespace octest {

// ---- rail model start ----

// Board type 1: IT8266R at level 7, VT1115M at VID 0x32, KorOne strapped
// (register 9 = 0x08) at level 3, IT8720F with logical device 0 selected,
// global 0x26 = 0x03 and its GPIO base 0x0800.
inline Lines GoldenType1Start() {
    return {"S 6E 00?",   "S 6E 00=08", "S 6E 00=00", "S 6E 12?",   "S 6E 13?",   "S E0 18?",   "S 5E 09?",
            "S 5E 09=00", "S 5E 09?",   "S 5E 0A=08", "P 2E=87",    "P 2E=01",    "P 2E=55",    "P 2E=55",
            "I 2E 07?",   "I 2E 07=07", "I 2E 07?",   "I 2E 62?",   "I 2E 63?",   "I 2E 07=00", "I 2E 02=02",
            "P 2E=87",    "P 2E=01",    "P 2E=55",    "P 2E=55",    "I 2E 07?",   "I 2E 07=07", "I 2E 07?",
            "I 2E 26?",   "I 2E 26=0B", "I 2E C1?",   "I 2E C1=08", "I 2E C9?",   "I 2E C9=08", "I 2E 07=00",
            "I 2E 02=02", "P 801?",     "S 5E 05?",   "S 5E 09?",   "S 5E 09=00", "S 5E 09?",   "S 5E 0A=08",
            "S 5E 07?"};
}

// Board types 2 and 3: the KorTwo codes 114, 127, 127, 127 lie in range.
inline Lines GoldenType2Start() { return {"S 54 02?", "S 54 03?", "S 54 04?", "S 54 01?"}; }

// Board type 4: VID mode, unlocked, VID 0x42, then the six read-backs.
inline Lines GoldenType4Start() {
    return {"E CFD?", "E C90?", "E C91?", "E C4A?", "E C4B?", "E C49?", "E C48?", "E C4C?", "E C4D?"};
}

// ---- ApplyRail after one step up of each rail, in rail order ----

inline std::vector<Lines> GoldenType1Apply() {
    return {
        {"S 6E 12?", "S 6E 13?", "S 6E 12=00", "S 6E 13=03"},  // level 7 -> 6
        {"S E0 1D=55", "S E0 19=00", "S E0 1D=55", "S E0 29=29", "S E0 1D=00", "S E0 1D=55", "S E0 1D=00",
         "S E0 1D=55", "S E0 1D=00", "S E0 19=00", "S E0 18=31", "S E0 1D=55", "S E0 19=10"},  // VID 0x31
        {},                                                             // uP6262: never written
        {"P 801?", "P 801=FF", "P 801?", "S 5E 05=44", "S 5E 06=44"},  // low range first, then level 4
        {},
        {"S 5E 07=44", "S 5E 08=44"},
        {},
    };
}

inline std::vector<Lines> GoldenType2Apply() {
    return {{}, {}, {"S 54 02=73"}, {}, {"S 54 03=80"}, {"S 54 04=80"}, {"S 54 01=80"}, {}};
}

// Each followed by the read-back of what the controller took.
inline std::vector<Lines> GoldenType4Apply() {
    return {
        {"E C46=00", "E CAB=02", "E C91=41", "E CA9=02", "E C91?"},
        {"E CAF?", "E CAF=00", "E C42=5E", "E CAF?", "E CAF=04", "E C4A?"},
        {"E CAF?", "E CAF=04", "E C43=56", "E CAF?", "E CAF=0C", "E C4B?"},
        {"E CAF?", "E CAF=0C", "E C41=8D", "E CAF?", "E CAF=0E", "E C49?"},
        {"E CAF?", "E CAF=0E", "E C40=75", "E CAF?", "E CAF=0F", "E C48?"},
        {"E CAF?", "E CAF=0F", "E C44=3B", "E CAF?", "E CAF=1F", "E C4C?"},
        {"E CAF?", "E CAF=1F", "E C45=3B", "E CAF?", "E CAF=3F", "E C4D?"},
    };
}

// ---- clock generator ----

// A block write between the byte count set to 31 and restored to 15.
inline Lines GoldenBlockWrite(const char* fullFirst, const char* shortFirst) {
    return {"B D2 08+1?", "B D2 08+1=1F", "B D2 00+31?", std::string("B D2 00+31=") + fullFirst,
            std::string("B D2 00+15=") + shortFirst, "B D2 08+1=0F"};
}

inline Lines GoldenBlockRead(const char* from) {
    return {"B D2 08+1?", "B D2 08+1=1F", std::string("B D2 ") + from + "+31?", "B D2 08+1=0F"};
}

}  // namespace octest
