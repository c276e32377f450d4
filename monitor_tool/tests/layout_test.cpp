// Row geometry, duty-cycle steps, the fan command and the row texts.
#include <gtest/gtest.h>

#include "monitor_tool/sensor_layout.h"

using namespace hwmtool;

namespace {

::testing::AssertionResult RectIs(const RECT& r, int l, int t, int rr, int b) {
    // Returns an AssertionResult instead of a bool, so that a failing EXPECT_TRUE prints both
    // rectangles.
    if (r.left == l && r.top == t && r.right == rr && r.bottom == b) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom
                                         << ") instead of (" << l << "," << t << "," << rr << "," << b << ")";
}

}  // namespace

// The widths fit (d - 2) * 5 / 12 in whole numbers: 173 * 5 / 12 = 72 for a fully open view, 98 *
// 5 / 12 = 40 halfway through the animation. Offsets too small for a column give 0, not a negative
// width.
TEST(RowColumns, LimitColumnWidthTable) {
    struct Case {
        int d;
        int width;
    } cases[] = {{175, 72}, {5, 1}, {2, 0}, {0, 0}, {50, 20}, {100, 40}, {14, 5}};
    for (const Case& c : cases) EXPECT_EQ(c.width, LimitColumnWidth(c.d)) << "d = " << c.d;
}

TEST(RowColumns, OpenDetailSplitsTheRowIntoTextMinMaxAndAlarm) {
    // The 175 open pixels start at 263 - 175 = 88 and divide into a gap of 2, two limit columns of
    // 72 and the remaining 29 for the alarm.
    RowColumns c = ComputeRowColumns(0, 263, 50, 175, true);
    EXPECT_TRUE(RectIs(c.text, 0, 0, 88, 50));
    EXPECT_TRUE(RectIs(c.minCol, 90, 0, 162, 50));
    EXPECT_TRUE(RectIs(c.maxCol, 162, 0, 234, 50));
    EXPECT_TRUE(RectIs(c.alarmCol, 234, 0, 263, 50));
}

TEST(RowColumns, ClosedDetailKeepsTheWholeRowForText) {
    // The last argument decides whether the limit columns exist; the offset alone only shortens
    // the text, here 280 - 35 = 245.
    RowColumns c = ComputeRowColumns(0, 280, 50, 0, false);
    EXPECT_TRUE(RectIs(c.text, 0, 0, 280, 50));
    EXPECT_TRUE(IsRectEmpty(&c.minCol));
    // Mid-animation the value slides left by the offset.
    c = ComputeRowColumns(0, 280, 50, 35, false);
    EXPECT_TRUE(RectIs(c.text, 0, 0, 245, 50));
}

TEST(RowControls, StepButtonsAlarmBoxAndTextsOfAVoltageRow) {
    // Buttons are 16 pixels square and sit 2 pixels inside their column: the low column 90..162
    // gives 92..108 and 144..160. The limit texts keep the full column width, buttons included.
    RowControls r = ComputeRowControls(SensorKind::Voltage, 0, 263, 50, 175);
    EXPECT_TRUE(RectIs(r.lowMinus, 92, 0, 108, 16));
    EXPECT_TRUE(RectIs(r.lowPlus, 144, 0, 160, 16));
    EXPECT_TRUE(RectIs(r.highMinus, 164, 0, 180, 16));
    EXPECT_TRUE(RectIs(r.highPlus, 216, 0, 232, 16));
    // Centred across D (234..263): 234 + 14 - 8; bottom two pixels above the row's.
    EXPECT_TRUE(RectIs(r.alarmBox, 240, 32, 256, 48));
    EXPECT_TRUE(RectIs(r.lowText, 90, 0, 162, 50));
    EXPECT_TRUE(RectIs(r.highText, 162, 0, 234, 50));
    EXPECT_TRUE(IsRectEmpty(&r.modeBox));
}

TEST(RowControls, FanRowsAddModeArrowsAndTheDutyBox) {
    RowControls r = ComputeRowControls(SensorKind::Fan, 0, 263, 50, 175);
    // Fans keep the alarm box 10 pixels above the row's bottom.
    EXPECT_TRUE(RectIs(r.alarmBox, 240, 24, 256, 40));
    // The mode and duty controls share the bottom 16 pixels, 50 - 16 = 34. The duty box begins 2
    // pixels after the mode arrow's right edge at 132, and its text lies between its two buttons.
    EXPECT_TRUE(RectIs(r.modeBox, 16, 34, 116, 50));
    EXPECT_TRUE(RectIs(r.modeMinus, 0, 34, 16, 50));
    EXPECT_TRUE(RectIs(r.modePlus, 116, 34, 132, 50));
    EXPECT_TRUE(RectIs(r.dutyBox, 134, 34, 232, 50));
    EXPECT_TRUE(RectIs(r.dutyMinus, 134, 34, 150, 50));
    EXPECT_TRUE(RectIs(r.dutyPlus, 216, 34, 232, 50));
    EXPECT_TRUE(RectIs(r.dutyText, 150, 34, 216, 50));
}

TEST(RowControls, HiddenRowKeepsAOnePixelAlarmBox) {
    // In a row one pixel high the alarm box keeps its horizontal place, 234 + 14 - 8 = 240, but is
    // cut to the row's height.
    RowColumns c = ComputeRowColumns(0, 263, 1, 175, true);
    EXPECT_TRUE(RectIs(HiddenRowAlarmBox(c), 240, 0, 256, 1));
}

// The position is relative to the first visible row, with hidden rows counting one pixel. From top
// 2 to row 4 it is 50 + 1 = 51; from top 2 back to row 0 it is -(1 + 50) = -51.
TEST(RowTop, SumsHeightsFromTheFirstVisibleRow) {
    std::vector<int> heights = {1, 50, 50, 1, 50};
    struct Case {
        int top;
        int row;
        int y;
    } cases[] = {
        {0, 0, 0}, {0, 1, 1},    // a second row after a hidden first row lies one pixel down
        {0, 2, 51}, {0, 4, 102},
        {2, 2, 0}, {2, 4, 51},   // scrolled by two rows
        {2, 0, -51}, {2, 1, -50},  // rows above the top lie above the list
    };
    for (const Case& c : cases) EXPECT_EQ(c.y, RowTop(heights, c.top, c.row)) << c.top << "/" << c.row;
}

// The bound applies after the step, not before it: 130 lowered once is 129, which is kept to 100,
// whereas bounding first would give 99. A long burst stops at the end of the range, as 98 - 250
// gives 0.
TEST(Duty, OnePercentPerClickWithinZeroToOneHundred) {
    struct Case {
        int pwm, clicks, lower, raise;
    } cases[] = {
        {50, 1, 49, 51}, {50, 3, 47, 53}, {0, 1, 0, 1}, {0, 3, 0, 3}, {1, 1, 0, 2}, {1, 3, 0, 4},
        {99, 1, 98, 100}, {99, 3, 96, 100}, {100, 1, 99, 100}, {100, 3, 97, 100},
        {70, 0, 70, 70}, {98, 250, 0, 100},
        {130, 1, 100, 100},  // a working byte above 100 (automatic control) is kept to 100
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.lower, LowerDuty(c.pwm, c.clicks)) << c.pwm << " - " << c.clicks;
        EXPECT_EQ(c.raise, RaiseDuty(c.pwm, c.clicks)) << c.pwm << " + " << c.clicks;
    }
}

// Bits above the low byte do not affect the duty. The byte is scaled from 0..127 and rounded to
// nearest: 1 * 100 / 127 = 0.79 gives 1, and 0x80 gives 100.8, rounded to 101 and kept at 100.
TEST(FanCommand, DutyFromTheLowByteRoundedAndBounded) {
    struct Case {
        LPARAM lParam;
        int duty;
    } cases[] = {
        {0x2007F, 100}, {0x20040, 50}, {0x20000, 0}, {0x20001, 1},
        {0x200FF, 100},  // 255 on the 0..127 scale would be 201 %: kept at 100
        {0x20080, 100}, {0x2003F, 50},  // 63 x 100 / 127 = 49.6
    };
    for (const Case& c : cases) EXPECT_EQ(c.duty, FanCommandDuty(c.lParam)) << std::hex << c.lParam;
}

TEST(Texts, ValuesLimitsAndUnits) {
    EXPECT_EQ(L"1.190", VoltageLimitText(1.19f));
    EXPECT_EQ(L"12.000 V", VoltageValueText(12.0f));
    EXPECT_EQ(L"2100 RPM", FanValueText(2100));
    EXPECT_EQ(L"25\u00B0C", CelsiusText(25));
    EXPECT_EQ(L"77\u00B0F", FahrenheitText(25));
    EXPECT_EQ(L"-10\u00B0C", CelsiusText(-10));
    EXPECT_EQ(L"14\u00B0F", FahrenheitText(-10));
    EXPECT_EQ(L"50 %", DutyText(50));
    EXPECT_EQ(L"By SmartFan", FanModeText(0));
    EXPECT_EQ(L"By FullSpeed", FanModeText(1));
    EXPECT_EQ(L"By Duty-Cycle", FanModeText(2));
    // An unknown mode gives an empty text, which leaves the mode box of a fan row blank.
    EXPECT_EQ(L"", FanModeText(255));
}

// The product is truncated before 32 is added: -1 * 9 / 5 = -1.8 becomes -1, so 31. Truncating the
// final sum 30.2 would give 30 instead. Likewise -17 gives -30 + 32 = 2.
TEST(Texts, FahrenheitTruncatesTowardZero) {
    struct Case {
        int c, f;
    } cases[] = {{0, 32}, {-1, 31}, {-40, -40}, {37, 98}, {-17, 2}, {100, 212}};
    for (const Case& c : cases) EXPECT_EQ(c.f, CelsiusToFahrenheit(c.c)) << c.c;
}

// A count from outside is forced into 0..limit before it is used as a size, so negative and huge
// values cannot pass through.
TEST(Counts, BoundedToWhatTheStoreHolds) {
    EXPECT_EQ(0, BoundCount(-5, kMaxChips));
    EXPECT_EQ(3, BoundCount(3, kMaxChips));
    EXPECT_EQ(kMaxChips, BoundCount(1000000, kMaxChips));
    EXPECT_EQ(kMaxSensorsPerKind, BoundCount(0x7FFFFFFF, kMaxSensorsPerKind));
}
