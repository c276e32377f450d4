// The regulator chip operations on a recording fake: register sequences,
// the codes they compute, and that a failed read is never written back.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "board_chips.h"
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

// A level is four bits and goes into both nibbles of both registers of the pair, so 0x1F loses its
// upper bit and is sent as FF, and 3 as 33. The selector picks the entry of channels: selector 1
// of {2, 3} picks channel 3, whose pair is registers 03 and 04.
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
        // With slave 0 the init only works out the channel. The real address is set afterwards, so
        // the trace holds nothing but level writes.
        rec.slave = 0;  // no mode setting in KorOneInit
        KorOneInit(bus, rec, c.channels, c.selector);
        rec.slave = 0x5E;
        chips.Take();
        KorOneWriteLevel(bus, rec, c.level);
        EXPECT_EQ(Joined(c.trace), Joined(chips.Take())) << c.channels[0];
    }
}

// The two nibbles differ here, so a read of the wrong one would give 7 instead of 10. A single
// register is read; comparing both of a pair is left to KorOneReadPair.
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

// Register 09 is rewritten with bit 3 cleared (0C becomes 04) and read again before register 0A
// gets its 0C. Each write depends on the read ahead of it, so with the slave failing the trace
// shows two failed reads and no write at all.
TEST_F(Regulators, KorOneModeSettingSkipsWritesAfterFailedReads) {
    chips.Slave(0x5E)[9] = 0x0C;
    CKorOne rec;
    const int32_t ch[2] = {5, 6};
    EXPECT_TRUE(KorOneInit(bus, rec, ch, 6));
    EXPECT_TRUE(rec.driving);
    EXPECT_EQ(Joined({"S 5E 09?", "S 5E 09=04", "S 5E 09?", "S 5E 0A=0C"}), Joined(chips.Take()));

    chips.failSlaves.insert(0x5E);
    EXPECT_FALSE(KorOneSetMode(bus, rec));
    EXPECT_FALSE(rec.driving) << "the levels may not drive the channels";
    EXPECT_EQ(Joined({"S 5E 09? !", "S 5E 09? !"}), Joined(chips.Take()));

    chips.failSlaves.clear();
    // Both reads and the first write succeed here, so the false result can come only from the last
    // write, the one to register 0A.
    chips.failSmbusWhen = [](const std::string& l) { return l == "S 5E 0A=0C"; };
    EXPECT_FALSE(KorOneSetMode(bus, rec)) << "the confirmation did not go";
}

// A pair whose write stopped half way has no one level.
TEST_F(Regulators, KorOnePairStopsAtAFailedWriteAndReadsBackAsUnknown) {
    std::vector<BYTE>& r = chips.Slave(0x5E);
    r[5] = r[6] = 0x33;
    CKorOne rec;
    rec.slave = 0;
    const int32_t ch[2] = {5, 6};
    KorOneInit(bus, rec, ch, 6);
    rec.slave = 0x5E;
    chips.failSmbusWhen = [](const std::string& l) { return l == "S 5E 05=99"; };
    EXPECT_FALSE(KorOneWriteLevel(bus, rec, 9));
    EXPECT_EQ(Joined({"S 5E 05=99 !"}), Joined(chips.Take())) << "the second register is not written";
    int32_t level = -1;
    // The failed write left register 05 at 33, so the two registers still agree and the old level
    // 3 is a valid answer.
    EXPECT_TRUE(KorOneReadPair(bus, rec, &level));
    EXPECT_EQ(3, level);
    // Now register 05 takes 99 and register 06 keeps 33. The pair read must refuse to name a
    // level, or a caller would take one channel's level for both.
    chips.failSmbusWhen = [](const std::string& l) { return l == "S 5E 06=99"; };
    EXPECT_FALSE(KorOneWriteLevel(bus, rec, 9));
    EXPECT_FALSE(KorOneReadPair(bus, rec, &level)) << "9 and 3";
}

// An index from 176 up is stored as VID code 2 plus an offset in the read-back register, so an
// offset of 5 gives 181. Below that the VID alone counts: 0x4C is 76, and 178 - 76 = 102, with the
// read-back value 9 ignored. A locked core reads as index 0 and still counts as a successful read.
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

// Direct needs mode 1; mode 2 is not direct. A lock register of 0x10 means locked while 0x01 and
// 0x20 do not, and the third case is locked although that register reads zero.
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
    // With both registers failing, each flag falls to its restrictive side: not direct, and
    // locked. WriteEcVcore sends nothing in that mode.
    chips.failEc = {EC_VCORE_MODE, EC_VCORE_LOCK};
    EXPECT_FALSE(IsEcVcoreDirect(bus));
    EXPECT_TRUE(IsEcVcoreLocked(bus)) << "an unreadable lock counts as locked";
}

// Every apply request follows the write of what it applies, and goes only
// when that write went: an apply before it would give the core what an
// earlier, failed write left in the register.
TEST_F(Regulators, EcCoreWriteSequences) {
    // The codes are the reverse of the index read: 60 gives VID 178 - 60 = 118, or 0x76, with
    // offset 0, and 190 gives VID 2 with offset 190 - 176 = 0x0E. At 176 both forms meet in VID 2
    // and offset 0. Direct mode writes the index itself, 37 as 0x25, and needs no VID. A locked
    // core gets no write, yet the call reports success.
    struct Case {
        EcVcoreMode mode;
        int32_t index;
        std::set<DWORD> fail;
        bool ok;
        Lines trace;
    } cases[] = {
        {{false, false}, 176, {}, true, {"E C46=00", "E CAB=02", "E C91=02", "E CA9=02"}},
        {{false, false}, 60, {}, true, {"E C46=00", "E CAB=02", "E C91=76", "E CA9=02"}},
        {{false, false}, 190, {}, true, {"E C46=0E", "E CAB=02", "E C91=02", "E CA9=02"}},
        {{true, false}, 37, {}, true, {"E C46=25", "E CAB=01"}},
        {{false, true}, 120, {}, true, {}},
        {{false, false}, 100, {EC_VCORE_VID}, false, {"E C46=00", "E CAB=02", "E C91=4E !"}},
        {{false, false}, 190, {EC_VCORE_DIRECT}, false, {"E C46=0E !"}},
        {{true, false}, 37, {EC_VCORE_DIRECT}, false, {"E C46=25 !"}},
    };
    for (const Case& c : cases) {
        // Replaces the whole set of failing registers, so one case's fault does not reach the
        // next.
        chips.failEc = c.fail;
        EXPECT_EQ(c.ok, WriteEcVcore(bus, c.mode, c.index) != FALSE) << c.index;
        EXPECT_EQ(Joined(c.trace), Joined(chips.Take())) << c.index;
    }
}

// A rail's bit in the request byte is its register's distance from 0xC40: 0xC45 uses bit 5, so 40
// becomes 60, and 0xC40 uses bit 0. The bit is cleared first, then the code is written, then the
// bit is set, so there is a rising edge even when the bit was already set, as with FF, FE, FF. The
// other rails' bits keep their values.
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

    // The request byte answers again and still holds FF from the step before, so clearing bit 1
    // for 0xC41 gives FD. The bit then stays clear, since the code did not go.
    chips.failEc = {0xC41};
    EXPECT_FALSE(WriteEcRail(bus, 0xC41, 0x90));
    EXPECT_EQ(Joined({"E CAF?", "E CAF=FD", "E C41=90 !"}), Joined(chips.Take()))
        << "no edge that would apply an older code";
}

// The level argument carries its lowest bit in bit 6 and its upper two in bits 8 and 9: 0x340 has
// bit 6 set and 3 above it, so the level is 3 * 2 + 1 = 7. Trace registers are hexadecimal, so 12
// and 13 are r[18] and r[19]. Both are read before either is written, and their other bits must
// survive: 81 becomes C1 and F4 becomes F7.
TEST_F(Regulators, IT8266RLevelBits) {
    std::vector<BYTE>& r = chips.Slave(0x6E);
    r[18] = 0x81;
    r[19] = 0xF4;
    CIT8266R rec;
    EXPECT_TRUE(IT8266RWriteLevel(bus, rec, 0x340));
    EXPECT_EQ(Joined({"S 6E 12?", "S 6E 13?", "S 6E 13=F7", "S 6E 12=C1"}), Joined(chips.Take()));
    int32_t level = 0;
    EXPECT_TRUE(IT8266RReadLevel(bus, rec, &level));
    EXPECT_EQ(7, level);
    IT8266RWriteLevel(bus, rec, 0x100);  // level 2
    EXPECT_EQ(0x81, r[18]);
    EXPECT_EQ(0xF5, r[19]);
    IT8266RReadLevel(bus, rec, &level);
    EXPECT_EQ(2, level);

    chips.Take();
    // Neither the level write nor the pulse may write a value built from a failed read, so each
    // ends at its first read.
    chips.failSlaves.insert(0x6E);
    EXPECT_FALSE(IT8266RWriteLevel(bus, rec, 0x040));
    IT8266RPulse(bus, rec);
    EXPECT_EQ(Joined({"S 6E 12? !", "S 6E 00? !"}), Joined(chips.Take()));

    CIT8266R none;
    none.slave = 0;
    EXPECT_TRUE(IT8266RReadLevel(bus, none, &level));
    EXPECT_EQ(7, level) << "a record without slave is level 7";
}

// The level's bit 0 is register 18's bit 6, bits 1 and 2 register 19's bits
// 0 and 1; between the two writes the chip runs at one new and one old part.
// The order keeps that level at or above the lower of the two ends (level 0
// is the highest voltage): 1 -> 2 passes level 3, not level 0.
TEST_F(Regulators, IT8266RWritesItsRegistersInTheOrderOfTheStep) {
    // Each case lists only the writes, as two reads always come first. For 2 -> 1 register 18 goes
    // first and the chip passes level 3; the other order would pass level 0. Both registers are
    // written even when only one changes, as in 4 -> 5.
    struct Case {
        int from, to;
        Lines writes;
    } cases[] = {
        {1, 2, {"S 6E 13=01", "S 6E 12=00"}},  // 1.450 -> 1.375 V
        {3, 4, {"S 6E 13=02", "S 6E 12=00"}},  // 1.300 -> 1.225 V
        {5, 6, {"S 6E 13=03", "S 6E 12=00"}},  // 1.150 -> 1.075 V
        {2, 1, {"S 6E 12=40", "S 6E 13=00"}},
        {6, 5, {"S 6E 12=40", "S 6E 13=02"}},
        {0, 7, {"S 6E 13=03", "S 6E 12=40"}},
        {7, 0, {"S 6E 12=00", "S 6E 13=00"}},
        {4, 5, {"S 6E 12=40", "S 6E 13=02"}},
    };
    for (const Case& c : cases) {
        std::vector<BYTE>& r = chips.Slave(0x6E);
        r[18] = static_cast<BYTE>((c.from & 1) << 6);
        r[19] = static_cast<BYTE>(c.from >> 1);
        CIT8266R rec;
        // Packs the level as the call expects it: level 6 has bit 0 clear and 3 above it, which
        // makes 0x300.
        EXPECT_TRUE(IT8266RWriteLevel(bus, rec, ((c.to & 1) << 6) | ((c.to >> 1) << 8)));
        EXPECT_EQ(Joined(Concat({{"S 6E 12?", "S 6E 13?"}, c.writes})), Joined(chips.Take())) << c.from << c.to;
    }
    // A write that failed ends it: the chip holds the state in between, or
    // the old one. Level 1 -> 2: register 19 first.
    chips.Slave(0x6E)[18] = 0x40;
    chips.Slave(0x6E)[19] = 0x00;
    // Only the second write of the step fails, so the chip is left at the in-between level 3,
    // which is 1.300 V and below both ends of the step.
    chips.failSmbusWhen = [](const std::string& l) { return l == "S 6E 12=00"; };
    CIT8266R rec;
    EXPECT_FALSE(IT8266RWriteLevel(bus, rec, 0x100));
    int32_t level = -1;
    EXPECT_TRUE(IT8266RReadLevel(bus, rec, &level));
    EXPECT_EQ(3, level) << "register 19 went, register 18 did not";
}

// One read serves both writes: 21 with bit 3 set is 29, and then the value as read goes back, so
// the other bits stay as they were.
TEST_F(Regulators, IT8266RPulseSetsAndClearsBit3) {
    chips.Slave(0x6E)[0] = 0x21;
    CIT8266R rec;
    IT8266RPulse(bus, rec);
    EXPECT_EQ(Joined({"S 6E 00?", "S 6E 00=29", "S 6E 00=21"}), Joined(chips.Take()));
}

// The table falls by 6.25 mV per entry, and a code is its index plus 2: 0x4C is 76, index 74, and
// 1.6 - 74 * 0.00625 = 1.1375 V. Codes 1 and 125 lie just outside the accepted range and give 0 V
// with index -1, so the last two table entries have no code that reads back.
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
        // A start value that no case expects, so a call that leaves the index unset is noticed.
        int32_t index = 99;
        EXPECT_FLOAT_EQ(c.volts, VT1115MReadVid(bus, rec, &index)) << int(c.code);
        EXPECT_EQ(c.index, index) << int(c.code);
    }
}

// The VID code goes to register 18 only near the end, after the writes that lead up to it. The
// order is compared whole, repeated writes included.
TEST_F(Regulators, VT1115MWriteSequence) {
    chips.Slave(0xE0);
    CVT1115M rec;
    BuildVr11Table(rec);
    EXPECT_TRUE(VT1115MWriteVid(bus, rec, 0x4C));
    EXPECT_EQ(Joined({"S E0 1D=55", "S E0 19=00", "S E0 1D=55", "S E0 29=29", "S E0 1D=00", "S E0 1D=55",
                      "S E0 1D=00", "S E0 1D=55", "S E0 1D=00", "S E0 19=00", "S E0 18=4C", "S E0 1D=55",
                      "S E0 19=10"}),
              Joined(chips.Take()));
    EXPECT_FALSE(VT1115MWriteVid(bus, rec, 125));
    EXPECT_TRUE(chips.Take().empty()) << "codes the chip does not take are not sent";
    // The fourth write fails, well before the one to register 18, so the chip keeps its old VID
    // code.
    chips.failSmbusWhen = [](const std::string& l) { return l == "S E0 29=29"; };
    EXPECT_FALSE(VT1115MWriteVid(bus, rec, 0x4C));
    EXPECT_EQ(Joined({"S E0 1D=55", "S E0 19=00", "S E0 1D=55", "S E0 29=29 !"}), Joined(chips.Take()))
        << "the broken sequence goes no further";
}

// The base is put together from register 0x62 as the high byte and 0x63 as the low byte, here
// 0x0A00. Register 0x07 starts at 4 and must hold 4 again at the end, so both traces are built
// with that value.
TEST_F(Regulators, IT8720FGpioBaseAndEnable) {
    chips.indexed[{0x2E, 0x07}] = 0x04;
    chips.indexed[{0x2E, 0x62}] = 0x0A;
    chips.indexed[{0x2E, 0x63}] = 0x00;
    chips.indexed[{0x2E, 0x26}] = 0x01;
    chips.indexed[{0x2E, 0xC9}] = 0x08;
    CIT8720F rec;
    EXPECT_TRUE(IT8720FReadGpioBase(bus, rec));
    EXPECT_EQ(0x0A00, rec.gpioBase);
    // The indexed writes to 0x07 also select the device in the fake's map;
    // the saved value goes back.
    EXPECT_EQ(Joined(It8720fBaseTrace(0x04)), Joined(chips.Take()));

    // Register 0x26 starts at 01 and is expected as 09: bit 3 is added and the bit already set is
    // kept.
    EXPECT_TRUE(IT8720FEnableGpio(bus, rec));
    EXPECT_TRUE(rec.gpioEnabled);
    EXPECT_EQ(Joined(It8720fEnableTrace("09", 0x04)), Joined(chips.Take()));
}

// Each sequence from its first key byte to its exit under the sequence
// lock; a register that fails ends the sequence (the exit still goes), no
// register of another device is touched, none is written from a failed read.
TEST_F(Regulators, IT8720FSequencesStopAtWhatFailed) {
    chips.indexed[{0x2E, 0x62}] = 0x08;
    chips.indexed[{0x2E, 0x63}] = 0x00;
    // A refused lock ends it before any port is touched. Once the lock is held, each trace ends
    // with the exit write and the release, even after a failed key byte. In the enable case
    // register 0x26 was never seeded, so it reads 0 and is written as 08 before 0xC1 fails.
    struct Case {
        const char* name;
        std::function<void(FakeChips&)> fault;
        bool enable;  // the enable sequence, else the base
        Lines trace;
    } cases[] = {
        {"lock not had", [](FakeChips& c) { c.refuseSequenceLock = true; }, false, {"L+ !"}},
        {"key", [](FakeChips& c) { c.failPorts = {0x2E}; }, true, {"L+", "P 2E=87 !", "I 2E 02=02", "L-"}},
        {"device not selected",
         [](FakeChips& c) { c.failIndexed = {0x07}; }, true,
         {"L+", "P 2E=87", "P 2E=01", "P 2E=55", "P 2E=55", "I 2E 07? !", "I 2E 07=07 !", "I 2E 02=02", "L-"}},
        {"base", [](FakeChips& c) { c.failIndexed = {0x63}; }, false,
         Concat({It8720fKey(), It8720fOnGpio({"I 2E 62?", "I 2E 63? !"}), It8720fExit()})},
        {"enable", [](FakeChips& c) { c.failIndexed = {0xC1}; }, true,
         Concat({It8720fKey(), It8720fOnGpio({"I 2E 26?", "I 2E 26=08", "I 2E C1? !"}), It8720fExit()})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own chips with the same seeded registers, so neither a fault nor a
        // register changed by one sequence reaches the next.
        FakeChips fresh;
        fresh.indexed = chips.indexed;
        c.fault(fresh);
        ChipBus b{&fresh, 0x400};
        CIT8720F rec;
        EXPECT_FALSE(c.enable ? IT8720FEnableGpio(b, rec) : IT8720FReadGpioBase(b, rec));
        // In the case where only 0x63 fails the high byte was already read, but half a base must
        // not be stored.
        EXPECT_EQ(0, rec.gpioBase);
        EXPECT_FALSE(rec.gpioEnabled);
        EXPECT_EQ(Joined(c.trace), Joined(fresh.Take()));
    }
    // A selection that does not hold (the chip reads back device 4): no
    // register of that device is taken for the base.
    FakeChips stuck;
    stuck.indexed = chips.indexed;
    // Puts device 4 back right after the selection is written, so the write itself succeeds and
    // only the read-back can reveal it. The trace then restores the old selection, 0, and reads
    // neither 0x62 nor 0x63.
    stuck.afterAccess = [&stuck](const std::string& l) {
        if (l == "I 2E 07=07") stuck.indexed[{0x2E, 0x07}] = 0x04;
    };
    ChipBus b{&stuck, 0x400};
    CIT8720F rec;
    EXPECT_FALSE(IT8720FReadGpioBase(b, rec));
    EXPECT_EQ(Joined(Concat({It8720fKey(), {"I 2E 07?", "I 2E 07=07", "I 2E 07?", "I 2E 07=00"}, It8720fExit()})),
              Joined(stuck.Take()));
}

// The range switch goes only from a range the record knows and the port
// still shows, and counts once the port reads the new range back.
TEST_F(Regulators, IT8720FRangeSwitch) {
    // The range is bit 3 of the port one above the base: clear (F7) is the high range and 0 in the
    // record, set (FF) is the low range and 1. An unusable base, a disabled output or an unknown
    // range stops the call before any port access, hence the empty traces. The after value shows
    // what the port holds at the end.
    struct Case {
        const char* name;
        uint16_t base;
        bool enabled;
        int8_t known;
        BYTE port;
        bool set;
        std::function<void(FakeChips&)> fault;
        bool ok;
        Lines trace;
        BYTE after;
    } cases[] = {
        {"into the low range", 0x0A00, true, 0, 0xF7, true, nullptr, true, {"P A01?", "P A01=FF", "P A01?"}, 0xFF},
        {"into the high range", 0x0A00, true, 1, 0xFF, false, nullptr, true, {"P A01?", "P A01=F7", "P A01?"}, 0xF7},
        {"no base", 0x0000, true, 0, 0xF7, true, nullptr, false, {}, 0xF7},
        {"base all ones", 0xFFFF, true, 0, 0xF7, true, nullptr, false, {}, 0xF7},
        {"base not aligned", 0x0A05, true, 0, 0xF7, true, nullptr, false, {}, 0xF7},
        {"output not enabled", 0x0A00, false, 0, 0xF7, true, nullptr, false, {}, 0xF7},
        {"range unknown", 0x0A00, true, -1, 0xF7, true, nullptr, false, {}, 0xF7},
        {"port shows another range", 0x0A00, true, 0, 0xFF, true, nullptr, false, {"P A01?"}, 0xFF},
        {"port refused", 0x0A00, true, 0, 0xF7, true, [](FakeChips& c) { c.failPorts = {0xA01}; }, false,
         {"P A01? !"}, 0xF7},
        {"switch not taken", 0x0A00, true, 0, 0xF7, true,
         [](FakeChips& c) {
             // Undoes the write as soon as it is made, so the write reports success and only the
             // read-back shows the old range.
             c.afterAccess = [&c](const std::string& l) {
                 if (l == "P A01=FF") c.ports[0xA01] = 0xF7;
             };
         },
         false, {"P A01?", "P A01=FF", "P A01?"}, 0xF7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChips fake;
        fake.ports[0xA01] = c.port;
        if (c.fault) c.fault(fake);
        ChipBus b{&fake, 0x400};
        CIT8720F rec;
        rec.gpioBase = c.base;
        rec.gpioEnabled = c.enabled;
        rec.rangeBit = c.known;
        EXPECT_EQ(c.ok, IT8720FSetGpio(b, rec, c.set));
        // This holds for refusals without any access too: a record that knew range 0 or 1 ends at
        // -1. As an unknown range is itself refused, a repeated call fails until the range is set
        // again.
        EXPECT_EQ(c.ok ? (c.set ? 1 : 0) : -1, rec.rangeBit) << "a switch that failed leaves the range unknown";
        EXPECT_EQ(Joined(c.trace), Joined(fake.Take()));
        EXPECT_EQ(c.after, fake.ports[0xA01]);
    }
}

}  // namespace
