/*
 * Works out where the parts of a sensor row lie and how its values read as text, with no window or
 * device context involved. Rectangles are relative to the row: x comes from the given left and
 * right edges, y starts at 0 at the row's top, and RowTop supplies the offset that turns them into
 * client coordinates. ComputeRowControls builds on the columns of ComputeRowColumns, so drawing
 * and click areas follow the same numbers.
 */
#include "monitor_tool/sensor_layout.h"

#include <stdio.h>

namespace hwmtool {

namespace {

RECT Rect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

std::wstring Format(const wchar_t* format, ...) {
    wchar_t buf[64];
    va_list args;
    va_start(args, format);
    // A negative result means the text did not fit or failed to format; the buffer is then read up
    // to its terminator, which is forced below.
    int n = _vsnwprintf(buf, 63, format, args);
    va_end(args);
    buf[63] = L'\0';
    return n < 0 ? std::wstring(buf) : std::wstring(buf, static_cast<size_t>(n));
}

}  // namespace

int LimitColumnWidth(int detailOffset) {
    // 2.5 x (d - 2) / 6 with the fraction cut, in integers.
    return (5 * (detailOffset - 2)) / 12;
}

// Example with left 0, right 300 and offset 122: the text part is 0 to 178, x0 is 180 and each
// limit column is 50 wide, which leaves 280 to 300 for the alarm column. With details hidden the
// three columns stay empty rectangles.
RowColumns ComputeRowColumns(int left, int right, int height, int detailOffset, bool detailShown) {
    RowColumns c = {};
    c.text = Rect(left, 0, right - detailOffset, height);
    if (detailShown) {
        int x0 = right + 2 - detailOffset;
        int s = LimitColumnWidth(detailOffset);
        c.minCol = Rect(x0, 0, x0 + s, height);
        c.maxCol = Rect(x0 + s, 0, x0 + 2 * s, height);
        c.alarmCol = Rect(x0 + 2 * s, 0, right, height);
    }
    return c;
}

RECT HiddenRowAlarmBox(const RowColumns& columns) {
    const RECT& d = columns.alarmCol;
    int x = d.left + (d.right - d.left) / 2 - 8;
    return Rect(x, 0, x + kButtonSize, 1);
}

RowControls ComputeRowControls(SensorKind kind, int left, int right, int height, int detailOffset) {
    RowColumns cols = ComputeRowColumns(left, right, height, detailOffset, true);
    const RECT& b = cols.minCol;
    const RECT& c = cols.maxCol;
    const RECT& d = cols.alarmCol;
    RowControls r = {};
    r.lowMinus = Rect(b.left + 2, 0, b.left + 2 + kButtonSize, kButtonSize);
    r.lowPlus = Rect(b.right - 18, 0, b.right - 18 + kButtonSize, kButtonSize);
    r.highMinus = Rect(c.left + 2, 0, c.left + 2 + kButtonSize, kButtonSize);
    r.highPlus = Rect(c.right - 18, 0, c.right - 18 + kButtonSize, kButtonSize);
    r.lowText = b;
    r.highText = c;
    int boxLeft = d.left + (d.right - d.left) / 2 - 8;
    int boxBottom = height - (kind == SensorKind::Fan ? 10 : 2);
    r.alarmBox = Rect(boxLeft, boxBottom - kButtonSize, boxLeft + kButtonSize, boxBottom);
    if (kind == SensorKind::Fan) {
        // The mode line takes the bottom third: at height 60 it starts at 40. With its 16 pixel
        // arrows it spans left to left + 132, and the duty box begins 2 pixels further on.
        RECT m = Rect(left + 16, height - height / 3, left + 116, height);
        r.modeBox = m;
        r.modeMinus = Rect(m.left - 16, m.top, m.left, m.bottom);
        r.modePlus = Rect(m.right, m.top, m.right + 16, m.bottom);
        RECT p = Rect(m.right + 18, m.top, r.alarmBox.left - 8, m.bottom);
        r.dutyBox = p;
        r.dutyMinus = Rect(p.left, p.top, p.left + 16, p.bottom);
        r.dutyPlus = Rect(p.right - 16, p.top, p.right, p.bottom);
        r.dutyText = Rect(p.left + 16, p.top, p.right - 16, p.bottom);
    }
    return r;
}

// Rows above the scroll position get negative tops. With heights 20, 30, 40 and topIndex 1, row 0
// lies at -20, row 1 at 0 and row 2 at 30.
int RowTop(const std::vector<int>& heights, int topIndex, int row) {
    int n = static_cast<int>(heights.size());
    if (topIndex < 0) topIndex = 0;
    if (topIndex > n) topIndex = n;
    int y = 0;
    if (row >= topIndex) {
        for (int i = topIndex; i < row && i < n; ++i) y += heights[static_cast<size_t>(i)];
    } else {
        for (int i = row < 0 ? 0 : row; i < topIndex; ++i) y -= heights[static_cast<size_t>(i)];
    }
    return y;
}

namespace {

int StepDuty(int pwm, int step) {
    long v = static_cast<long>(pwm) + step;
    if (v < 0) v = 0;
    if (v > 100) v = 100;
    return static_cast<int>(v);
}

}  // namespace

int LowerDuty(int pwm, int clicks) { return StepDuty(pwm, clicks > 0 ? -clicks : 0); }

int RaiseDuty(int pwm, int clicks) { return StepDuty(pwm, clicks > 0 ? clicks : 0); }

// Scales the low byte so that 127 means 100 percent: 64 gives 50, and values above 127 are cut to
// 100.
int FanCommandDuty(LPARAM lParam) {
    int raw = static_cast<int>(lParam & 0xFF);
    int percent = static_cast<int>(raw * 100.0 / 127.0 + 0.5);
    return percent > 100 ? 100 : percent;
}

// Integer division cuts toward zero: 37 gives 333 / 5 = 66, plus 32 is 98.
int CelsiusToFahrenheit(int celsius) { return (celsius * 9) / 5 + 32; }

std::wstring VoltageValueText(float volts) { return Format(L"%0.3f V", static_cast<double>(volts)); }
std::wstring VoltageLimitText(float volts) { return Format(L"%0.3f", static_cast<double>(volts)); }
std::wstring FanValueText(int rpm) { return Format(L"%d RPM", rpm); }
std::wstring IntegerText(int value) { return Format(L"%d", value); }
// The degree sign is character 0xB0.
std::wstring CelsiusText(int celsius) { return std::to_wstring(celsius) + L"\u00B0C"; }
std::wstring FahrenheitText(int celsius) { return std::to_wstring(CelsiusToFahrenheit(celsius)) + L"\u00B0F"; }
std::wstring DutyText(int percent) { return Format(L"%d %%", percent); }

std::wstring FanModeText(int mode) {
    switch (mode) {
        case kFanModeSmart:
            return L"By SmartFan";
        case kFanModeFullSpeed:
            return L"By FullSpeed";
        case kFanModeDutyCycle:
            return L"By Duty-Cycle";
        default:
            return std::wstring();
    }
}

int BoundCount(int value, int limit) {
    if (value < 0) return 0;
    return value > limit ? limit : value;
}

}  // namespace hwmtool
