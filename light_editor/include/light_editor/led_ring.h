// The ring of ten LEDs as the editor's views draw it: which mask bit each
// LED shows, where it sits in each view, its colours, and the speed codes.
#pragma once

#include <windows.h>

namespace light {

// LED i of the views (read left to right, top row first) shows mask bit
// kLedBit[i]; read clockwise from the top right the bits run 0 to 9.
extern const int kLedBit[10];
// Rectangles in the client area of the simulation view and the LED editor.
extern const RECT kDemoLedRects[10];
extern const RECT kEditorLedRects[10];

const COLORREF kLedLit = 0x00FFFF;
const COLORREF kLedUnlit = 0xFF0A0A;
const COLORREF kLedFrame = 0x0000FF;
// The editor's panel colour, also what the ring views show without a picture.
const COLORREF kPanelColour = 0x6B524A;

// Switching an LED on sets its bit; switching it off keeps only the other
// nine LEDs' bits (bits 10-15 go too).
WORD SetLedInCell(WORD cell, int led, bool on);

// Step period of a speed code: 18, 47, 136, 200, 322 ms for 1..5; 0 (no
// timer) for any other code.
UINT SpeedPeriodMs(int code);
// One step of an arrow (+1 slower, -1 faster), then kept within 1..5.
int StepSpeedCode(int code, int delta);
// The speed picture's resource and the text shown for a code.
UINT SpeedImageId(int code, bool enabled);
LPCWSTR SpeedText(int code);

// Fills each LED of the table lit or unlit by its bit of mask, framed in red.
void PaintLeds(HDC dc, const RECT (&rects)[10], WORD mask);

}  // namespace light
