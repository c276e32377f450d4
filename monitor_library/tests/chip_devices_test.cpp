// The simulated chips the monitor library talks to, on the board itself:
// the IT8720F's two banks, the embedded controller's monitor map and the
// speaker.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "board/board.h"
#include "devices/sensor_drift.h"

using namespace board;

namespace {

// Time for the board under test: it moves only when a test adds to now, so drift and time stamps
// are repeatable. The board gets the object's address as context and reads it through Read.
struct FakeClock {
    uint64_t now = 5000;
    static uint64_t Read(void* self) { return static_cast<FakeClock*>(self)->now; }
};

// Each Select builds a fresh board, so pins, modes and keys from an earlier selection are gone.
// The helpers record a failed access as a test failure and then return 0.
class ChipDevices : public ::testing::Test {
protected:
    void Select(uint32_t type) {
        b = std::make_unique<Board>();
        b->setClock(&FakeClock::Read, &clock);
        ASSERT_TRUE(b->select(type));
    }
    uint8_t Monitor(uint8_t reg) {
        uint8_t v = 0;
        EXPECT_EQ(Status::Ok, b->indexedRead(0x295, 0x296, reg, &v));
        return v;
    }
    uint8_t Config(uint8_t reg) {
        uint8_t v = 0;
        EXPECT_EQ(Status::Ok, b->indexedRead(0x2E, 0x2F, reg, &v));
        return v;
    }
    // Sends the bytes one by one to the index port alone; their order is what the chip checks.
    void Key(std::initializer_list<uint8_t> bytes) {
        for (uint8_t k : bytes) ASSERT_EQ(Status::Ok, b->portWrite(0x2E, 1, k));
    }
    // Register 0 is the sounding frequency, 1 the divisor, 2 the other bits of port 0x61, 3 the
    // gate and data bits, and 4 the number of logged changes. 0x10000 + k gives the frequency of
    // change k and 0x20000 + k its time.
    uint32_t Speaker(uint32_t reg) {
        uint64_t v = 0;
        EXPECT_TRUE(b->deviceGet(BOARD_DEV_PORT, 0x42, reg, &v));
        return uint32_t(v);
    }
    uint8_t Ec(uint32_t address) {
        uint8_t v = 0;
        EXPECT_EQ(Status::Ok, b->ecRead(address, &v));
        return v;
    }

    // Declared before the board so that it is destroyed after it; the board holds a pointer to
    // this clock.
    FakeClock clock;
    std::unique_ptr<Board> b;
};

TEST_F(ChipDevices, SuperIoSitsOnTypes1To3AndTheEcMonitorOnType4) {
    for (uint32_t type : {1u, 2u, 3u, 4u}) {
        Select(type);
        bool superIo = type != 4;
        EXPECT_EQ(superIo, b->portDevice(0x295) != nullptr) << type;
        EXPECT_EQ(superIo, b->portDevice(0x2E) != nullptr) << type;
        // 0xC10 and 0xC57 are the two ends of the monitor map; 0xC58, one past it, belongs to no
        // region on any type.
        EXPECT_EQ(!superIo, b->ecRegion(0xC10) != nullptr && b->ecRegion(0xC57) != nullptr) << type;
        EXPECT_EQ(nullptr, b->ecRegion(0xC58));
        EXPECT_NE(nullptr, b->portDevice(0x42)) << "speaker on every model";
        EXPECT_NE(nullptr, b->portDevice(0x61));
    }
}

TEST_F(ChipDevices, MonitorIdentifiesItselfAndKeepsItsRegisters) {
    Select(2);
    EXPECT_EQ(0x90, Monitor(0x58));
    EXPECT_EQ(0x12, Monitor(0x5B));
    ASSERT_EQ(Status::Ok, b->indexedWrite(0x295, 0x296, 0x58, 0x11));
    EXPECT_EQ(0x90, Monitor(0x58)) << "identification is read-only";
    // Fan control and set-up registers are plain registers.
    for (uint8_t reg : {0x00, 0x0A, 0x0B, 0x13, 0x14, 0x15, 0x50, 0x51, 0x55, 0x60, 0x75, 0x89, 0x8E}) {
        // The XOR gives every register its own value, 0xAF for 0x0A for example, so a fixed or
        // shared answer would show.
        ASSERT_EQ(Status::Ok, b->indexedWrite(0x295, 0x296, reg, uint8_t(reg ^ 0xA5)));
        EXPECT_EQ(uint8_t(reg ^ 0xA5), Monitor(reg)) << int(reg);
    }
    // Readings cannot be written.
    uint8_t before = Monitor(0x20);
    // The write reports Ok although the value is dropped. An offset of 40 is far beyond the drift,
    // so a stored write could not pass for the old reading.
    ASSERT_EQ(Status::Ok, b->indexedWrite(0x295, 0x296, 0x20, uint8_t(before + 40)));
    EXPECT_EQ(before, Monitor(0x20));
}

TEST_F(ChipDevices, ReadingsDriftNearTheirNominalValuesAndHoldWhileTimeIsFrozen) {
    Select(1);
    std::set<int> seen;
    for (int step = 0; step < 400; ++step) {
        // 400 steps of 1500 ms cover ten minutes of board time.
        clock.now += 1500;
        int v = Monitor(0x20);
        EXPECT_NEAR(v, 81, 3) << "Vcore counts at step " << step;
        EXPECT_NEAR(int8_t(Monitor(0x29)), 42, 2);
        // The count's high byte is in 0x18 and its low byte in 0x0D. Speed is 1350000 / (2 *
        // count): a count of 321 gives 2102, within the 84 rpm allowed around 2100.
        int count = Monitor(0x18) * 256 + Monitor(0x0D);
        EXPECT_NEAR(1350000 / (2 * count), 2100, 2100 * 4 / 100);
        seen.insert(v);
    }
    // A stuck reading would pass the range checks above, so some movement is required too.
    EXPECT_GE(seen.size(), 3u) << "the values move";
    int fan4 = Monitor(0x83) * 256 + Monitor(0x82);
    EXPECT_NEAR(1350000 / (2 * fan4), 900, 900 * 4 / 100) << "the X48 board has all five fans";

    b->freezeTime(true);
    uint8_t held = Monitor(0x22);
    for (int i = 0; i < 20; ++i) {
        // The clock moves on by 140 seconds in all, yet the frozen reading must stay exactly
        // equal.
        clock.now += 7000;
        EXPECT_EQ(held, Monitor(0x22));
    }
}

TEST_F(ChipDevices, ControlCodePinsReadingsAndMovesNominalValues) {
    Select(2);
    EXPECT_EQ(0xFF, Monitor(0x81)) << "fan 3 of the P45 board: none";
    EXPECT_EQ(0xFF, Monitor(0x80));
    // Setting a reading's own register pins it, hence the exact comparison while the clock moves.
    EXPECT_TRUE(b->deviceSet(BOARD_DEV_PORT, 0x295, 0x21, 0x64));
    for (int i = 0; i < 10; ++i) {
        clock.now += 3000;
        EXPECT_EQ(0x64, Monitor(0x21));
    }
    // The fan count pair pinned to a count of 38.
    EXPECT_TRUE(b->deviceSet(BOARD_DEV_PORT, 0x295, 0x18, 0x00));
    EXPECT_TRUE(b->deviceSet(BOARD_DEV_PORT, 0x295, 0x0D, 0x26));
    EXPECT_EQ(0x00, Monitor(0x18));
    EXPECT_EQ(0x26, Monitor(0x0D));
    // A new nominal value unpins and drifts around the new value.
    EXPECT_TRUE(b->deviceSet(BOARD_DEV_PORT, 0x295, 0x121, 150));
    uint64_t nominal = 0;
    EXPECT_TRUE(b->deviceGet(BOARD_DEV_PORT, 0x295, 0x121, &nominal));
    EXPECT_EQ(150u, nominal);
    EXPECT_NEAR(Monitor(0x21), 150, 3);
    // The cast turns -20 into 0xFFFFFFEC, whose low byte 0xEC reads back as -20 through int8_t.
    EXPECT_TRUE(b->deviceSet(BOARD_DEV_PORT, 0x295, 0x129, uint32_t(-20)));
    EXPECT_NEAR(int8_t(Monitor(0x29)), -20, 2);
    // 0x200 plus the fan number takes a nominal speed in rpm. 3000 rpm is a count of 225; a speed
    // of 0 removes the fan, and both count bytes then read 0xFF.
    EXPECT_TRUE(b->deviceSet(BOARD_DEV_PORT, 0x295, 0x203, 3000));  // fan 3 connected
    int count = Monitor(0x81) * 256 + Monitor(0x80);
    EXPECT_NEAR(1350000 / (2 * count), 3000, 3000 * 4 / 100);
    EXPECT_TRUE(b->deviceSet(BOARD_DEV_PORT, 0x295, 0x200, 0));  // fan 0 gone
    EXPECT_EQ(0xFF, Monitor(0x18));
    EXPECT_EQ(0xFF, Monitor(0x0D));
}

TEST_F(ChipDevices, ConfigurationBankNeedsTheKeyAndReadsFFOutside) {
    Select(1);
    // A locked bank still answers with Ok and 0xFF, both through the index pair and on the data
    // port directly.
    EXPECT_EQ(0xFF, Config(0x20));
    uint32_t v = 0;
    ASSERT_EQ(Status::Ok, b->portRead(0x2F, 1, &v));
    EXPECT_EQ(0xFFu, v);

    struct Case {
        std::initializer_list<uint8_t> key;
        bool enters;
    } cases[] = {
        {{0x87, 0x01, 0x55, 0x55}, true},
        {{0x87, 0x01, 0x55, 0xAA}, false},  // the key of the other address
        {{0x87, 0x87, 0x01, 0x55, 0x55}, true},
        {{0x01, 0x55, 0x55}, false},
        {{0x87, 0x01, 0x55}, false},
    };
    for (const Case& c : cases) {
        // A new board per case keeps a partly entered key from completing in the next one. The
        // cases show that a repeated 0x87 still allows entry, while a missing first or last byte
        // does not.
        Select(1);
        Key(c.key);
        uint64_t mode = 0;
        // Register 0xFF00 of the control interface tells whether configuration mode is on, without
        // going through the ports.
        ASSERT_TRUE(b->deviceGet(BOARD_DEV_PORT, 0x2E, 0xFF00, &mode));
        EXPECT_EQ(c.enters ? 1u : 0u, mode);
        // Registers 0x20 and 0x21 together hold the chip id 0x8720.
        EXPECT_EQ(c.enters ? 0x87 : 0xFF, Config(0x20));
        EXPECT_EQ(c.enters ? 0x20 : 0xFF, Config(0x21));
    }

    // Logical devices: 0xF3 of device 4 and 0xBB of device 7 are their own.
    Select(1);
    Key({0x87, 0x01, 0x55, 0x55});
    // Register 0x07 selects the logical device that the following accesses reach, so it must be
    // written before 0xF3 or 0xBB.
    ASSERT_EQ(Status::Ok, b->indexedWrite(0x2E, 0x2F, 0x07, 4));
    ASSERT_EQ(Status::Ok, b->indexedWrite(0x2E, 0x2F, 0xF3, 0x40));
    ASSERT_EQ(Status::Ok, b->indexedWrite(0x2E, 0x2F, 0x07, 7));
    ASSERT_EQ(Status::Ok, b->indexedWrite(0x2E, 0x2F, 0xBB, 0x21));
    ASSERT_EQ(Status::Ok, b->indexedWrite(0x2E, 0x2F, 0x26, 0x13));
    uint64_t reg = 0;
    // The control interface puts the device number above the register: 0x4F3 is 0xF3 of device 4.
    // Register 0x26 is shared by all devices and has no prefix.
    ASSERT_TRUE(b->deviceGet(BOARD_DEV_PORT, 0x2E, 0x4F3, &reg));
    EXPECT_EQ(0x40u, reg);
    ASSERT_TRUE(b->deviceGet(BOARD_DEV_PORT, 0x2E, 0x7BB, &reg));
    EXPECT_EQ(0x21u, reg);
    ASSERT_TRUE(b->deviceGet(BOARD_DEV_PORT, 0x2E, 0x26, &reg));
    EXPECT_EQ(0x13u, reg);
    // Device 7 was selected last, so 0xBB is read from it without a new selection.
    EXPECT_EQ(0x07, Config(0x07));
    EXPECT_EQ(0x21, Config(0xBB));

    // 0x02 to register 0x02 leaves configuration mode.
    ASSERT_EQ(Status::Ok, b->indexedWrite(0x2E, 0x2F, 0x02, 0x02));
    EXPECT_EQ(0xFF, Config(0x20));
    ASSERT_TRUE(b->deviceGet(BOARD_DEV_PORT, 0x2E, 0xFF00, &reg));
    EXPECT_EQ(0u, reg);

    // A test can give the chip another id.
    EXPECT_TRUE(b->deviceSet(BOARD_DEV_PORT, 0x2E, 0x21, 0x16));
    Key({0x87, 0x01, 0x55, 0x55});
    EXPECT_EQ(0x16, Config(0x21));
}

TEST_F(ChipDevices, EcMonitorMap) {
    Select(4);
    EXPECT_NEAR(int8_t(Ec(0xC20)), 38, 2);
    EXPECT_NEAR(Ec(0xC30), 120, 2);
    EXPECT_NEAR(Ec(0xC35), 245, 2);
    // The controller reports rpm directly, high byte first, with no count to convert.
    int fan0 = Ec(0xC50) * 256 + Ec(0xC51);
    EXPECT_NEAR(fan0, 2700, 2700 * 4 / 100);
    EXPECT_NEAR(Ec(0xC56) * 256 + Ec(0xC57), 1000, 1000 * 4 / 100);

    // Modes and duty cycles are read and written; readings only read.
    ASSERT_EQ(Status::Ok, b->ecWrite(0xC10, 0x93));
    EXPECT_EQ(0x93, Ec(0xC10));
    ASSERT_EQ(Status::Ok, b->ecWrite(0xC12, 102));
    EXPECT_EQ(102, Ec(0xC12));
    uint8_t before = Ec(0xC31);
    ASSERT_EQ(Status::Ok, b->ecWrite(0xC31, uint8_t(before + 50)));
    EXPECT_NEAR(Ec(0xC31), before, 2);

    // Fan 1 in duty-cycle mode follows its duty byte; fan 0 at full speed.
    ASSERT_EQ(Status::Ok, b->ecWrite(0xC10, 0x09));  // fan 0 full speed, fan 1 duty
    ASSERT_EQ(Status::Ok, b->ecWrite(0xC12, 0));
    EXPECT_EQ(0, Ec(0xC52) * 256 + Ec(0xC53));
    // Full speed is 4050 rpm, one and a half times the 2700 seen before.
    EXPECT_NEAR(Ec(0xC50) * 256 + Ec(0xC51), 4050, 4050 * 4 / 100);

    // Pinned through the control code.
    EXPECT_TRUE(b->deviceSet(BOARD_DEV_EC, 0xC50, 0, 0x0A));
    EXPECT_TRUE(b->deviceSet(BOARD_DEV_EC, 0xC51, 0, 0x8C));
    clock.now += 60000;
    // 0x0A8C is 2700. Equality after a further minute shows that the pinned bytes no longer drift.
    EXPECT_EQ(2700, Ec(0xC50) * 256 + Ec(0xC51));
}

TEST_F(ChipDevices, SpeakerSoundsTheDivisorWhileGateAndDataAreOn) {
    Select(4);
    EXPECT_EQ(0u, Speaker(0));
    uint32_t v = 0;
    ASSERT_EQ(Status::Ok, b->portRead(0x61, 1, &v));
    // Bits 2 and 3 are remembered to prove later that switching the speaker leaves them alone.
    uint8_t others = uint8_t(v & 0x0C);

    // The frequency is the timer clock of 1193182 Hz over the divisor, rounded: 4 * 256 + 23 =
    // 1047 gives 1140 and 523 gives 2281.
    struct Tone {
        uint8_t high, low;
        uint32_t hz;
    } tones[] = {{4, 23, 1140}, {2, 11, 2281}, {0x04, 0xA9, 1000}};
    uint32_t changes = Speaker(4);
    for (const Tone& t : tones) {
        // 0xB6 selects timer channel 2 as a square wave, loaded low byte first, so the low byte
        // must precede the high one.
        ASSERT_EQ(Status::Ok, b->portWrite(0x43, 1, 0xB6));
        ASSERT_EQ(Status::Ok, b->portWrite(0x42, 1, t.low));
        ASSERT_EQ(Status::Ok, b->portWrite(0x42, 1, t.high));
        ASSERT_EQ(Status::Ok, b->portRead(0x61, 1, &v));
        // Bit 0 is the gate and bit 1 the speaker data; OR keeps the port's other bits.
        ASSERT_EQ(Status::Ok, b->portWrite(0x61, 1, v | 3));
        EXPECT_EQ(t.hz, Speaker(0));
        EXPECT_EQ(uint32_t(t.high * 256 + t.low), Speaker(1));
        EXPECT_EQ(3u, Speaker(3));
    }
    ASSERT_EQ(Status::Ok, b->portRead(0x61, 1, &v));
    EXPECT_EQ(0x20u, v & 0x20) << "timer output visible in bit 5";
    ASSERT_EQ(Status::Ok, b->portWrite(0x61, 1, v & ~3u));
    EXPECT_EQ(0u, Speaker(0));
    EXPECT_EQ(others, Speaker(2)) << "the other bits kept";

    // History: 1140, (control word silences) 2281 ..., silent at the end.
    uint32_t total = Speaker(4);
    ASSERT_GT(total, changes);
    std::vector<uint32_t> heard;
    for (uint32_t k = changes; k < total; ++k) heard.push_back(Speaker(0x10000 + k));
    ASSERT_FALSE(heard.empty());
    // The first new entry is already the tone, so loading a divisor while the gate was off logged
    // no change.
    EXPECT_EQ(1140u, heard.front());
    EXPECT_EQ(0u, heard.back());
    EXPECT_NE(std::find(heard.begin(), heard.end(), 2281u), heard.end());
    // The fake clock has not moved, so the last change carries the present time.
    EXPECT_EQ(uint32_t(b->nowMs()), Speaker(0x20000 + total - 1));

    // Gate alone, or data alone, is silent.
    for (uint32_t bits : {1u, 2u}) {
        ASSERT_EQ(Status::Ok, b->portWrite(0x61, 1, others | bits));
        EXPECT_EQ(0u, Speaker(0)) << bits;
    }
}

TEST(SensorDrift, StaysWithinItsBounds) {
    for (uint32_t channel = 0; channel < 8; ++channel) {
        for (uint64_t t = 0; t < 600000; t += 777) {
            int32_t v = SensorVariation(t, channel, 2, 5, 120000);
            // The bound of 7 is the sum of the third and fourth arguments, 2 and 5.
            EXPECT_LE(v, 7);
            EXPECT_GE(v, -7);
        }
        // Equal arguments must give equal values, so the variation may depend on nothing else,
        // such as earlier calls.
        EXPECT_EQ(SensorVariation(12345, channel, 2, 5, 120000), SensorVariation(12345, channel, 2, 5, 120000));
    }
}

}  // namespace
