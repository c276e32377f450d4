// The tools behind the bar's six rows: finding, showing, starting and
// closing them.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct ToolSlot {
    const wchar_t* title;        // main window title (dialog class "#32770")
    const wchar_t* path;         // below the panel folder
    const wchar_t* exitMessage;  // registered exit message name
    const wchar_t* missingText;  // "Cannot find ..."
    const wchar_t* failedText;   // "... cannot be executed due to \nintialization fail."
};

// Slot 0-5 for a board type; null for slot 4 on a board type without a fifth tool.
const ToolSlot* GetToolSlot(int slot, int boardType);

enum class ShowOrStartResult { Shown, Started, Missing, StartFailed, NoTool };

// Shows the slot's running tool, or starts it with the launch token.
// Messages for a missing or failing program are shown by the caller.
ShowOrStartResult ShowOrStartTool(int slot, int boardType, const std::wstring& panelFolder, HANDLE driverHandle);

// The top-level "#32770" windows of a slot's running tool: every one of a
// process that runs the slot's program (its main window, and its message
// boxes, which carry the program's name or another caption and may come
// before the main window exists), and those with the slot's title, unless
// another tool of the bar shows it (the light editor's box captioned
// "Overclocking"). programOf gives the program file name of a window's
// process, empty when unknown.
std::vector<HWND> FindToolWindows(const ToolSlot& tool, const std::function<std::wstring(HWND)>& programOf);

// Asks every running tool to close with its own exit message, posted to each
// of its windows every 500 ms, giving up on a tool after maxRounds rounds.
void CloseToolWindows(int boardType, int maxRounds = 10);
