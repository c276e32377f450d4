// Message boxes ("#32770" dialogs with a Static text) of another process.
#pragma once

#include <windows.h>

#include <string>

namespace test_support {

// A "#32770" dialog of the process owned by a window of class ownerClass.
HWND FindOwnedDialog(DWORD pid, const wchar_t* ownerClass);
// The visible message box (by its shape, as IsMessageBoxWindow of
// common_ui/tool_window.h tells it) of the process, its Static texts
// joined in text; with a caption, only a box of that caption.
HWND FindMessageBox(DWORD pid, std::wstring* text, const wchar_t* caption = nullptr);
// Presses the box's first button as a user would (IDOK when it has none).
void PressButton(HWND box);
// Presses the box's button of that id (IDYES, IDNO, IDCANCEL, ...); false
// when the box has no such button.
bool PressButton(HWND box, int id);
// The box's caption.
std::wstring BoxCaption(HWND box);

}  // namespace test_support
