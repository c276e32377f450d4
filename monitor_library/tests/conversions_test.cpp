// Chip bytes to readings, fan control codes and the ten-sample smoothing.
#include <gtest/gtest.h>

#include <vector>

#include "monitor_library/conversions.h"
#include "monitor_library/sample_history.h"

using namespace hwm;

namespace {

// Speed is 1350000 / (2 * count) with the fraction dropped: 1350000 / 76 gives 17763 and 1350000 /
// 78 gives 17307. Raising small counts to 38 also keeps a count of 0 from dividing by zero.
TEST(It8720fConversion, FanCounts) {
    struct Case {
        uint8_t high, low;
        int32_t rpm;
    } cases[] = {
        {0x00, 0x26, 17763},  // 38
        {0x00, 0x10, 17763},  // below 38 counts as 38
        {0x00, 0x00, 17763},
        {0x00, 0x27, 17307},  // 39
        {0x02, 0x00, 1318},   // 512
        {0x0A, 0x8C, 250},    // 2700
        {0xFF, 0xFE, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(It8720fFanRpm(c.high, c.low), c.rpm) << int(c.high) << " " << int(c.low);
        EXPECT_FALSE(It8720fNoFan(c.high, c.low));
    }
    // Only both bytes at 0xFF mean no fan; 0xFFFE above is still a very slow one, 1350000 / 131068
    // = 10.
    EXPECT_TRUE(It8720fNoFan(0xFF, 0xFF));
}

// The byte is two's complement: 0xF6 is 246 - 256 = -10, and the range runs from -128 to 127.
TEST(It8720fConversion, Temperatures) {
    struct Case {
        uint8_t reg;
        int32_t degrees;
    } cases[] = {{0xF6, -10}, {0x28, 40}, {0x7F, 127}, {0x80, -128}, {0xFF, -1}, {0x00, 0}};
    for (const Case& c : cases) EXPECT_EQ(SignedTemperature(c.reg), c.degrees) << int(c.reg);
}

// A divider scales the input by (r1 + r2) / r2: 200 * 16 / 1000 = 3.2, times 40 / 10, gives 12.8.
// With r2 at 0 that division is impossible, so the value stays unscaled.
TEST(It8720fConversion, Voltages) {
    struct Case {
        uint8_t reg;
        int index;
        uint32_t board;
        float r1, r2;
        float volts;
    } cases[] = {
        {100, 0, 1, 0.0f, 0.0f, 1.6f},    // raw × 16 / 1000
        {100, 0, 1, 10.0f, 10.0f, 3.2f},  // doubled
        {200, 3, 4, 30.0f, 10.0f, 12.8f},
        {100, 0, 1, 10.0f, 0.0f, 1.6f},   // no lower resistance: unscaled
        {100, 1, 1, 0.0f, 0.0f, 1.6f},
        {100, 1, 2, 0.0f, 0.0f, 1.552f},  // board type 2 reads input 1 three counts low
        {100, 0, 2, 0.0f, 0.0f, 1.6f},
        {2, 1, 2, 0.0f, 0.0f, -0.016f},   // and may go below zero
        {255, 8, 4, 0.0f, 0.0f, 4.08f},
    };
    for (const Case& c : cases) {
        // The board's correction applies to the counts, before scaling: 100 - 3 = 97 gives 1.552.
        // Counts must be signed, because 2 - 3 = -1 has to give -0.016.
        float v = It8720fVolts(It8720fVoltageCounts(c.reg, c.index, c.board), c.r1, c.r2);
        EXPECT_FLOAT_EQ(v, c.volts) << int(c.reg) << " input " << c.index << " board " << c.board;
    }
}

// Values with bit 7 set pass unchanged. Lower ones become a percentage of 127, rounded to nearest:
// 63 gives 49.6 and so 50, 0x72 is 114 and gives 90.
TEST(It8720fFanControl, WorkingPwmOfSavedRegister) {
    struct Case {
        uint8_t reg, working;
    } cases[] = {{0x80, 0x80}, {0x82, 0x82}, {0xFF, 0xFF}, {127, 100}, {63, 50}, {64, 50},
                 {1, 1},       {0, 0},       {0x72, 90}, {0x50, 63}};
    for (const Case& c : cases) EXPECT_EQ(It8720fWorkingPwm(c.reg), c.working) << int(c.reg);
}

// Percent is clamped to 0..100, then scaled by 127 / 100 with the fraction dropped: 50 gives 63
// and 99 gives 125. Bit 7 stays clear because a value with it set does not stand for a percentage.
TEST(It8720fFanControl, PwmRegisterOfPercentStaysBelowBit7) {
    struct Case {
        int percent;
        uint8_t reg;
    } cases[] = {{50, 63}, {100, 127}, {0, 0}, {1, 1}, {99, 125}, {101, 127}, {255, 127}, {-5, 0}};
    for (const Case& c : cases) EXPECT_EQ(It8720fPwmRegister(c.percent), c.reg) << c.percent;
}

// The first argument counts as zero or nonzero, the second by its bit 7. Nonzero means smart with
// bit 7 set and duty cycle without; zero means full speed without bit 7 and unknown with it.
TEST(It8720fFanControl, ModeTable) {
    EXPECT_EQ(It8720fFanMode(1, 0x82), FAN_MODE_SMART);
    EXPECT_EQ(It8720fFanMode(4, 90), FAN_MODE_DUTY_CYCLE);
    EXPECT_EQ(It8720fFanMode(0, 80), FAN_MODE_FULL_SPEED);
    EXPECT_EQ(It8720fFanMode(0, 0x80), FAN_MODE_UNKNOWN);
    EXPECT_EQ(It8720fFanMode(2, 0), FAN_MODE_DUTY_CYCLE);
}

// Only the low byte counts, read as signed: negative gives 0, anything above 1 gives 2. So 0x102
// becomes 2, while -1 and 0x80 become 0.
TEST(It8720fFanControl, RequestedModes) {
    struct Case {
        int mode;
        uint8_t taken;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {5, 2}, {0x7F, 2}, {0x80, 0}, {0x81, 0}, {0xFF, 0},
                 {-1, 0}, {0x102, 2}, {0x101, 1}};
    for (const Case& c : cases) EXPECT_EQ(It8720fRequestedMode(c.mode), c.taken) << c.mode;
}

// In smart mode the register is 0x80 plus 2 minus the fan number, and the working value equals it.
// In duty-cycle mode the working value is a percentage: 0x72 is 114 of 127, or 90.
TEST(It8720fFanControl, SettingsPerMode) {
    struct Case {
        int fan;
        uint8_t mode, reg, working;
        uint8_t control[6];
    } cases[] = {
        {0, FAN_MODE_SMART, 0x82, 0x82, {0, 20, 80, 70, 4, 127}},
        {1, FAN_MODE_SMART, 0x81, 0x81, {0, 20, 80, 70, 4, 127}},
        {2, FAN_MODE_SMART, 0x80, 0x80, {0, 20, 80, 70, 4, 127}},
        {1, FAN_MODE_FULL_SPEED, 0x50, 80, {127, 127, 127, 0, 0, 127}},
        {2, FAN_MODE_DUTY_CYCLE, 0x72, 90, {127, 127, 127, 0, 0, 127}},
    };
    for (const Case& c : cases) {
        It8720fModeSetting s = It8720fSettingFor(c.fan, c.mode);
        EXPECT_EQ(s.pwmRegister, c.reg);
        EXPECT_EQ(s.workingPwm, c.working);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(s.control[k], c.control[k]) << "fan " << c.fan << " reg " << k;
        // The mode table reads the written state back as the mode asked for.
        uint8_t flag = c.mode == FAN_MODE_FULL_SPEED ? 0 : uint8_t(1u << c.fan);
        EXPECT_EQ(It8720fFanMode(flag, s.workingPwm), c.mode);
    }
}

// The three flags are ORed into bits 0 to 2, bits 4 to 6 are set, bit 3 is cleared and bit 7 is
// kept. From 0xA7 with flags 1 and 2 that makes 0x80 + 0x70 + 3 = 0xF3.
TEST(It8720fFanControl, FanControlRegister) {
    EXPECT_EQ(It8720fFanControlRegister(1, 2, 0, 0xA7), 0xF3);
    EXPECT_EQ(It8720fFanControlRegister(0, 0, 0, 0x00), 0x70);
    EXPECT_EQ(It8720fFanControlRegister(1, 2, 4, 0x0F), 0x77);
}

// The scale depends on the input: 120 is 1.20 V on input 1 but 3.75 V on input 5, and input 4
// gives 2.55 V for a byte of 0. An index outside 0..6 gives -1.
TEST(EcConversion, Voltages) {
    struct Case {
        int index;
        uint8_t byte;
        float volts;
    } cases[] = {{1, 120, 1.20f}, {5, 120, 3.75f}, {0, 0, 0.0f}, {3, 255, 2.55f},
                 {4, 0, 2.55f},   {6, 255, 5.10f}, {7, 100, -1.0f}, {-1, 100, -1.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(EcVolts(c.index, c.byte), c.volts) << c.index;
}

// The two bytes are the speed itself, 10 * 256 + 140 = 2700, so zero bytes mean 0 rpm and need no
// special case.
TEST(EcConversion, FanSpeeds) {
    EXPECT_EQ(EcFanRpm(0x0A, 0x8C), 2700);
    EXPECT_EQ(EcFanRpm(0, 0), 0);
    EXPECT_EQ(EcFanRpm(0xFF, 0xFF), 65535);
}

TEST(EcConversion, ModeFields) {
    // 0x93 = 10 01 00 11 from the top: fan 3 duty, fan 2 full speed, fan 1 and 0 smart.
    uint8_t expected[4] = {FAN_MODE_SMART, FAN_MODE_SMART, FAN_MODE_FULL_SPEED, FAN_MODE_DUTY_CYCLE};
    // Fields 3 and 0 both count as smart, so a mode does not tell which of the two the byte held.
    uint8_t fields[4] = {3, 0, 1, 2};
    for (int fan = 0; fan < 4; ++fan) {
        EXPECT_EQ(EcModeField(0x93, fan), fields[fan]);
        EXPECT_EQ(EcModeOfField(EcModeField(0x93, fan)), expected[fan]) << fan;
    }
}

// Only the fan's two bits change, at position 2 * fan. Writing 2 for fan 2 into 0xFF turns bits 5
// and 4 into 10, giving 0xEF; the other fans keep their modes.
TEST(EcConversion, ModeByteWrites) {
    struct Case {
        uint8_t before;
        int fan;
        uint8_t mode, after;
    } cases[] = {
        {0xFF, 2, 2, 0xEF}, {0xFF, 0, 1, 0xFD}, {0xFF, 0, 0, 0xFC}, {0xFF, 1, 0, 0xF3},
        {0xFF, 3, 0, 0x3F}, {0x00, 3, 1, 0x40}, {0x00, 3, 2, 0x80}, {0x00, 1, 2, 0x08},
        {0x93, 2, 1, 0x93},
    };
    for (const Case& c : cases) EXPECT_EQ(EcModeByteWith(c.before, c.fan, c.mode), c.after) << c.fan;
}

// Percent to byte drops the fraction, 50 * 255 / 100 = 127, while byte to percent rounds, 127 *
// 100 / 255 = 49.8 to 50. That lets 50 survive the round trip. Percentages outside 0..100 are
// clamped.
TEST(EcConversion, DutyCycles) {
    struct Case {
        int percent;
        uint8_t byte;
    } cases[] = {{40, 102}, {100, 255}, {0, 0}, {50, 127}, {101, 255}, {200, 255}, {-3, 0}};
    for (const Case& c : cases) EXPECT_EQ(EcDutyByte(c.percent), c.byte) << c.percent;
    struct Back {
        uint8_t byte;
        int percent;
    } back[] = {{102, 40}, {255, 100}, {127, 50}, {0, 0}, {1, 0}, {2, 1}, {99, 39}, {254, 100}};
    for (const Back& b : back) EXPECT_EQ(EcDutyPercent(b.byte), b.percent) << int(b.byte);
}

// ---- smoothing ----

template <typename T>
struct History {
    // The wrapper pairs InitSampleHistory with FreeSampleHistory, so the buffers are released
    // however a test ends.
    SampleHistory<T> h;
    History() { InitSampleHistory(h); }
    ~History() { FreeSampleHistory(h); }
    // Counts the slots in use, which tells a recorded reading from a held one when the returned
    // average cannot.
    int Recorded() const {
        int n = 0;
        for (int i = 0; i < h.length; ++i) n += h.flags[i] ? 1 : 0;
        return n;
    }
};

// The band is 5 percent either side of the average, 38 to 42 around 40, edges excluded. The
// recorded readings give 82 / 2 = 41 and then 132 / 3 = 44.
TEST(Smoothing, TemperatureExample) {
    History<int32_t> t;
    EXPECT_EQ(AddSample(t.h, 40, HoldBand::Signed), 40);
    EXPECT_EQ(AddSample(t.h, 42, HoldBand::Signed), 41);  // 42 is on the band's edge: recorded
    EXPECT_EQ(AddSample(t.h, 50, HoldBand::Signed), 44);
    EXPECT_EQ(t.Recorded(), 3);
}

TEST(Smoothing, ReadingInsideBandIsHeld) {
    History<int32_t> t;
    AddSample(t.h, 40, HoldBand::Signed);
    // 41 lies inside the band, so the old average comes back and the reading is not stored.
    EXPECT_EQ(AddSample(t.h, 41, HoldBand::Signed), 40);
    EXPECT_EQ(t.Recorded(), 1);
    EXPECT_EQ(t.h.values[0], 40);
}

// Both edges count as outside: 1000 holds 1049 but not 1050. Around -20 the band is -21 to -19,
// held only by Signed. Around 0 it has no width, so even an equal reading is recorded.
TEST(Smoothing, BandTable) {
    struct Case {
        double average, reading;
        HoldBand band;
        bool held;
    } cases[] = {
        {40, 41, HoldBand::Signed, true},       {40, 42, HoldBand::Signed, false},
        {40, 38, HoldBand::Signed, false},      {40, 39, HoldBand::Signed, true},
        {-20, -20, HoldBand::Signed, true},     {-20, -21, HoldBand::Signed, false},
        {-20, -19, HoldBand::Signed, false},    {-20, -20.5, HoldBand::Signed, true},
        {0, 0, HoldBand::Signed, false},        {0, 0, HoldBand::Positive, false},
        {-20, -20, HoldBand::Positive, false},  // voltages and fans hold only above 0
        {3.3, 3.2, HoldBand::Positive, true},   {3.3, 3.1, HoldBand::Positive, false},
        {1000, 1049, HoldBand::Positive, true}, {1000, 1050, HoldBand::Positive, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithinBand(c.average, c.reading, c.band), c.held) << c.average << " " << c.reading;
}

TEST(Smoothing, IntegerAverageTruncatesTowardZero) {
    History<int32_t> a;
    AddSample(a.h, -3, HoldBand::Signed);
    EXPECT_EQ(AddSample(a.h, 4, HoldBand::Signed), 0);  // 1 / 2
    History<int32_t> b;
    AddSample(b.h, -5, HoldBand::Signed);
    // Truncation gives -1 here, where rounding down would give -2.
    EXPECT_EQ(AddSample(b.h, 2, HoldBand::Signed), -1);  // -3 / 2
}

TEST(Smoothing, FloatAverage) {
    History<float> v;
    EXPECT_FLOAT_EQ(AddSample(v.h, 1.0f, HoldBand::Positive), 1.0f);
    EXPECT_FLOAT_EQ(AddSample(v.h, 2.0f, HoldBand::Positive), 1.5f);
    EXPECT_FLOAT_EQ(AddSample(v.h, 1.52f, HoldBand::Positive), 1.5f);  // held
    // (1 + 2 + 3) / 3 = 2 proves that the held 1.52 never entered the sum; with it the average
    // would be 1.88.
    EXPECT_FLOAT_EQ(AddSample(v.h, 3.0f, HoldBand::Positive), 2.0f);
}

TEST(Smoothing, TenNewestCountAndTheOldestDropsOut) {
    History<int32_t> f;
    std::vector<int32_t> fed;
    for (int k = 0; k < 14; ++k) {
        int32_t reading = (k % 2) ? 10000 + 7 * k : 100 + k;  // always far outside the band
        fed.push_back(reading);
        int32_t got = AddSample(f.h, reading, HoldBand::Positive);
        // The expected average is worked out afresh from the newest readings, at most ten,
        // independently of the history's own storage.
        size_t n = fed.size() < 10 ? fed.size() : 10;
        int32_t sum = 0;
        for (size_t i = fed.size() - n; i < fed.size(); ++i) sum += fed[i];
        EXPECT_EQ(got, sum / int32_t(n)) << "sample " << k;
        EXPECT_EQ(f.Recorded(), int(n));
    }
    EXPECT_EQ(f.h.values[0], fed.back());
    // Slot 0 holds the newest reading and slot 9 the oldest kept. After 14 samples that is fed[4],
    // so the first four have dropped out.
    EXPECT_EQ(f.h.values[9], fed[fed.size() - 10]);
}

TEST(Smoothing, UnbuiltHistoryPassesReadingThrough) {
    // InitSampleHistory is left out on purpose: with length 0 there is nothing to average, so the
    // reading returns as it came and the history stays empty.
    SampleHistory<int32_t> none;
    EXPECT_EQ(AddSample(none, 55, HoldBand::Positive), 55);
    EXPECT_EQ(none.length, 0);
}

}  // namespace
