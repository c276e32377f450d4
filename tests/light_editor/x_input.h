// Input a person makes, through the X server: Debian's xdotool on the
// display of the test's Wine session, so that Wine gets it the way it gets
// a real keyboard and mouse (not SendInput inside Wine).
#pragma once

#include <string>

namespace xinput {

// Runs "xdotool <arguments>" and waits until it has ended; false when it
// could not be started, did not end within the bound or failed.
bool Xdotool(const std::string& arguments);

// Screen pixels are the X screen's: the session runs without a desktop
// window of Wine's.
bool MoveTo(int x, int y);
// The left button pressed and released at that point.
bool ClickAt(int x, int y);
// One key by its X name, e.g. "Escape", "Down", "Return".
bool Key(const std::string& name);
// Wheel notches at that point: up when positive, down when negative.
bool Wheel(int x, int y, int notches);

}  // namespace xinput
