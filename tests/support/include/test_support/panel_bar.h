// The control panel's launcher bar, driven as a user drives it with the mouse.
#pragma once

#include <windows.h>

#include <string>

namespace test_support {

// The bar: the dialog owned by the panel's hidden "HaldenPanel2Class" window.
HWND FindPanelBar(DWORD panelPid);
// Pixels of the caption (yellow on metal) that the bar's head shows while a
// row is hovered, read from the screen.
int BarCaptionPixels(HWND bar);
// Hovers row k until its caption shows. The bar slides off the edge while
// the cursor is away: the cursor at the edge brings it back. A move that the
// bar's slide or return made miss the row is made again, as a user moves the
// mouse again. Empty when hovered, else what failed.
std::string HoverBarRow(HWND bar, int k);
// The same, then a click on the row.
std::string ClickBarRow(HWND bar, int k);
// Clicks the close button at the bar's foot; empty when clicked, else what
// failed.
std::string ClickBarCloseButton(HWND bar);

}  // namespace test_support
