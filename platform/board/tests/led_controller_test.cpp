// The LED ring controller on the simulated board: which writes it takes, what
// it keeps, and the LEDs it lights as board time goes on.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "board/board.h"
#include "devices/led_controller.h"
#include "smbus_types.h"

using namespace board;

namespace {

// Drives the LED ring controller through a simulated board whose clock moves only when a test
// changes it. Patterns go in as SMBus writes, and the results come back as device registers read
// through deviceGet, so a test sees both what was stored and which LEDs are lit at that moment.
// The fixture gives the board a pointer to the clock and powers it up as type 1 before each test.
// Selecting a type again, even the same one, starts the devices from their power-on state.
struct Clock {
    uint64_t now = 5000;
    static uint64_t Read(void* self) { return static_cast<Clock*>(self)->now; }
};

const uint8_t kSlave = 0x48;

class LedControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        b = std::make_unique<Board>();
        b->setClock(&Clock::Read, &clock);
        ASSERT_TRUE(b->select(1));
    }
    Status Write(uint32_t protocol, uint8_t command, const std::vector<uint8_t>& data) {
        // The byte count is narrowed to 8 bits, which the longest pattern used here, 22 bytes,
        // still fits.
        return b->smbusWrite(protocol, SMBUS_TYPE_INTEL, BOARD_SMBUS0_BASE, kSlave, command,
                             uint8_t(data.size()), data.data());
    }
    // A failed lookup is reported with the register number but does not stop the test, which then
    // goes on with whatever v holds.
    uint32_t Reg(uint32_t reg) {
        uint64_t v = 0;
        EXPECT_TRUE(b->deviceGet(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, kSlave), reg, &v)) << reg;
        return uint32_t(v);
    }
    // Declared before the board so that it is destroyed after it: SetUp gives the board a pointer
    // to this member.
    Clock clock;
    std::unique_ptr<Board> b;
};

TEST_F(LedControllerTest, SitsOnControllerZeroOfTypesOneToThreeOnly) {
    const struct {
        uint32_t type;
        bool present;
    } cases[] = {{1, true}, {2, true}, {3, true}, {4, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(b->select(c.type));
        EXPECT_EQ(c.present, b->smbusDevice(0, kSlave) != nullptr) << "type " << c.type;
        EXPECT_EQ(nullptr, b->smbusDevice(1, kSlave)) << "type " << c.type;
        // The pattern itself is valid, so on type 4 the failure can only come from the missing
        // device.
        Status s = Write(SMBUS_PROTOCOL_BLOCK, 2, {0xFE, 0xFF});
        EXPECT_EQ(c.present ? Status::Ok : Status::Failed, s) << "type " << c.type;
    }
}

// The rows sit on both sides of each limit: codes 0 and 6 around the accepted 1 to 5, and counts 0
// and 22 around the accepted even counts 2 to 20.
TEST_F(LedControllerTest, AcknowledgesOnlyBlockWritesOfSpeedAndEvenCount) {
    std::vector<uint8_t> two = {0xFE, 0xFF};
    std::vector<uint8_t> twenty(20, 0xF0);
    const struct {
        const char* name;
        uint32_t protocol;
        uint8_t command;
        std::vector<uint8_t> data;
        bool taken;
    } cases[] = {
        {"code 1, 2 bytes", SMBUS_PROTOCOL_BLOCK, 1, two, true},
        {"code 5, 20 bytes", SMBUS_PROTOCOL_BLOCK, 5, twenty, true},
        {"code 0", SMBUS_PROTOCOL_BLOCK, 0, two, false},
        {"code 6", SMBUS_PROTOCOL_BLOCK, 6, two, false},
        {"code 0xFF", SMBUS_PROTOCOL_BLOCK, 0xFF, two, false},
        {"no bytes", SMBUS_PROTOCOL_BLOCK, 3, {}, false},
        {"odd count", SMBUS_PROTOCOL_BLOCK, 3, {1, 2, 3}, false},
        {"one byte", SMBUS_PROTOCOL_BLOCK, 3, {1}, false},
        {"22 bytes", SMBUS_PROTOCOL_BLOCK, 3, std::vector<uint8_t>(22, 0), false},
        {"21 bytes", SMBUS_PROTOCOL_BLOCK, 3, std::vector<uint8_t>(21, 0), false},
        {"byte data", SMBUS_PROTOCOL_BYTE_DATA, 3, {0x12}, false},
        {"send byte", SMBUS_PROTOCOL_ONE_BYTE, 3, {}, false},
    };
    // Expected value of the controller's own counter of accepted patterns; it ends at 2, as just
    // the first two rows are taken.
    uint32_t programs = 0;
    for (const auto& c : cases) {
        // Taken before the write, because a refused one must leave the previous pattern as it was,
        // not clear it.
        uint32_t speedBefore = Reg(LED_REG_SPEED), bytesBefore = Reg(LED_REG_BYTES), firstBefore = Reg(LED_REG_DATA);
        Status s = Write(c.protocol, c.command, c.data);
        EXPECT_EQ(c.taken ? Status::Ok : Status::Failed, s) << c.name;
        if (c.taken) {
            ++programs;
            EXPECT_EQ(c.command, Reg(LED_REG_SPEED)) << c.name;
            EXPECT_EQ(c.data.size(), Reg(LED_REG_BYTES)) << c.name;
        } else {
            EXPECT_EQ(speedBefore, Reg(LED_REG_SPEED)) << c.name;
            EXPECT_EQ(bytesBefore, Reg(LED_REG_BYTES)) << c.name;
            EXPECT_EQ(firstBefore, Reg(LED_REG_DATA)) << c.name;
        }
        EXPECT_EQ(programs, Reg(LED_REG_PROGRAMS)) << c.name;
    }
    // Reads are refused too.
    uint8_t out[2] = {};
    EXPECT_EQ(Status::Failed, b->smbusRead(SMBUS_PROTOCOL_BLOCK, SMBUS_TYPE_INTEL, BOARD_SMBUS0_BASE, kSlave, 1, 2, out));
    EXPECT_EQ(Status::Failed,
              b->smbusRead(SMBUS_PROTOCOL_BYTE_DATA, SMBUS_TYPE_INTEL, BOARD_SMBUS0_BASE, kSlave, 0, 1, out));
}

// Each step is two bytes, low byte first, with a 0 bit for a lit LED. The pair 0xFF, 0xFD forms
// 0xFDFF, whose complement is 0x0200.
TEST_F(LedControllerTest, KeepsBytesAndComplementedMasks) {
    // Masks 0x0001, 0x0200 and 0x01FF as the editor sends them; bits 10-15
    // of the wire value carry no LED.
    ASSERT_EQ(Status::Ok, Write(SMBUS_PROTOCOL_BLOCK, 2, {0xFE, 0xFF, 0xFF, 0xFD, 0x00, 0xFE}));
    EXPECT_EQ(2u, Reg(LED_REG_SPEED));
    EXPECT_EQ(6u, Reg(LED_REG_BYTES));
    EXPECT_EQ(3u, Reg(LED_REG_STEPS));
    EXPECT_EQ(47u, Reg(LED_REG_PERIOD));
    const uint32_t bytes[] = {0xFE, 0xFF, 0xFF, 0xFD, 0x00, 0xFE};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(bytes[i], Reg(LED_REG_DATA + i)) << i;
    EXPECT_EQ(0x0001u, Reg(LED_REG_MASK + 0));
    EXPECT_EQ(0x0200u, Reg(LED_REG_MASK + 1));
    EXPECT_EQ(0x01FFu, Reg(LED_REG_MASK + 2));
    EXPECT_EQ(0u, Reg(LED_REG_MASK + 3));
    // A shorter pattern replaces the whole of the longer one.
    ASSERT_EQ(Status::Ok, Write(SMBUS_PROTOCOL_BLOCK, 4, {0x00, 0x00}));
    // The complement of 0x0000 is 0xFFFF, cut to the ten LED bits: 0x3FF.
    EXPECT_EQ(0x3FFu, Reg(LED_REG_MASK + 0));
    EXPECT_EQ(0u, Reg(LED_REG_MASK + 1));
    EXPECT_EQ(0u, Reg(LED_REG_DATA + 2));
    EXPECT_EQ(2u, Reg(LED_REG_PROGRAMS));
}

TEST_F(LedControllerTest, LitLedsFollowTheStepsOnBoardTime) {
    EXPECT_EQ(0u, Reg(LED_REG_LIT)) << "all off at power-on";
    clock.now += 1000;
    EXPECT_EQ(0u, Reg(LED_REG_LIT));

    const struct {
        uint8_t code;
        uint32_t period;
    } speeds[] = {{1, 18}, {2, 47}, {3, 136}, {4, 200}, {5, 322}};
    for (const auto& s : speeds) {
        ASSERT_EQ(Status::Ok, Write(SMBUS_PROTOCOL_BLOCK, s.code, {0xFE, 0xFF, 0xFF, 0xFD, 0x00, 0xFE}));
        // The step is the elapsed time divided by the period, modulo the three steps. With code 2,
        // time 140 gives 140 / 47 = 2, time 141 wraps to step 0, and 31 periods plus 1 give 31 % 3
        // = 1.
        const struct {
            uint32_t at;
            uint32_t step;
            uint32_t lit;
        } times[] = {{0, 0, 0x001},
                     {s.period - 1, 0, 0x001},
                     {s.period, 1, 0x200},
                     {2 * s.period, 2, 0x1FF},
                     {3 * s.period - 1, 2, 0x1FF},
                     {3 * s.period, 0, 0x001},
                     {31 * s.period + 1, 1, 0x200}};
        // The clock has not moved since the write, so this is the moment step 0 began.
        uint64_t start = clock.now;
        for (const auto& t : times) {
            clock.now = start + t.at;
            EXPECT_EQ(t.step, Reg(LED_REG_STEP_NOW)) << "code " << int(s.code) << " at " << t.at;
            EXPECT_EQ(t.lit, Reg(LED_REG_LIT)) << "code " << int(s.code) << " at " << t.at;
        }
        clock.now += 7;  // the next write restarts at step 0 wherever this one stood
    }
}

TEST_F(LedControllerTest, ARefusedWriteLeavesThePatternPlaying) {
    ASSERT_EQ(Status::Ok, Write(SMBUS_PROTOCOL_BLOCK, 1, {0xFE, 0xFF, 0xFD, 0xFF}));
    // One period of code 1, so the second step is showing; a restart would bring back 0x001.
    clock.now += 18;
    EXPECT_EQ(0x002u, Reg(LED_REG_LIT));
    EXPECT_EQ(Status::Failed, Write(SMBUS_PROTOCOL_BLOCK, 7, {0x00, 0x00}));
    EXPECT_EQ(0x002u, Reg(LED_REG_LIT)) << "no restart";
    // With the fault set, even a valid pattern is refused, and it must leave the stored speed and
    // the counter alone.
    ASSERT_TRUE(b->setFault(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, kSlave), Fault::Refuse));
    EXPECT_EQ(Status::Failed, Write(SMBUS_PROTOCOL_BLOCK, 3, {0x00, 0x00}));
    EXPECT_EQ(1u, Reg(LED_REG_SPEED));
    EXPECT_EQ(1u, Reg(LED_REG_PROGRAMS));
}

TEST_F(LedControllerTest, PowerCycleTurnsEverythingOff) {
    ASSERT_EQ(Status::Ok, Write(SMBUS_PROTOCOL_BLOCK, 3, {0x00, 0x00}));
    EXPECT_EQ(0x3FFu, Reg(LED_REG_LIT));
    // Selecting the type already in use is the power cycle.
    ASSERT_TRUE(b->select(1));
    EXPECT_EQ(0u, Reg(LED_REG_LIT));
    EXPECT_EQ(0u, Reg(LED_REG_SPEED));
    EXPECT_EQ(0u, Reg(LED_REG_PROGRAMS));
}

}  // namespace
