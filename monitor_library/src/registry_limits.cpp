/*
 * Keeps each sensor's limits, alarm state and resistances as text in registry values, and converts
 * between that text and numbers. Sensors carry one running index per kind across all chips, so
 * getters and setters first turn the index into a chip number with FindSensorChip, then build the
 * subkey from chip, kind and data folder. Getters also refuse a sensor whose stored name is
 * "NONE", while setters need only a chip that covers the index. No chip number is kept between
 * calls, so each call repeats the lookup.
 */
#include "monitor_library/registry_limits.h"

#include <windows.h>

#include <cmath>
#include <cwchar>

#include "common_ui/helpers.h"

namespace hwm {

namespace {

const wchar_t kRoot[] = L"kchhwm";

const wchar_t* KindFolder(SensorKind kind) {
    switch (kind) {
        case SensorKind::Voltage: return L"Voltage";
        case SensorKind::Fan: return L"Fan";
        default: return L"Temperature";
    }
}

const wchar_t* KindValueFormat(SensorKind kind) {
    switch (kind) {
        case SensorKind::Voltage: return L"VIN_%d";
        case SensorKind::Fan: return L"FAN_%d";
        default: return L"TEMP_%d";
    }
}

// Fans of chip 1 live under kchhwm\HWM_1\Fan, which holds COUNT; DataSubkey adds the folder of one
// data item.
std::wstring CountSubkey(SensorKind kind, int chip) {
    return FormatString(L"%s\\HWM_%d\\%s", kRoot, chip, KindFolder(kind));
}

std::wstring DataSubkey(SensorKind kind, int chip, const wchar_t* data) {
    return CountSubkey(kind, chip) + L"\\" + data;
}

// The number in the name is the running index, not the position within the chip.
std::wstring SensorValueName(SensorKind kind, int index) { return FormatString(KindValueFormat(kind), index); }

const wchar_t* LimitFolder(LimitSide side) { return side == LimitSide::High ? L"HighLimit" : L"LowLimit"; }

// Decimal text as the registry description holds it; "NONE" and other
// non-numbers read as 0.
int ParseInt(const std::wstring& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); }
float ParseFloat(const std::wstring& text) { return static_cast<float>(std::wcstod(text.c_str(), nullptr)); }

// Text of a present sensor's data value; false when the sensor is absent or
// no chip holds it.
bool ReadPresentValue(SensorKind kind, int index, const wchar_t* data, const std::wstring& valueName,
                      std::wstring* text) {
    int chip = FindSensorChip(kind, index);
    // The chip test must come first, as the presence check builds a path from it. On false, *text
    // is left untouched.
    if (chip < 0 || !RegistrySensorPresent(kind, chip, index)) return false;
    *text = ReadPanelRegValue(DataSubkey(kind, chip, data), valueName);
    return true;
}

int WriteSensorValue(SensorKind kind, int index, const wchar_t* data, const std::wstring& text) {
    int chip = FindSensorChip(kind, index);
    if (chip < 0) return 0;
    return WritePanelRegString(DataSubkey(kind, chip, data), SensorValueName(kind, index), text) ? 1 : 0;
}

}  // namespace

// Adds up the chips' counts until the sum passes the index. With counts 3 and 2, index 3 fails 3 <
// 3, then meets 3 < 5 and gives chip 1. A negative index or one beyond the last sensor gives -1.
int FindSensorChip(SensorKind kind, int index) {
    if (index < 0) return -1;
    int chips = ParseInt(ReadPanelRegValue(kRoot, L"HWM_COUNT"));
    long long sum = 0;
    for (int chip = 0; chip < chips; ++chip) {
        sum += ParseInt(ReadPanelRegValue(CountSubkey(kind, chip), L"COUNT"));
        if (index < sum) return chip;
    }
    return -1;
}

bool RegistrySensorPresent(SensorKind kind, int chip, int index) {
    // Just the exact text "NONE" means absent; any other text, even an empty one, counts as
    // present.
    return ReadPanelRegValue(DataSubkey(kind, chip, L"Name"), SensorValueName(kind, index)) != L"NONE";
}

float GetVoltageLimit(int index, LimitSide side) {
    std::wstring text;
    SensorKind kind = SensorKind::Voltage;
    if (!ReadPresentValue(kind, index, LimitFolder(side), SensorValueName(kind, index), &text)) return -1.0f;
    return ParseFloat(text);
}

int GetIntLimit(SensorKind kind, int index, LimitSide side) {
    std::wstring text;
    if (!ReadPresentValue(kind, index, LimitFolder(side), SensorValueName(kind, index), &text)) return -1;
    return ParseInt(text);
}

int GetAlarmState(SensorKind kind, int index) {
    std::wstring text;
    if (!ReadPresentValue(kind, index, L"Alarm", SensorValueName(kind, index), &text)) return 0;
    return ParseInt(text);
}

float GetResistance(int index, int which) {
    std::wstring text;
    // Any value of which other than 1 selects R2.
    std::wstring name = FormatString(which == 1 ? L"VIN_%d_R1" : L"VIN_%d_R2", index);
    if (!ReadPresentValue(SensorKind::Voltage, index, L"Resister_ratio", name, &text)) return 0.0f;
    return ParseFloat(text);
}

int SetVoltageLimit(int index, LimitSide side, float volts) {
    // NaN compares false with everything, so the cap below would let it through.
    if (std::isnan(volts)) return 0;
    if (side == LimitSide::High && volts > kMaxVoltHighLimit) return 0;
    // Two decimals are kept: 1.256 is stored as 1.26 and reads back as that.
    return WriteSensorValue(SensorKind::Voltage, index, LimitFolder(side),
                            FormatString(L"%.2f", static_cast<double>(volts)));
}

int SetIntLimit(SensorKind kind, int index, LimitSide side, int value) {
    return WriteSensorValue(kind, index, LimitFolder(side), FormatString(L"%d", value));
}

int SetAlarmState(SensorKind kind, int index, int state) {
    return WriteSensorValue(kind, index, L"Alarm", FormatString(L"%d", state));
}

bool WritePanelRegString(const std::wstring& subkey, const std::wstring& valueName, const std::wstring& text) {
    std::wstring path = L"Software\\Korvane\\HaldenPanel2";
    if (!subkey.empty()) path += L"\\" + subkey;
    wchar_t buffer[260] = {};
    // At most 259 characters are copied, so the zeroed last element still ends the string; longer
    // text is cut.
    wcsncpy(buffer, text.c_str(), 259);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // REG_SZ data includes the terminator: "5" takes (1 + 1) * 2 = 4 bytes.
    DWORD bytes = static_cast<DWORD>((wcslen(buffer) + 1) * sizeof(wchar_t));
    LONG rc = RegSetValueExW(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(buffer), bytes);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

}  // namespace hwm
