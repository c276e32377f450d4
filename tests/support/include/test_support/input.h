// Real mouse input and screen pixels for tests that drive programs as a user.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace test_support {

// One absolute mouse move event to screen pixel (x, y).
void SendMouseMove(int x, int y);
// Moves the pointer through the X server, as a person moves the mouse, and
// waits until Wine's cursor has settled there (in a Wine desktop at the
// screen's origin the X screen's pixels are Wine's). A move that Wine makes
// itself (SendInput, SetCursorPos) warps the X pointer, and a thread that
// got that warp's pointer events (in the virtual desktop: the moving
// thread and the desktop window's, or the process whose window lay under
// it) may report its spot late and move the cursor back, where the next
// click then lands. A move that does not stay is made again (20 tries).
// False when it never stays.
bool MoveCursorTo(int x, int y);
// The same with SetCursorPos, which Wine makes itself: no mouse message
// reaches a window.
bool SetCursorAt(int x, int y);
// The same with a mouse move event that Wine makes itself (SendInput), as a
// program that drives the mouse does.
bool InjectCursorTo(int x, int y);
// A left button press and release where the cursor is.
void SendClick();
// The left button pressed, or released, where the cursor is (a drag between).
void SendLeftDown();
void SendLeftUp();
// Shift pressed (true) or released (false) on the keyboard.
void HoldShift(bool down);
// Keys pressed in order and released in reverse, e.g. {VK_MENU, VK_F4}.
void SendKeys(std::initializer_list<WORD> chord);

// Pixels (0x00RRGGBB, top-down) of what paint draws into a cx x cy 32-bit
// bitmap that starts black.
std::vector<DWORD> PaintedPixels(int cx, int cy, const std::function<void(HDC)>& paint);
// Pixels (0x00RRGGBB) of a block of the screen.
std::vector<DWORD> CaptureScreen(int x, int y, int cx, int cy);
// Pixels of colour c inside the screen rectangle.
int CountColour(const RECT& screen, COLORREF c);
// The whole screen as a 32-bit top-down BMP file.
bool SaveScreen(const std::wstring& path);
// A block of the screen (a window's rectangle) as such a file.
bool SaveScreenRect(const RECT& screen, const std::wstring& path);
// Waits until a block of the screen shows the same pixels twice, pollMs
// apart (what was painted has reached the screen); false after boundMs.
// pumpMessages lets windows of the calling thread paint meanwhile.
bool WaitUntilStill(const RECT& screen, DWORD boundMs, bool pumpMessages, DWORD pollMs = 100);

}  // namespace test_support
