/*
 * Drives the X server's pointer and keyboard by running xdotool commands through RunUnix. An
 * action made of several commands stops at the first that fails.
 */
#include "test_support/x_input.h"

#include "test_support/unix.h"

namespace test_support {
namespace xinput {

bool Xdotool(const std::string& arguments, std::string* output) {
    UnixRun r = RunUnix("xdotool " + arguments, 30000);
    if (output) *output = r.output;
    return r.finished && r.status == 0;
}

bool MoveTo(int x, int y) { return Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y)); }

bool Click() { return Xdotool("click 1"); }

bool ClickAt(int x, int y) { return MoveTo(x, y) && Click(); }

bool Key(const std::string& name) { return Xdotool("key " + name); }

bool Wheel(int x, int y, int notches) {
    if (!MoveTo(x, y)) return false;
    // X delivers the wheel as buttons 4 and 5, one click a notch: -3 clicks button 5 three times,
    // 0 only moves the pointer.
    const char* button = notches > 0 ? "4" : "5";
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i)
        if (!Xdotool(std::string("click ") + button)) return false;
    return true;
}

}  // namespace xinput
}  // namespace test_support
