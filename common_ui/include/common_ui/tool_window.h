// Finding another tool of the system to talk to it. Every tool's main
// window is a top-level dialog ("#32770") with the tool's caption, and so
// is every message box the tool shows (it carries the program's name): a
// search by caption alone finds whichever is on top, and a request sent to
// a box is answered 0 by the box. The main window is the dialog that is
// owned by no window and is no message box, in the tool's own program (or
// in a program that is none of the system's, which then stands for the
// tool).
#pragma once

#include <windows.h>

#include <string>
#include <unordered_map>

// The main window of the tool with this caption (one of the HP_TITLE_
// names; compared without regard to case, as FindWindow does), or null
// while there is none.
HWND FindToolMainWindow(const wchar_t* title);

// A message box: a dialog holding only its text (the static control
// 0xFFFF), an icon and its push buttons.
bool IsMessageBoxWindow(HWND window);

// The file name at the end of a path.
const wchar_t* ProgramFileName(const wchar_t* path);
// One of the system's program files: a tool's or the panel's.
bool IsSystemProgram(const std::wstring& program);
// The program file name of every process that runs now, by process id.
std::unordered_map<DWORD, std::wstring> RunningPrograms();
