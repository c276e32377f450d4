// The common Open and Save As dialogs of another program, answered as a
// user would: the path put into the file name box, then its OK button.
#pragma once

#include <windows.h>

#include <string>

namespace test_support {

// A visible file dialog ("#32770" with a file name box) of the process.
HWND FindFileDialog(DWORD pid);
// Puts path into the dialog's file name box and presses its OK ("Save" or
// "Open") button. False when the dialog has no file name box.
bool TypePathAndConfirm(HWND dialog, const std::wstring& path);
// Presses the dialog's Cancel button.
void CancelFileDialog(HWND dialog);

}  // namespace test_support
