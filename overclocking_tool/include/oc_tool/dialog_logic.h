// What the overclocking dialog computes without windows: the rail lists of
// the registry, where lists, rows and arrows sit, the texts of the voltage
// lists and of the clock viewer, the shared sensor block looked up by name,
// the dialog's geometry per board type and the answers to the front panel
// tool's rail requests.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/dialog_side.h"
#include "engine/rail_model.h"
#include "hwm_records.h"

namespace octool {

// ---- rail lists (subkey "overclocking", values CPU, CHIPSET, MEMORY) ----

// Names each ended by a semicolon; text after the last one is ignored, two
// semicolons in a row give an empty name. "NONE" (a missing value) gives none.
std::vector<std::wstring> SplitRailNames(const std::wstring& value);

// ---- voltage lists ----

constexpr int kRowHeight = 20;
constexpr int kListWidth = 400;

// A list of rows is (rows + 1) x 20 high: the header row, then the rows.
int ListHeight(int rows);

// Inside the inner panel, for c CPU, h chipset and m memory rows.
struct ListPlacement {
    int cpuTop;             // 20; its heading at 0-20
    int chipsetHeadingTop;  // 20c + 40
    int chipsetTop;         // 20c + 60
    int memoryHeadingTop;   // 20(c + h) + 80
    int memoryTop;          // 20(c + h) + 100
    int innerHeight;        // the three lists + 60
};
ListPlacement PlaceLists(int cpuRows, int chipsetRows, int memoryRows);

// The parts of row `row`: the name fills the row, the target box, the down
// and the up arrow; a narrowed list (not 400 wide) moves the last three left
// by `shift` (the scroll bar's thumb width).
struct RowBoxes {
    RECT name;
    RECT target;
    RECT down;
    RECT up;
};
RowBoxes RowBoxesOf(int row, int listWidth, int shift);

// The first row (from the top) whose down arrow or, tested second, up arrow
// holds the point; -1 for none. *up tells which.
int HitArrow(int rows, POINT point, int listWidth, int shift, bool* up);

// Names are compared without regard to case.
bool SameName(const std::wstring& a, const std::wstring& b);

// "  Temperature: N/A" for -1.0, else "  Temperature: 45°C / 113°F".
std::wstring HeaderText(const std::wstring& title, float temperature);
// "  name" for "Multiplier" or a row without a reading, else "  name: 1.250 V".
std::wstring RowNameText(const std::wstring& name, float measured);

// How the board shows a rail's target.
struct TargetStyle {
    uint32_t boardType = 0;
    bool vcoreDirect = false;  // board type 4's core voltage mode
    bool vcoreLocked = false;
};
// A rail whose setting is not known shows "N/A".
std::wstring TargetText(const TargetStyle& style, const std::wstring& name, float target, bool known = true);

// ---- the shared sensor block (KVCXHNHWMINFO) ----

// Counts clamped to the block's records, names compared within their 40 units.
int VoltageCount(const HwmShareBlock& block);
int TemperatureCount(const HwmShareBlock& block);
std::wstring RecordName(const HwmShareHead& head);
// The first voltage record of that name; false without one.
bool FindVoltage(const HwmShareBlock* block, const std::wstring& name, float* volts);
// The first (or, with last set, the last) temperature record of that name.
bool FindTemperature(const HwmShareBlock* block, const wchar_t* name, bool last, int32_t* degrees);
// The calibration preset's temperatures: "CPU" and "SYSTEM", the last
// matching record winning, 0 without block or record.
void PresetTemperatures(const HwmShareBlock* block, int32_t* cpu, int32_t* system);

// ---- the main dialog's geometry ----

struct DialogLayout {
    int pcieSliders = 0;  // 1 on board type 1
    RECT viewer;
    RECT baseSlider, baseDown, baseUp, baseValue;
    RECT pcieSlider, pcieDown, pcieUp, pcieValue;  // the first slot (board type 1 only)
    RECT panel;
};
DialogLayout LayoutFor(uint32_t boardType);
// The base clock slider's range; false on board types without one.
bool BaseSliderRange(uint32_t boardType, int* low, int* high);
// Where a slider's value is drawn and repainted: 40 in from each side, the
// 24 rows above the slider.
RECT ValueBand(const RECT& slider);

// ---- the front panel tool's requests (WM_USER+7, WM_USER+8) ----

// The rail query: what the rail model's remote setting answers, changing
// nothing; an item that names no rail answers lParam itself; -1 without a
// model or on a board type without rails.
int32_t AnswerRailQuery(oc::CMBTypeManager* model, LPARAM lParam);
// The rail setting: the model's answer (it then presses Apply); -1 without.
int32_t SetRailFromRequest(oc::CMBTypeManager* model, LPARAM lParam);
// The base clock request: hundredths of a MHz, unsigned.
int RequestedBaseClock(LPARAM lParam);

// ---- the clock viewer ----

struct ViewerTexts {
    std::wstring cpu;      // "%4.2f MHz"
    std::wstring base;     // "%4.2f X %2.1f"
    std::wstring memory;   // "%d MHz"
    std::wstring pcie[2];  // "%d MHz"; the second empty for -1
    std::wstring name;
};
// A reading without a base clock (-1.0) leaves the CPU and base clock texts.
void ApplyReading(ViewerTexts* texts, const oc::ClockReading& reading, const std::wstring& cpuName);
// The viewer's texts one per line as it draws them (its window text).
std::wstring ViewerText(const ViewerTexts& texts, const std::wstring& memoryLabel, const std::wstring& pcieLabel,
                        int pcieRows);

}  // namespace octool
