// The overclocking dialog's window-less part: the registry's rail lists,
// where the voltage lists and their arrows sit, the texts they show, the
// shared sensor block, the front panel tool's rail query and the clock
// viewer's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "oc_tool/dialog_logic.h"

using namespace octool;

namespace {

// Drops the high part of each wide character, which is enough for the ASCII names used here. The
// result only labels failure messages and is not compared with anything.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// A semicolon terminates a name rather than separating two, so text after the last one is dropped:
// "a;b;c" gives a and b, and "NONE" gives no names. An empty name between two semicolons is kept,
// so the names after it keep their positions in the list.
TEST(RailNames, SemicolonsEndEachName) {
    struct Case {
        const wchar_t* value;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"a;b;c;", {L"a", L"b", L"c"}},
        {L"a;b;c", {L"a", L"b"}},
        {L"a;;b;", {L"a", L"", L"b"}},
        {L"NONE", {}},
        {L"", {}},
        {L"CPU Vcore;CPU_VTT;", {L"CPU Vcore", L"CPU_VTT"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.names, SplitRailNames(c.value)) << Narrow(c.value);
}

// Rows and headings are 20 units high. With three CPU rows the next heading sits at 40 + 3 * 20 =
// 100 and its list 20 lower; two chipset rows and a gap of one row then put the memory heading at
// 120 + 40 + 20 = 180. The inner height is (rows + 1) * 20 for each list plus 60, here 80 + 60 +
// 40 + 60 = 240.
TEST(ListLayout, HeadingsAndListsFollowTheRowCounts) {
    struct Case {
        int c, h, m;
        int chipsetHeading, chipset, memoryHeading, memory, inner;
    } cases[] = {
        {3, 2, 1, 100, 120, 180, 200, 80 + 60 + 40 + 60},
        {4, 2, 1, 120, 140, 200, 220, 100 + 60 + 40 + 60},
        {0, 0, 0, 40, 60, 80, 100, 20 + 20 + 20 + 60},
    };
    for (const Case& c : cases) {
        ListPlacement p = PlaceLists(c.c, c.h, c.m);
        EXPECT_EQ(20, p.cpuTop);
        EXPECT_EQ(c.chipsetHeading, p.chipsetHeadingTop);
        EXPECT_EQ(c.chipset, p.chipsetTop);
        EXPECT_EQ(c.memoryHeading, p.memoryHeadingTop);
        EXPECT_EQ(c.memory, p.memoryTop);
        EXPECT_EQ(c.inner, p.innerHeight);
    }
}

// A row's top is 20 + 20 * row, because the header takes the first 20 units. At width 400 the
// shift of 16 has no effect; at 384 it moves all three boxes left, so the down arrow starts at 220
// - 16 = 204 and the up arrow ends at the list's edge, 384.
TEST(ListLayout, ArrowsAndTargetMoveLeftWhileNarrowed) {
    struct Case {
        int row, width, shift;
        RECT down, target, up;
    } cases[] = {
        {0, 400, 16, {220, 20, 260, 40}, {260, 20, 360, 40}, {360, 20, 400, 40}},
        {2, 400, 16, {220, 60, 260, 80}, {260, 60, 360, 80}, {360, 60, 400, 80}},
        {1, 384, 16, {204, 40, 244, 60}, {244, 40, 344, 60}, {344, 40, 384, 60}},
    };
    for (const Case& c : cases) {
        RowBoxes b = RowBoxesOf(c.row, c.width, c.shift);
        EXPECT_TRUE(EqualRect(&b.down, &c.down)) << c.row << " " << c.width;
        EXPECT_TRUE(EqualRect(&b.target, &c.target)) << c.row << " " << c.width;
        EXPECT_TRUE(EqualRect(&b.up, &c.up)) << c.row << " " << c.width;
        // The name box spans the whole width of the row, so it lies under the arrows and the
        // target.
        RECT name = {0, 20 + 20 * c.row, c.width, 40 + 20 * c.row};
        EXPECT_TRUE(EqualRect(&b.name, &name));
    }
}

// Point (399, 79) is the last one inside row 2's up arrow, since a RECT's right and bottom edges
// are exclusive. A point on the target text between the arrows, such as (300, 25), is a miss and
// gives row -1.
TEST(ListLayout, ArrowHits) {
    struct Case {
        int width;
        POINT point;
        int row;
        bool up;
    } cases[] = {
        {400, {225, 25}, 0, false}, {400, {399, 79}, 2, true}, {400, {300, 25}, -1, false},
        {400, {225, 10}, -1, false},  // the header row
        {400, {225, 85}, -1, false},  // below the last of three rows
        {384, {210, 45}, 1, false},   {384, {390, 45}, -1, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected direction, so a hit that leaves the flag
        // unwritten fails the test.
        bool up = !c.up;
        EXPECT_EQ(c.row, HitArrow(3, c.point, c.width, 16, &up)) << c.point.x << "," << c.point.y;
        // On a miss only the row is checked; the direction flag has no defined value there.
        if (c.row >= 0) {
            EXPECT_EQ(c.up, up);
        }
    }
}

// The band is derived from the slider's rectangle: 40 in from each side, from 24 above its top
// down to its top. For {280, 176, 460, 196} that gives 280 + 40 = 320, 176 - 24 = 152, 460 - 40 =
// 420 and 176.
TEST(SliderBand, TheValueAboveTheSliderIsRepainted) {
    RECT base = ValueBand({280, 176, 460, 196});
    RECT want = {320, 152, 420, 176};
    EXPECT_TRUE(EqualRect(&want, &base)) << "covers the value drawn at (320, 152)-(420, 172)";
    RECT pcie = ValueBand({280, 256, 460, 276});
    RECT wantPcie = {320, 232, 420, 256};
    EXPECT_TRUE(EqualRect(&wantPcie, &pcie));
}

// The texts of a list, by board, core voltage mode, name and value.
TEST(ListTexts, HeaderNameAndTargetFormats) {
    // Code 176 is the degree sign.
    const wchar_t deg = 176;
    EXPECT_EQ(L"  Temperature: N/A", HeaderText(L"Temperature", -1.0f));
    EXPECT_EQ(std::wstring(L"  Temperature: 45") + deg + L"C / 113" + deg + L"F", HeaderText(L"Temperature", 45.0f));
    // Fahrenheit comes from the unrounded reading and each number is then truncated: 45.9 * 9 / 5
    // + 32 = 114.62 shows 114, whereas converting the shown 45 would give 113.
    EXPECT_EQ(std::wstring(L"  Temperature: 45") + deg + L"C / 114" + deg + L"F", HeaderText(L"Temperature", 45.9f));

    // A reading of -1 means none, so the name stands alone. The multiplier row shows no reading
    // even when it has one.
    EXPECT_EQ(L"  VCORE", RowNameText(L"VCORE", -1.0f));
    EXPECT_EQ(L"  Vcore: 1.250 V", RowNameText(L"Vcore", 1.25f));
    EXPECT_EQ(L"  multiplier", RowNameText(L"multiplier", 9.0f));

    // Board 2 shows Vcore and CPU_VTT as whole millivolt offsets, truncated (20.7 becomes +20) and
    // with zero as "Default", while its DRAM is in volts. On board 4 the core rail depends on the
    // mode: direct gives a signed offset and wins over locked, and locked alone gives "Disable".
    // Other rails there, such as IOH, stay absolute even in direct mode. Names match without
    // regard to case.
    struct Case {
        uint32_t board;
        bool direct, locked;
        const wchar_t* name;
        float target;
        const wchar_t* text;
    } cases[] = {
        {2, false, false, L"Vcore", 0.0f, L"Default"},
        {2, false, false, L"vcore", 20.0f, L"+20 mv"},
        {2, false, false, L"CPU_VTT", 20.7f, L"+20 mv"},
        {2, false, false, L"DRAM", 1.8f, L"1.800 V"},
        {1, false, false, L"Vcore", 1.30625f, L"1.306 V"},
        {1, false, false, L"CPU_VTT", 0.0f, L"0.000 V"},
        {3, false, false, L"Multiplier", 20.0f, L"X20.000"},
        {4, true, false, L"CPU Vcore", 0.05f, L"+0.050 V"},
        {4, true, true, L"CPU Vcore", 0.05f, L"+0.050 V"},
        {4, false, true, L"cpu vcore", 1.2f, L"Disable"},
        {4, false, false, L"CPU Vcore", 1.2f, L"1.200 V"},
        {4, false, false, L"CPU-Vcore", 1.2f, L"1.200 V"},
        {4, true, false, L"IOH", 1.1f, L"1.100 V"},
        {4, false, false, L"Vcore", 0.0f, L"0.000 V"},
    };
    for (const Case& c : cases) {
        TargetStyle style;
        style.boardType = c.board;
        style.vcoreDirect = c.direct;
        style.vcoreLocked = c.locked;
        EXPECT_EQ(c.text, TargetText(style, c.name, c.target)) << c.board << " " << Narrow(c.name);
        // A rail whose setting is not known shows no number of any format.
        EXPECT_EQ(L"N/A", TargetText(style, c.name, c.target, false)) << c.board << " " << Narrow(c.name);
    }
}

// ---- the shared sensor block ----

void Name(HwmShareHead& head, const std::wstring& name) {
    // Clearing first leaves a shorter name zero-terminated and removes what an earlier name left
    // behind.
    memset(head.name, 0, sizeof head.name);
    memcpy(head.name, name.data(), std::min<size_t>(name.size(), HWM_SHARE_NAME_UNITS) * sizeof(wchar_t));
}

TEST(SensorBlock, LookupsStayInsideTheBlock) {
    auto block = std::make_unique<HwmShareBlock>();
    memset(block.get(), 0, sizeof(HwmShareBlock));
    // Index 29 is seen only while the count is above 29, so the same record tests both the clamped
    // count of 1000 and, further down, a count of 29 that excludes it.
    Name(block->voltages[29].head, L"VCORE");
    block->voltages[29].value = 1.25f;
    // A name that fills its 40 units has no terminator.
    const std::wstring longName(40, L'X');
    Name(block->voltages[3].head, longName);
    block->voltages[3].value = 3.3f;
    // Counts beyond the records are clamped.
    block->voltageCount = 1000;
    float v = 0;
    EXPECT_TRUE(FindVoltage(block.get(), L"vcore", &v));
    EXPECT_FLOAT_EQ(1.25f, v);
    EXPECT_TRUE(FindVoltage(block.get(), longName, &v));
    EXPECT_FLOAT_EQ(3.3f, v);
    // A name of 41 units must not match the full 40-unit record, neither as a prefix nor by
    // comparing past the end of the field.
    EXPECT_FALSE(FindVoltage(block.get(), longName + L"Y", &v));
    EXPECT_FALSE(FindVoltage(nullptr, L"VCORE", &v));
    block->voltageCount = 29;
    EXPECT_FALSE(FindVoltage(block.get(), L"VCORE", &v)) << "beyond the count";
    // A negative count is treated as an empty list.
    block->voltageCount = -5;
    EXPECT_EQ(0, VoltageCount(*block));

    // Both start at a nonzero value to prove that the outputs are written even when there is no
    // block.
    int32_t cpu = 7, system = 7;
    PresetTemperatures(nullptr, &cpu, &system);
    EXPECT_EQ(0, cpu);
    EXPECT_EQ(0, system);
    Name(block->temps[0].head, L"CPU");
    block->temps[0].temperature = 45;
    Name(block->temps[1].head, L"system");
    block->temps[1].temperature = -1;
    // This second CPU record differs only in case. PresetTemperatures lets the later match replace
    // the earlier, giving 30, while FindTemperature called with false stops at the first, giving
    // 45.
    Name(block->temps[9].head, L"cpu");
    block->temps[9].temperature = 30;
    block->tempCount = 10;
    PresetTemperatures(block.get(), &cpu, &system);
    EXPECT_EQ(30, cpu) << "the last record of the name";
    EXPECT_EQ(-1, system);
    int32_t first = 0;
    EXPECT_TRUE(FindTemperature(block.get(), L"CPU", false, &first));
    EXPECT_EQ(45, first);
    block->tempCount = 500;
    EXPECT_EQ(HWM_SHARE_TEMPS, TemperatureCount(*block));
    // Only record 0 is now in view, so the system value of -1 from the earlier call must be
    // overwritten with 0 rather than kept.
    block->tempCount = 1;
    PresetTemperatures(block.get(), &cpu, &system);
    EXPECT_EQ(45, cpu);
    EXPECT_EQ(0, system) << "no record of the name";
}

// ---- the front panel tool's rail query ----

// Chips that never answer: the model's tables do not depend on them.
class DeadChips : public oc::ChipAccess {
public:
    BOOL CallSMBusProtocol(int, DWORD, WORD, BYTE, BYTE, BYTE, BYTE*) override { return FALSE; }
    BOOL CallIsaProtocol(int, DWORD, DWORD, BYTE, BYTE*) override { return FALSE; }
    BOOL CallIoProtocol(int, DWORD, DWORD, BYTE*) override { return FALSE; }
    BOOL CallECProtocol(int, DWORD, BYTE*) override { return FALSE; }
    BOOL CallPciProtocol(int, WORD, WORD, WORD, BYTE, DWORD*) override { return FALSE; }
    BOOL CallMemoryProtocol(int, DWORD, DWORD, DWORD, void*) override { return FALSE; }
    BOOL CallMsrProtocol(int, DWORD, DWORD*, DWORD*) override { return FALSE; }
    // The sequence lock is granted although each access fails, so code that takes it gets as far
    // as the failing accesses.
    bool BeginConfigSequence() override { return true; }
    void EndConfigSequence() override {}
};

// Packs the code into the high word and the item into the low word, so an item must fit in 16
// bits. Code 3 with item 4 gives 0x30004, or 196612. Shifting as a DWORD keeps large codes out of
// the sign bit of an int.
LPARAM Request(int code, int item) { return static_cast<LPARAM>((static_cast<DWORD>(code) << 16) | item); }

TEST(RailQuery, AnswersPerBoardType) {
    // Answers are in millivolts. On board 1 the core codes step down by 6.25: code 2 is 1600 and
    // code 50 is 1600 - 48 * 6.25 = 1300, while codes without a voltage give -999. A code past the
    // end of a rail's table gives -1, as code 44 does on board 4's item 2, where 43 is still
    // valid. An item that is not a rail query echoes lParam.
    struct Case {
        uint32_t board;
        int item, code;
        int32_t answer;  // -2: lParam itself
    } cases[] = {
        // Board 1: item 0 the core regulator's VID codes, 1 rail 6, 2 and 3 rail 4's table.
        {1, 0, 2, 1600},   {1, 0, 50, 1300},  {1, 0, 0, -999},   {1, 0, 1, -999},
        {1, 0, 127, -999}, {1, 1, 10, 1700},  {1, 2, 5, 1155},   {1, 3, 0, 1100},
        {1, 4, 3, -2},     {1, 7, 3, -2},     {1, 200, 3, -2},
        // Board 2: items 0 and 1 count millivolts; 2, 3 and 7 volts.
        {2, 0, 5, 50},     {2, 1, 3, 60},     {2, 2, 0, 1603},   {2, 3, 2, 1140},
        {2, 7, 0, 1500},   {2, 0, 64, -1},    {2, 5, 1, -2},
        // Board 4: every rail in millivolts; no item 7 rail.
        {4, 0, 60, 875},   {4, 1, 0, 954},    {4, 2, 43, 1508},  {4, 2, 44, -1},
        {4, 7, 0, -1},     {4, 4, 0, -2},
        // No rails on another board type.
        {0, 0, 2, -1},     {5, 4, 0, -1},
    };
    DeadChips chips;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "board " << c.board << " item " << c.item << " code " << c.code);
        uint32_t board = c.board;
        oc::CMBTypeManager model(nullptr, chips, &board, 0x400);
        // Snapshots eight rails in each of the three groups, 24 values, to compare with the same
        // walk after the query.
        std::vector<float> before;
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 8; ++r) before.push_back(model.GetRailValue(r, static_cast<oc::RailGroup>(g)));
        LPARAM l = Request(c.code, c.item);
        EXPECT_EQ(c.answer == -2 ? static_cast<int32_t>(l) : c.answer, AnswerRailQuery(&model, l));
        std::vector<float> after;
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 8; ++r) after.push_back(model.GetRailValue(r, static_cast<oc::RailGroup>(g)));
        EXPECT_EQ(before, after) << "a query changes nothing";
    }
    EXPECT_EQ(-1, AnswerRailQuery(nullptr, Request(2, 0))) << "before the rail model exists";
    EXPECT_EQ(-1, SetRailFromRequest(nullptr, Request(2, 0)));
    // The request carries the clock in hundredths, and the fraction is dropped: 13333 / 100 gives
    // 133.
    EXPECT_EQ(133, RequestedBaseClock(13333));
    // The value is read as unsigned 32-bit, giving 4294967295 / 100 = 42949672; read as signed it
    // would be -1 and give 0.
    EXPECT_EQ(42949672, RequestedBaseClock(static_cast<LPARAM>(0xFFFFFFFFu)));
}

// ---- the clock viewer ----

TEST(ViewerTexts, ReadingsFormatAndKeepTheClocksWithoutABaseClock) {
    // The same texts object takes both readings, so the second one shows which texts survive and
    // which are replaced.
    ViewerTexts t;
    oc::ClockReading r;
    r.cpuClock = 2666.6667;
    r.multiplier = 20;
    r.baseClock = 133.333;
    r.memoryClock = 1067;
    r.pcieClock = 100;
    r.pcieClock2 = 0;
    ApplyReading(&t, r, L"Intel(R) Core(TM) i7 CPU 920");
    EXPECT_EQ(L"2666.67 MHz", t.cpu);
    EXPECT_EQ(L"133.33 X 20.0", t.base);
    EXPECT_EQ(L"1067 MHz", t.memory);
    EXPECT_EQ(L"100 MHz", t.pcie[0]);
    EXPECT_EQ(L"0 MHz", t.pcie[1]);
    EXPECT_EQ(L"Intel(R) Core(TM) i7 CPU 920", t.name);

    oc::ClockReading none;
    // A base clock of -1 keeps the CPU and base texts, so the cpuClock of 5 is ignored. Memory,
    // PCIe and name are still updated. A second PCIe clock of -1 becomes an empty text, unlike 0,
    // which shows as "0 MHz", while the first is printed even when negative.
    none.baseClock = -1.0;
    none.cpuClock = 5;
    none.memoryClock = 800;
    none.pcieClock = -1;
    none.pcieClock2 = -1;
    ApplyReading(&t, none, L"");
    EXPECT_EQ(L"2666.67 MHz", t.cpu) << "kept without a base clock";
    EXPECT_EQ(L"133.33 X 20.0", t.base);
    EXPECT_EQ(L"800 MHz", t.memory);
    EXPECT_EQ(L"-1 MHz", t.pcie[0]);
    EXPECT_EQ(L"", t.pcie[1]);
    EXPECT_EQ(L"", t.name);

    // The text opens with a newline because the name line is empty here. A last argument of 0
    // leaves the PCIe line out, and 1 appends the first PCIe clock.
    EXPECT_EQ(L"\n2666.67 MHz\n133.33 X 20.0\nMemory: 800 MHz", ViewerText(t, L"Memory: ", L"PCIe: ", 0));
    EXPECT_EQ(L"\n2666.67 MHz\n133.33 X 20.0\nMemory: 800 MHz\nPCIe: -1 MHz", ViewerText(t, L"Memory: ", L"PCIe: ", 1));
}

}  // namespace
