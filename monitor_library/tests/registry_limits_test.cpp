// Limits, alarm flags and resistances kept in the prefix's registry.
#include <gtest/gtest.h>

#include "monitor_library/registry_limits.h"
#include "registry_fixture.h"

using namespace hwm;
using namespace hwmtest;

namespace {

// Two chips: voltages 9 + 3, fans 2 + 1, temperatures 3 + 0.
class RegistryLimits : public ::testing::Test {
protected:
    void SetUp() override {
        // A leftover value from an earlier run would survive otherwise, because WriteKind writes
        // nothing for a null field and the "name missing" case depends on that value not being
        // there.
        DeleteDescription();
        SetText(L"kchhwm", L"HWM_COUNT", L"2");
        SensorSpec v0[9] = {};
        // Fills all nine slots as ordinary sensors; the lines below overwrite only the slots with
        // a special role.
        for (int i = 0; i < 9; ++i) v0[i] = {L"Vin", L"1.10", L"1.30", L"0"};
        // The unused sensor still gets limits and an alarm of 1, so a reader that returns -1 or 0
        // for it must have gone by the name and not by missing values.
        v0[2] = {L"NONE", L"2.00", L"3.00", L"1"};
        v0[3] = {nullptr, L"2.00", L"3.00", L"1"};  // name missing: absent
        v0[4] = {L"+12V", L"11.40", L"12.60", L"1"};
        WriteKind(0, L"Voltage", L"VIN", 0, v0, 9);
        SensorSpec v1[3] = {{L"VBAT", L"2.90", L"3.40", L"0"}, {L"Vcore2", L"0.80", L"1.60", L"1"},
                            {L"VTT", L"1.00", L"1.30", L"0"}};
        // Numbering runs on across chips: chip 0 holds VIN_0 to VIN_8, so chip 1's three voltages
        // are VIN_9 to VIN_11, not VIN_0 to VIN_2.
        WriteKind(1, L"Voltage", L"VIN", 9, v1, 3);
        SetText(L"kchhwm\\HWM_0\\Voltage\\Resister_ratio", L"VIN_4_R1", L"30");
        SetText(L"kchhwm\\HWM_0\\Voltage\\Resister_ratio", L"VIN_4_R2", L"10.5");
        // Stored under the "NONE" sensor on purpose, so that Resistances can tell a hidden value
        // from a missing one.
        SetText(L"kchhwm\\HWM_0\\Voltage\\Resister_ratio", L"VIN_2_R1", L"7");
        SetText(L"kchhwm\\HWM_1\\Voltage\\Resister_ratio", L"VIN_10_R1", L"4.7");
        SetText(L"kchhwm\\HWM_1\\Voltage\\Resister_ratio", L"VIN_10_R2", L"1");

        SensorSpec f0[2] = {{L"CPU Fan", L"800", L"9000", L"1"}, {L"NONE", L"500", L"7000", L"1"}};
        WriteKind(0, L"Fan", L"FAN", 0, f0, 2);
        SensorSpec f1[1] = {{L"Rear", L"600", L"5000", L"0"}};
        WriteKind(1, L"Fan", L"FAN", 2, f1, 1);

        // The third entry holds malformed limit texts, "x" and "80abc", for the number parsing
        // checks.
        SensorSpec t0[3] = {{L"CPU", L"-10", L"70", L"1"}, {L"System", L"5", L"55", L"0"}, {L"PWM", L"x", L"80abc", L"1"}};
        WriteKind(0, L"Temperature", L"TEMP", 0, t0, 3);
        SetText(L"kchhwm\\HWM_1\\Temperature", L"COUNT", L"0");
    }
    // GoogleTest calls this even when an ASSERT ends the test body early, so no description is
    // left for the next test.
    void TearDown() override { DeleteDescription(); }
};

// The cases sit on the edges of each range. With 9 + 3 voltages, 8 is the last on chip 0, 9 the
// first on chip 1, 11 the last of all, and 12 gives -1. Temperature 3 gives -1 because chip 1 has
// none.
TEST_F(RegistryLimits, SensorIndexFindsItsChip) {
    struct Case {
        SensorKind kind;
        int index, chip;
    } cases[] = {
        {SensorKind::Voltage, 0, 0},  {SensorKind::Voltage, 8, 0},      {SensorKind::Voltage, 9, 1},
        {SensorKind::Voltage, 11, 1}, {SensorKind::Voltage, 12, -1},    {SensorKind::Voltage, -1, -1},
        {SensorKind::Fan, 1, 0},      {SensorKind::Fan, 2, 1},          {SensorKind::Fan, 3, -1},
        {SensorKind::Temperature, 2, 0}, {SensorKind::Temperature, 3, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FindSensorChip(c.kind, c.index), c.chip) << c.index;
}

TEST_F(RegistryLimits, ReadersOfPresentAbsentAndUnknownSensors) {
    // Index 10 is chip 1's second voltage, named by VIN_10 under chip 1's keys.
    EXPECT_FLOAT_EQ(GetVoltageLimit(10, LimitSide::High), 1.60f);
    EXPECT_FLOAT_EQ(GetVoltageLimit(10, LimitSide::Low), 0.80f);
    EXPECT_EQ(GetAlarmState(SensorKind::Voltage, 10), 1);
    EXPECT_FLOAT_EQ(GetVoltageLimit(4, LimitSide::High), 12.60f);

    struct Absent {
        int index;
    } absent[] = {{2}, {3}, {12}, {400}};  // "NONE", missing name, beyond all chips
    for (const Absent& a : absent) {
        EXPECT_FLOAT_EQ(GetVoltageLimit(a.index, LimitSide::High), -1.0f) << a.index;
        EXPECT_FLOAT_EQ(GetVoltageLimit(a.index, LimitSide::Low), -1.0f) << a.index;
        EXPECT_EQ(GetAlarmState(SensorKind::Voltage, a.index), 0) << a.index;
        // Absence reads as 0 here, not as the -1 the limit readers use.
        EXPECT_FLOAT_EQ(GetResistance(a.index, 1), 0.0f) << a.index;
    }
    EXPECT_EQ(GetIntLimit(SensorKind::Fan, 0, LimitSide::Low), 800);
    EXPECT_EQ(GetIntLimit(SensorKind::Fan, 2, LimitSide::High), 5000);
    EXPECT_EQ(GetIntLimit(SensorKind::Fan, 1, LimitSide::High), -1);  // "NONE"
    EXPECT_EQ(GetAlarmState(SensorKind::Fan, 1), 0);
    EXPECT_EQ(GetIntLimit(SensorKind::Fan, 3, LimitSide::Low), -1);
    EXPECT_EQ(GetIntLimit(SensorKind::Temperature, 0, LimitSide::Low), -10);
    EXPECT_EQ(GetIntLimit(SensorKind::Temperature, 0, LimitSide::High), 70);
    // Text reads as the number its leading part forms.
    EXPECT_EQ(GetIntLimit(SensorKind::Temperature, 2, LimitSide::Low), 0);
    // Parsing stops at the "a", giving 80; "x" above has no leading number and gives 0, which
    // differs from the -1 of an absent sensor.
    EXPECT_EQ(GetIntLimit(SensorKind::Temperature, 2, LimitSide::High), 80);
    EXPECT_EQ(GetIntLimit(SensorKind::Temperature, 3, LimitSide::High), -1);
}

TEST_F(RegistryLimits, Resistances) {
    EXPECT_FLOAT_EQ(GetResistance(4, 1), 30.0f);
    EXPECT_FLOAT_EQ(GetResistance(4, 2), 10.5f);
    EXPECT_FLOAT_EQ(GetResistance(10, 1), 4.7f);
    EXPECT_FLOAT_EQ(GetResistance(10, 2), 1.0f);
    EXPECT_FLOAT_EQ(GetResistance(0, 1), 0.0f);  // present, value missing: "NONE" reads 0
    EXPECT_FLOAT_EQ(GetResistance(2, 1), 0.0f);  // absent although the value exists
}

TEST_F(RegistryLimits, WritersStoreTextAndReadBack) {
    EXPECT_EQ(SetVoltageLimit(10, LimitSide::Low, 1.19f), 1);
    EXPECT_EQ(GetText(L"kchhwm\\HWM_1\\Voltage\\LowLimit", L"VIN_10"), L"1.19");
    EXPECT_FLOAT_EQ(GetVoltageLimit(10, LimitSide::Low), 1.19f);

    // 20 V itself is still accepted, and the text keeps two decimals even for a whole number.
    EXPECT_EQ(SetVoltageLimit(4, LimitSide::High, 20.0f), 1);
    EXPECT_EQ(GetText(L"kchhwm\\HWM_0\\Voltage\\HighLimit", L"VIN_4"), L"20.00");

    EXPECT_EQ(SetIntLimit(SensorKind::Fan, 2, LimitSide::High, 4321), 1);
    EXPECT_EQ(GetText(L"kchhwm\\HWM_1\\Fan\\HighLimit", L"FAN_2"), L"4321");
    EXPECT_EQ(SetIntLimit(SensorKind::Temperature, 0, LimitSide::Low, -15), 1);
    EXPECT_EQ(GetIntLimit(SensorKind::Temperature, 0, LimitSide::Low), -15);

    struct AlarmCase {
        SensorKind kind;
        int index;
        const wchar_t* subkey;
        const wchar_t* name;
    } alarms[] = {
        {SensorKind::Voltage, 0, L"kchhwm\\HWM_0\\Voltage\\Alarm", L"VIN_0"},
        {SensorKind::Fan, 2, L"kchhwm\\HWM_1\\Fan\\Alarm", L"FAN_2"},
        {SensorKind::Temperature, 1, L"kchhwm\\HWM_0\\Temperature\\Alarm", L"TEMP_1"},
    };
    // All three flags start as "0" in SetUp, so reading 1 proves the first write took effect, and
    // the second write covers the way back.
    for (const AlarmCase& a : alarms) {
        EXPECT_EQ(SetAlarmState(a.kind, a.index, 1), 1);
        EXPECT_EQ(GetText(a.subkey, a.name), L"1");
        EXPECT_EQ(GetAlarmState(a.kind, a.index), 1);
        EXPECT_EQ(SetAlarmState(a.kind, a.index, 0), 1);
        EXPECT_EQ(GetAlarmState(a.kind, a.index), 0);
    }
}

// A writer needs only a chip whose range covers the index, while a reader also checks the name.
// Fan 1 is "NONE" on chip 0, so 6500 replaces the stored 7000, yet the reader still returns -1.
TEST_F(RegistryLimits, AbsentSensorIsWrittenButReadsAbsent) {
    EXPECT_EQ(SetIntLimit(SensorKind::Fan, 1, LimitSide::High, 6500), 1);
    EXPECT_EQ(GetText(L"kchhwm\\HWM_0\\Fan\\HighLimit", L"FAN_1"), L"6500");
    EXPECT_EQ(GetIntLimit(SensorKind::Fan, 1, LimitSide::High), -1);
}

TEST_F(RegistryLimits, NothingStoredGivesZero) {
    // Above 20 V: refused, the old value stays.
    EXPECT_EQ(SetVoltageLimit(4, LimitSide::High, 20.5f), 0);
    EXPECT_EQ(GetText(L"kchhwm\\HWM_0\\Voltage\\HighLimit", L"VIN_4"), L"12.60");
    // No chip holds the sensor: nothing is written anywhere.
    EXPECT_EQ(SetVoltageLimit(12, LimitSide::Low, 1.0f), 0);
    EXPECT_EQ(SetIntLimit(SensorKind::Fan, 3, LimitSide::Low, 100), 0);
    EXPECT_EQ(SetAlarmState(SensorKind::Temperature, 3, 1), 0);
    EXPECT_EQ(SetAlarmState(SensorKind::Voltage, -1, 1), 0);
    // Looks under the last chip, where an index one past the end would most likely land if the
    // range check failed.
    EXPECT_EQ(GetText(L"kchhwm\\HWM_1\\Voltage\\LowLimit", L"VIN_12"), L"<missing>");
    EXPECT_EQ(GetText(L"kchhwm\\HWM_1\\Fan\\LowLimit", L"FAN_3"), L"<missing>");
}

TEST_F(RegistryLimits, RefusedRegistryWriteGivesZero) {
    // A volatile chip key cannot take the non-volatile limit key below it.
    DeleteDescription();
    // SetUp's keys had to go first: RegCreateKeyExW ignores the volatile option when it opens an
    // existing key. The kchhwm key itself is created non-volatile again here.
    SetText(L"kchhwm", L"HWM_COUNT", L"1");
    ASSERT_TRUE(SetText(L"kchhwm\\HWM_0", L"ModelID", L"1", REG_OPTION_VOLATILE));
    ASSERT_TRUE(SetText(L"kchhwm\\HWM_0\\Fan", L"COUNT", L"1", REG_OPTION_VOLATILE));
    // The chip is found, so the 0 below comes from the failed write and not from an unknown
    // sensor.
    EXPECT_EQ(FindSensorChip(SensorKind::Fan, 0), 0);
    EXPECT_EQ(SetIntLimit(SensorKind::Fan, 0, LimitSide::High, 5000), 0);
    EXPECT_EQ(GetText(L"kchhwm\\HWM_0\\Fan\\HighLimit", L"FAN_0"), L"<missing>");
}

TEST(WritePanelRegStringTest, LongTextIsCut) {
    std::wstring longText(300, L'7');
    ASSERT_TRUE(WritePanelRegString(L"kchhwm\\HwmLibTest", L"Long", longText));
    // 259 characters plus the terminator make 260. GetText has room for 511 characters, so the cut
    // happens in the writer.
    EXPECT_EQ(GetText(L"kchhwm\\HwmLibTest", L"Long"), std::wstring(259, L'7'));
    ASSERT_TRUE(WritePanelRegString(L"", L"HwmLibTestValue", L"abc"));
    HKEY key = nullptr;
    // Opened directly because GetText always appends a backslash and a subkey, while this value
    // sits on the panel key itself.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, PanelKey(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    wchar_t buffer[16] = {};
    DWORD bytes = sizeof(buffer);
    EXPECT_EQ(RegQueryValueExW(key, L"HwmLibTestValue", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &bytes),
              ERROR_SUCCESS);
    EXPECT_STREQ(buffer, L"abc");
    // Three characters and the terminator. The zeroed buffer would make the string comparison pass
    // even without a stored terminator, so the size is checked too.
    EXPECT_EQ(bytes, 4u * sizeof(wchar_t));
    // This value lies outside the kchhwm tree, so DeleteDescription does not remove it.
    RegDeleteValueW(key, L"HwmLibTestValue");
    RegCloseKey(key);
    // A plain TEST has no TearDown, so the HwmLibTest key is removed here.
    DeleteDescription();
}

}  // namespace
