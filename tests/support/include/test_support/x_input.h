// Input a person makes, through the X server: Debian's xdotool on the
// session's display, so that Wine gets it the way it gets a real keyboard
// and mouse (not SendInput inside Wine).
#pragma once

#include <string>

namespace test_support {
namespace xinput {

// Runs "xdotool <arguments>"; true when it ran and succeeded within the
// bound. A failure's output lands in *output when asked for.
bool Xdotool(const std::string& arguments, std::string* output = nullptr);

// X screen pixels: the same as Wine's while no desktop window of Wine's
// lies elsewhere than at the screen's origin.
bool MoveTo(int x, int y);
// The left button pressed and released where the pointer is.
bool Click();
bool ClickAt(int x, int y);
// One key by its X name, e.g. "Escape", "Down", "Return".
bool Key(const std::string& name);
// Wheel notches at that point: up when positive, down when negative.
bool Wheel(int x, int y, int notches);

}  // namespace xinput
}  // namespace test_support
