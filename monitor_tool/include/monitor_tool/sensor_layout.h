// Arithmetic and geometry of the sensor rows, free of windows so that tests
// reach it directly: the detail columns and controls of one row, where a row
// lies in a scrolled list, the duty-cycle steps and the front panel's fan
// command, and the texts a row shows.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace hwmtool {

// The three pages and the kind of sensor each shows.
enum class SensorKind { Voltage = 0, Fan = 1, Temperature = 2 };

// Full width of the detail columns once the detail view is open.
constexpr int kDetailOffsetMax = 175;
constexpr int kDetailOffsetStep = 5;
constexpr int kShownRowHeight = 50;
constexpr int kHiddenRowHeight = 1;
constexpr int kButtonSize = 16;

// Fan modes as the library reports them.
enum : int { kFanModeSmart = 0, kFanModeFullSpeed = 1, kFanModeDutyCycle = 2 };

// The text part T and the three detail columns B (Min), C (Max), D (alarm)
// of a row (L, 0, R, H) with detail offset d; the columns only when shown.
struct RowColumns {
    RECT text;
    RECT minCol;
    RECT maxCol;
    RECT alarmCol;
};
RowColumns ComputeRowColumns(int left, int right, int height, int detailOffset, bool detailShown);

// Width of one limit column for detail offset d: 2.5 x (d - 2) / 6, cut.
int LimitColumnWidth(int detailOffset);

// Every control rectangle of a row in row coordinates, as the row stores
// them in its sensor record while it draws.
struct RowControls {
    RECT lowMinus, lowPlus, highMinus, highPlus;
    RECT alarmBox;
    RECT lowText, highText;
    // Fans only.
    RECT modeBox, modeMinus, modePlus;
    RECT dutyBox, dutyMinus, dutyPlus, dutyText;
};
RowControls ComputeRowControls(SensorKind kind, int left, int right, int height, int detailOffset);

// The alarm box of a 1-pixel row (stored, not drawn).
RECT HiddenRowAlarmBox(const RowColumns& columns);

// Top of row `row` in list client coordinates, with the list scrolled so that
// `topIndex` is the first visible row; rows above it lie at negative tops.
int RowTop(const std::vector<int>& heights, int topIndex, int row);

// Duty-cycle buttons: the new duty after `clicks` clicks on one button within
// the click window, from the current duty `pwm` (percent): one percent per
// click, kept within 0..100.
int LowerDuty(int pwm, int clicks);
int RaiseDuty(int pwm, int clicks);

// The front panel tool's fan command (WM_USER+8): the duty in percent from the
// low byte of lParam (0..127 scale), rounded and kept within 0..100.
int FanCommandDuty(LPARAM lParam);

// Degrees Fahrenheit of whole degrees Celsius, as the rows show them.
int CelsiusToFahrenheit(int celsius);

// Texts of a row.
std::wstring VoltageValueText(float volts);   // "1.250 V"
std::wstring VoltageLimitText(float volts);   // "1.250"
std::wstring FanValueText(int rpm);           // "2100 RPM"
std::wstring IntegerText(int value);          // "70"
std::wstring CelsiusText(int celsius);        // "25°C"
std::wstring FahrenheitText(int celsius);     // "77°F" of the Celsius value
std::wstring FanModeText(int mode);           // "By SmartFan", ...; empty for other modes
std::wstring DutyText(int percent);           // "50 %"

// Counts of the registry description, bounded to what the store accepts.
constexpr int kMaxChips = 16;
constexpr int kMaxSensorsPerKind = 128;
int BoundCount(int value, int limit);

}  // namespace hwmtool
