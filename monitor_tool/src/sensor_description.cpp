/*
 * Fills the sensor store from registry values under one root key. ReadSensorDescription reads the
 * four totals, has the store allocate its records, enters the chip data, and then adds voltage,
 * fan and temperature sensors chip by chip. Values arrive as text through ReadPanelRegValue and
 * are converted by TextToInteger and TextToFloat, so text that holds no number yields 0. The order
 * counts: allocation first, then chip info, then the readiness check, then sensors, and last the
 * optional model callback for the chip whose sensors were just added.
 */
#include "monitor_tool/sensor_description.h"

#include <stdlib.h>
#include <wchar.h>

#include "common_ui/helpers.h"
#include "monitor_tool/hwm_object.h"
#include "monitor_tool/sensor_layout.h"

namespace hwmtool {

namespace {

const wchar_t kRoot[] = L"kchhwm";
const wchar_t kNone[] = L"NONE";

std::wstring ChipKey(int chip) { return std::wstring(kRoot) + L"\\HWM_" + std::to_wstring(chip); }

std::wstring Numbered(const wchar_t* prefix, int n) { return std::wstring(prefix) + std::to_wstring(n); }

struct SensorValues {
    std::wstring name;
    int present;
};

SensorValues ReadName(const std::wstring& kindKey, const std::wstring& valueName) {
    SensorValues v;
    v.name = ReadPanelRegValue(kindKey + L"\\Name", valueName);
    // Just the exact, case-sensitive text NONE marks a sensor as absent; other names, an empty one
    // included, count as present.
    v.present = v.name != kNone ? 1 : 0;
    return v;
}

}  // namespace

int TextToInteger(const std::wstring& text) {
    // wcstol stops at the first character that is not part of the number and
    // gives 0 without digits; values beyond 32 bits are cut to the range.
    long long v = wcstoll(text.c_str(), nullptr, 10);
    // The clamp must come before the cast, which keeps just the low 32 bits: unclamped, 4294967297
    // would turn into 1.
    if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
    if (v < -0x7FFFFFFFLL - 1) v = -0x7FFFFFFFLL - 1;
    return static_cast<int>(v);
}

float TextToFloat(const std::wstring& text) { return static_cast<float>(wcstod(text.c_str(), nullptr)); }

int RegInteger(const std::wstring& subkey, const std::wstring& valueName) {
    return TextToInteger(ReadPanelRegValue(subkey, valueName));
}

float RegFloat(const std::wstring& subkey, const std::wstring& valueName) {
    return TextToFloat(ReadPanelRegValue(subkey, valueName));
}

DescriptionResult ReadSensorDescription(CHWMObject& store, const InitModelFn& initModel) {
    int chips = RegInteger(kRoot, L"HWM_COUNT");
    int voltages = RegInteger(kRoot, L"VIN_COUNT");
    int fans = RegInteger(kRoot, L"FAN_COUNT");
    int temps = RegInteger(kRoot, L"TEMP_COUNT");
    if (!store.AllocateSensors(chips, voltages, fans, temps)) return DescriptionResult::AllocateFailed;

    HwmInfo* info = store.GetHwmInfo();
    // The loops go by the counts in the info block rather than by the raw registry numbers read
    // above.
    for (int m = 0; m < info->chipCount; ++m) {
        std::wstring key = ChipKey(m);
        store.SetChipInfo(m, RegInteger(key, L"ModelID"), static_cast<WORD>(RegInteger(key, L"VID")),
                          static_cast<WORD>(RegInteger(key, L"DID")), static_cast<WORD>(RegInteger(key, L"IndexPort")),
                          static_cast<WORD>(RegInteger(key, L"DataPort")));
    }
    if (!store.IsReady()) return DescriptionResult::NotReady;

    // Running sensor numbers over all chips; each chip's count is bounded so
    // that no loop runs past its kind's total.
    int vin = 0, fan = 0, temp = 0;
    for (int m = 0; m < info->chipCount; ++m) {
        std::wstring key = ChipKey(m);

        std::wstring kind = key + L"\\Voltage";
        int count = BoundCount(RegInteger(kind, L"COUNT"), kMaxSensorsPerKind);
        // VIN_ numbers run on across chips while k restarts: with 7 voltages in all and chips
        // holding 3 and 4, the second chip reads VIN_3 to VIN_6 from its own HWM_1 key. The fan
        // and temperature loops work the same way.
        for (int k = 0; k < count && vin < info->voltageCount; ++k, ++vin) {
            std::wstring value = Numbered(L"VIN_", vin);
            SensorValues s = ReadName(kind, value);
            float low = RegFloat(kind + L"\\LowLimit", value);
            float high = RegFloat(kind + L"\\HighLimit", value);
            // Two values share this subkey and differ by suffix, such as VIN_3_R1 and VIN_3_R2.
            float r1 = RegFloat(kind + L"\\Resister_ratio", value + L"_R1");
            float r2 = RegFloat(kind + L"\\Resister_ratio", value + L"_R2");
            int alarm = RegInteger(kind + L"\\Alarm", value);
            store.AddVoltageSensor(vin, m, s.present, s.present, alarm, s.name.c_str(), low, high, r1, r2);
        }

        kind = key + L"\\Fan";
        count = BoundCount(RegInteger(kind, L"COUNT"), kMaxSensorsPerKind);
        for (int k = 0; k < count && fan < info->fanCount; ++k, ++fan) {
            std::wstring value = Numbered(L"FAN_", fan);
            SensorValues s = ReadName(kind, value);
            int low = RegInteger(kind + L"\\LowLimit", value);
            int high = RegInteger(kind + L"\\HighLimit", value);
            int alarm = RegInteger(kind + L"\\Alarm", value);
            store.AddFanSensor(fan, m, s.present, s.present, alarm, s.name.c_str(), low, high);
        }

        kind = key + L"\\Temperature";
        count = BoundCount(RegInteger(kind, L"COUNT"), kMaxSensorsPerKind);
        for (int k = 0; k < count && temp < info->tempCount; ++k, ++temp) {
            std::wstring value = Numbered(L"TEMP_", temp);
            SensorValues s = ReadName(kind, value);
            int low = RegInteger(kind + L"\\LowLimit", value);
            int high = RegInteger(kind + L"\\HighLimit", value);
            int alarm = RegInteger(kind + L"\\Alarm", value);
            store.AddTempSensor(temp, m, s.present, s.present, alarm, s.name.c_str(), low, high);
        }

        // An empty callback is skipped and counts as success. A false result ends the read at
        // once, so sensors already added stay in the store while later chips get none.
        if (initModel && !initModel(info, RegInteger(key, L"ConfigIndexAddr"), RegInteger(key, L"VIDOffset"),
                                    RegInteger(key, L"DIDOffset")))
            return DescriptionResult::ModelFailed;
    }
    return DescriptionResult::Ok;
}

}  // namespace hwmtool
