// The sensor store: records, the published block, polling and the library
// wrappers, against the fake library.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <memory>
#include <string>

#include "fake_library.h"
#include "monitor_tool/hwm_exports.h"
#include "monitor_tool/hwm_object.h"
#include "monitor_tool/sensor_layout.h"

// Every record the library steps through keeps its size on both builds.
static_assert(sizeof(ChipInfo) == 12, "ChipInfo");
// The temperature records start at 6656, and ten of 112 bytes end at 6656 + 1120 = 7776, so
// nothing follows them.
static_assert(sizeof(HwmShareBlock) == 7776, "published block");
// That is 32 bytes in a 32-bit build and 64 in a 64-bit one; the counts take up as much room as
// the pointers.
static_assert(sizeof(HwmInfo) == 8 * sizeof(void*), "HwmInfo holds four counts and four pointers");
// The records start at 128, right behind the count at 124. Thirty of them end at 128 + 30 * 140 =
// 4328, where the fan count lies.
static_assert(offsetof(HwmShareBlock, voltages[1]) == 128 + 140, "voltage records are 140 bytes apart");
// Twenty fan records end at 4332 + 20 * 116 = 6652, the offset of the temperature count.
static_assert(offsetof(HwmShareBlock, fans[1]) == 4332 + 116, "fan records are 116 bytes apart");
static_assert(offsetof(HwmShareBlock, temps[1]) == 6656 + 112, "temperature records are 112 bytes apart");

namespace {

// Reads the block as other processes do: by byte offset.
int32_t I32At(const HwmShareBlock& b, size_t offset) {
    int32_t v;
    memcpy(&v, reinterpret_cast<const char*>(&b) + offset, 4);
    return v;
}
float F32At(const HwmShareBlock& b, size_t offset) {
    float v;
    memcpy(&v, reinterpret_cast<const char*>(&b) + offset, 4);
    return v;
}
// The length is bounded by the name field, so a name without a terminator would not make the read
// run on into the next fields.
std::wstring NameAt(const HwmShareBlock& b, size_t offset) {
    const wchar_t* p = reinterpret_cast<const wchar_t*>(reinterpret_cast<const char*>(&b) + offset);
    return std::wstring(p, wcsnlen(p, HWM_SHARE_NAME_UNITS));
}

// The block is declared before the store and is therefore destroyed after it, so the store's
// pointer to it stays valid for the store's whole life.
struct Fixture : ::testing::Test {
    std::unique_ptr<HwmShareBlock> block{new HwmShareBlock()};
    CHWMObject store;
    void SetUp() override {
        // Filled with a pattern other than zero, so zeros that a test finds later were written by
        // the store.
        memset(block.get(), 0xCD, sizeof(HwmShareBlock));
        store.SetShareBlock(block.get());
    }
    // Call it after AllocateSensors and before adding sensors, as the store refuses sensors until
    // its chips are described.
    void Describe(int chips = 1) {
        for (int m = 0; m < chips; ++m) store.SetChipInfo(m, 1, 0x9012, 0x8720, 0x295, 0x296);
    }
};

using Store = Fixture;

}  // namespace

TEST_F(Store, CountsAndFirstNamesAtTheirOffsets) {
    ASSERT_TRUE(store.AllocateSensors(1, 9, 3, 3));
    EXPECT_EQ(1, I32At(*block, 0));
    EXPECT_EQ(9, I32At(*block, 124));
    EXPECT_EQ(3, I32At(*block, 4328));
    EXPECT_EQ(3, I32At(*block, 6652));
    // The record areas are zero-filled.
    EXPECT_EQ(0, I32At(*block, 128 + 140 * 29 + 136));
    Describe();
    ASSERT_TRUE(store.AddVoltageSensor(0, 0, 1, 1, 0, L"VCORE", 0.8f, 1.6f, 0.0f, 0.0f));
    ASSERT_TRUE(store.AddFanSensor(0, 0, 1, 1, 1, L"CPU", 800, 7000));
    ASSERT_TRUE(store.AddTempSensor(0, 0, 1, 1, 1, L"SYSTEM", 0, 55));
    // A name starts 20 bytes into its record: 128 + 20 = 148, 4332 + 20 = 4352 and 6656 + 20 =
    // 6676.
    EXPECT_EQ(L"VCORE", NameAt(*block, 148));
    EXPECT_EQ(L"CPU", NameAt(*block, 4352));
    EXPECT_EQ(L"SYSTEM", NameAt(*block, 6676));
    // The chip and the limits as published; the alarm flag is not.
    EXPECT_EQ(1, I32At(*block, 4));
    EXPECT_EQ(0x9012, block->chips[0].vendorId);
    EXPECT_EQ(0x295, block->chips[0].indexPort);
    EXPECT_FLOAT_EQ(1.6f, F32At(*block, 128 + 136));
    EXPECT_EQ(0, I32At(*block, 4332 + 12));
    // The high limit is the last field of a fan record, at byte 112 of 116.
    EXPECT_EQ(7000, I32At(*block, 4332 + 112));
    EXPECT_EQ(55, I32At(*block, 6656 + 108));
}

TEST_F(Store, CountsAboveTheBlockAreKeptInTheStoreOnly) {
    // Each count is above what the block can hold, which is 10, 30, 20 and 10. The block publishes
    // the capped counts, while the store keeps the requested ones.
    ASSERT_TRUE(store.AllocateSensors(12, 31, 21, 11));
    EXPECT_EQ(10, block->chipCount);
    EXPECT_EQ(30, block->voltageCount);
    EXPECT_EQ(20, block->fanCount);
    EXPECT_EQ(10, block->tempCount);
    EXPECT_EQ(31, store.GetHwmInfo()->voltageCount);
    Describe(12);
    ASSERT_TRUE(store.IsReady());
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE(store.AddVoltageSensor(i, 0, 1, 1, 0, (L"V" + std::to_wstring(i)).c_str(), 1, 2, 0, 0));
    EXPECT_STREQ(L"V30", store.GetHwmInfo()->voltages[30].head.name);
    // V29 fills the last voltage record of the block, at 128 + 4060 + 20 = 4208; V30 has no place
    // there and must not spill into the fan count behind it.
    EXPECT_EQ(L"V29", NameAt(*block, 128 + 140 * 29 + 20));
    // The eleventh chip is described in the store, not in the block.
    EXPECT_EQ(1, store.GetHwmInfo()->chips[11].modelId);
}

TEST_F(Store, RegistryCountsAreBoundedToTheRecordLimits) {
    // Without a chip the allocation fails and the counts stay 0. A negative sensor count is taken
    // as 0, and counts that are too large are cut to the limits instead of being refused.
    struct Case {
        int chips, volts, fans, temps;
        bool ok;
        int storedChips, storedVolts;
    } cases[] = {
        {0, 9, 3, 3, false, 0, 0},
        {-2, 9, 3, 3, false, 0, 0},
        {1, -9, 3, 3, true, 1, 0},
        {100000, 0x7FFFFFFF, 3, 3, true, hwmtool::kMaxChips, hwmtool::kMaxSensorsPerKind},
    };
    for (const Case& c : cases) {
        // A fresh store for each case, with no block attached: allocation does not need one.
        CHWMObject s;
        EXPECT_EQ(c.ok, s.AllocateSensors(c.chips, c.volts, c.fans, c.temps) != FALSE) << c.chips;
        EXPECT_EQ(c.storedChips, s.GetHwmInfo()->chipCount);
        EXPECT_EQ(c.storedVolts, s.GetHwmInfo()->voltageCount);
    }
}

TEST_F(Store, NamesAreCutTo39CharactersInTheBlockOnly) {
    ASSERT_TRUE(store.AllocateSensors(1, 1, 1, 1));
    Describe();
    std::wstring longName(45, L'x');
    longName[38] = L'E';  // the last character kept
    ASSERT_TRUE(store.AddFanSensor(0, 0, 1, 1, 0, longName.c_str(), 1, 2));
    // The store keeps all 45 characters; the cut belongs to the block, where the last unit of the
    // name field holds the terminator.
    EXPECT_EQ(longName, store.GetHwmInfo()->fans[0].head.name);
    std::wstring published = NameAt(*block, 4352);
    EXPECT_EQ(39u, published.size());
    EXPECT_EQ(L'E', published.back());
    EXPECT_EQ(0, block->fans[0].head.name[39]);
}

TEST_F(Store, AbsentSensorIsNotShown) {
    ASSERT_TRUE(store.AllocateSensors(1, 2, 0, 0));
    Describe();
    // The call succeeds, so an absent sensor still takes up its record; its flags say that it is
    // not there.
    ASSERT_TRUE(store.AddVoltageSensor(1, 0, 0, 0, 0, L"NONE", 1.0f, 2.0f, 0.0f, 0.0f));
    EXPECT_EQ(0, store.GetHwmInfo()->voltages[1].head.present);
    EXPECT_EQ(0, block->voltages[1].head.present);
    EXPECT_EQ(0, block->voltages[1].head.shown);
    EXPECT_STREQ(L"", store.GetHwmInfo()->voltages[1].text2);
}

TEST_F(Store, NothingIsAddedBeforeEveryChipIsDescribed) {
    ASSERT_TRUE(store.AllocateSensors(2, 1, 1, 1));
    store.SetChipInfo(0, 1, 1, 1, 1, 1);
    EXPECT_FALSE(store.IsReady());
    EXPECT_FALSE(store.AddVoltageSensor(0, 0, 1, 1, 0, L"A", 0, 1, 0, 0));
    EXPECT_FALSE(store.AddFanSensor(0, 0, 1, 1, 0, L"A", 0, 1));
    EXPECT_FALSE(store.AddTempSensor(0, 0, 1, 1, 0, L"A", 0, 1));
    // The refused call left the record as allocated, without a name.
    EXPECT_EQ(nullptr, store.GetHwmInfo()->voltages[0].head.name);
    // Polling has the same condition as adding: every allocated chip must be described first.
    EXPECT_FALSE(store.StartPolling());
    store.SetChipInfo(1, 2, 1, 1, 1, 1);
    EXPECT_TRUE(store.IsReady());
    // Indexes outside the records are refused.
    EXPECT_FALSE(store.AddVoltageSensor(1, 0, 1, 1, 0, L"B", 0, 1, 0, 0));
    EXPECT_FALSE(store.AddVoltageSensor(-1, 0, 1, 1, 0, L"B", 0, 1, 0, 0));
}

TEST_F(Store, PassPublishesNewReadingsOnly) {
    FakeLibrary lib;
    ASSERT_TRUE(lib.Loaded());
    ASSERT_TRUE(store.AllocateSensors(1, 2, 1, 2));
    Describe();
    store.AddVoltageSensor(0, 0, 1, 1, 0, L"VCORE", 1, 2, 0, 0);
    store.AddVoltageSensor(1, 0, 1, 1, 0, L"DRAM", 1, 2, 0, 0);
    store.AddFanSensor(0, 0, 1, 1, 0, L"CPU", 1, 2);
    store.AddTempSensor(0, 0, 1, 1, 0, L"CPU", 1, 2);
    store.AddTempSensor(1, 0, 1, 1, 0, L"SYSTEM", 1, 2);
    // The first argument picks the kind: 0 for voltage, 1 for fan and 2 for temperature. The
    // second is the index within that kind.
    lib.SetReading(0, 1, 1.792);
    lib.SetReading(1, 0, 2100);
    lib.SetReading(2, 0, 42);
    lib.SetReading(2, 1, -1);  // no reading
    EXPECT_EQ(1, store.PollOnce());
    // The second voltage record starts at 128 + 140 = 268, and its reading lies 128 bytes further
    // on, at 396.
    EXPECT_FLOAT_EQ(1.792f, F32At(*block, 128 + 140 + 128));
    EXPECT_EQ(2100, I32At(*block, 4332 + 104));
    EXPECT_EQ(42, I32At(*block, 6656 + 100));
    // -1 is passed on as it is, to the block as well as to the store, so readers can see that
    // there is no reading.
    EXPECT_EQ(-1, I32At(*block, 6656 + 112 + 100));
    EXPECT_EQ(-1, store.GetHwmInfo()->temps[1].temperature);

    // A pass that reports nothing new leaves the block alone.
    lib.SetReading(1, 0, 999);
    lib.SetInfoResult(0);
    EXPECT_EQ(0, store.PollOnce());
    EXPECT_EQ(2100, I32At(*block, 4332 + 104));
}

TEST_F(Store, WithoutTheLibraryAPassDoesNothing) {
    ASSERT_TRUE(store.AllocateSensors(1, 1, 0, 0));
    Describe();
    // A value the store would not write by itself; finding it again shows that the pass left the
    // block alone.
    block->voltages[0].value = 7.0f;
    EXPECT_EQ(0, store.PollOnce());
    EXPECT_FLOAT_EQ(7.0f, block->voltages[0].value);
}

TEST_F(Store, PollingThreadRunsAndStopsPromptly) {
    FakeLibrary lib;
    ASSERT_TRUE(store.AllocateSensors(1, 1, 1, 1));
    Describe();
    store.AddFanSensor(0, 0, 1, 1, 0, L"CPU", 1, 2);
    lib.SetReading(1, 0, 1550);
    // A short period, so that three passes come quickly. The loop below gives up after 500 * 10
    // ms, about five seconds.
    store.SetPollPeriod(20);
    ASSERT_TRUE(store.StartPolling());
    EXPECT_FALSE(store.StartPolling());  // one thread per store
    for (int i = 0; i < 500 && lib.InfoCalls() < 3; ++i) Sleep(10);
    EXPECT_GE(lib.InfoCalls(), 3);
    EXPECT_EQ(1550, block->fans[0].speed);
    // A long period does not hold the stop up: the sleep is cut short.
    store.SetPollPeriod(CHWMObject::kPollPeriodMs);
    EXPECT_TRUE(store.StopPolling());
    EXPECT_FALSE(store.IsPolling());
    LONG calls = lib.InfoCalls();
    Sleep(60);
    EXPECT_EQ(calls, lib.InfoCalls());
}

TEST_F(Store, FreeingWaitsForARunningPass) {
    FakeLibrary lib;
    ASSERT_TRUE(store.AllocateSensors(1, 1, 1, 1));
    Describe();
    lib.SetInfoResult(1, 300);  // a slow pass
    ASSERT_TRUE(store.StartPolling());
    // Waits for a pass to be inside the library, for about a second at most; otherwise the release
    // might meet an idle thread and prove nothing.
    for (int i = 0; i < 200 && !lib.InfoRunning(); ++i) Sleep(5);
    ASSERT_EQ(1, lib.InfoRunning());
    // Called without StopPolling before it: the release itself has to wait for the pass, since
    // that pass still uses the records.
    EXPECT_TRUE(store.FreeSensors());
    // The pass finished before the records went.
    EXPECT_EQ(0, lib.InfoRunning());
    EXPECT_EQ(nullptr, store.GetHwmInfo()->voltages);
    EXPECT_EQ(0, store.GetHwmInfo()->voltageCount);
    EXPECT_FALSE(store.IsReady());
}

// ---- library wrappers ----------------------------------------------------------

TEST_F(Store, ApplyWrappersReadTheLibraryValueBack) {
    FakeLibrary lib;
    ASSERT_TRUE(store.AllocateSensors(1, 1, 1, 1));
    Describe();
    store.AddVoltageSensor(0, 0, 1, 1, 0, L"VCORE", 1.20f, 1.60f, 0, 0);
    store.AddFanSensor(0, 0, 1, 1, 0, L"CPU", 800, 7000);
    store.AddTempSensor(0, 0, 1, 1, 0, L"CPU", 0, 70);
    // Points at the store's own records, so the wrappers change what the store holds and not a
    // copy.
    HwmInfo* info = store.GetHwmInfo();

    // The wrapper sets the limit in the library, reads it back and stores what it read. 1 is
    // returned when the library has the setter.
    EXPECT_EQ(1, hwmtool::ApplyVolLowLimit(info, 0, 1.20f - 0.01f));
    EXPECT_FLOAT_EQ(1.19f, info->voltages[0].lowLimit);
    EXPECT_EQ(L"1.190", hwmtool::VoltageLimitText(info->voltages[0].lowLimit));
    // Above 20 V the library keeps the old limit; the record shows it.
    hwmtool::ApplyVolHighLimit(info, 0, 1.61f);
    EXPECT_EQ(1, hwmtool::ApplyVolHighLimit(info, 0, 20.5f));
    // The call returned 1 although 20.5 was not taken, so the result does not say that a limit was
    // accepted; the record does.
    EXPECT_FLOAT_EQ(1.61f, info->voltages[0].highLimit);
    hwmtool::ApplyVolAlarmState(info, 0, 1);
    EXPECT_EQ(1, info->voltages[0].head.alarmOn);
    hwmtool::ApplyFanLowLimit(info, 0, 799);
    EXPECT_EQ(799, info->fans[0].lowLimit);
    hwmtool::ApplyTempHighLimit(info, 0, 71);
    EXPECT_EQ(71, info->temps[0].highLimit);
    hwmtool::ApplyTempAlarmState(info, 0, 1);
    EXPECT_EQ(1, info->temps[0].head.alarmOn);
    // The published limits keep their start values.
    EXPECT_FLOAT_EQ(1.20f, block->voltages[0].lowLimit);
    EXPECT_EQ(70, block->temps[0].highLimit);
}

TEST_F(Store, MissingExportsLeaveRecordsOrStoreFallbacks) {
    ASSERT_TRUE(store.AllocateSensors(1, 1, 1, 1));
    Describe();
    // The three alarm flags start at 1, so a change to 0 can be told from a record left alone.
    store.AddVoltageSensor(0, 0, 1, 1, 1, L"VCORE", 1.20f, 1.60f, 0, 0);
    store.AddFanSensor(0, 0, 1, 1, 1, L"CPU", 800, 7000);
    store.AddTempSensor(0, 0, 1, 1, 1, L"CPU", 0, 70);
    HwmInfo* info = store.GetHwmInfo();
    {
        // Lives in its own scope, so the library is gone for the calls after the closing brace.
        FakeLibrary partial(L"fake_partial.dll");
        ASSERT_TRUE(partial.Loaded());
        // Setter without getter: the getter's fallback is stored.
        EXPECT_EQ(1, hwmtool::ApplyVolLowLimit(info, 0, 1.1f));
        // The requested 1.1 is not kept as a stand-by value: without a getter the record gets -1.
        EXPECT_FLOAT_EQ(-1.0f, info->voltages[0].lowLimit);
        EXPECT_EQ(1, hwmtool::ApplyFanLowLimit(info, 0, 700));
        EXPECT_EQ(-1, info->fans[0].lowLimit);
        EXPECT_EQ(1, hwmtool::ApplyTempAlarmState(info, 0, 0));
        EXPECT_EQ(0, info->temps[0].head.alarmOn);
        // No setter: nothing changes.
        EXPECT_EQ(0, hwmtool::ApplyVolHighLimit(info, 0, 9.0f));
        EXPECT_FLOAT_EQ(1.60f, info->voltages[0].highLimit);
        EXPECT_EQ(0, hwmtool::ApplyFanAlarmState(info, 0, 0));
        EXPECT_EQ(1, info->fans[0].head.alarmOn);
        // A missing export gives 0 for the fan calls, for reading as well as for setting.
        EXPECT_EQ(0, hwmtool::CallGetSmartFanMode(0));
        EXPECT_EQ(0, hwmtool::CallSetSmartFanPWM(0, 50));
    }
    // No library at all.
    EXPECT_EQ(0, hwmtool::CallGetHWMInfo(info));
    EXPECT_FALSE(hwmtool::CallFreeHWMModel());
    // Starts as true so that the false below must have been written by the call.
    bool found = true;
    EXPECT_EQ(0, hwmtool::CallInitialHWM(nullptr, reinterpret_cast<HANDLE>(4), &found));
    EXPECT_FALSE(found);
}

TEST_F(Store, FanPassThroughKeepsTheLowEightBits) {
    FakeLibrary lib;
    // Fan 1 gets mode 2 and duty 63; the two getters below read them back separately.
    lib.SetFan(1, 2, 63);
    EXPECT_EQ(2, hwmtool::CallGetSmartFanMode(1));
    EXPECT_EQ(63, hwmtool::CallGetSmartFanPWM(1));
    EXPECT_EQ(1, hwmtool::CallSetSmartFanPWM(1, 40));
    EXPECT_EQ(40, lib.Pwm(1));
}
