/*
 * Maps the ten LEDs of the ring between their screen squares and the bits of a step cell, and
 * turns speed codes into periods, pictures and text. The rectangle tables and the bit table share
 * one LED index, so their order must stay in step. A cell uses bits 0 to 9, and speed codes run
 * from 1, the fastest, to 5.
 */
#include "light_editor/led_ring.h"

#include "light_editor/resource.h"

namespace light {

const int kLedBit[10] = {7, 8, 9, 0, 6, 1, 5, 4, 3, 2};

const RECT kDemoLedRects[10] = {
    {10, 10, 22, 22},   {120, 10, 132, 22},   {190, 10, 202, 22},   {342, 10, 354, 22},   {10, 154, 22, 166},
    {342, 154, 354, 166}, {10, 210, 22, 222}, {120, 210, 132, 222}, {190, 210, 202, 222}, {342, 210, 354, 222},
};

const RECT kEditorLedRects[10] = {
    {10, 10, 22, 22},    {80, 10, 92, 22},     {164, 10, 176, 22},   {234, 10, 246, 22},   {10, 108, 22, 120},
    {234, 108, 246, 120}, {10, 152, 22, 164},  {80, 152, 92, 164},   {164, 152, 176, 164}, {234, 152, 246, 164},
};

// The LED index must be 0 to 9. LED 3 is bit 0, so switching it off in 0x005 gives 0x004;
// switching off also clears bits above 9.
WORD SetLedInCell(WORD cell, int led, bool on) {
    const WORD bit = static_cast<WORD>(1u << kLedBit[led]);
    if (on) return static_cast<WORD>(cell | bit);
    return static_cast<WORD>(cell & (0x3FF & ~bit));
}

// Zero means no valid speed, and the simulation then sets no timer.
UINT SpeedPeriodMs(int code) {
    switch (code) {
        case 1: return 18;
        case 2: return 47;
        case 3: return 136;
        case 4: return 200;
        case 5: return 322;
        default: return 0;
    }
}

int StepSpeedCode(int code, int delta) {
    int next = code + delta;
    return next < 1 ? 1 : next > 5 ? 5 : next;
}

UINT SpeedImageId(int code, bool enabled) {
    if (!enabled || code < 1 || code > 5) return IDB_SPEED_NONE;
    // Ids fall as the code rises: code 3 gives IDB_SPEED_1 - 2.
    return static_cast<UINT>(IDB_SPEED_1 + 1 - code);
}

LPCWSTR SpeedText(int code) {
    switch (code) {
        case 1: return L"Fastest";
        case 2: return L"Faster";
        case 3: return L"Normal";
        case 4: return L"Slower";
        case 5: return L"Slowest";
        default: return L"";
    }
}

void PaintLeds(HDC dc, const RECT (&rects)[10], WORD mask) {
    HBRUSH lit = ::CreateSolidBrush(kLedLit);
    HBRUSH unlit = ::CreateSolidBrush(kLedUnlit);
    HBRUSH frame = ::CreateSolidBrush(kLedFrame);
    for (int i = 0; i < 10; ++i) {
        ::FillRect(dc, &rects[i], (mask >> kLedBit[i]) & 1 ? lit : unlit);
        ::FrameRect(dc, &rects[i], frame);
    }
    ::DeleteObject(lit);
    ::DeleteObject(unlit);
    ::DeleteObject(frame);
}

}  // namespace light
