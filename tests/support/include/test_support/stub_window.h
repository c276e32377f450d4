// The window of a program that stands in for a tool: peers find a tool by
// its dialog's title, so a dialog with nothing but that caption will do.
#pragma once

#include <windows.h>

namespace test_support {

// A dialog of class "#32770" titled title, made from a template in memory;
// hidden until shown. Null when it cannot be made.
HWND CreateTitledDialog(const wchar_t* title, DLGPROC proc, LPARAM param = 0, DWORD style = WS_POPUP | WS_CAPTION,
                        short cx = 120, short cy = 40);
// The calling thread's message loop, until WM_QUIT.
void RunMessageLoop();

}  // namespace test_support
