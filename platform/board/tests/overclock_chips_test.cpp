// The clock and voltage chips of each board model, on the board itself:
// clock generators, the time-stamp counter, regulators, the IT8720F's GPIO
// range switch, the MCHBAR clock byte and the X58 board's EC firmware.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "board/board.h"
#include "devices/time_stamp_counter.h"
#include "smbus_types.h"

using namespace board;

namespace {

// Checks the simulated clock and voltage chips through the same bus, port, MSR, memory and EC
// accesses that software would use. Tests write registers with those calls, then compare the
// resulting frequency, voltage or level, which they mostly read through deviceGet from register
// numbers of 0x100 and up. The board takes two separate time sources from this struct, one for the
// board clock and one for the host timer behind the time-stamp counter, and neither moves unless a
// test moves it. Select must run before any other fixture helper, since it creates the board.
struct FakeTime {
    uint64_t ms = 1000;
    uint64_t ns = 5000000000ull;
    static uint64_t Ms(void* self) { return static_cast<FakeTime*>(self)->ms; }
    static uint64_t Ns(void* self) { return static_cast<FakeTime*>(self)->ns; }
};

constexpr uint8_t kClock = 0xD2;

class OverclockChips : public ::testing::Test {
protected:
    // Each call builds a new board, so nothing written for an earlier type or table row carries
    // over. The ASSERT leaves only this helper when it fails; the calling test goes on.
    void Select(uint32_t type) {
        b = std::make_unique<Board>();
        b->setClock(&FakeTime::Ms, &time);
        b->setHostTimer(&FakeTime::Ns, &time);
        ASSERT_TRUE(b->select(type));
    }
    Status Read(uint32_t protocol, uint8_t slave, uint8_t command, uint8_t count, uint8_t* out) {
        return b->smbusRead(protocol, SMBUS_TYPE_INTEL, BOARD_SMBUS0_BASE, slave, command, count, out);
    }
    Status Write(uint32_t protocol, uint8_t slave, uint8_t command, uint8_t count, const uint8_t* data) {
        return b->smbusWrite(protocol, SMBUS_TYPE_INTEL, BOARD_SMBUS0_BASE, slave, command, count, data);
    }
    uint8_t ReadByte(uint8_t slave, uint8_t reg) {
        // Starts at a value that is easy to recognise in a failure message if the read stores
        // nothing.
        uint8_t v = 0xEE;
        EXPECT_EQ(Status::Ok, Read(SMBUS_PROTOCOL_BYTE_DATA, slave, reg, 1, &v)) << std::hex << int(slave) << " " << int(reg);
        return v;
    }
    Status WriteByte(uint8_t slave, uint8_t reg, uint8_t value) {
        return Write(SMBUS_PROTOCOL_BYTE_DATA, slave, reg, 1, &value);
    }
    uint64_t Get(uint32_t kind, uint32_t address, uint32_t reg) {
        uint64_t v = 0;
        EXPECT_TRUE(b->deviceGet(kind, address, reg, &v)) << kind << " " << std::hex << address << " " << reg;
        return v;
    }
    // Register 0x100 holds the CPU clock and 0x101 the PCIe clock, both in kHz.
    uint32_t ClockKHz(uint32_t reg = 0x100) { return uint32_t(Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, kClock), reg)); }
    uint64_t Tsc() {
        uint64_t v = 0;
        EXPECT_EQ(Status::Ok, b->msrRead(0x10, &v));
        return v;
    }
    uint8_t Ec(uint32_t address) {
        uint8_t v = 0xEE;
        EXPECT_EQ(Status::Ok, b->ecRead(address, &v)) << std::hex << address;
        return v;
    }
    void EcWrite(uint32_t address, uint8_t value) { ASSERT_EQ(Status::Ok, b->ecWrite(address, value)) << std::hex << address; }
    // The clock generator's 32 registers, with the byte count raised as the software does.
    std::vector<uint8_t> ClockBlock() {
        // Register 8 limits the length of block transfers and starts at 15, so it has to be raised
        // before 31 registers can be read at once. The one-byte block write fits within the old
        // limit.
        uint8_t count = 31;
        EXPECT_EQ(Status::Ok, Write(SMBUS_PROTOCOL_BLOCK, kClock, 8, 1, &count));
        // Covers registers 0 to 30, so an index into the vector is the register number.
        std::vector<uint8_t> block(31);
        EXPECT_EQ(Status::Ok, Read(SMBUS_PROTOCOL_BLOCK, kClock, 0, 31, block.data()));
        return block;
    }
    void WriteClockBlock(const std::vector<uint8_t>& block) {
        // The block starts at register 0 and so rewrites the byte count in register 8 too. A block
        // taken from ClockBlock carries 31 there; a smaller value would make later long transfers
        // fail.
        ASSERT_EQ(Status::Ok, Write(SMBUS_PROTOCOL_BLOCK, kClock, 0, uint8_t(block.size()), block.data()));
    }

    FakeTime time;
    std::unique_ptr<Board> b;
};

// The eleventh write carries the code.
std::vector<std::pair<uint8_t, uint8_t>> VidSequence(uint8_t code) {
    // Pairs of register and value, to be sent in this order. The code goes to register 0x18 at
    // index 10, but it takes effect only with the last write, 0x19 = 0x10.
    return {{0x1D, 0x55}, {0x19, 0x00}, {0x1D, 0x55}, {0x29, 0x29}, {0x1D, 0x00}, {0x1D, 0x55}, {0x1D, 0x00},
            {0x1D, 0x55}, {0x1D, 0x00}, {0x19, 0x00}, {0x18, code}, {0x1D, 0x55}, {0x19, 0x10}};
}

}  // namespace

// --- clock generators -------------------------------------------------------------

TEST_F(OverclockChips, EachModelsClockGeneratorStartsAtItsFrequencies) {
    // Registers 11, 12 and 29 hold the divider settings behind the CPU clock. For type 1, 0x50 and
    // 0xBA give M = 0x10 = 16 and N = 0xBA x 8 + 2 = 1490, and 14.318 MHz x 1490 / (16 x 4) is
    // 333.341 MHz.
    struct Case {
        uint32_t type;
        uint8_t id;
        uint32_t cpuKHz, pcieKHz;
        uint8_t reg11, reg12, reg29;
    } cases[] = {
        {1, 0x11, 333341, 100000, 0x50, 0xBA, 0x04},
        {2, 0x21, 266667, 100000, 0x20, 0x64, 0x01},
        {3, 0x21, 266667, 100000, 0x20, 0x64, 0x01},
        {4, 0x31, 133333, 100000, 0x30, 0x64, 0x04},
    };
    for (const Case& c : cases) {
        Select(c.type);
        EXPECT_EQ(c.cpuKHz, ClockKHz(0x100)) << c.type;
        EXPECT_EQ(c.pcieKHz, ClockKHz(0x101)) << c.type;
        std::vector<uint8_t> r = ClockBlock();
        EXPECT_EQ(c.id, r[7]) << c.type;
        EXPECT_EQ(c.reg11, r[11]) << c.type;
        EXPECT_EQ(c.reg12, r[12]) << c.type;
        EXPECT_EQ(c.reg29, r[29]) << c.type;
    }
}

// The byte count bounds the length of a block transfer, wherever it starts, and the last register
// bounds its end. Both limits are tested on reads, the first on writes as well.
TEST_F(OverclockChips, BlockTransfersLongerThanTheByteCountFail) {
    Select(2);
    uint8_t data[32] = {};
    EXPECT_EQ(15, ReadByte(kClock, 8)) << "power-on byte count";
    struct Case {
        bool read;
        uint8_t command, count;
        Status expected;
    } cases[] = {
        {true, 0, 31, Status::Failed},  {true, 0, 16, Status::Failed}, {true, 0, 15, Status::Ok},
        {true, 8, 1, Status::Ok},       {false, 0, 16, Status::Failed}, {false, 8, 1, Status::Ok},
    };
    for (const Case& c : cases) {
        // Every row needs the count at 15, so a row that changes it has to put it back.
        Status s = c.read ? Read(SMBUS_PROTOCOL_BLOCK, kClock, c.command, c.count, data)
                          : Write(SMBUS_PROTOCOL_BLOCK, kClock, c.command, c.count, data);
        EXPECT_EQ(c.expected, s) << c.read << " " << int(c.command) << " " << int(c.count);
        if (!c.read && s == Status::Ok) WriteByte(kClock, 8, 15);  // the write above stored a 0 count
    }
    uint8_t count = 31;
    ASSERT_EQ(Status::Ok, Write(SMBUS_PROTOCOL_BLOCK, kClock, 8, 1, &count));
    EXPECT_EQ(Status::Ok, Read(SMBUS_PROTOCOL_BLOCK, kClock, 0, 31, data));
    // 31 bytes from register 1 end exactly at register 31, the last one; starting at 2 would need
    // a register 32.
    EXPECT_EQ(Status::Ok, Read(SMBUS_PROTOCOL_BLOCK, kClock, 1, 31, data)) << "registers 1-31";
    EXPECT_EQ(Status::Failed, Read(SMBUS_PROTOCOL_BLOCK, kClock, 2, 31, data)) << "past register 31";
    uint8_t v = 0;
    EXPECT_EQ(Status::Failed, Read(SMBUS_PROTOCOL_BYTE_DATA, kClock, 32, 1, &v));
    EXPECT_EQ(Status::Failed, WriteByte(kClock, 32, 0));
}

// N is register 12 times 8 plus bits 7-6 of register 11 as its bits 2-1, and M is the low six bits
// of register 11. Registers 15 and 16 hold the PCIe pair in the same layout. In register 1, bit 4
// turns on the CPU's M/N and bit 3 the PCIe PLL.
TEST_F(OverclockChips, ClocksFollowTheChipsFormula) {
    struct Case {
        const char* what;
        uint32_t type;
        // Register 29 selects the CPU divider by code, not always by its own value: 12 stands for
        // 4 on the type 1 chip, and 1 for 3 on the type 2 chip. There 0x20 and 0x70 give 32 MHz x
        // 896 / (32 x 3) = 298.667 MHz.
        uint8_t reg1, reg11, reg12, reg15, reg16, reg19, reg29;
        uint32_t cpuKHz, pcieKHz;
    } cases[] = {
        // 14.318 MHz x N / (M x divider).
        {"919 M/N on, divider 8", 1, 0x10, 0x50, 0xBA, 0x59, 0xDA, 0, 0x08, 166670, 100000},
        {"919 N 1490 M 14 divider 4", 1, 0x10, 0x4E, 0xBA, 0x59, 0xDA, 0, 0x04, 380961, 100000},
        {"919 divider select 12 is 4", 1, 0x10, 0x50, 0xBA, 0x59, 0xDA, 0, 0x0C, 333341, 100000},
        {"919 PCIe PLL on", 1, 0x18, 0x50, 0xBA, 0x59, 0xDA, 0, 0x04, 333341, 99997},
        {"919 PCIe off, code 21", 1, 0x10, 0x50, 0xBA, 0x59, 0xDA, 21, 0x04, 333341, 105000},
        {"919 PCIe off, code 31", 1, 0x00, 0x50, 0xBA, 0x59, 0xDA, 31, 0x04, 333341, 110000},
        {"919 M/N off: the strap", 1, 0x00, 0x50, 0x80, 0x59, 0xDA, 0, 0x08, 333341, 100000},
        // 32 MHz x N / (M x divider).
        {"139 divider-8 row 200", 2, 0x10, 0x20, 200, 0x48, 0x1F, 0, 0x08, 200000, 100000},
        {"139 other row 101", 2, 0x10, 0xE0, 0x25, 0x48, 0x1F, 0, 0x01, 100667, 100000},
        {"139 other row 299", 2, 0x10, 0x20, 0x70, 0x48, 0x1F, 0, 0x01, 298667, 100000},
        {"139 PCIe N 266 M 8", 2, 0x18, 0x20, 0x64, 0x48, 0x21, 0, 0x01, 266667, 106400},
        {"139 PCIe off ignores code", 2, 0x10, 0x20, 0x64, 0x48, 0x21, 31, 0x01, 266667, 100000},
        {"4105 N 266 M 8 divider 4", 4, 0x10, 0x48, 0x21, 0x48, 0x1F, 0, 0x04, 266000, 100000},
        {"4105 M 0 keeps the clock", 4, 0x10, 0x40, 0x21, 0x48, 0x1F, 0, 0x04, 133333, 100000},
    };
    for (const Case& c : cases) {
        // A fresh board for each row matters for those that expect the clock to stay at its
        // power-on value, such as M = 0, where the formula would divide by zero.
        Select(c.type);
        std::vector<uint8_t> r = ClockBlock();
        // Only the registers that set the clocks are replaced; the rest go back as they were read,
        // including the byte count.
        r[1] = c.reg1;
        r[11] = c.reg11;
        r[12] = c.reg12;
        r[15] = c.reg15;
        r[16] = c.reg16;
        r[19] = c.reg19;
        r[29] = c.reg29;
        WriteClockBlock(r);
        EXPECT_EQ(c.cpuKHz, ClockKHz(0x100)) << c.what;
        EXPECT_EQ(c.pcieKHz, ClockKHz(0x101)) << c.what;
    }
}

TEST_F(OverclockChips, ClockIdentificationIsReadOnlyAndOtherRegistersKeepWhatIsWritten) {
    Select(1);
    std::vector<uint8_t> r = ClockBlock();
    // Gives each register a different value, so a write that landed in the wrong place would show
    // up.
    for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(0xA0 + i);
    // Without this the count would become 0xA8 instead of a length the following transfers are
    // meant to have.
    r[8] = 31;
    r[1] = 0;  // stay on the strap
    WriteClockBlock(r);
    std::vector<uint8_t> back = ClockBlock();
    // Register 7 was sent 0xA7 but must still read as the chip's identification, 0x11.
    for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(i == 7 ? 0x11 : r[i], back[i]) << i;
    EXPECT_EQ(333341u, ClockKHz());
}

// --- time-stamp counter -------------------------------------------------------------

TEST_F(OverclockChips, TimeStampCounterRunsAtBaseClockTimesTheReferenceRatio) {
    // Expected ticks per second, built from base clocks in whole Hz with the fraction dropped:
    // 14.318 MHz x 1490 / 64 is 333340937.5 Hz, used as 333340937. Type 3 has a ratio of 10.5,
    // written as 21 / 2 to stay in integers.
    struct Case {
        uint32_t type;
        uint64_t perSecond;
    } cases[] = {
        {1, 9ull * 333340937},
        {2, 9ull * 266666666},
        {3, 21ull * 266666666 / 2},
        {4, 20ull * 133333333},
    };
    for (const Case& c : cases) {
        Select(c.type);
        uint64_t start = Tsc();
        time.ns += 1000000000ull;
        EXPECT_EQ(c.perSecond, Tsc() - start) << c.type;
        time.ns += 250000000ull;
        // Both readings are measured from the same start, so rounding must not build up between
        // them.
        EXPECT_EQ(c.perSecond + c.perSecond / 4, Tsc() - start) << c.type;
    }
}

// Ticks counted before a frequency change must be kept at the old rate. Applying the new rate to
// the whole time would give 450000000 for the first half second instead of 1199999997.
TEST_F(OverclockChips, TimeStampCounterIsContinuousAcrossClockChanges) {
    Select(2);
    uint64_t start = Tsc();
    time.ns += 500000000ull;  // half a second at 266.67 MHz x 9
    std::vector<uint8_t> r = ClockBlock();
    r[1] |= 0x10;
    r[29] = 0x08;  // divider 8: N 800 / M 32 x 32 / 8 = 100 MHz
    WriteClockBlock(r);
    ASSERT_EQ(100000u, ClockKHz());
    // Host time has not moved since the clock was reprogrammed, so this reading still holds
    // nothing but ticks at the old rate.
    uint64_t atChange = Tsc();
    EXPECT_EQ(9ull * 266666666 / 2, atChange - start);
    time.ns += 1000000000ull;
    EXPECT_EQ(900000000ull, Tsc() - atChange);
}

TEST_F(OverclockChips, TimeStampCounterIgnoresTheBoardClockAndTakesWrites) {
    Select(4);
    // Stops the board clock only; the counter runs on the host timer, which the test moves by
    // hand.
    b->freezeTime(true);
    uint64_t start = Tsc();
    time.ns += 2000000000ull;
    time.ms += 2000;
    EXPECT_EQ(2ull * 20 * 133333333, Tsc() - start) << "runs while the board clock stands";
    // A write sets a new starting point and counting goes on from there: 1000 ns at 2666666660 Hz
    // is 2666.67 ticks, rounded down to 2666.
    ASSERT_EQ(Status::Ok, b->msrWrite(0x10, 1000));
    time.ns += 1000;
    EXPECT_EQ(1000u + 2666u, Tsc());
    ASSERT_TRUE(b->deviceSet(BOARD_DEV_MSR, 0x10, 0, 5));
    uint64_t v = 0;
    ASSERT_TRUE(b->deviceGet(BOARD_DEV_MSR, 0x10, 0, &v));
    EXPECT_EQ(5u, v);
    ASSERT_TRUE(b->select(4));
    EXPECT_EQ(0u, Tsc()) << "a rebuilt board starts from 0";
}

TEST_F(OverclockChips, MulDivKeepsAllBits) {
    struct Case {
        uint64_t a, b, c, expected;
    } cases[] = {
        {999999999, 40000000000ull, 1000000000, 39999999960ull},
        {1, 0xFFFFFFFFFFull, 1000000000, 1099},
        {500000000, 2666666660ull, 1000000000, 1333333330},
        {0, 123, 7, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, MulDiv64(c.a, c.b, c.c)) << c.a << " " << c.b;
}

// --- which chips sit on which board -----------------------------------------------

TEST_F(OverclockChips, RegulatorsPerModel) {
    struct Case {
        uint8_t slave;
        // Indexed by board type minus 1.
        bool onType[4];
    } cases[] = {
        {0x6E, {true, false, false, false}},  // IT8266R
        {0xE0, {true, false, false, false}},  // VT1115M
        {0x5E, {true, false, false, false}},  // KorOne
        {0x54, {false, true, true, false}},   // KorTwo
        {0x60, {true, true, true, false}},    // uP6262
        {0x6A, {false, true, true, false}},   // uP6262
        {0xD2, {true, true, true, true}},     // clock generator
    };
    for (uint32_t type = 1; type <= 4; ++type) {
        Select(type);
        for (const Case& c : cases) {
            uint8_t v = 0;
            // Register 0 is readable on every chip in the table, so a failure means that no device
            // answers at this address.
            Status s = Read(SMBUS_PROTOCOL_BYTE_DATA, c.slave, 0, 1, &v);
            EXPECT_EQ(c.onType[type - 1] ? Status::Ok : Status::Failed, s) << type << " " << std::hex << int(c.slave);
        }
    }
}

// Register 0 accepts a write with Ok but keeps its value, while the uP6262 keeps only the low six
// bits of a code: 0xFF reads back as 0x3F.
TEST_F(OverclockChips, Up6262AndKorTwoHoldTheirCodes) {
    Select(2);
    struct Case {
        uint8_t slave, reg, powerOn, written, readBack;
    } cases[] = {
        {0x60, 1, 1, 0xFF, 0x3F}, {0x6A, 3, 1, 40, 40},   {0x60, 0, 0x62, 0, 0x62},
        {0x54, 1, 127, 153, 153}, {0x54, 2, 114, 172, 172}, {0x54, 3, 127, 208, 208},
        {0x54, 4, 127, 119, 119}, {0x54, 0, 0x52, 0, 0x52},
    };
    // All rows share one board, which works because no register appears twice: each is still at
    // its power-on value when its turn comes.
    for (const Case& c : cases) {
        EXPECT_EQ(c.powerOn, ReadByte(c.slave, c.reg)) << std::hex << int(c.slave) << " " << int(c.reg);
        EXPECT_EQ(Status::Ok, WriteByte(c.slave, c.reg, c.written));
        EXPECT_EQ(c.readBack, ReadByte(c.slave, c.reg)) << std::hex << int(c.slave) << " " << int(c.reg);
    }
    EXPECT_EQ(Status::Failed, WriteByte(0x54, 0x10, 1)) << "no register 0x10";
}

// --- VT1115M -------------------------------------------------------------------------

TEST_F(OverclockChips, Vt1115mTakesItsVidOnlyInsideTheUnlockSequence) {
    struct Case {
        const char* what;
        int breakAt;          // index of the write replaced by 0x1D = 0x00, -1: none
        int stopAfter;        // writes sent
        uint8_t vidAfter;     // register 0x18 afterwards
    } cases[] = {
        {"whole sequence", -1, 13, 0x4C},
        {"stopped before the last write", -1, 12, 0x32},
        {"broken before the code", 9, 13, 0x32},
        {"broken after the code", 11, 13, 0x32},
    };
    for (const Case& c : cases) {
        Select(1);
        std::vector<std::pair<uint8_t, uint8_t>> seq = VidSequence(0x4C);
        for (int i = 0; i < c.stopAfter; ++i) {
            uint8_t reg = seq[i].first, value = seq[i].second;
            if (i == c.breakAt) {
                reg = 0x1D;
                value = 0x00;
            }
            Status s = WriteByte(0xE0, reg, value);
            // Holds only for the code write after an earlier break. With the break at index 11,
            // the code at index 10 has already been accepted.
            bool refused = reg == 0x18 && c.breakAt >= 0 && c.breakAt < i;
            EXPECT_EQ(refused ? Status::Failed : Status::Ok, s) << c.what << " write " << i;
        }
        EXPECT_EQ(c.vidAfter, ReadByte(0xE0, 0x18)) << c.what;
    }
    Select(1);
    EXPECT_EQ(Status::Failed, WriteByte(0xE0, 0x18, 0x4C)) << "on its own";
    EXPECT_EQ(0x32, ReadByte(0xE0, 0x18));
    // A sequence started anew in the middle of another one still counts.
    for (auto w : std::vector<std::pair<uint8_t, uint8_t>>{{0x1D, 0x55}, {0x19, 0x00}, {0x1D, 0x55}})
        ASSERT_EQ(Status::Ok, WriteByte(0xE0, w.first, w.second));
    // The first pair of this sequence arrives where 0x29 = 0x29 was due, and the code must be
    // accepted all the same.
    for (auto w : VidSequence(0x20)) ASSERT_EQ(Status::Ok, WriteByte(0xE0, w.first, w.second));
    EXPECT_EQ(0x20, ReadByte(0xE0, 0x18));
    EXPECT_EQ(0x10, ReadByte(0xE0, 0x19));
    EXPECT_EQ(0x29, ReadByte(0xE0, 0x29));
    EXPECT_EQ(Status::Failed, WriteByte(0xE0, 0x40, 0)) << "no register 0x40";
}

// Each code step lowers the output by 6.25 mV: from 0x32 to 0x4C is 26 steps, so 1.3 V drops by
// 162.5 mV to 1.1375 V. Code 0 does not follow this line but turns the output off.
TEST_F(OverclockChips, Type1VcoreInputMeasuresTheVt1115m) {
    struct Case {
        uint8_t vid;
        uint32_t microvolts;
        // Rounded down, as in 1300 mV / 16 = 81.25, which counts as 81.
        uint32_t counts;  // 16 mV each
    } cases[] = {
        {0x32, 1300000, 81}, {0x4C, 1137500, 71}, {0x02, 1600000, 100}, {0x7C, 837500, 52}, {0x00, 0, 0},
    };
    Select(1);
    EXPECT_EQ(81u, Get(BOARD_DEV_PORT, 0x295, 0x120)) << "power-on";
    for (const Case& c : cases) {
        for (auto w : VidSequence(c.vid)) ASSERT_EQ(Status::Ok, WriteByte(0xE0, w.first, w.second));
        EXPECT_EQ(c.microvolts, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0xE0), 0x100)) << int(c.vid);
        EXPECT_EQ(c.counts, Get(BOARD_DEV_PORT, 0x295, 0x120)) << int(c.vid);
        uint8_t reading = 0;
        ASSERT_EQ(Status::Ok, b->indexedRead(0x295, 0x296, 0x20, &reading));
        // The monitor's reading may differ a little from the nominal value, but an output that is
        // off has to read exactly 0.
        EXPECT_NEAR(int(c.counts), int(reading), c.counts ? 3 : 0) << int(c.vid);
    }
    // Setting the nominal value by hand cuts the wire.
    ASSERT_TRUE(b->deviceSet(BOARD_DEV_PORT, 0x295, 0x120, 90));
    for (auto w : VidSequence(0x32)) ASSERT_EQ(Status::Ok, WriteByte(0xE0, w.first, w.second));
    EXPECT_EQ(90u, Get(BOARD_DEV_PORT, 0x295, 0x120));
}

TEST_F(OverclockChips, OtherBoardsVcoreInputDoesNotFollowAnything) {
    // Type 2 has no VT1115M, so its input shows a fixed nominal value.
    Select(2);
    EXPECT_EQ(77u, Get(BOARD_DEV_PORT, 0x295, 0x120));
}

// --- IT8266R ---------------------------------------------------------------------------

TEST_F(OverclockChips, It8266rLevelsFromItsRegisterPairs) {
    struct Case {
        uint8_t first, second;
        // The level is used only to label a failure; the check itself is on the voltage.
        uint32_t level, microvolts;
    } cases[] = {
        {0x40, 0x03, 7, 1000000}, {0x00, 0x00, 0, 1525000}, {0x40, 0x00, 1, 1450000},
        {0x00, 0x01, 2, 1375000}, {0xBF, 0xFE, 4, 1225000}, {0x7F, 0x02, 5, 1150000},
    };
    Select(1);
    EXPECT_EQ(1000000u, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x6E), 0x100)) << "power-on";
    for (const Case& c : cases) {
        ASSERT_EQ(Status::Ok, WriteByte(0x6E, 18, c.first));
        ASSERT_EQ(Status::Ok, WriteByte(0x6E, 19, c.second));
        EXPECT_EQ(c.microvolts, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x6E), 0x100)) << c.level;
        EXPECT_EQ(c.first, ReadByte(0x6E, 18));
        EXPECT_EQ(c.second, ReadByte(0x6E, 19));
    }
    // Registers 18 and 19 belong to output 0 alone, so the other output must still have its
    // power-on voltage.
    EXPECT_EQ(1000000u, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x6E), 0x101)) << "output 1 untouched";
    EXPECT_EQ(Status::Failed, WriteByte(0x6E, 0x20, 0));
}

// A pulse is bit 3 of register 0 going up and then down again, and it is counted on the way down.
TEST_F(OverclockChips, It8266rCountsSoftStartPulses) {
    Select(1);
    uint8_t r0 = ReadByte(0x6E, 0);
    ASSERT_EQ(Status::Ok, WriteByte(0x6E, 0, uint8_t(r0 | 0x08)));
    EXPECT_EQ(0u, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x6E), 0x110));
    ASSERT_EQ(Status::Ok, WriteByte(0x6E, 0, uint8_t(r0 & ~0x08)));
    EXPECT_EQ(1u, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x6E), 0x110));
    // The bit is already clear here, so there is no falling edge to count.
    ASSERT_EQ(Status::Ok, WriteByte(0x6E, 0, 0x00));
    EXPECT_EQ(1u, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x6E), 0x110)) << "no rising bit before";
}

// --- KorOne ----------------------------------------------------------------------------

TEST_F(OverclockChips, KorOneChannelsFollowTheirRegistersOnlyAfterAConfirmedModeChange) {
    Select(1);
    auto level = [&](uint32_t channel) { return Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x5E), 0x100 + channel); };
    // Stored at once but without effect on the channel until the mode changes; its high nibble,
    // 0xA, then appears as level 10.
    ASSERT_EQ(Status::Ok, WriteByte(0x5E, 5, 0xAA));
    EXPECT_EQ(3u, level(5)) << "strapped at power-on";
    // Register 9 alone, or a confirmation with the same bit, changes nothing.
    ASSERT_EQ(Status::Ok, WriteByte(0x5E, 9, 0x00));
    ASSERT_EQ(Status::Ok, WriteByte(0x5E, 10, 0x00));
    EXPECT_EQ(3u, level(5));
    // The confirmation carries the inverse bit: the level registers drive.
    ASSERT_EQ(Status::Ok, WriteByte(0x5E, 10, 0x08));
    EXPECT_EQ(10u, level(5));
    // Register 7 has not been written yet, so this channel stays at 3 after the mode change as
    // well.
    EXPECT_EQ(3u, level(7));
    ASSERT_EQ(Status::Ok, WriteByte(0x5E, 7, 0xF7));
    EXPECT_EQ(15u, level(7)) << "the high nibble";
    // And back to the strap.
    ASSERT_EQ(Status::Ok, WriteByte(0x5E, 9, 0x08));
    ASSERT_EQ(Status::Ok, WriteByte(0x5E, 10, 0x00));
    EXPECT_EQ(3u, level(7));
    EXPECT_EQ(0x51, ReadByte(0x5E, 0));
    EXPECT_EQ(Status::Failed, WriteByte(0x5E, 0x10, 0));
}

// --- IT8720F GPIO ------------------------------------------------------------------------

TEST_F(OverclockChips, It8720fGpioRangeSwitchDrivesOnlyOnceEnabled) {
    Select(1);
    auto config = [&](uint8_t reg, uint8_t value) { ASSERT_EQ(Status::Ok, b->indexedWrite(0x2E, 0x2F, reg, value)); };
    auto configRead = [&](uint8_t reg) {
        uint8_t v = 0;
        EXPECT_EQ(Status::Ok, b->indexedRead(0x2E, 0x2F, reg, &v));
        return v;
    };
    // The key that opens the chip's configuration registers; it goes to the index port alone.
    for (uint8_t k : {0x87, 0x01, 0x55, 0x55}) ASSERT_EQ(Status::Ok, b->portWrite(0x2E, 1, k));
    // Register 7 picks the logical device, and 7 is the GPIO block whose base address is held in
    // 0x62 and 0x63.
    config(0x07, 7);
    EXPECT_EQ(0x08, configRead(0x62));
    EXPECT_EQ(0x00, configRead(0x63));
    uint32_t v = 0;
    // Bit 3 is the only 0 in 0xF7, so the port reads 0xFF until that pin is driven.
    ASSERT_EQ(Status::Ok, b->portWrite(0x801, 1, 0xF7));
    ASSERT_EQ(Status::Ok, b->portRead(0x801, 1, &v));
    EXPECT_EQ(0xFFu, v) << "not an output yet: pulled up";
    // Pin function, simple I/O and output enable, as each is set in turn.
    struct Step {
        uint8_t reg;
        uint32_t pin;
    } steps[] = {{0x26, 1}, {0xC1, 1}, {0xC9, 0}};
    for (const Step& s : steps) {
        // Other bits are written back unchanged, so only this pin's setup differs from power-on.
        config(s.reg, uint8_t(configRead(s.reg) | 0x08));
        EXPECT_EQ(s.pin, Get(BOARD_DEV_PORT, 0x801, 0x100)) << std::hex << int(s.reg);
    }
    ASSERT_EQ(Status::Ok, b->portRead(0x801, 1, &v));
    EXPECT_EQ(0xF7u, v);
    // The BIOS base moves: the ports follow; base 0 decodes nothing.
    config(0x62, 0x0A);
    EXPECT_EQ(nullptr, b->portDevice(0x801));
    ASSERT_EQ(Status::Ok, b->portRead(0xA01, 1, &v));
    // The output value belongs to the chip, not to the port address, so it survives the move.
    EXPECT_EQ(0xF7u, v);
    config(0x62, 0x00);
    EXPECT_EQ(nullptr, b->portDevice(0x001 + 0xA00));
    EXPECT_EQ(nullptr, b->portDevice(0x001));
    ASSERT_TRUE(b->select(1));
    EXPECT_NE(nullptr, b->portDevice(0x801)) << "back at the BIOS base";
}

// --- MCHBAR -----------------------------------------------------------------------------------

TEST_F(OverclockChips, MchbarClockByteSaysDdr2_800) {
    struct Case {
        uint32_t type;
        bool present;
        uint8_t byte;
    } cases[] = {{1, true, 0x34}, {2, true, 0x30}, {3, true, 0x30}, {4, false, 0}};
    for (const Case& c : cases) {
        Select(c.type);
        uint8_t bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        Status s = b->memoryRead(0xFED14C00u, 1, 1, bytes);
        EXPECT_EQ(c.present ? Status::Ok : Status::Invalid, s) << c.type;
        if (!c.present) continue;
        EXPECT_EQ(c.byte, bytes[0]) << c.type;
        // Starts two bytes lower, so the clock byte is now at index 2 and a neighbouring address,
        // at index 1, reads 0.
        ASSERT_EQ(Status::Ok, b->memoryRead(0xFED14BFEu, 1, 4, bytes));
        EXPECT_EQ(0, bytes[1]);
        EXPECT_EQ(c.byte, bytes[2]);
        EXPECT_EQ(Status::Failed, b->memoryWrite(0xFED14C00u, 1, 1, bytes)) << "read-only";
    }
}

// --- EC firmware of the X58 board ----------------------------------------------------------------

TEST_F(OverclockChips, EcRailRegistersApplyOnARisingRequestBit) {
    Select(4);
    struct Case {
        uint32_t reg;
        uint8_t bit, code, powerOn;
    } cases[] = {
        {0xC40, 0, 160, 116}, {0xC41, 1, 150, 140}, {0xC42, 2, 100, 93},
        {0xC43, 3, 90, 85},   {0xC44, 4, 60, 58},   {0xC45, 5, 97, 58},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.powerOn, Ec(c.reg + 8)) << std::hex << c.reg;
        uint8_t req = Ec(0xCAF);
        // Clearing only this rail's bit sets up the rising edge and leaves the earlier rails'
        // requests as they are, so these are not applied again.
        EcWrite(0xCAF, uint8_t(req & ~(1u << c.bit)));
        EcWrite(c.reg, c.code);
        EXPECT_EQ(c.powerOn, Ec(c.reg + 8)) << "not before the request";
        EcWrite(0xCAF, uint8_t(Ec(0xCAF) | (1u << c.bit)));
        EXPECT_EQ(c.code, Ec(c.reg + 8)) << std::hex << c.reg;
        EcWrite(c.reg, uint8_t(c.code + 1));
        EcWrite(0xCAF, Ec(0xCAF));  // the bit stays set: no new request
        EXPECT_EQ(c.code, Ec(c.reg + 8)) << std::hex << c.reg;
    }
    EcWrite(0xC48, 1);
    // The write returned Ok, yet the register still shows 160, the code applied in the first row.
    EXPECT_EQ(160, Ec(0xC48)) << "applied codes are the firmware's";
}

TEST_F(OverclockChips, EcCoreVoltageByModeAndLock) {
    struct Step {
        uint32_t reg;
        uint8_t value;
    };
    struct Case {
        const char* what;
        uint8_t direct, lock;
        std::vector<Step> writes;
        // The applied offset or direct code, which the firmware shows at 0xC4E.
        uint8_t c4e;
        uint32_t microvolts;
    } cases[] = {
        {"power-on", 0, 0x01, {}, 0, 1200000},
        {"VID 0x4C applied", 0, 0x01, {{0xC46, 0}, {0xCAB, 2}, {0xCA9, 2}, {0xC91, 0x4C}, {0xCA9, 2}}, 0, 1137500},
        {"VID written, not applied", 0, 0x01, {{0xC91, 0x4C}}, 0, 1200000},
        {"VID 2 and offset 5", 0, 0x01, {{0xC46, 5}, {0xCAB, 2}, {0xCA9, 2}, {0xC91, 2}, {0xCA9, 2}}, 5, 1650000},
        {"direct 126", 1, 0x01, {{0xCAB, 1}, {0xC46, 126}, {0xCAB, 1}}, 126, 1260000},
        {"direct, 0xCAB 3 does nothing", 1, 0x01, {{0xC46, 50}, {0xCAB, 3}}, 0, 0},
        {"locked by bit 4", 0, 0x11, {{0xC46, 5}, {0xCAB, 2}, {0xC91, 0x4C}, {0xCA9, 2}}, 0, 1200000},
        {"locked by 0", 0, 0x00, {{0xC91, 0x4C}, {0xCA9, 2}}, 0, 1200000},
        {"VID off", 0, 0x01, {{0xC91, 0xFF}, {0xCA9, 2}}, 0, 0},
    };
    for (const Case& c : cases) {
        Select(4);
        // Mode and lock are set from the device side, because a host write to 0xCFD is dropped.
        ASSERT_TRUE(b->deviceSet(BOARD_DEV_EC, 0xCFD, 0, c.direct));
        ASSERT_TRUE(b->deviceSet(BOARD_DEV_EC, 0xC90, 0, c.lock));
        EcWrite(0xCFD, 0x5A);  // the firmware's: host writes do not stick
        EXPECT_EQ(c.direct, Ec(0xCFD)) << c.what;
        for (const Step& w : c.writes) EcWrite(w.reg, w.value);
        EXPECT_EQ(c.c4e, Ec(0xC4E)) << c.what;
        // VCORE counts 10 mV.
        EXPECT_NEAR(int((c.microvolts + 5000) / 10000), int(Ec(0xC30)), c.microvolts ? 2 : 0) << c.what;
    }
}

// The inputs count 10 mV and a rail code is worth about 12.89 mV: 117 x 12.89 is 1508 mV, which
// reads as about 151. The 8-bit reading stops at 255 instead of wrapping.
TEST_F(OverclockChips, EcMonitorInputsMeasureTheirRails) {
    Select(4);
    struct Case {
        uint32_t input, rail;
        uint8_t bit, code;
        int tens;  // of millivolts
    } cases[] = {
        {0xC31, 0xC42, 2, 117, 151},  // CPU_VTT: 1.508 V
        {0xC32, 0xC43, 3, 74, 95},    // IOH: 0.954 V
        {0xC33, 0xC40, 0, 180, 232},  // DRAM: 2.320 V
        {0xC33, 0xC40, 0, 210, 255},  // 2.707 V is beyond the input's 2.55 V
    };
    for (const Case& c : cases) {
        // Clear, write, set: the code reaches the rail only on a rising bit, and two rows use the
        // same rail.
        EcWrite(0xCAF, uint8_t(Ec(0xCAF) & ~(1u << c.bit)));
        EcWrite(c.rail, c.code);
        EcWrite(0xCAF, uint8_t(Ec(0xCAF) | (1u << c.bit)));
        EXPECT_NEAR(c.tens, int(Ec(c.input)), 2) << std::hex << c.input << " " << std::dec << int(c.code);
    }
    EXPECT_NEAR(120, int(Ec(0xC30)), 2) << "VCORE at power-on";
}

// The request is a frequency in whole MHz, low byte in 0xCA2 and high byte in 0xCA3: 0x010B is 267
// MHz. Requests of 0 and of 1024 leave the clock as it was, while 1023 is still taken.
TEST_F(OverclockChips, EcClockRequestProgramsExactlyAndMirrorsTheChip) {
    Select(4);
    // The mirror shows the generator's registers 11 and 12, which start at 0x30 and 0x64 on this
    // board.
    EXPECT_EQ(0x30, Ec(0xC6B));
    EXPECT_EQ(0x64, Ec(0xC6C));
    struct Case {
        uint8_t low, high, start;
        uint32_t kHz;
    } cases[] = {
        {0x0B, 0x01, 1, 267000}, {0x8C, 0x00, 1, 140000}, {0x00, 0x00, 1, 140000},
        {0xFF, 0x03, 1, 1023000}, {0x00, 0x04, 1, 1023000}, {0xC8, 0x00, 0, 1023000},
    };
    for (const Case& c : cases) {
        // Returns the start register to 0, so that the 1 written below is a change and triggers
        // the request.
        EcWrite(0xCA1, 0);
        EcWrite(0xCA2, c.low);
        EcWrite(0xCA3, c.high);
        // The last row skips this and leaves 200 MHz waiting in the request registers.
        if (c.start) EcWrite(0xCA1, 1);
        EXPECT_EQ(c.kHz, ClockKHz()) << int(c.high) << ":" << int(c.low);
        // The mirror decodes as the software does: 8 x N / M.
        uint8_t l = Ec(0xC6B), h = Ec(0xC6C);
        // M is the low six bits, and the top two bits of the first byte become bits 2-1 of N. The
        // power-on values give N = 800 and M = 48, so 8 x 800 / 48 = 133.33 MHz.
        uint32_t n = ((l >> 5) & 6) | uint32_t(h) << 3, m = l & 0x3F;
        EXPECT_EQ(c.kHz, 8000 * n / m) << int(c.high) << ":" << int(c.low);
    }
    // Starts the request the last row left behind, 0xC8 = 200 MHz.
    EcWrite(0xCA1, 1);
    EXPECT_EQ(200000u, ClockKHz());
    EcWrite(0xCA2, 0x85);
    // The start register already holds 1, so the new request for 133 MHz is not taken up.
    EcWrite(0xCA1, 1);
    EXPECT_EQ(200000u, ClockKHz()) << "only a change from 0 to 1 programs";
}

// The rows probe the edges of the claimed ranges: 0xC57 still belongs to the fan speeds, and 0xC58
// to nobody.
TEST_F(OverclockChips, EcRegistersBelongToTheMonitorOrTheFirmwareOrNobody) {
    Select(4);
    struct Case {
        uint32_t address;
        const char* owner;  // device name, null: plain EC RAM
    } cases[] = {
        {0xC10, "EC hardware monitor"}, {0xC3F, "EC hardware monitor"}, {0xC40, "EC rail registers"},
        {0xC4F, "EC rail registers"},   {0xC50, "EC fan speeds"},       {0xC57, "EC fan speeds"},
        {0xC58, nullptr},               {0xC6A, nullptr},               {0xC6B, "EC clock mirror"},
        {0xC6D, nullptr},               {0xC90, "EC core lock and VID"}, {0xC92, nullptr},
        {0xCA0, nullptr},               {0xCA3, "EC clock request"},    {0xCA4, nullptr},
        {0xCA9, "EC VID apply"},        {0xCAA, nullptr},               {0xCAB, "EC core apply"},
        {0xCAC, nullptr},               {0xCAF, "EC rail apply"},       {0xCF0, "EC flash-slot status"},
        {0xCFD, "EC core mode"},        {0x200, "EC flash-slot window"}, {0x2FF, "EC flash-slot window"},
        {0xCF1, nullptr},               {0x300, nullptr},
    };
    for (const Case& c : cases) {
        EcRegion* r = b->ecRegion(c.address);
        if (!c.owner) {
            EXPECT_EQ(nullptr, r) << std::hex << c.address;
        } else {
            // Has to stop the test on null, because the next line calls a method through the
            // pointer.
            ASSERT_NE(nullptr, r) << std::hex << c.address;
            EXPECT_STREQ(c.owner, r->name()) << std::hex << c.address;
        }
    }
    // What nobody claims is plain EC RAM.
    EcWrite(0xCF1, 0x12);
    EXPECT_EQ(0x12, Ec(0xCF1));
}
