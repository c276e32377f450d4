/*
 * Maps a slot number and board type to the record of one tool, and uses that record to show, start
 * or close the tool. ShowOrStartTool brings a running tool's window to the front and starts the
 * program only when no such window is found. CloseToolWindows goes through the slots and posts
 * each tool's exit message to its windows in rounds until none is left or the rounds run out. Both
 * depend on GetToolSlot, so they need the same board type to reach the same tool in slot 4.
 */
#include "panel/tool_slots.h"

#include "panel/launch_token.h"

#include <common_ui/helpers.h>
#include <common_ui/tool_window.h>
#include <panel_shared.h>

#include <unordered_map>

namespace {

// The order matters: GetToolSlot uses entries 0 to 3 for the slots of the same number and entry 4
// for slot 5. Paths are relative to the panel's folder.
const ToolSlot kSlots[] = {
    {HP_TITLE_HWM, L"KCHHWM\\kchhwm.exe", HP_MSG_EXIT_HWM, L"Cannot find kchhwm.exe",
     L"kchhwm.exe cannot be executed due to \nintialization fail."},
    {HP_TITLE_OC, L"KCHOC\\Overclocking.exe", HP_MSG_EXIT_OC, L"Cannot find Overclocking.exe",
     L"Overclocking.exe cannot be executed due to \nintialization fail."},
    {HP_TITLE_LIGHT, L"Corvex Light\\CorvexLight.exe", HP_MSG_EXIT_LIGHT, L"Cannot find CorvexLight.exe",
     L"CorvexLight.exe cannot be executed due to \nintialization fail."},
    {HP_TITLE_CXOCPANEL, L"CxOcPanel\\CxOcPanel.exe", HP_MSG_EXIT_CXOCPANEL, L"Cannot find CxOcPanel.exe",
     L"CxOcPanel.exe cannot be executed due to \nintialization fail."},
    {HP_TITLE_CONFIG, L"Kvcxhncfg\\Kvcxhncfg.exe", HP_MSG_EXIT_CONFIG, L"Cannot find Kvcxhncfg.exe",
     L"Kvcxhncfg.exe cannot be executed due to \nintialization fail."},
};
const ToolSlot kVestrel = {HP_TITLE_VESTREL, L"Vestrel\\Vestrel.exe", HP_MSG_EXIT_VESTREL,
                           L"Cannot find Vestrel.exe", L"Vestrel.exe cannot be executed due to \nintialization fail."};
const ToolSlot kOcDeck = {HP_TITLE_OCDECK, L"OCDeck\\KvOcDeck.exe", HP_MSG_EXIT_OCDECK, L"Cannot find OCDeck.exe",
                          L"OCDeck.exe cannot be executed due to \nintialization fail."};

}  // namespace

// Slot 5 gives kSlots[4], slot 4 with board type 3 gives kOcDeck, and slot 4 with board type 0
// gives null, as does any slot outside 0 to 5. The records are static, so callers may keep the
// pointer and must not free it.
const ToolSlot* GetToolSlot(int slot, int boardType) {
    if (slot >= 0 && slot <= 3) return &kSlots[slot];
    if (slot == 5) return &kSlots[4];
    if (slot == 4) {
        if (boardType == 1) return &kVestrel;
        if (boardType >= 2 && boardType <= 4) return &kOcDeck;
    }
    return nullptr;
}

ShowOrStartResult ShowOrStartTool(int slot, int boardType, const std::wstring& panelFolder, HANDLE driverHandle) {
    const ToolSlot* tool = GetToolSlot(slot, boardType);
    if (!tool) return ShowOrStartResult::NoTool;
    if (HWND running = FindToolMainWindow(tool->title)) {
        // A shown window may be minimised or under another window; the user
        // clicked for it, so bring it back and to the front.
        ShowWindow(running, IsIconic(running) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(running);
        return ShowOrStartResult::Shown;
    }
    // Plain joining, so panelFolder must end with a backslash.
    std::wstring path = panelFolder + tool->path;
    if (!FileExists(path)) return ShowOrStartResult::Missing;
    // The panel neither waits for the tool nor watches it.
    return StartToolWithToken(path, driverHandle, SW_SHOW) ? ShowOrStartResult::Started
                                                            : ShowOrStartResult::StartFailed;
}

namespace {

// Holds references to the arguments of FindToolWindows, so it must not outlive that call.
struct ToolWindowSearch {
    const ToolSlot& tool;
    const std::function<std::wstring(HWND)>& programOf;
    std::vector<HWND> found;
};

// Returns TRUE on each path, since FALSE would stop the enumeration before all windows were seen.
BOOL CALLBACK CollectToolWindow(HWND w, LPARAM param) {
    auto* s = reinterpret_cast<ToolWindowSearch*>(param);
    wchar_t cls[16] = {};
    if (!GetClassNameW(w, cls, 16) || wcscmp(cls, HP_DIALOG_CLASS) != 0) return TRUE;
    const std::wstring program = s->programOf(w);
    // The program name decides first, whatever the title, which also catches a tool's message
    // boxes. The title is the fallback for windows of other or unknown programs, except those
    // IsSystemProgram recognises.
    bool mine = _wcsicmp(program.c_str(), ProgramFileName(s->tool.path)) == 0;
    if (!mine && !IsSystemProgram(program)) {
        // By title, as FindWindowW compares it.
        wchar_t title[64] = {};
        GetWindowTextW(w, title, 64);
        mine = _wcsicmp(title, s->tool.title) == 0;
    }
    if (mine) s->found.push_back(w);
    return TRUE;
}

}  // namespace

std::vector<HWND> FindToolWindows(const ToolSlot& tool, const std::function<std::wstring(HWND)>& programOf) {
    ToolWindowSearch search = {tool, programOf, {}};
    // EnumWindows calls back before it returns, so passing the address of a local is enough.
    EnumWindows(CollectToolWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A message box of a tool can carry the tool's title and hide its window
// from FindWindowW, or carry another caption while no window of the tool
// exists yet: the exit message goes to each window of the tool.
void CloseToolWindows(int boardType, int maxRounds) {
    for (int slot = 0; slot < 6; ++slot) {
        const ToolSlot* tool = GetToolSlot(slot, boardType);
        if (!tool) continue;
        // The system gives the same number to every process that registers the same string, so a
        // tool that registers it recognises the message.
        UINT message = RegisterWindowMessageW(tool->exitMessage);
        // Each round that finds a window costs half a second: with maxRounds 3, a tool that stays
        // open takes 1.5 seconds before the next slot has its turn. With 0 nothing is posted.
        for (int round = 0; round < maxRounds; ++round) {
            // Taken anew each round, so that processes started or ended during the sleep are
            // accounted for. A window whose process is not in the list gets an empty program name.
            const std::unordered_map<DWORD, std::wstring> programs = RunningPrograms();
            std::vector<HWND> windows = FindToolWindows(*tool, [&](HWND w) {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                auto it = programs.find(pid);
                return it == programs.end() ? std::wstring() : it->second;
            });
            if (windows.empty()) break;
            // Posted rather than sent, so a tool that has stopped responding cannot block the
            // panel.
            for (HWND w : windows) PostMessageW(w, message, 0, 0);
            Sleep(500);
        }
    }
}
