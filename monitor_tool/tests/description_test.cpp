// The registry description reader on fixtures written into the real
// registry (the test prefix's HKLM). The kchhwm subtree present before the
// test is kept aside and put back afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor_tool/hwm_object.h"
#include "monitor_tool/sensor_description.h"
#include "monitor_tool/sensor_layout.h"
#include "registry_backup.h"

namespace {

// Path below HKEY_LOCAL_MACHINE that every fixture helper builds on. The tests delete and rewrite
// this real subtree, so the process needs write access to HKLM.
const wchar_t kKey[] = L"Software\\Korvane\\HaldenPanel2\\kchhwm";

// Each test starts from an empty kchhwm key, writes a description with Counts, Chip and Voltages
// (or single values with Text and Dword), then calls Read and inspects the records in store_ and
// the model calls in calls_. The helpers create keys as they go, so they can be called in any
// order, and a later write to the same value replaces the earlier one.
class Description : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy must be taken before the delete below. had_ remembers whether there was a
        // subtree to copy, since TearDown restores only in that case.
        had_ = Save(HKEY_LOCAL_MACHINE, kKey, &saved_);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
    }
    void TearDown() override {
        // The fixture is deleted before the restore so that none of its values stay mixed in with
        // the restored ones. When nothing was saved, the key is simply left absent.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
        if (had_) Restore(HKEY_LOCAL_MACHINE, saved_);
    }

    // Writes one value under kchhwm[\sub].
    void Text(const std::wstring& sub, const wchar_t* name, const std::wstring& text) {
        HKEY key = Open(sub);
        // The size is in bytes and includes the terminating null, as REG_SZ expects: "661" is
        // stored as (3 + 1) * 2 = 8 bytes.
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    void Dword(const std::wstring& sub, const wchar_t* name, DWORD value) {
        HKEY key = Open(sub);
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
        RegCloseKey(key);
    }

    // A null argument leaves that total untouched: it is not written, but a value from an earlier
    // call is not removed either.
    void Counts(const wchar_t* chips, const wchar_t* vin, const wchar_t* fan, const wchar_t* temp) {
        if (chips) Text(L"", L"HWM_COUNT", chips);
        if (vin) Text(L"", L"VIN_COUNT", vin);
        if (fan) Text(L"", L"FAN_COUNT", fan);
        if (temp) Text(L"", L"TEMP_COUNT", temp);
    }
    // The numbers are decimal text: 36882 is 0x9012, 34592 is 0x8720, and a port of 661 is 0x295.
    // The last three values are the ones the model callback is expected to receive.
    void Chip(int m, int model, const wchar_t* port) {
        std::wstring k = L"HWM_" + std::to_wstring(m);
        Text(k, L"ModelID", std::to_wstring(model));
        Text(k, L"VID", L"36882");
        Text(k, L"DID", L"34592");
        Text(k, L"IndexPort", port);
        Text(k, L"DataPort", L"662");
        Text(k, L"ConfigIndexAddr", L"46");
        Text(k, L"VIDOffset", L"88");
        Text(k, L"DIDOffset", L"32");
    }
    // count voltages of chip m, numbered from first, named "<prefix><n>".
    void Voltages(int m, int first, int count, const wchar_t* prefix = L"V") {
        // The key is chosen by chip, but the value names carry the number counted across chips:
        // Voltages(1, 9, 3, L"EC") writes VIN_9 to VIN_11 under HWM_1, named EC9 to EC11, with
        // COUNT 3.
        std::wstring k = L"HWM_" + std::to_wstring(m) + L"\\Voltage";
        Text(k, L"COUNT", std::to_wstring(count));
        for (int n = first; n < first + count; ++n) {
            std::wstring v = L"VIN_" + std::to_wstring(n);
            Text(k + L"\\Name", v.c_str(), prefix + std::to_wstring(n));
            // Limits are derived from the sensor number, so a record filled from the wrong sensor
            // shows up: number 9 gets 9.25 and 9.75.
            Text(k + L"\\LowLimit", v.c_str(), std::to_wstring(n) + L".25");
            Text(k + L"\\HighLimit", v.c_str(), std::to_wstring(n) + L".75");
            Text(k + L"\\Resister_ratio", (v + L"_R1").c_str(), L"6.8");
            Text(k + L"\\Resister_ratio", (v + L"_R2").c_str(), L"10");
            // Odd numbers have the alarm on and even ones off, so neighbouring sensors differ.
            Text(k + L"\\Alarm", v.c_str(), n % 2 ? L"1" : L"0");
        }
    }

    hwmtool::DescriptionResult Read() {
        calls_.clear();
        return hwmtool::ReadSensorDescription(store_, [this](HwmInfo* info, int cfg, int vid, int did) {
            calls_.push_back({info, cfg, vid, did});
            return modelOk_;
        });
    }

    struct Call {
        HwmInfo* info;
        int cfg, vid, did;
    };
    CHWMObject store_;
    std::vector<Call> calls_;
    // Set to false before Read to make each model initialisation report failure.
    bool modelOk_ = true;

private:
    // Creates the key along with any missing parent keys, or opens it if it exists. An empty sub
    // means kchhwm itself. The caller closes the handle.
    HKEY Open(const std::wstring& sub) {
        std::wstring path = std::wstring(kKey) + (sub.empty() ? L"" : L"\\" + sub);
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        return key;
    }
    SavedKey saved_;
    bool had_ = false;
};

}  // namespace

TEST_F(Description, ChipsAndSensorsNumberedAcrossChips) {
    Counts(L"2", L"12", L"0", L"0");
    Chip(0, 1, L"661");
    Chip(1, 2, L"98");
    Voltages(0, 0, 9);
    Voltages(1, 9, 3, L"EC");
    ASSERT_EQ(hwmtool::DescriptionResult::Ok, Read());
    HwmInfo* info = store_.GetHwmInfo();
    ASSERT_EQ(2, info->chipCount);
    EXPECT_EQ(0x295, info->chips[0].indexPort);
    EXPECT_EQ(0x9012, info->chips[0].vendorId);
    EXPECT_EQ(0x8720, info->chips[0].deviceId);
    EXPECT_EQ(2, info->chips[1].modelId);
    ASSERT_EQ(12, info->voltageCount);
    // Chip 1's first voltage is number 9, read as VIN_9 under chip 1's key.
    EXPECT_STREQ(L"EC9", info->voltages[9].head.name);
    EXPECT_EQ(1, info->voltages[9].head.chipIndex);
    EXPECT_FLOAT_EQ(9.25f, info->voltages[9].lowLimit);
    EXPECT_FLOAT_EQ(9.75f, info->voltages[9].highLimit);
    EXPECT_FLOAT_EQ(6.8f, info->voltages[9].r1);
    EXPECT_FLOAT_EQ(10.0f, info->voltages[9].r2);
    EXPECT_EQ(1, info->voltages[9].head.alarmOn);
    EXPECT_EQ(0, info->voltages[8].head.alarmOn);
    EXPECT_EQ(1, info->voltages[11].head.present);
    // One InitHWMModel per chip, after its sensors, with its three values.
    ASSERT_EQ(2u, calls_.size());
    EXPECT_EQ(info, calls_[0].info);
    EXPECT_EQ(46, calls_[0].cfg);
    EXPECT_EQ(88, calls_[0].vid);
    EXPECT_EQ(32, calls_[0].did);
}

TEST_F(Description, NumbersStoredAsDwordReadAsHexadecimalText) {
    Counts(L"1", L"0", L"0", L"0");
    Chip(0, 1, L"661");
    // Replaces the text that Chip wrote under the same name. A 1 reads the same in either base, so
    // only the port below tells the two apart.
    Dword(L"HWM_0", L"ModelID", 1);
    Dword(L"HWM_0", L"IndexPort", 0x295);
    ASSERT_EQ(hwmtool::DescriptionResult::Ok, Read());
    EXPECT_EQ(1, store_.GetHwmInfo()->chips[0].modelId);
    // The DWORD 0x295 becomes the text "295", which is then read as decimal, giving 295 and not
    // 661.
    EXPECT_EQ(295, store_.GetHwmInfo()->chips[0].indexPort);
}

TEST_F(Description, MissingNameMarksTheSensorAbsentButItsValuesAreRead) {
    Counts(L"1", L"2", L"1", L"1");
    Chip(0, 1, L"661");
    Voltages(0, 0, 2);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kKey) + L"\\HWM_0\\Voltage\\Name").c_str(),
                                           0, KEY_ALL_ACCESS, &key));
    // Only the name goes; VIN_1 keeps its limits, which is why its low limit of 1.25 is still
    // expected below.
    RegDeleteValueW(key, L"VIN_1");
    RegCloseKey(key);
    Text(L"HWM_0\\Fan", L"COUNT", L"1");
    Text(L"HWM_0\\Fan\\Name", L"FAN_0", L"NONE");
    Text(L"HWM_0\\Fan\\LowLimit", L"FAN_0", L"600");
    Text(L"HWM_0\\Temperature", L"COUNT", L"1");
    Text(L"HWM_0\\Temperature\\Name", L"TEMP_0", L"none");  // only "NONE" exactly marks absence
    Text(L"HWM_0\\Temperature\\LowLimit", L"TEMP_0", L"-10");
    // Trailing letters are ignored, so this reads as 70.
    Text(L"HWM_0\\Temperature\\HighLimit", L"TEMP_0", L"70abc");
    ASSERT_EQ(hwmtool::DescriptionResult::Ok, Read());
    HwmInfo* info = store_.GetHwmInfo();
    EXPECT_EQ(0, info->voltages[1].head.present);
    EXPECT_EQ(0, info->voltages[1].head.shown);
    EXPECT_STREQ(L"NONE", info->voltages[1].head.name);
    EXPECT_FLOAT_EQ(1.25f, info->voltages[1].lowLimit);
    EXPECT_EQ(0, info->fans[0].head.present);
    EXPECT_EQ(600, info->fans[0].lowLimit);
    EXPECT_EQ(1, info->temps[0].head.present);
    EXPECT_EQ(-10, info->temps[0].lowLimit);
    EXPECT_EQ(70, info->temps[0].highLimit);
}

// Chip 0 always describes nine voltages, 0 to 8, while VIN_COUNT varies around that number. The
// total fixes how many records exist, and the chip's own COUNT how many are filled.
TEST_F(Description, TotalsDecideWhichSensorsGetRecords) {
    struct Case {
        const wchar_t* total;
        int records;
        int lastNamed;  // highest record index with a name
    } cases[] = {
        {L"8", 8, 7},    // a ninth sensor has no record
        {L"10", 10, 8},  // record 9 stays empty and absent
        {L"9", 9, 8},
    };
    for (const Case& c : cases) {
        // SetUp runs once per test, not per case, so the previous case's values are cleared here.
        // The new store likewise keeps its records out.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
        Counts(L"1", c.total, L"0", L"0");
        Chip(0, 1, L"661");
        Voltages(0, 0, 9);
        CHWMObject fresh;
        ASSERT_EQ(hwmtool::DescriptionResult::Ok,
                  hwmtool::ReadSensorDescription(fresh, [](HwmInfo*, int, int, int) { return true; }));
        HwmInfo* info = fresh.GetHwmInfo();
        EXPECT_EQ(c.records, info->voltageCount) << c.total;
        EXPECT_NE(nullptr, info->voltages[c.lastNamed].head.name) << c.total;
        // True only for the total of 10, where 10 > 8 + 1. With 8 or 9 there is no record after
        // the last named one to look at.
        if (c.records > c.lastNamed + 1) {
            EXPECT_EQ(nullptr, info->voltages[c.lastNamed + 1].head.name);
            EXPECT_EQ(0, info->voltages[c.lastNamed + 1].head.present);
            EXPECT_FLOAT_EQ(0.0f, info->voltages[c.lastNamed + 1].lowLimit);
        }
    }
}

TEST_F(Description, HugeOrNegativeCountsAreBounded) {
    Counts(L"1", L"99999999", L"-4", L"2");
    Chip(0, 1, L"661");
    // This still fits in an int, so it is the number of records, not the text conversion, that has
    // to bound the loop.
    Text(L"HWM_0\\Voltage", L"COUNT", L"2000000000");
    Text(L"HWM_0\\Voltage\\Name", L"VIN_0", L"VCORE");
    Text(L"HWM_0\\Temperature", L"COUNT", L"-3");
    ASSERT_EQ(hwmtool::DescriptionResult::Ok, Read());
    HwmInfo* info = store_.GetHwmInfo();
    EXPECT_EQ(hwmtool::kMaxSensorsPerKind, info->voltageCount);
    EXPECT_STREQ(L"VCORE", info->voltages[0].head.name);
    // Every record got its (absent) sensor, and no more were read.
    EXPECT_STREQ(L"NONE", info->voltages[hwmtool::kMaxSensorsPerKind - 1].head.name);
    EXPECT_EQ(0, info->fanCount);
    EXPECT_EQ(2, info->tempCount);
    // A null name means that no sensor was read into the record, unlike "NONE", which marks a
    // sensor that was read but had no name. The chip's COUNT of -3 yields no sensors, while the
    // total of 2 still makes two records.
    EXPECT_EQ(nullptr, info->temps[0].head.name);
}

TEST_F(Description, MissingChipCountFailsTheAllocation) {
    Counts(nullptr, L"9", L"3", L"3");
    EXPECT_EQ(hwmtool::DescriptionResult::AllocateFailed, Read());
    // Adds an explicit zero chip count; the sensor totals from the first call are still in place.
    // Zero must fail just as the missing value does.
    Counts(L"0", nullptr, nullptr, nullptr);
    EXPECT_EQ(hwmtool::DescriptionResult::AllocateFailed, Read());
    EXPECT_TRUE(calls_.empty());
}

TEST_F(Description, AModelFailureStopsBeforeTheNextChip) {
    Counts(L"2", L"4", L"0", L"0");
    Chip(0, 1, L"661");
    Chip(1, 1, L"661");
    Voltages(0, 0, 2);
    Voltages(1, 2, 2);
    modelOk_ = false;
    EXPECT_EQ(hwmtool::DescriptionResult::ModelFailed, Read());
    EXPECT_EQ(1u, calls_.size());
    // Chip 1's sensors were not added.
    EXPECT_EQ(nullptr, store_.GetHwmInfo()->voltages[2].head.name);
}

// Conversion takes optional leading blanks and a sign, then digits up to the first other
// character. Text without a leading number gives 0, and a value too large for an int is held at
// 0x7FFFFFFF.
TEST(RegistryNumbers, LeadingNumberOfTheText) {
    struct Case {
        const wchar_t* text;
        int value;
    } cases[] = {{L"661", 661}, {L"-12", -12}, {L"+7", 7}, {L"12abc", 12}, {L"abc", 0}, {L"NONE", 0}, {L"", 0},
                 {L"  42", 42}, {L"99999999999", 0x7FFFFFFF}};
    for (const Case& c : cases) EXPECT_EQ(c.value, hwmtool::TextToInteger(c.text)) << c.text;
    EXPECT_FLOAT_EQ(1.19f, hwmtool::TextToFloat(L"1.19"));
    EXPECT_FLOAT_EQ(0.0f, hwmtool::TextToFloat(L"NONE"));
    EXPECT_FLOAT_EQ(6.8f, hwmtool::TextToFloat(L"6.8 kOhm"));
}
