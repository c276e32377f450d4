// The EC's flash-slot firmware on the board: the window, the status
// register, the three commands, their delays and faults, and the flash
// memory that outlives a select.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "board/board.h"
#include "devices/ec_flash_slots.h"

using namespace board;

namespace {

// Drives the EC flash firmware through Board and checks it against a clock that moves only when a
// test adds milliseconds to it, so each deadline can be tested one tick early and then exactly on
// time. Data reaches a slot directly through flashWrite, or by the host's route: ARM a slot, fill
// the window through ecWrite, then STORE. It comes back through flashRead, or by COPY into the
// window, where bit 5 of the status register tells that the bytes have arrived. The fixture holds
// one board and one clock, and work begun by a command stays pending in the board until time
// passes and the firmware is read or settled.
struct Clock {
    uint64_t now = 5000;
    static uint64_t Read(void* self) { return static_cast<Clock*>(self)->now; }
};

// Slots run downward in memory: slot 0 is at BOARD_FLASH_FIRST_ADDRESS and slot 2 is 0x2000 below
// it. The slot number is not checked, so a test can also form an address past the last slot.
uint32_t Address(uint32_t slot) { return BOARD_FLASH_FIRST_ADDRESS - slot * 0x1000; }

// Bytes climb by 7 and wrap at 256, so Pattern(3) starts 3, 10, 17. Two different seeds differ at
// every offset, which makes a mix of two records or a shifted copy show up in a comparison.
std::vector<uint8_t> Pattern(uint8_t seed) {
    std::vector<uint8_t> v(BOARD_FLASH_SLOT_SIZE);
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

class FlashSlotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        b = std::make_unique<Board>();
        // The board keeps a pointer into the fixture. The setting outlives a later select: the
        // select test still times its copies by this clock.
        b->setClock(&Clock::Read, &clock);
        ASSERT_TRUE(b->select(2));
    }

    // EXPECT is used because the ASSERT macros need a function returning void. After a failed read
    // the test goes on, with 0xEE as the starting value of the result.
    uint8_t Ec(uint32_t address) {
        uint8_t v = 0xEE;
        EXPECT_EQ(Status::Ok, b->ecRead(address, &v)) << std::hex << address;
        return v;
    }
    std::vector<uint8_t> Window() {
        std::vector<uint8_t> v;
        for (uint32_t a = 0; a < BOARD_FLASH_SLOT_SIZE; ++a) v.push_back(Ec(BOARD_FLASH_WINDOW + a));
        return v;
    }
    std::vector<uint8_t> Slot(uint32_t slot) {
        std::vector<uint8_t> v(BOARD_FLASH_SLOT_SIZE);
        EXPECT_TRUE(b->flashRead(slot, v.data()));
        return v;
    }
    // A failed ASSERT here leaves only this helper, not the calling test; the same holds for
    // SetReg.
    void FillWindow(const std::vector<uint8_t>& bytes) {
        for (uint32_t a = 0; a < BOARD_FLASH_SLOT_SIZE; ++a)
            ASSERT_EQ(Status::Ok, b->ecWrite(BOARD_FLASH_WINDOW + a, bytes[a]));
    }
    bool CopyDone() { return (Ec(BOARD_FLASH_STATUS) & BOARD_FLASH_COPY_DONE) != 0; }
    void SetReg(uint32_t reg, uint32_t value) { ASSERT_TRUE(b->deviceSet(BOARD_DEV_EC_FLASH, 0, reg, value)); }

    // Declared before the board so that it is destroyed after it, since the board holds its
    // address.
    Clock clock;
    std::unique_ptr<Board> b;
};

}  // namespace

TEST_F(FlashSlotsTest, SlotsStartErasedAndCountTheirChanges) {
    for (uint32_t slot = 0; slot < BOARD_FLASH_SLOTS; ++slot)
        EXPECT_EQ(std::vector<uint8_t>(BOARD_FLASH_SLOT_SIZE, 0xFF), Slot(slot)) << slot;
    uint8_t out[BOARD_FLASH_SLOT_SIZE];
    // BOARD_FLASH_SLOTS is one past the last slot number, so both calls must be refused.
    EXPECT_FALSE(b->flashRead(BOARD_FLASH_SLOTS, out));
    EXPECT_FALSE(b->flashWrite(BOARD_FLASH_SLOTS, out));

    // Changes are counted from here: the write makes g + 1, the erase g + 2 and the full load g +
    // 3. The load that is one byte short is refused and must not count.
    uint32_t g = b->flashGeneration();
    std::vector<uint8_t> p = Pattern(3);
    ASSERT_TRUE(b->flashWrite(6, p.data()));
    EXPECT_EQ(g + 1, b->flashGeneration());
    std::vector<uint8_t> image(BOARD_FLASH_IMAGE_SIZE);
    b->flashSave(image.data());
    // The image holds the slots in order without gaps, so slot 6 begins at six slot sizes.
    EXPECT_TRUE(std::equal(p.begin(), p.end(), image.begin() + 6 * BOARD_FLASH_SLOT_SIZE));

    b->flashErase();
    EXPECT_EQ(std::vector<uint8_t>(BOARD_FLASH_SLOT_SIZE, 0xFF), Slot(6));
    EXPECT_FALSE(b->flashLoad(image.data(), BOARD_FLASH_IMAGE_SIZE - 1));
    ASSERT_TRUE(b->flashLoad(image.data(), BOARD_FLASH_IMAGE_SIZE));
    EXPECT_EQ(p, Slot(6));
    EXPECT_EQ(g + 3, b->flashGeneration());
}

TEST_F(FlashSlotsTest, CopySetsTheFlagAfterTheCopyDelay) {
    std::vector<uint8_t> p = Pattern(0x96);
    ASSERT_TRUE(b->flashWrite(2, p.data()));
    EXPECT_EQ(BOARD_FLASH_STATUS_PATTERN, Ec(BOARD_FLASH_STATUS)) << "power-on status";

    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_COPY, Address(2)));
    clock.now += EcFlashSlots::kDefaultCopyMs - 1;
    EXPECT_FALSE(CopyDone());
    EXPECT_EQ(std::vector<uint8_t>(BOARD_FLASH_SLOT_SIZE, 0), Window()) << "nothing copied yet";
    // The deadline is inclusive: the copy is done when exactly kDefaultCopyMs has passed. Flag and
    // bytes appear together.
    clock.now += 1;
    EXPECT_EQ(BOARD_FLASH_STATUS_PATTERN | BOARD_FLASH_COPY_DONE, Ec(BOARD_FLASH_STATUS));
    EXPECT_EQ(p, Window());

    // The host clears bit 5 and must keep the other bits.
    EXPECT_EQ(Status::Ok, b->ecWrite(BOARD_FLASH_STATUS, BOARD_FLASH_STATUS_PATTERN));
    EXPECT_FALSE(CopyDone());
    EXPECT_EQ(Status::Failed, b->ecWrite(BOARD_FLASH_STATUS, 0x00));
    // One flipped bit outside bit 5 is enough for a refusal, and the read below shows that refused
    // writes leave the register as it was.
    EXPECT_EQ(Status::Failed, b->ecWrite(BOARD_FLASH_STATUS, BOARD_FLASH_STATUS_PATTERN ^ 0x01));
    EXPECT_EQ(BOARD_FLASH_STATUS_PATTERN, Ec(BOARD_FLASH_STATUS));
}

// Only the host clears bit 5: a bit left set by an earlier copy shows while
// the next copy is still running, over the earlier slot's bytes.
TEST_F(FlashSlotsTest, ABitLeftSetStaysSetThroughTheNextCopy) {
    std::vector<uint8_t> first = Pattern(0x10), second = Pattern(0x96);
    ASSERT_TRUE(b->flashWrite(0, first.data()));
    ASSERT_TRUE(b->flashWrite(1, second.data()));
    SetReg(BOARD_FLASH_REG_COPY_MS, 300);
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_COPY, Address(0)));
    clock.now += 300;
    ASSERT_TRUE(CopyDone());

    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_COPY, Address(1)));
    // With the copy begun at 5300 and a 300 ms delay, this is 5599. The flag is already up from
    // the first copy, so only the window's bytes tell whether the second has arrived.
    clock.now += 299;
    EXPECT_TRUE(CopyDone()) << "not cleared by the command";
    EXPECT_EQ(first, Window()) << "the copy is still running";
    clock.now += 1;
    EXPECT_TRUE(CopyDone());
    EXPECT_EQ(second, Window());

    // A copy replaced by another before its time copies only the second slot.
    ASSERT_EQ(Status::Ok, b->ecWrite(BOARD_FLASH_STATUS, BOARD_FLASH_STATUS_PATTERN));
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_COPY, Address(1)));
    clock.now += 200;
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_COPY, Address(0)));
    // The replaced copy began at 5600 and would have been due at 5900; its replacement began at
    // 5800 and is due at 6100. At 6099 the flag is still down, which proves that the first of the
    // two was dropped and the delay started afresh.
    clock.now += 299;
    EXPECT_FALSE(CopyDone());
    clock.now += 1;
    EXPECT_TRUE(CopyDone());
    EXPECT_EQ(first, Window());
}

// The slot takes the record only when the commit is done; meanwhile the EC
// RAM answers, a copy waits for the commit and a second store is refused.
TEST_F(FlashSlotsTest, AStoreReachesTheSlotWhenTheCommitIsDone) {
    std::vector<uint8_t> old = Pattern(0x22), p = Pattern(0x40);
    ASSERT_TRUE(b->flashWrite(7, old.data()));
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_ARM, Address(7)));
    FillWindow(p);
    // The refusal must not use up the arming of slot 7, because the next STORE relies on it.
    EXPECT_EQ(Status::Failed, b->ecFlash(BOARD_FLASH_CMD_STORE, Address(6))) << "not the armed slot";
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_STORE, Address(7)));
    EXPECT_EQ(old, Slot(7)) << "committing";
    EXPECT_EQ(Status::Failed, b->ecFlash(BOARD_FLASH_CMD_STORE, Address(7))) << "a store takes one arming";
    // Arming is accepted during a commit. It rules out a missing arming as the cause of the next
    // refusal, and it survives that refusal to serve the last STORE of this test.
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_ARM, Address(7)));
    EXPECT_EQ(Status::Failed, b->ecFlash(BOARD_FLASH_CMD_STORE, Address(7))) << "one commit at a time";
    uint64_t v = 0;
    ASSERT_TRUE(b->deviceGet(BOARD_DEV_EC_FLASH, 0, BOARD_FLASH_REG_BUSY, &v));
    EXPECT_EQ(1u, v);

    // The window is still the EC's RAM; what it holds now is not committed.
    clock.now += 10;
    EXPECT_EQ(p, Window());
    // The first byte was 0x40. STORE took the record when it was given, so this 0x01 must reach
    // neither the slot nor the window after the copy.
    ASSERT_EQ(Status::Ok, b->ecWrite(BOARD_FLASH_WINDOW, 0x01));
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_COPY, Address(7)));
    clock.now += EcFlashSlots::kDefaultCommitMs - 10 - 1;
    EXPECT_EQ(old, Slot(7));
    EXPECT_FALSE(CopyDone()) << "still committing";
    clock.now += 1;
    EXPECT_FALSE(CopyDone()) << "the copy starts after the commit";
    b->flashSettle();
    EXPECT_EQ(p, Slot(7));
    // The copy delay runs from the end of the commit, not from the COPY command given earlier.
    clock.now += EcFlashSlots::kDefaultCopyMs;
    EXPECT_TRUE(CopyDone());
    EXPECT_EQ(p, Window());
    ASSERT_TRUE(b->deviceGet(BOARD_DEV_EC_FLASH, 0, BOARD_FLASH_REG_BUSY, &v));
    EXPECT_EQ(0u, v);
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_STORE, Address(7))) << "armed again and free";
}

// Left alone, the firmware finishes a commit all the same.
TEST_F(FlashSlotsTest, SettlingFinishesACommitOnItsOwn) {
    std::vector<uint8_t> p = Pattern(0x96);
    SetReg(BOARD_FLASH_REG_COMMIT_MS, 5000);
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_ARM, Address(4)));
    FillWindow(p);
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_STORE, Address(4)));
    // Taken after STORE: the count rises when the slot changes, not when the command is accepted.
    uint32_t g = b->flashGeneration();
    clock.now += 4999;
    b->flashSettle();
    EXPECT_EQ(g, b->flashGeneration());
    clock.now += 1;
    b->flashSettle();
    EXPECT_EQ(g + 1, b->flashGeneration()) << "due by time";
    EXPECT_EQ(p, Slot(4));

    std::vector<uint8_t> q = Pattern(0x31);
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_ARM, Address(4)));
    FillWindow(q);
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_STORE, Address(4)));
    // The clock has not moved since STORE and the commit delay is still 5000, so only the true
    // argument can finish this commit.
    b->flashSettle(true);
    EXPECT_EQ(q, Slot(4)) << "everything begun";
}

TEST_F(FlashSlotsTest, RefusesOtherCommandsAndAddresses) {
    struct Case {
        // The address rows try one slot past the last, one slot above the first, an address one
        // byte off a slot's start, and zero. A refused command is still what ecFlashCommand
        // reports.
        uint32_t command, parameter;
    } cases[] = {
        {BOARD_FLASH_CMD_STORE, Address(0)},  // never armed
        {BOARD_FLASH_CMD_COPY, Address(8)},
        {BOARD_FLASH_CMD_COPY, Address(0) + 0x1000},
        {BOARD_FLASH_CMD_ARM, Address(3) + 1},
        {BOARD_FLASH_CMD_ARM, 0},
        {0, Address(0)},
        {4, Address(0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Status::Failed, b->ecFlash(c.command, c.parameter)) << c.command << " 0x" << std::hex << c.parameter;
        EXPECT_EQ(c.command, b->ecFlashCommand()) << "recorded all the same";
    }
    // Starts at 1 so that a read which leaves it untouched fails the check. Zero means that none
    // of the refused ARM commands armed a slot.
    uint64_t armed = 1;
    ASSERT_TRUE(b->deviceGet(BOARD_DEV_EC_FLASH, 0, BOARD_FLASH_REG_ARMED, &armed));
    EXPECT_EQ(0u, armed);
}

TEST_F(FlashSlotsTest, DelaysAreSettable) {
    SetReg(BOARD_FLASH_REG_COPY_MS, 0);
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_COPY, Address(0)));
    // With a zero delay the copy is due at once, so the first status read sees it without any
    // clock step.
    EXPECT_TRUE(CopyDone()) << "no copy delay";
    ASSERT_EQ(Status::Ok, b->ecWrite(BOARD_FLASH_STATUS, BOARD_FLASH_STATUS_PATTERN));

    SetReg(BOARD_FLASH_REG_COPY_MS, 300);
    SetReg(BOARD_FLASH_REG_COMMIT_MS, 1000);
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_ARM, Address(1)));
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_STORE, Address(1)));
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_COPY, Address(1)));
    // The two delays add up: 1000 ms of commit and then 300 ms of copy put the flag at 1300, so
    // 1299 is one tick early.
    clock.now += 1299;
    EXPECT_FALSE(CopyDone());
    clock.now += 1;
    EXPECT_TRUE(CopyDone());
    uint64_t v = 0;
    ASSERT_TRUE(b->deviceGet(BOARD_DEV_EC_FLASH, 0, BOARD_FLASH_REG_COMMIT_MS, &v));
    EXPECT_EQ(1000u, v);
}

TEST_F(FlashSlotsTest, FaultsHitTheirSlots) {
    std::vector<uint8_t> used = Pattern(0x96), other = Pattern(0x11);
    ASSERT_TRUE(b->flashWrite(3, used.data()));
    ASSERT_TRUE(b->flashWrite(4, used.data()));

    // Bit 5 never rises on slot 5 (index 4): the window keeps slot 4's bytes.
    SetReg(BOARD_FLASH_REG_FAULT_SLOTS, 1u << 4);
    SetReg(BOARD_FLASH_REG_FAULT, BOARD_FLASH_FAULT_NO_FLAG);
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_COPY, Address(2)));
    // Enough only while kDefaultCopyMs is at most 10; a longer default needs a longer step here.
    clock.now += 10;
    EXPECT_TRUE(CopyDone()) << "other slots are served";
    ASSERT_EQ(Status::Ok, b->ecWrite(BOARD_FLASH_STATUS, BOARD_FLASH_STATUS_PATTERN));
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_COPY, Address(4)));
    clock.now += 60000;
    EXPECT_FALSE(CopyDone());
    // Index 2 was not written, so its copy is all 0xFF and cannot be mistaken for the pattern
    // stored at index 4.
    EXPECT_EQ(std::vector<uint8_t>(BOARD_FLASH_SLOT_SIZE, 0xFF), Window()) << "slot 3's copy is still there";

    // A dropped store leaves the slot as it was.
    SetReg(BOARD_FLASH_REG_FAULT_SLOTS, 0);
    SetReg(BOARD_FLASH_REG_FAULT, BOARD_FLASH_FAULT_DROP);
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_ARM, Address(3)));
    FillWindow(other);
    // The host is told Ok all the same; the loss shows only when the slot is read after the commit
    // time.
    EXPECT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_STORE, Address(3)));
    clock.now += EcFlashSlots::kDefaultCommitMs;
    b->flashSettle();
    EXPECT_EQ(used, Slot(3));

    // Refused commands fail the request and change nothing.
    SetReg(BOARD_FLASH_REG_FAULT, BOARD_FLASH_FAULT_REFUSE);
    EXPECT_EQ(Status::Failed, b->ecFlash(BOARD_FLASH_CMD_ARM, Address(3)));
    EXPECT_EQ(Status::Failed, b->ecFlash(BOARD_FLASH_CMD_COPY, Address(3)));
    EXPECT_EQ(BOARD_FLASH_STATUS_PATTERN, Ec(BOARD_FLASH_STATUS) & ~BOARD_FLASH_COPY_DONE);

    EXPECT_FALSE(b->deviceSet(BOARD_DEV_EC_FLASH, 0, BOARD_FLASH_REG_FAULT, 8)) << "no such fault";
    EXPECT_FALSE(b->deviceSet(BOARD_DEV_EC_FLASH, 0, BOARD_FLASH_REG_FAULT_SLOTS, 0x100)) << "no such slot";
    SetReg(BOARD_FLASH_REG_FAULT, 0);
    // The same command failed a moment ago, so clearing the fault is what lets it through.
    EXPECT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_ARM, Address(3)));
}

TEST_F(FlashSlotsTest, SelectKeepsTheSlotsAndRestartsTheFirmware) {
    std::vector<uint8_t> p = Pattern(0x96);
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_ARM, Address(0)));
    FillWindow(p);
    // Still committing when the board is rebuilt: the commit is finished first.
    ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_STORE, Address(0)));
    // Set after STORE, these must not stop the commit already begun, and both must be back at
    // their defaults after a select.
    SetReg(BOARD_FLASH_REG_FAULT, BOARD_FLASH_FAULT_REFUSE);
    SetReg(BOARD_FLASH_REG_COPY_MS, 900);
    ASSERT_EQ(Status::Failed, b->ecFlash(BOARD_FLASH_CMD_ARM, Address(0))) << "refused before the select";

    // The clock stands still before the first select, so slot 0 can hold p only if select itself
    // finished the commit. Type 1 comes first to show that the slots also outlive a board without
    // this firmware.
    for (uint32_t type : {1u, 4u, 3u, 2u}) {
        ASSERT_TRUE(b->select(type));
        EXPECT_EQ(p, Slot(0)) << "type " << type;
        uint64_t v = 0;
        // The result tells whether the device exists on this type; v is meaningful only when it is
        // true.
        bool firmware = b->deviceGet(BOARD_DEV_EC_FLASH, 0, BOARD_FLASH_REG_COPY_MS, &v);
        EXPECT_EQ(type != 1, firmware) << "type " << type;
        if (!firmware) {
            // Type 1's EC records the command and keeps plain RAM there.
            EXPECT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_STORE, Address(5)));
            EXPECT_EQ(0, Ec(BOARD_FLASH_STATUS));
            continue;
        }
        EXPECT_EQ(EcFlashSlots::kDefaultCopyMs, v);
        ASSERT_TRUE(b->deviceGet(BOARD_DEV_EC_FLASH, 0, BOARD_FLASH_REG_FAULT, &v));
        EXPECT_EQ(0u, v);
        EXPECT_EQ(BOARD_FLASH_STATUS_PATTERN, Ec(BOARD_FLASH_STATUS));
        // By type 3 the board before it had p in its window, so zeros show that the window does
        // not outlive a select as the slots do.
        EXPECT_EQ(std::vector<uint8_t>(BOARD_FLASH_SLOT_SIZE, 0), Window());
        ASSERT_EQ(Status::Ok, b->ecFlash(BOARD_FLASH_CMD_COPY, Address(0)));
        clock.now += EcFlashSlots::kDefaultCopyMs;
        // The status is not read first: reading the window is enough to bring a due copy in.
        EXPECT_EQ(p, Window()) << "type " << type;
    }
}

TEST_F(FlashSlotsTest, ControlSideSeesTheWindowAndStatus) {
    ASSERT_TRUE(b->deviceSet(BOARD_DEV_EC, BOARD_FLASH_WINDOW + 5, 0, 0x96));
    // The host's own write of 0x00 is refused, but this path stores it, and the EC read below then
    // returns 0 without the fixed bits.
    ASSERT_TRUE(b->deviceSet(BOARD_DEV_EC, BOARD_FLASH_STATUS, 0, 0x00));  // control pokes anything
    uint64_t v = 0;
    ASSERT_TRUE(b->deviceGet(BOARD_DEV_EC, BOARD_FLASH_WINDOW + 5, 0, &v));
    EXPECT_EQ(0x96u, v);
    EXPECT_EQ(0x96, Ec(BOARD_FLASH_WINDOW + 5));
    EXPECT_EQ(0, Ec(BOARD_FLASH_STATUS));
}
