// What the display area shows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "front_panel/page_content.h"
#include "menu_at.h"

using namespace fpanel;

namespace {

// wcsncpy fills the rest of the field with zeros, but writes no terminator when the name is as
// long as the field or longer. The names used here are short, so they end in zeros.
void Name(wchar_t (&field)[HWM_SHARE_NAME_UNITS], const wchar_t* name) { wcsncpy(field, name, HWM_SHARE_NAME_UNITS); }

// Characters from 128 up become '?', so expected page texts can be plain ASCII literals. A degree
// sign, for one, would compare as '?'.
std::string Narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += c < 128 ? static_cast<char>(c) : '?';
    return s;
}

// "top | bottom | left | right | glyphs" with the glyphs as letters:
// s save enter, e enter, b back, a adjust marks.
std::string Shown(const PageView& v) {
    // The letters come in the fixed order s, e, b, a whatever the page, so a save prompt with all
    // three keys reads "seb". The first operand is made a std::string because two plain literals
    // cannot be added.
    std::string glyphs = std::string(v.saveEnter ? "s" : "") + (v.enter ? "e" : "") + (v.back ? "b" : "") +
                         (v.adjust ? "a" : "");
    return Narrow(v.top) + " | " + Narrow(v.bottom) + " | " + Narrow(v.left) + " | " + Narrow(v.right) + " | " +
           glyphs;
}

}  // namespace

TEST(PageContent, PagesByLevelAndSelection) {
    PanelValues values;
    values.clockMHz = 46.6;
    values.cpuVolts = 1.2;
    values.dramVolts = 1.5;
    // Three decimals on purpose: the adjust page under Powerful Over Clocking cuts this to "+1.10
    // V", while the QPI PLL page next to it keeps all three of 1.603.
    values.vttVolts = 1.104;
    values.iohVolts = 1.1;
    values.qpiVolts = 1.603;
    // The scale ends at 127, so 64 is 50.4 percent and the PWM Duty page must read "50 %".
    values.duty = 64;
    // One-digit parts, so that the leading zeros of "09:05:07" are tested too.
    ClockTime time = {9, 5, 7};
    struct Row {
        PanelMenuState state;
        const char* shown;
    } rows[] = {
        {At(0, 0), "Real Time Clock | 09:05:07 |  | >> | "},
        {At(3, 0, 4, 4, 4), "Real Time Clock | 09:05:07 |  | >> | "},
        {At(0, 9), "Real Time Clock | 09:05:07 |  | >> | "},
        {At(0, 1), "Hardware | Monitor | << | >> | e"},
        {At(1, 1, 0), "CPU Fan | 0 RPM |  | >> | b"},
        {At(1, 1, 3), "DRAM Voltage | 0.000 V | << | >> | b"},
        {At(1, 1, 5), "VTT Voltage | 0.000 V | << |  | b"},
        {At(1, 1, 6), " |  |  |  | "},
        {At(0, 2), "Powerful | Over Clocking | << | >> | e"},
        {At(1, 2, 0), "BClock | Adjust |  | >> | eb"},
        {At(2, 2, 0, 0), "BClock | 46.6 MHz |  |  | ba"},
        {At(2, 2, 1, 1), "CPU Voltage | +1.20 V |  |  | ba"},
        {At(2, 2, 3, 3), "VTT Voltage | +1.10 V |  |  | ba"},
        {At(2, 2, 5, 5), "QPI PLL Voltage | 1.603 V |  |  | ba"},
        {At(0, 3), "OC Deck | Setting | << | >> | e"},
        {At(1, 3, 2), "Turbo2 Mode | Setting | << |  | eb"},
        {At(2, 3, 1, 0), "BClock | Setting |  | >> | eb"},
        {At(2, 3, 1, 5), "QPI PLL Voltage | Setting | << | >> | eb"},
        {At(2, 3, 1, 6), "Press      to Save |  | << |  | seb"},
        {At(3, 3, 1, 2, 2), "DRAM Voltage | 1.500 V |  |  | ba"},
        {At(0, 4), "Use | OC Deck | << | >> | e"},
        {At(1, 4, 0), "Start | Normal Mode |  | >> | eb"},
        {At(1, 4, 1), "Start | Turbo1 Mode | << | >> | eb"},
        {At(2, 4, 1, 4), "IOH Voltage | Adjust | << | >> | eb"},
        {At(2, 4, 2, 6), "Press      to Save |  | << |  | seb"},
        {At(3, 4, 0, 0, 0), "BClock | 46.6 MHz |  |  | ba"},
        {At(0, 5), "Fan Control | Setting | << |  | e"},
        {At(1, 5, 0), "Start | PWM Control |  | >> | eb"},
        {At(1, 5, 1), "Start | Smart Fan | << |  | eb"},
        {At(2, 5, 0, 0), "PWM Duty | 50 % |  |  | ba"},
        {At(2, 5, 1, 1), "Smart Fan | Active |  |  | b"},
        {At(3, 5, 1, 1, 1), " |  |  |  | "},
    };
    // Some rows are beyond the menu: a first selection of 9 falls back to the clock, while a sixth
    // monitor entry or a level too deep for Smart Fan gives an empty page.
    for (const Row& r : rows) {
        PanelMenuState s = r.state;
        // The share block is null for every row, so the monitor pages show zeros such as "0 RPM"
        // and the adjust pages take their numbers from values. The message names the state, as a
        // failure in the loop would otherwise not tell which row it was.
        EXPECT_EQ(r.shown, Shown(ViewOf(s, values, nullptr, time)))
            << "L" << s.level << " P" << s.sel[0] << " " << s.sel[1] << "," << s.sel[2] << "," << s.sel[3];
    }
    // This page takes no menu state and has no arrows or glyphs, so the last three parts stay
    // empty.
    EXPECT_EQ("The panel should not be | connected or broken. |  |  | ", Shown(NotConnectedView()));
}

// The table above has the save prompts with an empty bottom line; here a mark of 1 must turn it
// into "Save OK" and leave the arrow and the three glyphs as they were.
TEST(PageContent, SavePromptShowsTheMark) {
    PanelMenuState s = At(2, 3, 0, 6);
    s.mark = 1;
    PageView v = ViewOf(s, PanelValues(), nullptr, ClockTime());
    EXPECT_EQ(L"Press      to Save", v.top);
    EXPECT_EQ(L"Save OK", v.bottom);
    EXPECT_EQ(L"<<", v.left);
    EXPECT_TRUE(v.saveEnter && v.enter && v.back);
}

TEST(PageContent, ReadingsFoundByName) {
    auto block = std::make_unique<HwmShareBlock>();
    // Zeroed, so records that are not filled in below have empty names and zero values and cannot
    // match by chance.
    std::memset(block.get(), 0, sizeof(HwmShareBlock));
    block->fanCount = 2;
    Name(block->fans[0].head.name, L"CPU ");  // not the CPU fan
    block->fans[0].speed = 999;
    Name(block->fans[1].head.name, L"cpu");   // case does not matter
    // The match sits in the second record, so the search has to go on past the near match before
    // it.
    block->fans[1].speed = 2100;
    block->tempCount = 1;
    Name(block->temps[0].head.name, L"CPU");
    block->temps[0].temperature = -1;
    // Three records count, so the search for the last one has to pass the middle one, whose name
    // has no terminator. Reading that name must stop at the field's end.
    block->voltageCount = 3;
    Name(block->voltages[0].head.name, L"VCORE");
    block->voltages[0].value = 1.25f;
    Name(block->voltages[2].head.name, L"vcc 1.1v");
    block->voltages[2].value = 1.104f;
    // A name that fills its field without a terminator.
    for (wchar_t& c : block->voltages[1].head.name) c = L'D';

    EXPECT_EQ(L"2100 RPM", MonitorReading(0, block.get()));
    EXPECT_EQ(L"-1 \u00B0C", MonitorReading(1, block.get()));
    EXPECT_EQ(L"1.250 V", MonitorReading(2, block.get()));
    // No record carries the name looked for here, and a missing record reads as zero in the item's
    // own unit and format.
    EXPECT_EQ(L"0.000 V", MonitorReading(3, block.get()));
    EXPECT_EQ(L"1.104 V", MonitorReading(4, block.get()));
    EXPECT_EQ(L"0.000 V", MonitorReading(5, block.get()));
    EXPECT_EQ(L"0 RPM", MonitorReading(0, nullptr));
    EXPECT_EQ(L"0 \u00B0C", MonitorReading(1, nullptr));

    // The VCORE record is still in place, so only the count can make the reading zero. Taken as
    // unsigned, -3 would be a huge count and the record would be found.
    block->voltageCount = -3;
    EXPECT_EQ(L"0.000 V", MonitorReading(2, block.get())) << "a negative count holds no record";
}

TEST(PageContent, CountBeyondTheBlockStopsAtItsEnd) {
    // 25 fans claimed, 20 held: what lies behind the twentieth record (the
    // temperatures) is no fan, even when its bytes look like one.
    auto block = std::make_unique<HwmShareBlock>();
    std::memset(block.get(), 0, sizeof(HwmShareBlock));
    block->fanCount = 25;
    // None of the held records may match, so that a reading other than zero can come only from the
    // bytes behind them.
    for (HwmShareFan& f : block->fans) Name(f.head.name, L"SYSTEM");
    uint8_t* raw = reinterpret_cast<uint8_t*>(block.get());
    // Offset of the first byte after the last held fan, where a loop trusting the count of 25
    // would look for the next record.
    const size_t fake = offsetof(HwmShareBlock, fans) + HWM_SHARE_FANS * sizeof(HwmShareFan);
    // Fatal on failure, because the copy below would otherwise write past the end of the
    // allocation.
    ASSERT_LE(fake + sizeof(HwmShareFan), sizeof(HwmShareBlock));
    HwmShareFan ghost = {};
    Name(ghost.head.name, L"CPU");
    ghost.speed = 4321;
    std::memcpy(raw + fake, &ghost, sizeof(ghost));
    // A search that followed the claimed count would reach the copied record and give 4321 RPM.
    EXPECT_EQ(L"0 RPM", MonitorReading(0, block.get()));
}
