// What the display area shows for a state of the menu: texts in four places,
// the glyphs and the adjust marks. Pure; a thin painter draws it.
#pragma once

#include <windows.h>

#include <string>

#include "front_panel/menu.h"
#include "front_panel/requests.h"
#include "hwm_records.h"

namespace fpanel {

// The display area of the window and the places inside it.
constexpr RECT kDisplayArea = {144, 135, 390, 184};
constexpr POINT kEnterGlyphAt = {371, 171};   // bitmap 152, 13 x 9
constexpr POINT kBackGlyphAt = {355, 166};    // bitmap 153, 14 x 14
constexpr POINT kSaveEnterAt = {250, 141};    // bitmap 152, in the gap of the save prompt
constexpr RECT kAdjustPlus = {343, 162, 355, 176};
constexpr RECT kAdjustMinus = {343, 174, 355, 181};
constexpr COLORREF kPageTextColour = 0xF1F7A0;

struct PageView {
    std::wstring top;     // centred at the top
    std::wstring bottom;  // centred at the bottom
    std::wstring left;    // top left ("<<")
    std::wstring right;   // top right (">>")
    bool enter = false;      // key 3 opens or saves here
    bool back = false;       // any level above 0
    bool saveEnter = false;  // the save prompt's glyph in its gap
    bool adjust = false;     // "+" and "_" beside a value being adjusted
};

// The time of the last clock tick.
struct ClockTime {
    int hour = 0, minute = 0, second = 0;
};

PageView NotConnectedView();
PageView ClockView(const ClockTime& time);
// The page the state stands on (board type 2); page 0 and pages outside the
// menu show the clock.
PageView ViewOf(const PanelMenuState& state, const PanelValues& values, const HwmShareBlock* block,
                const ClockTime& time);

// A reading of the hardware monitor page, found by record name in the
// shared block (no block: the "not found" text).
std::wstring MonitorReading(int index, const HwmShareBlock* block);
// Names of the value items and the profile modes; empty outside their range.
const wchar_t* ItemName(int item);
const wchar_t* ModeName(int mode);
std::wstring ItemValue(int item, const PanelValues& values);

}  // namespace fpanel
