// Limits, alarm flags and divider resistances of the sensors, kept as text
// values in the kchhwm subtree of the panel's registry key. Both chip models
// share these; no chip register is involved.
#pragma once

#include <string>

namespace hwm {

enum class SensorKind { Voltage, Fan, Temperature };
enum class LimitSide { Low, High };

// Voltage high limits above this are refused.
constexpr float kMaxVoltHighLimit = 20.0f;

// Chip (from 0) whose per-chip count covers sensor index n of a kind over all
// chips; -1 when none does.
int FindSensorChip(SensorKind kind, int index);

// Present: the sensor's value under the kind's Name subkey exists and is not
// exactly "NONE".
bool RegistrySensorPresent(SensorKind kind, int chip, int index);

// Readers: absent sensors and sensors no chip holds give -1.0 / -1 for
// limits, 0 for alarm flags and 0.0 for resistances.
float GetVoltageLimit(int index, LimitSide side);
int GetIntLimit(SensorKind kind, int index, LimitSide side);  // fans and temperatures
int GetAlarmState(SensorKind kind, int index);
float GetResistance(int index, int which);  // which: 1 for R1, 2 for R2

// Writers: 1 when the value was stored, 0 when nothing was (no chip holds the
// sensor, the registry refused the write, or a voltage high limit above
// 20 V). The Name value is not consulted: absent sensors are written too.
int SetVoltageLimit(int index, LimitSide side, float volts);
int SetIntLimit(SensorKind kind, int index, LimitSide side, int value);
int SetAlarmState(SensorKind kind, int index, int state);

// One REG_SZ value under Software\Korvane\HaldenPanel2[\subkey] of the local
// machine; text beyond 259 characters is cut. True when it was stored.
bool WritePanelRegString(const std::wstring& subkey, const std::wstring& valueName, const std::wstring& text);

}  // namespace hwm
