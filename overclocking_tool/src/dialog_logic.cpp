/*
 * Works out what the dialog and its panel show and where, without touching a window: control and
 * list positions, texts, and lookups by name in the shared sensor block. It also unpacks rail
 * requests from messages and hands them to the rail model. The functions keep no state of their
 * own, and the lookups leave their output unwritten when nothing matches.
 */
#include "oc_tool/dialog_logic.h"

#include <cwchar>

#include "common_ui/helpers.h"

namespace octool {

std::vector<std::wstring> SplitRailNames(const std::wstring& value) {
    // A name counts once a semicolon closes it: "A;B;" and "A;B;C" both give A and B, and ";;"
    // gives two empty names.
    std::vector<std::wstring> names;
    size_t start = 0;
    for (size_t semi = value.find(L';'); semi != std::wstring::npos; semi = value.find(L';', start)) {
        names.push_back(value.substr(start, semi - start));
        start = semi + 1;
    }
    return names;
}

int ListHeight(int rows) { return (rows + 1) * kRowHeight; }

// The counts are the rows of the CPU, chipset and memory lists. With c = 2 and h = 3 the chipset
// heading is at 80 and its list at 100, the memory heading at 180 and its list at 200. The literal
// 20s assume a row height of 20: the CPU list then runs from 20 for 3 rows and ends at 80. The 60
// in innerHeight is the three headings.
ListPlacement PlaceLists(int c, int h, int m) {
    ListPlacement p;
    p.cpuTop = 20;
    p.chipsetHeadingTop = 20 * c + 40;
    p.chipsetTop = 20 * c + 60;
    p.memoryHeadingTop = 20 * (c + h) + 80;
    p.memoryTop = 20 * (c + h) + 100;
    p.innerHeight = ListHeight(c) + ListHeight(h) + ListHeight(m) + 60;
    return p;
}

RowBoxes RowBoxesOf(int row, int listWidth, int shift) {
    // The shift applies only to a list that is not at its full width; the arrows and the target
    // move left together and stay adjacent, while the name box starts at 0 either way. Row 0
    // begins one row down, below the header.
    int s = listWidth != kListWidth ? shift : 0;
    int y = kRowHeight + kRowHeight * row;
    RowBoxes b;
    b.name = {0, y, listWidth, y + kRowHeight};
    b.target = {260 - s, y, 360 - s, y + kRowHeight};
    b.down = {220 - s, y, 260 - s, y + kRowHeight};
    b.up = {360 - s, y, 400 - s, y + kRowHeight};
    return b;
}

int HitArrow(int rows, POINT point, int listWidth, int shift, bool* up) {
    for (int i = 0; i < rows; ++i) {
        RowBoxes b = RowBoxesOf(i, listWidth, shift);
        // PtInRect leaves out the right and bottom edges, so a point on the border of two rows
        // hits only the lower one.
        if (PtInRect(&b.down, point)) {
            *up = false;
            return i;
        }
        if (PtInRect(&b.up, point)) {
            *up = true;
            return i;
        }
    }
    return -1;
}

bool SameName(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

std::wstring HeaderText(const std::wstring& title, float temperature) {
    if (temperature == -1.0f) return FormatString(L"  %s: N/A", title.c_str());
    int celsius = static_cast<int>(temperature);
    // Both values are cut, not rounded, and Fahrenheit comes from the uncut reading: 45.5 gives 45
    // and, from 113.9, 113.
    int fahrenheit = static_cast<int>(temperature * 9 / 5 + 32);
    return FormatString(L"  %s: %d%cC / %d%cF", title.c_str(), celsius, 176, fahrenheit, 176);
}

std::wstring RowNameText(const std::wstring& name, float measured) {
    if (SameName(name, L"Multiplier") || measured == -1.0f) return FormatString(L"  %s", name.c_str());
    return FormatString(L"  %s: %0.3f V", name.c_str(), measured);
}

std::wstring TargetText(const TargetStyle& style, const std::wstring& name, float target, bool known) {
    if (!known) return L"N/A";
    if (SameName(name, L"Multiplier")) return FormatString(L"X%0.3f", target);
    // Board type 2's offset rails count millivolts above the default.
    if (style.boardType == 2 && (SameName(name, L"Vcore") || SameName(name, L"CPU_VTT"))) {
        if (target == 0) return L"Default";
        return FormatString(L"+%d mv", static_cast<int>(target));
    }
    if (style.boardType == 4 && SameName(name, L"CPU Vcore")) {
        // Direct mode is tested first, so it wins when both flags are set.
        if (style.vcoreDirect) return FormatString(L"+%0.3f V", target);
        if (style.vcoreLocked) return L"Disable";
    }
    // Board type 4's core voltage in VID mode is a voltage like any other.
    return FormatString(L"%0.3f V", target);
}

int VoltageCount(const HwmShareBlock& block) {
    // The count comes from shared memory, so it is clamped to the array before a loop uses it as
    // its bound.
    int n = block.voltageCount;
    return n < 0 ? 0 : n > HWM_SHARE_VOLTAGES ? HWM_SHARE_VOLTAGES : n;
}

int TemperatureCount(const HwmShareBlock& block) {
    int n = block.tempCount;
    return n < 0 ? 0 : n > HWM_SHARE_TEMPS ? HWM_SHARE_TEMPS : n;
}

std::wstring RecordName(const HwmShareHead& head) {
    // The writer may leave the name without its terminator.
    return std::wstring(head.name, wcsnlen(head.name, HWM_SHARE_NAME_UNITS));
}

bool FindVoltage(const HwmShareBlock* block, const std::wstring& name, float* volts) {
    if (!block) return false;
    int n = VoltageCount(*block);
    for (int i = 0; i < n; ++i) {
        if (SameName(RecordName(block->voltages[i].head), name)) {
            *volts = block->voltages[i].value;
            return true;
        }
    }
    return false;
}

bool FindTemperature(const HwmShareBlock* block, const wchar_t* name, bool last, int32_t* degrees) {
    if (!block) return false;
    bool found = false;
    int n = TemperatureCount(*block);
    for (int i = 0; i < n; ++i) {
        if (!SameName(RecordName(block->temps[i].head), name)) continue;
        *degrees = block->temps[i].temperature;
        found = true;
        if (!last) break;
    }
    return found;
}

void PresetTemperatures(const HwmShareBlock* block, int32_t* cpu, int32_t* system) {
    *cpu = 0;
    *system = 0;
    // With several records of one name the last one wins. A missing record leaves the 0 set above,
    // since FindTemperature writes only on a match.
    FindTemperature(block, L"CPU", true, cpu);
    FindTemperature(block, L"SYSTEM", true, system);
}

DialogLayout LayoutFor(uint32_t boardType) {
    DialogLayout l;
    // Only board type 1 has a PCIe slider. Its 45 pixels move the viewer's bottom from 231 to 276
    // and the panel's top from 233 to 278, keeping the gap of 2.
    int n = boardType == 1 ? 1 : 0;
    l.pcieSliders = n;
    l.viewer = {60, 110, 280, 231 + 45 * n};
    l.baseSlider = {280, 176, 460, 196};
    l.baseDown = {280, 156, 320, 176};
    l.baseUp = {420, 156, 460, 176};
    l.baseValue = {320, 152, 420, 172};
    l.pcieSlider = {280, 256, 460, 276};
    l.pcieDown = {280, 236, 320, 256};
    l.pcieUp = {420, 236, 460, 256};
    l.pcieValue = {320, 232, 420, 252};
    l.panel = {60, 233 + 45 * n, 460, 590};
    return l;
}

bool BaseSliderRange(uint32_t boardType, int* low, int* high) {
    switch (boardType) {
        case 1: *low = 200; *high = 999; return true;
        case 2: *low = 100; *high = 300; return true;
        case 4: *low = 133; *high = 300; return true;
        default: return false;
    }
}

// The gap between the two arrows, above the slider: the base slider {280, 176, 460, 196} gives
// {320, 152, 420, 176}, which covers baseValue.
RECT ValueBand(const RECT& slider) { return {slider.left + 40, slider.top - 24, slider.right - 40, slider.top}; }

int32_t AnswerRailQuery(oc::CMBTypeManager* model, LPARAM lParam) {
    if (!model || model->RailCount() == 0) return -1;
    // The item is the low byte and the code the high word: 0x04B00003 is item 3, code 1200. An
    // item the model does not accept is answered with the lParam itself.
    uint8_t item = static_cast<uint8_t>(lParam & 0xFF);
    uint16_t code = static_cast<uint16_t>((static_cast<DWORD>(lParam) >> 16) & 0xFFFF);
    if (!model->IsRemoteRailItem(item)) return static_cast<int32_t>(lParam);
    return model->SetRailFromRemote(item, code, false);
}

int32_t SetRailFromRequest(oc::CMBTypeManager* model, LPARAM lParam) {
    if (!model) return -1;
    uint8_t item = static_cast<uint8_t>(lParam & 0xFF);
    uint16_t code = static_cast<uint16_t>((static_cast<DWORD>(lParam) >> 16) & 0xFFFF);
    return model->SetRailFromRemote(item, code, true);
}

int RequestedBaseClock(LPARAM lParam) { return static_cast<int>(static_cast<DWORD>(lParam) / 100); }

void ApplyReading(ViewerTexts* t, const oc::ClockReading& r, const std::wstring& cpuName) {
    // A base clock of -1.0 keeps the processor texts of the last good reading; the other texts are
    // replaced each time.
    if (r.baseClock != -1.0) {
        t->cpu = FormatString(L"%4.2f MHz", r.cpuClock);
        t->base = FormatString(L"%4.2f X %2.1f", r.baseClock, r.multiplier);
    }
    t->memory = FormatString(L"%d MHz", r.memoryClock);
    t->pcie[0] = FormatString(L"%d MHz", r.pcieClock);
    t->pcie[1] = r.pcieClock2 == -1 ? std::wstring() : FormatString(L"%d MHz", r.pcieClock2);
    t->name = cpuName;
}

std::wstring ViewerText(const ViewerTexts& t, const std::wstring& memoryLabel, const std::wstring& pcieLabel,
                        int pcieRows) {
    std::wstring s = t.name + L"\n" + t.cpu + L"\n" + t.base + L"\n" + memoryLabel + t.memory;
    for (int i = 0; i < pcieRows && i < 2; ++i) s += L"\n" + (i == 0 ? pcieLabel : std::wstring()) + t.pcie[i];
    return s;
}

}  // namespace octool
