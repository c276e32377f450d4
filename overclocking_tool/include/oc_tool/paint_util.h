// Drawing helpers shared by the overclocking dialog's windows: its fonts and
// the frame's body row stretched under a child window (the memory canvas
// they draw into comes with the skinned frame).
#pragma once

#include <windows.h>

#include "common_ui/skin_frame.h"
#include "fx/fx.h"

namespace octool {

// Verdana of the given point size for the device context's resolution, in
// the dialog's font parameters (weight 400, default character set, stroke
// precision, draft quality, variable pitch).
HFONT CreateVerdana(HDC dc, int points);
// The same font as base with only its height changed; Verdana when base has none.
HFONT ResizedFont(const CFont& base, HDC dc, int points);

// The body row (bitmap 130) stretched over (0, 0)-(width, height) of dc,
// taken from the columns under `wnd` in the main window; false when a GDI
// step fails. Without the bitmap the area is filled with the body's dark.
bool DrawBodyStrip(HDC dc, HWND wnd, int width, int height);

}  // namespace octool
