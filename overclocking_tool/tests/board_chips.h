// Register contents of each board type's regulators for the rail model's
// tests on the fake, and the start traces they give.
#pragma once

#include "engine/rail_model.h"
#include "fake_chips.h"

namespace octest {

// Board type 1: IT8266R level 3, VT1115M VID 0x4C, KorOne levels 2 and 9,
// the IT8720F's GPIO base 0x0A00 with bit 3 clear (the high range).
inline void Type1Chips(FakeChips& c) {
    c.Slave(0x6E)[18] = 0x40;
    c.Slave(0x6E)[19] = 0x01;
    c.Slave(0xE0)[0x18] = 0x4C;
    c.Slave(0x5E)[5] = 0x20;
    c.Slave(0x5E)[7] = 0x90;
    c.Slave(0x60);
    c.indexed[{0x2E, 0x62}] = 0x0A;
    c.indexed[{0x2E, 0x63}] = 0x00;
    c.ports[0xA01] = 0x00;
}

inline Lines KorOneModeTrace() { return {"S 5E 09?", "S 5E 09=00", "S 5E 09?", "S 5E 0A=08"}; }

// The two configuration sequences (the GPIO base, the output enabled), each
// under the sequence lock, on logical device 7 read back once selected.
inline Lines It8720fKey() { return {"L+", "P 2E=87", "P 2E=01", "P 2E=55", "P 2E=55"}; }
inline Lines It8720fOnGpio(const Lines& body, BYTE savedLdn = 0) {
    return Concat({{"I 2E 07?", "I 2E 07=07", "I 2E 07?"}, body, {Hex("I 2E 07=%02X", savedLdn)}});
}
inline Lines It8720fExit() { return {"I 2E 02=02", "L-"}; }
inline Lines It8720fBaseTrace(BYTE savedLdn = 0) {
    return Concat({It8720fKey(), It8720fOnGpio({"I 2E 62?", "I 2E 63?"}, savedLdn), It8720fExit()});
}
inline Lines It8720fEnableTrace(const char* reg26 = "08", BYTE savedLdn = 0) {
    return Concat({It8720fKey(),
                   It8720fOnGpio({"I 2E 26?", std::string("I 2E 26=") + reg26, "I 2E C1?", "I 2E C1=08", "I 2E C9?",
                                  "I 2E C9=08"},
                                 savedLdn),
                   It8720fExit()});
}
inline Lines It8720fStartTrace() { return Concat({It8720fBaseTrace(), It8720fEnableTrace()}); }

inline Lines Type1StartTrace() {
    return Concat({{"S 6E 00?", "S 6E 00=08", "S 6E 00=00", "S 6E 12?", "S 6E 13?", "S E0 18?"}, KorOneModeTrace(),
                   It8720fStartTrace(), {"P A01?", "S 5E 05?"}, KorOneModeTrace(), {"S 5E 07?"}});
}

// Board type 2: KorTwo codes in range (registers 2, 3, 4, 1).
inline void Type2Chips(FakeChips& c) {
    std::vector<BYTE>& k = c.Slave(0x54);
    k[2] = 150;
    k[3] = 160;
    k[4] = 130;
    k[1] = 120;
    c.Slave(0x60);
    c.Slave(0x6A);
}

// Board type 4: VID mode, unlocked, VID 0x4C (index 102); rail codes.
inline void Type4Chips(FakeChips& c) {
    c.ec[0xCFD] = 0;
    c.ec[0xC90] = 0x20;
    c.ec[0xC91] = 0x4C;
    c.ec[0xC4A] = 90;   // rail 1
    c.ec[0xC4B] = 80;   // rail 2
    c.ec[0xC49] = 150;  // rail 3
    c.ec[0xC48] = 120;  // rail 4
    c.ec[0xC4C] = 60;   // rail 5
    c.ec[0xC4D] = 200;  // rail 6: above its range
}

inline Lines Type4StartTrace() {
    return {"E CFD?", "E C90?", "E C91?", "E C4A?", "E C4B?", "E C49?", "E C48?", "E C4C?", "E C4D?"};
}

// Board type 1's rail 3 through a trace of writes: its volts (table A) after
// each write that moves it, from a level and a range switch as they were.
// Level writes are "S 5E 05=.." (the level in the high nibble), range
// writes "<gpioPort>=.." (bit 3 set: the low range).
inline std::vector<float> Rail3Volts(const Lines& trace, int level, bool low, const std::string& gpioPort) {
    std::vector<float> volts;
    for (const std::string& l : trace) {
        unsigned v = 0;
        if (l.rfind("S 5E 05=", 0) == 0 && sscanf(l.c_str() + 8, "%x", &v) == 1)
            level = static_cast<int>(v >> 4);
        else if (l.rfind(gpioPort + "=", 0) == 0 && sscanf(l.c_str() + gpioPort.size() + 1, "%x", &v) == 1)
            low = (v & 0x08) != 0;
        else
            continue;
        volts.push_back(oc::TableA()[(low ? 0 : 16) | level]);
    }
    return volts;
}

}  // namespace octest
