// The regulator chip operations on a recording fake: register sequences,
// the codes they compute, and that a failed read is never written back.
#include <gtest/gtest.h>

#include "chips/regulators.h"
#include "fake_chips.h"

using namespace oc;
using namespace octest;

namespace {

class Regulators : public ::testing::Test {
protected:
    FakeChips chips;
    ChipBus bus{&chips, 0x400};
};

TEST_F(Regulators, KorOneLevelsInBothRegistersOfTheChannelPair) {
    chips.Slave(0x5E);
    struct Case {
        int32_t channels[2];
        int32_t selector;
        uint8_t level;
        Lines trace;
    } cases[] = {
        {{5, 6}, 6, 0x1F, {"S 5E 05=FF", "S 5E 06=FF"}},  // selector past the count: channels[0]
        {{7, 8}, 8, 0x03, {"S 5E 07=33", "S 5E 08=33"}},
        {{2, 3}, 1, 0x0A, {"S 5E 03=AA", "S 5E 04=AA"}},
        {{9, 1}, 0, 0x05, {}},  // no such channel
    };
    for (const Case& c : cases) {
        CKorOne rec;
        rec.slave = 0;  // no mode setting in KorOneInit
        KorOneInit(bus, rec, c.channels, c.selector);
        rec.slave = 0x5E;
        chips.Take();
        KorOneWriteLevel(bus, rec, c.level);
        EXPECT_EQ(Joined(c.trace), Joined(chips.Take())) << c.channels[0];
    }
}

TEST_F(Regulators, KorOneReadsTheHighNibbleOfItsChannel) {
    chips.Slave(0x5E)[5] = 0xA7;
    CKorOne rec;
    const int32_t ch[2] = {5, 6};
    KorOneInit(bus, rec, ch, 6);
    chips.Take();
    int32_t level = -1;
    EXPECT_TRUE(KorOneReadLevel(bus, rec, &level));
    EXPECT_EQ(10, level);
    EXPECT_EQ(Joined({"S 5E 05?"}), Joined(chips.Take()));
}

TEST_F(Regulators, KorOneModeSettingSkipsWritesAfterFailedReads) {
    chips.Slave(0x5E)[9] = 0x0C;
    CKorOne rec;
    const int32_t ch[2] = {5, 6};
    KorOneInit(bus, rec, ch, 6);
    EXPECT_EQ(Joined({"S 5E 09?", "S 5E 09=04", "S 5E 09?", "S 5E 0A=0C"}), Joined(chips.Take()));

    chips.failSlaves.insert(0x5E);
    KorOneSetMode(bus, rec);
    EXPECT_EQ(Joined({"S 5E 09? !", "S 5E 09? !"}), Joined(chips.Take()));
}

TEST_F(Regulators, EcCoreIndexByMode) {
    struct Case {
        bool direct, locked;
        BYTE vid, readback;
        int32_t index;
    } cases[] = {
        {false, false, 2, 5, 181},     // VID code 2: 176 + the offset
        {false, false, 0x4C, 9, 102},  // 178 - VID
        {false, true, 0x4C, 9, 0},     // locked
        {true, false, 0x4C, 37, 37},   // direct: the read-back register
    };
    for (const Case& c : cases) {
        chips.ec[EC_VCORE_VID] = c.vid;
        chips.ec[EC_VCORE_READBACK] = c.readback;
        int32_t index = -1;
        EXPECT_TRUE(ReadEcVcoreIndex(bus, EcVcoreMode{c.direct, c.locked}, &index));
        EXPECT_EQ(c.index, index) << int(c.vid);
    }
}

TEST_F(Regulators, EcModeFlags) {
    struct Case {
        BYTE mode, lock;
        bool direct, locked;
    } cases[] = {{1, 0x01, true, false}, {0, 0x10, false, true}, {2, 0x00, false, true}, {0, 0x20, false, false}};
    for (const Case& c : cases) {
        chips.ec[EC_VCORE_MODE] = c.mode;
        chips.ec[EC_VCORE_LOCK] = c.lock;
        EXPECT_EQ(c.direct, IsEcVcoreDirect(bus));
        EXPECT_EQ(c.locked, IsEcVcoreLocked(bus));
    }
    chips.failEc = {EC_VCORE_MODE, EC_VCORE_LOCK};
    EXPECT_FALSE(IsEcVcoreDirect(bus));
    EXPECT_TRUE(IsEcVcoreLocked(bus)) << "an unreadable lock counts as locked";
}

TEST_F(Regulators, EcCoreWriteSequences) {
    struct Case {
        EcVcoreMode mode;
        int32_t index;
        Lines trace;
    } cases[] = {
        {{false, false}, 176, {"E C46=00", "E CAB=02", "E CA9=02", "E C91=02", "E CA9=02"}},
        {{false, false}, 60, {"E C46=00", "E CAB=02", "E CA9=02", "E C91=76", "E CA9=02"}},
        {{false, false}, 190, {"E C46=0E", "E CAB=02", "E CA9=02", "E C91=02", "E CA9=02"}},
        {{true, false}, 37, {"E CAB=01", "E C46=25", "E CAB=01"}},
        {{false, true}, 120, {}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(WriteEcVcore(bus, c.mode, c.index));
        EXPECT_EQ(Joined(c.trace), Joined(chips.Take())) << c.index;
    }
    chips.failEc = {EC_VCORE_VID};
    EXPECT_FALSE(WriteEcVcore(bus, EcVcoreMode{false, false}, 100)) << "the VID write decides";
}

TEST_F(Regulators, EcRailRequestEdge) {
    chips.ec[EC_RAIL_REQUEST] = 0x40;
    EXPECT_TRUE(WriteEcRail(bus, 0xC45, 0x50));
    EXPECT_EQ(Joined({"E CAF?", "E CAF=40", "E C45=50", "E CAF?", "E CAF=60"}), Joined(chips.Take()));
    chips.ec[EC_RAIL_REQUEST] = 0xFF;
    WriteEcRail(bus, 0xC40, 0x80);
    EXPECT_EQ(Joined({"E CAF?", "E CAF=FE", "E C40=80", "E CAF?", "E CAF=FF"}), Joined(chips.Take()));

    chips.failEc = {EC_RAIL_REQUEST};
    EXPECT_FALSE(WriteEcRail(bus, 0xC41, 0x90));
    EXPECT_EQ(Joined({"E CAF? !"}), Joined(chips.Take())) << "nothing written without the request byte";
}

TEST_F(Regulators, IT8266RLevelBits) {
    std::vector<BYTE>& r = chips.Slave(0x6E);
    r[18] = 0x81;
    r[19] = 0xF4;
    CIT8266R rec;
    IT8266RWriteLevel(bus, rec, 0x340);
    EXPECT_EQ(Joined({"S 6E 12?", "S 6E 13?", "S 6E 12=C1", "S 6E 13=F7"}), Joined(chips.Take()));
    int32_t level = 0;
    EXPECT_TRUE(IT8266RReadLevel(bus, rec, &level));
    EXPECT_EQ(7, level);
    IT8266RWriteLevel(bus, rec, 0x100);  // level 2
    EXPECT_EQ(0x81, r[18]);
    EXPECT_EQ(0xF5, r[19]);
    IT8266RReadLevel(bus, rec, &level);
    EXPECT_EQ(2, level);

    chips.Take();
    chips.failSlaves.insert(0x6E);
    IT8266RWriteLevel(bus, rec, 0x040);
    IT8266RPulse(bus, rec);
    EXPECT_EQ(Joined({"S 6E 12? !", "S 6E 00? !"}), Joined(chips.Take()));

    CIT8266R none;
    none.slave = 0;
    EXPECT_TRUE(IT8266RReadLevel(bus, none, &level));
    EXPECT_EQ(7, level) << "a record without slave is level 7";
}

TEST_F(Regulators, IT8266RPulseSetsAndClearsBit3) {
    chips.Slave(0x6E)[0] = 0x21;
    CIT8266R rec;
    IT8266RPulse(bus, rec);
    EXPECT_EQ(Joined({"S 6E 00?", "S 6E 00=29", "S 6E 00=21"}), Joined(chips.Take()));
}

TEST_F(Regulators, VT1115MCodes) {
    CVT1115M rec;
    BuildVr11Table(rec);
    ASSERT_EQ(125, rec.entryCount);
    EXPECT_DOUBLE_EQ(1.6, rec.table[0]);
    EXPECT_DOUBLE_EQ(0.825, rec.table[124]);
    struct Case {
        BYTE code;
        float volts;
        int32_t index;
    } cases[] = {{0x4C, 1.1375f, 74}, {1, 0.0f, -1}, {2, 1.6f, 0}, {124, 0.8375f, 122}, {125, 0.0f, -1}};
    for (const Case& c : cases) {
        chips.Slave(0xE0)[0x18] = c.code;
        int32_t index = 99;
        EXPECT_FLOAT_EQ(c.volts, VT1115MReadVid(bus, rec, &index)) << int(c.code);
        EXPECT_EQ(c.index, index) << int(c.code);
    }
}

TEST_F(Regulators, VT1115MWriteSequence) {
    chips.Slave(0xE0);
    CVT1115M rec;
    BuildVr11Table(rec);
    VT1115MWriteVid(bus, rec, 0x4C);
    EXPECT_EQ(Joined({"S E0 1D=55", "S E0 19=00", "S E0 1D=55", "S E0 29=29", "S E0 1D=00", "S E0 1D=55",
                      "S E0 1D=00", "S E0 1D=55", "S E0 1D=00", "S E0 19=00", "S E0 18=4C", "S E0 1D=55",
                      "S E0 19=10"}),
              Joined(chips.Take()));
    VT1115MWriteVid(bus, rec, 125);
    EXPECT_TRUE(chips.Take().empty()) << "codes the chip does not take are not sent";
}

// Entering and leaving the IT8720F's configuration mode around logical device 7.
Lines GpioBaseTrace(BYTE savedLdn) {
    return {"P 2E=87", "P 2E=01", "P 2E=55", "P 2E=55", "I 2E 07?", "I 2E 07=07", "I 2E 62?",
            "I 2E 63?", Hex("I 2E 07=%02X", savedLdn), "I 2E 02?", "I 2E 02=02"};
}

TEST_F(Regulators, IT8720FGpioBaseAndEnable) {
    chips.indexed[{0x2E, 0x07}] = 0x04;
    chips.indexed[{0x2E, 0x62}] = 0x0A;
    chips.indexed[{0x2E, 0x63}] = 0x00;
    chips.indexed[{0x2E, 0x26}] = 0x01;
    chips.indexed[{0x2E, 0xC9}] = 0x08;
    CIT8720F rec;
    IT8720FReadGpioBase(bus, rec);
    EXPECT_EQ(0x0A00, rec.gpioBase);
    Lines trace = chips.Take();
    // The indexed writes to 0x07 also select the device in the fake's map;
    // the saved value goes back.
    EXPECT_EQ(Joined(GpioBaseTrace(0x04)), Joined(trace));

    IT8720FEnableGpio(bus, rec);
    EXPECT_EQ(Joined({"P 2E=87", "P 2E=01", "P 2E=55", "P 2E=55", "I 2E 07?", "I 2E 07=07", "I 2E 26?",
                      "I 2E 26=09", "I 2E C1?", "I 2E C1=08", "I 2E C9?", "I 2E C9=08", "I 2E 07=04", "I 2E 02?",
                      "I 2E 02=02"}),
              Joined(chips.Take()));

    chips.failIndexed = {0x07, 0x26};
    IT8720FEnableGpio(bus, rec);
    EXPECT_EQ(Joined({"P 2E=87", "P 2E=01", "P 2E=55", "P 2E=55", "I 2E 07? !", "I 2E 07=07 !", "I 2E 26? !",
                      "I 2E C1?", "I 2E C1=08", "I 2E C9?", "I 2E C9=08", "I 2E 02?", "I 2E 02=02"}),
              Joined(chips.Take()))
        << "no guessed device restored, no register written from a failed read";
}

TEST_F(Regulators, IT8720FGpioOnlyAtASaneBase) {
    struct Case {
        uint16_t base;
        Lines trace;
    } cases[] = {
        {0x0A00, {"P A01?", "P A01=0C"}},
        {0x0000, {}},
        {0xFFFF, {}},
        {0x0A05, {}},
    };
    for (const Case& c : cases) {
        chips.ports[c.base + 1u] = 0x04;
        CIT8720F rec;
        rec.gpioBase = c.base;
        IT8720FSetGpio(bus, rec, true);
        EXPECT_EQ(Joined(c.trace), Joined(chips.Take())) << c.base;
    }
    CIT8720F rec;
    rec.gpioBase = 0x0A00;
    chips.ports[0xA01] = 0xFF;
    IT8720FSetGpio(bus, rec, false);
    EXPECT_EQ(0xF7, chips.ports[0xA01]);
    chips.Take();
    chips.failPorts = {0xA01};
    IT8720FSetGpio(bus, rec, true);
    EXPECT_EQ(Joined({"P A01? !"}), Joined(chips.Take()));
}

}  // namespace
