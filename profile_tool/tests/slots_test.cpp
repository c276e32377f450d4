// The slot protocol against the simulated board's EC firmware: the exact
// requests of a read, a store and its read-back, what counts as a read, slow
// copies and commits, a bit 5 left set, and what the cache keeps.
#include <gtest/gtest.h>

#include <vector>

#include "fake_ec.h"
#include "profile_tool/slots.h"

using namespace deck;
using decktest::Call;
using decktest::FakeEc;
using decktest::Record;

namespace {

bool SameBytes(const ProfileRecord& a, const BYTE* b) { return std::memcmp(a.bytes, b, kRecordSize) == 0; }

bool AllZero(const ProfileRecord& r) {
    for (BYTE b : r.bytes)
        if (b) return false;
    return true;
}

// The requests of one counted read of `address` whose bit 5 shows at the
// `polls`-th status read, with the window's bytes; `stale`: bit 5 was left
// set before it and is cleared first.
std::vector<Call> ReadSequence(DWORD address, int polls, BYTE status, const BYTE* window, bool stale = false) {
    std::vector<Call> v = {{Call::Read, kStatusAddress, BYTE(stale ? status | kCopyDone : status)}};
    if (stale) v.push_back({Call::Write, kStatusAddress, status});
    v.push_back({Call::Flash, kCommandCopy, address});
    v.push_back({Call::Pause, kCommandPauseMs, 0});
    for (int i = 1; i < polls; ++i) v.push_back({Call::Read, kStatusAddress, BYTE(status & ~kCopyDone)});
    v.push_back({Call::Read, kStatusAddress, BYTE(status | kCopyDone)});
    v.push_back({Call::Write, kStatusAddress, BYTE(status & ~kCopyDone)});
    for (int i = 0; i < kRecordSize; ++i) v.push_back({Call::Read, kWindowAddress + DWORD(i), window[i]});
    return v;
}

// A read of `slot` that gives up: its copy takes longer than the tool waits.
// Once the copy is done, bit 5 is left set over that slot's bytes.
void LeaveAStaleBit(FakeEc& ec, int slot) {
    ec.SetCopyMs(kCommandPauseMs + kStatusPollMs + 500);
    SlotCache scratch = {};
    ASSERT_FALSE(ReadSlot(ec.Calls(), slot, &scratch));
    ec.Wait(1000);
    ASSERT_EQ(0x4C | kCopyDone, ec.Ram(kStatusAddress)) << "the late copy left bit 5 set";
    ec.calls.clear();
}

}  // namespace

TEST(SlotState, FollowsBytesZeroAndTwo) {
    struct Case {
        BYTE first, third;
        bool empty, noDescription;
        int index;
        bool described;
        int button;
    } cases[] = {
        {0x96, 0x12, false, false, 9, false, 0},   // index 9 counts as none
        {0x96, 0x00, false, false, 0, true, 0},    // "No Description" as a description
        {0xFF, 0xFF, true, true, 0, false, 0},     // erased flash
        {0x96, 0x0E, false, false, 7, true, 7},
        {0x96, 0x0F, false, true, 0, false, 0},    // bit 0 wins over the index bits
        {0x95, 0x10, true, false, 8, true, 8},     // not used, yet described
        {0x96, 0x1E, false, false, 15, false, 0},
    };
    for (const Case& c : cases) {
        SlotState s = DeriveSlotState(Record(c.first, c.third, 0));
        SCOPED_TRACE(testing::Message() << std::hex << int(c.first) << " " << int(c.third));
        EXPECT_EQ(c.empty, s.Empty);
        EXPECT_EQ(c.noDescription, s.NoDescription);
        EXPECT_EQ(c.index, s.DescriptionIndex);
        EXPECT_EQ(c.described, HasDescription(s));
        EXPECT_EQ(c.button, DescriptionButton(s));
    }
}

TEST(SlotAddress, CountsDownFromTheTopOfTheFlash) {
    const uint32_t expected[kSlotCount] = {0x7F000, 0x7E000, 0x7D000, 0x7C000, 0x7B000, 0x7A000, 0x79000, 0x78000};
    for (int n = 0; n < kSlotCount; ++n) EXPECT_EQ(expected[n], SlotAddress(n)) << n;
}

TEST(ReadSlot, SendsCommandPausePollsClearsAndReadsTheWindow) {
    FakeEc ec;
    ec.FlagAtPoll(3);
    ProfileRecord stored = Record(0x96, 0x0E, 5);
    ec.PutSlot(2, stored);
    SlotCache cache = {};
    ASSERT_TRUE(ReadSlot(ec.Calls(), 2, &cache));
    EXPECT_EQ(ReadSequence(0x7D000, 3, 0x4C, stored.bytes), ec.calls);
    EXPECT_TRUE(SameBytes(cache.records[2], stored.bytes));
    EXPECT_EQ(0x4C, ec.Ram(kStatusAddress)) << "bit 5 cleared, the other bits kept";
    for (int n : {0, 1, 3, 7}) EXPECT_TRUE(AllZero(cache.records[n])) << n;
}

// The EC never clears bit 5: left set by a copy that came after the tool had
// given up, it would pass for the next copy, whose window still holds the
// earlier slot's bytes.
TEST(ReadSlot, ClearsABitLeftSetBeforeItsCommand) {
    FakeEc ec;
    ProfileRecord first = Record(0x96, 0x04, 1), second = Record(0x96, 0x0A, 2);
    ec.PutSlot(0, first);
    ec.PutSlot(1, second);
    ASSERT_NO_FATAL_FAILURE(LeaveAStaleBit(ec, 0));
    ec.FlagAtPoll(200);
    SlotCache cache = {};
    ASSERT_TRUE(ReadSlot(ec.Calls(), 1, &cache));
    EXPECT_TRUE(SameBytes(cache.records[1], second.bytes)) << "slot 1's bytes taken for slot 2";
    EXPECT_EQ(ReadSequence(0x7E000, 200, 0x4C, second.bytes, true), ec.calls);
}

TEST(ReadSlot, OtherIndexesDoNothing) {
    FakeEc ec;
    SlotCache cache = {};
    for (int n : {-1, 8, 100}) EXPECT_FALSE(ReadSlot(ec.Calls(), n, &cache)) << n;
    EXPECT_TRUE(ec.calls.empty());
}

// A read that fails anywhere leaves the cache entry as it was and stops there.
TEST(ReadSlot, AFailedRequestDoesNotCount) {
    struct Case {
        const char* what;
        int failAt;  // request index
    } cases[] = {
        {"the status read before the command", 0},
        {"the copy command", 1},
        {"the first status poll", 2},
        {"the status write", 3},
        {"the first window byte", 4},
        {"a byte mid-window", 4 + 128},
        {"the last window byte", 4 + 255},
    };
    for (const Case& c : cases) {
        FakeEc ec;
        ProfileRecord stored = Record(0x96, 0x02, 1);
        ec.PutSlot(0, stored);
        ec.failAt = c.failAt;
        SlotCache cache = {};
        cache.records[0] = Record(0x11, 0x22, 9);
        ProfileRecord before = cache.records[0];
        EXPECT_FALSE(ReadSlot(ec.Calls(), 0, &cache)) << c.what;
        EXPECT_TRUE(SameBytes(cache.records[0], before.bytes)) << c.what;
        EXPECT_EQ(c.failAt + 1, static_cast<int>(ec.calls.size()) - ec.Count(Call::Pause))
            << c.what << ": nothing is sent after the failure";
    }
}

TEST(ReadSlot, WithoutTheLibraryNothingIsRead) {
    FakeEc ec;
    ec.noLibrary = true;
    ec.FillWindow(0x96);
    SlotCache cache = {};
    EXPECT_FALSE(ReadSlot(ec.Calls(), 4, &cache));
    EXPECT_TRUE(AllZero(cache.records[4])) << "shown empty";
    EXPECT_EQ(1u, ec.calls.size());
}

// Without bit 5 the poll gives up after 2001 reads and 2 s, whichever comes
// later, and the window's stale bytes are not taken.
TEST(ReadSlot, GivesUpOnAFlagThatNeverRises) {
    struct Case {
        int msPerRead, readsPerMs;
        int expectedPolls;
    } cases[] = {
        {1, 1, 2001},   // 2001 ms by the last read
        {10, 1, 2001},  // a slow driver: the count ends it
        {1, 2, 4000},   // a fast driver: the time ends it
        {1, 4, 8000},
    };
    for (const Case& c : cases) {
        FakeEc ec;
        ec.SetFault(BOARD_FLASH_FAULT_NO_FLAG);
        ec.msPerRead = c.msPerRead;
        ec.readsPerMs = c.readsPerMs;
        ec.FillWindow(0x96);
        SlotCache cache = {};
        EXPECT_FALSE(ReadSlot(ec.Calls(), 5, &cache));
        EXPECT_EQ(c.expectedPolls, ec.polls) << c.msPerRead << "/" << c.readsPerMs;
        EXPECT_EQ(0, ec.Count(Call::Write));
        EXPECT_EQ(1 + c.expectedPolls, ec.Count(Call::Read)) << "no window byte read";
        EXPECT_TRUE(AllZero(cache.records[5]));
    }
}

TEST(ReadSlot, WaitsForASlowFlag) {
    FakeEc ec;
    ec.msPerRead = 1;
    ec.readsPerMs = 2;
    ec.FlagAtPoll(3000);  // past 2001 reads, but within 2 s
    ProfileRecord stored = Record(0x96, 0x06, 2);
    ec.PutSlot(7, stored);
    SlotCache cache = {};
    ASSERT_TRUE(ReadSlot(ec.Calls(), 7, &cache));
    EXPECT_EQ(3000, ec.polls);
    EXPECT_TRUE(SameBytes(cache.records[7], stored.bytes));
}

TEST(WriteSlot, ArmsWritesCommitsAndReadsBack) {
    FakeEc ec;
    ProfileRecord data = Record(0x96, 0x0E, 3);
    SlotCache cache = {};
    ASSERT_EQ(StoreResult::Stored, WriteSlotToEC(ec.Calls(), 7, data, &cache));

    std::vector<Call> expected = {{Call::Flash, kCommandArm, 0x78000}, {Call::Pause, kCommandPauseMs, 0}};
    for (int i = 0; i < kRecordSize; ++i) expected.push_back({Call::Write, kWindowAddress + DWORD(i), data.bytes[i]});
    expected.push_back({Call::Flash, kCommandStore, 0x78000});
    expected.push_back({Call::Pause, kCommandPauseMs, 0});
    for (const Call& c : ReadSequence(0x78000, 1, 0x4C, data.bytes)) expected.push_back(c);
    EXPECT_EQ(expected, ec.calls);
    EXPECT_TRUE(SameBytes(cache.records[7], data.bytes));
    EXPECT_TRUE(SameBytes(data, ec.Slot(7).bytes));
}

// A commit that outlasts the tool's pause: the read-back's copy comes after
// it, and the poll waits for that.
TEST(WriteSlot, ReadBackWaitsForASlowCommit) {
    FakeEc ec;
    ec.SetCommitMs(1500);
    ProfileRecord data = Record(0x96, 0x0E, 3);
    SlotCache cache = {};
    EXPECT_EQ(StoreResult::Stored, WriteSlotToEC(ec.Calls(), 2, data, &cache));
    EXPECT_GT(ec.polls, 1000) << "bit 5 came before the commit was done";
    EXPECT_TRUE(SameBytes(cache.records[2], data.bytes));
    EXPECT_TRUE(SameBytes(data, ec.Slot(2).bytes));
}

// Every way a store can fail: what was sent, and what the cache holds after.
TEST(WriteSlot, FailuresKeepTheCacheTruthful) {
    enum Expect { kUnchanged, kReadBack, kCleared };
    struct Case {
        const char* what;
        int failAt;
        uint32_t fault;
        uint32_t commitMs;
        StoreResult result;
        bool committed;  // command 2 sent
        Expect cache;
        bool slotTakesData;  // once the commit is done
    } cases[] = {
        {"arming refused", 0, 0, 40, StoreResult::NotWritten, false, kUnchanged, false},
        {"a window write refused", 1 + 100, 0, 40, StoreResult::NotWritten, false, kUnchanged, false},
        {"the last window write refused", 1 + 255, 0, 40, StoreResult::NotWritten, false, kUnchanged, false},
        {"command 2 refused", 1 + 256, 0, 40, StoreResult::NotCommitted, true, kReadBack, false},
        {"commit dropped", -1, BOARD_FLASH_FAULT_DROP, 40, StoreResult::Mismatch, true, kReadBack, false},
        {"read-back never flagged", -1, BOARD_FLASH_FAULT_NO_FLAG, 40, StoreResult::NotReadBack, true, kCleared,
         true},
        {"read-back refused mid-window", 1 + 256 + 1 + 4 + 60, 0, 40, StoreResult::NotReadBack, true, kCleared, true},
        {"a commit longer than the poll", -1, 0, 5000, StoreResult::NotReadBack, true, kCleared, true},
    };
    for (const Case& c : cases) {
        FakeEc ec;
        ProfileRecord old = Record(0x96, 0x04, 7);
        ec.PutSlot(3, old);
        ec.failAt = c.failAt;
        ec.SetFault(c.fault);
        ec.SetCommitMs(c.commitMs);
        SlotCache cache = {};
        cache.records[3] = old;
        ProfileRecord data = Record(0x96, 0x0E, 3);
        EXPECT_EQ(c.result, WriteSlotToEC(ec.Calls(), 3, data, &cache)) << c.what;
        bool storeSent = false;
        for (const Call& call : ec.calls) storeSent = storeSent || (call.kind == Call::Flash && call.a == kCommandStore);
        EXPECT_EQ(c.committed, storeSent) << c.what;
        if (!c.committed) {
            EXPECT_EQ(0, ec.Count(Call::Read)) << c.what << ": no read-back";
        }
        ProfileRecord readBack = ec.Slot(3), cleared = {};
        const BYTE* want = c.cache == kUnchanged ? old.bytes : c.cache == kReadBack ? readBack.bytes : cleared.bytes;
        EXPECT_TRUE(SameBytes(cache.records[3], want)) << c.what;
        ec.Wait(c.commitMs);
        EXPECT_TRUE(SameBytes(c.slotTakesData ? data : old, ec.Slot(3).bytes)) << c.what << ": the slot";
    }
}

// A bit 5 left set must not pass for the read-back's copy: the window then
// still holds the record just written, whatever the slot took.
TEST(WriteSlot, AStaleBitDoesNotPassForTheReadBack) {
    FakeEc ec;
    ProfileRecord old = Record(0x96, 0x04, 7);
    ec.PutSlot(3, old);
    ASSERT_NO_FATAL_FAILURE(LeaveAStaleBit(ec, 3));
    ec.SetCopyMs(300);
    ec.SetFault(BOARD_FLASH_FAULT_DROP);
    SlotCache cache = {};
    EXPECT_EQ(StoreResult::Mismatch, WriteSlotToEC(ec.Calls(), 3, Record(0x96, 0x0E, 3), &cache));
    EXPECT_TRUE(SameBytes(cache.records[3], old.bytes));
}

TEST(WriteSlot, WithoutTheLibraryNothingIsMarked) {
    FakeEc ec;
    ec.noLibrary = true;
    SlotCache cache = {};
    EXPECT_EQ(StoreResult::NotWritten, WriteSlotToEC(ec.Calls(), 0, Record(0x96, 0x02, 0), &cache));
    EXPECT_TRUE(AllZero(cache.records[0]));
    EXPECT_EQ(1u, ec.calls.size());
}
