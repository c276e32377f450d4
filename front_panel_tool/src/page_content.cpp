/*
 * Turns the panel's menu state into the words shown on its display. ViewOf picks a view from the
 * page in sel[0] and the menu level, and fills a PageView with two lines of text, the arrows and
 * the flags for enter, back, save and adjust; drawing is left to the caller. Values being set come
 * from PanelValues, sensor readings from the monitor's block, and the time from ClockTime. No
 * state is kept between calls and the inputs are not changed.
 */
#include "front_panel/page_content.h"

#include <wchar.h>

#include "common_ui/helpers.h"

namespace fpanel {

namespace {

const wchar_t kLeft[] = L"<<";
const wchar_t kRight[] = L">>";

// Arrows of a list: the first entry has only the forward arrow, the last
// only the backward one.
void ListArrows(PageView& v, int index, int last) {
    if (index != 0) v.left = kLeft;
    if (index != last) v.right = kRight;
}

template <class Record, size_t N>
const Record* FindRecord(const Record (&records)[N], int32_t count, const wchar_t* name) {
    // The count is held to 0..N before the loop: with N = 8, -1 gives 0 and 20 gives 8, so a wrong
    // count cannot lead past the array.
    int32_t n = count < 0 ? 0 : count > static_cast<int32_t>(N) ? static_cast<int32_t>(N) : count;
    // Case is ignored, and no more than HWM_SHARE_NAME_UNITS characters are compared even where no
    // terminator is found. Of two records with the same name the first wins.
    for (int32_t i = 0; i < n; ++i)
        if (_wcsnicmp(records[i].head.name, name, HWM_SHARE_NAME_UNITS) == 0) return &records[i];
    return nullptr;
}

PageView SavePrompt(const PanelMenuState& s) {
    PageView v;
    v.top = L"Press      to Save";
    // The second line stays empty until the mark is set.
    if (s.mark) v.bottom = L"Save OK";
    v.left = kLeft;
    v.saveEnter = v.enter = v.back = true;
    return v;
}

PageView ValueView(int item, const PanelValues& values) {
    PageView v;
    // ViewOf passes sel[L] on unchecked, so the range is tested here; an item outside 0..5 gives
    // an empty view with no flags.
    if (item < 0 || item > 5) return v;
    v.top = ItemName(item);
    v.bottom = ItemValue(item, values);
    v.back = v.adjust = true;
    return v;
}

}  // namespace

const wchar_t* ItemName(int item) {
    // The position in this table is the item number that ItemValue switches on, so the two must
    // change together.
    static const wchar_t* const kNames[6] = {L"BClock",      L"CPU Voltage", L"DRAM Voltage",
                                             L"VTT Voltage", L"IOH Voltage", L"QPI PLL Voltage"};
    // An item out of range gives an empty string and not null, so the result can be assigned to a
    // text directly.
    return item >= 0 && item < 6 ? kNames[item] : L"";
}

const wchar_t* ModeName(int mode) {
    static const wchar_t* const kNames[3] = {L"Normal Mode", L"Turbo1 Mode", L"Turbo2 Mode"};
    return mode >= 0 && mode < 3 ? kNames[mode] : L"";
}

// The number of decimals and the sign go with the item: 133.33 shows as "133.3 MHz", a CPU voltage
// of 1.25 as "+1.25 V" and a DRAM voltage of 1.5 as "1.500 V".
std::wstring ItemValue(int item, const PanelValues& values) {
    switch (item) {
        case 0: return FormatString(L"%0.1f MHz", values.clockMHz);
        case 1: return FormatString(L"+%0.2f V", values.cpuVolts);
        case 2: return FormatString(L"%0.3f V", values.dramVolts);
        case 3: return FormatString(L"+%0.2f V", values.vttVolts);
        case 4: return FormatString(L"%0.3f V", values.iohVolts);
        case 5: return FormatString(L"%0.3f V", values.qpiVolts);
    }
    return std::wstring();
}

// The index follows kShown in ViewOf and not the item numbers of ItemName: here 4 is IOH and 5 is
// VTT, there VTT is 3 and IOH is 4.
std::wstring MonitorReading(int index, const HwmShareBlock* block) {
    switch (index) {
        case 0: {
            // With no block, or no record of that name, the reading shows as 0.
            const HwmShareFan* f = block ? FindRecord(block->fans, block->fanCount, L"CPU") : nullptr;
            return FormatString(L"%d RPM", f ? f->speed : 0);
        }
        case 1: {
            const HwmShareTemp* t = block ? FindRecord(block->temps, block->tempCount, L"CPU") : nullptr;
            // Character 176 is the degree sign; given as a number, it does not depend on the
            // encoding of the source.
            return FormatString(L"%d %cC", t ? t->temperature : 0, static_cast<wchar_t>(176));
        }
        case 2:
        case 3:
        case 4:
        case 5: {
            static const wchar_t* const kNames[4] = {L"VCORE", L"DRAM", L"VCC 1.1V", L"CPU_VTT"};
            // Indexes 2 to 5 map to names 0 to 3, so index 4 looks for "VCC 1.1V".
            const HwmShareVoltage* r = block ? FindRecord(block->voltages, block->voltageCount, kNames[index - 2]) : nullptr;
            return FormatString(L"%0.3f V", r ? static_cast<double>(r->value) : 0.0);
        }
    }
    return std::wstring();
}

PageView NotConnectedView() {
    PageView v;
    v.top = L"The panel should not be";
    v.bottom = L"connected or broken.";
    return v;
}

PageView ClockView(const ClockTime& time) {
    PageView v;
    v.top = L"Real Time Clock";
    v.right = kRight;
    // Two-digit fields give exactly 8 characters, such as 09:05:07; a wider field would push the
    // rest out, and the cut keeps the line at 8.
    v.bottom = FormatString(L"%02d:%02d:%02d", time.hour, time.minute, time.second).substr(0, 8);
    return v;
}

PageView ViewOf(const PanelMenuState& s, const PanelValues& values, const HwmShareBlock* block, const ClockTime& time) {
    const int32_t page = s.sel[0];
    const int32_t L = s.level;
    // The selection at the current level. A level outside 0..3 gives -1, so sel is not read past
    // its ends and the pages below return an empty view.
    const int32_t S = L >= 0 && L <= 3 ? s.sel[L] : -1;
    PageView v;
    switch (page) {
        case kPageMonitor:
            if (L == 0) {
                v.top = L"Hardware";
                v.bottom = L"Monitor";
                v.left = kLeft;
                v.right = kRight;
                v.enter = true;
            } else if (L == 1 && S >= 0 && S <= 5) {
                static const wchar_t* const kShown[6] = {L"CPU Fan",      L"CPU Temperature", L"CPU Voltage",
                                                         L"DRAM Voltage", L"IOH Voltage",     L"VTT Voltage"};
                v.top = kShown[S];
                v.bottom = MonitorReading(S, block);
                ListArrows(v, S, 5);
                v.back = true;
            }
            return v;
        case kPageOverclock:
            if (L == 0) {
                v.top = L"Powerful";
                v.bottom = L"Over Clocking";
                v.left = kLeft;
                v.right = kRight;
                v.enter = true;
            } else if (L == 1 && S >= 0 && S <= 5) {
                v.top = ItemName(S);
                v.bottom = L"Adjust";
                ListArrows(v, S, 5);
                v.enter = v.back = true;
            } else if (L == 2) {
                v = ValueView(S, values);
            }
            return v;
        case kPageDeckSetting:
        case kPageDeckUse: {
            // The two deck pages share their structure and differ in wording: at level 1 with
            // selection 1, one shows "Start" over "Turbo1 Mode", the other "Turbo1 Mode" over
            // "Setting".
            const bool use = page == kPageDeckUse;
            if (L == 0) {
                v.top = use ? L"Use" : L"OC Deck";
                v.bottom = use ? L"OC Deck" : L"Setting";
                v.left = kLeft;
                v.right = kRight;
                v.enter = true;
            } else if (L == 1 && S >= 0 && S <= 2) {
                v.top = use ? L"Start" : ModeName(S);
                v.bottom = use ? ModeName(S) : L"Setting";
                ListArrows(v, S, 2);
                v.enter = v.back = true;
            } else if (L == 2 && S >= 0 && S <= 5) {
                v.top = ItemName(S);
                v.bottom = use ? L"Adjust" : L"Setting";
                // ListArrows is not used here, as item 5 keeps its forward arrow too: the save
                // prompt, which has only the backward one, ends this list.
                if (S != 0) v.left = kLeft;
                v.right = kRight;
                v.enter = v.back = true;
            } else if (L == 2 && S == kSavePrompt) {
                v = SavePrompt(s);
            } else if (L == 3) {
                v = ValueView(S, values);
            }
            return v;
        }
        case kPageFan:
            if (L == 0) {
                v.top = L"Fan Control";
                v.bottom = L"Setting";
                // Only the backward arrow: this is the last of the top pages, as the clock with
                // only the forward arrow is the first.
                v.left = kLeft;
                v.enter = true;
            } else if (L == 1 && S >= 0 && S <= 1) {
                v.top = L"Start";
                v.bottom = S == 0 ? L"PWM Control" : L"Smart Fan";
                ListArrows(v, S, 1);
                v.enter = v.back = true;
            } else if (L == 2 && S == 0) {
                v.top = L"PWM Duty";
                v.bottom = FormatString(L"%d %%", DutyPercent(values.duty));
                v.back = v.adjust = true;
            } else if (L == 2 && S == 1) {
                v.top = L"Smart Fan";
                v.bottom = L"Active";
                v.back = true;
            }
            return v;
    }
    // A page number that matches no case shows the clock, whatever the level is.
    return ClockView(time);
}

}  // namespace fpanel
