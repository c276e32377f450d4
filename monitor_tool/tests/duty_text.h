// Reads the duty cycle that a fan row shows from the pixels of its duty text,
// the way a person reads it off the screen: the percent whose text "N %",
// drawn in the rows' font and colour centred in a rectangle of that size,
// covers exactly the pixels of that colour there. Only pixels of the colour
// itself are compared, so the background under the text does not matter.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "monitor_tool/transparent_list.h"
#include "test_support/input.h"

namespace dutytext {

// The rows' font as the monitor's panels set it.
inline HFONT CreateRowFont() { return CTransparentListBox::CreateItemFont(L"Arial"); }

// The colour of limits, mode and duty texts, as 0x00RRGGBB pixels.
constexpr DWORD kDutyPixel = 0x0A0AFF;

// Pixels (0x00RRGGBB, top-down) of "N %" drawn as a row draws its duty text
// into a w x h rectangle over black.
inline std::vector<DWORD> DrawDuty(int percent, int w, int h, HFONT font) {
    return test_support::PaintedPixels(w, h, [&](HDC dc) {
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0xFF0A0A);  // kDutyPixel as a COLORREF
        std::wstring text = std::to_wstring(percent) + L" %";
        RECT r = {0, 0, w, h};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, oldFont);
    });
}

// The percent 0..100 shown by the pixels of a w x h duty text rectangle, or
// -1 when no percent's text matches them.
inline int ReadDuty(const std::vector<DWORD>& pixels, int w, int h, HFONT font) {
    if (w <= 0 || h <= 0 || pixels.size() < static_cast<size_t>(w) * h) return -1;
    bool any = false;
    for (DWORD p : pixels) any = any || (p & 0xFFFFFF) == kDutyPixel;
    if (!any) return -1;
    for (int percent = 0; percent <= 100; ++percent) {
        std::vector<DWORD> drawn = DrawDuty(percent, w, h, font);
        bool same = true;
        for (size_t i = 0; same && i < drawn.size(); ++i)
            same = (drawn[i] == kDutyPixel) == ((pixels[i] & 0xFFFFFF) == kDutyPixel);
        if (same) return percent;
    }
    return -1;
}

}  // namespace dutytext
