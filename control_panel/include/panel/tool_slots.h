// The tools behind the bar's six rows: finding, showing, starting and
// closing them.
#pragma once

#include <windows.h>

#include <string>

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

// Asks every running tool to close with its own exit message, every 500 ms,
// giving up on a tool after maxRounds rounds.
void CloseToolWindows(int boardType, int maxRounds = 10);
