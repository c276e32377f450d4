#include "panel/tool_slots.h"

#include "panel/launch_token.h"

#include <common_ui/helpers.h>
#include <panel_shared.h>

namespace {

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
    if (HWND running = FindWindowW(HP_DIALOG_CLASS, tool->title)) {
        // A shown window may be minimised or under another window; the user
        // clicked for it, so bring it back and to the front.
        ShowWindow(running, IsIconic(running) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(running);
        return ShowOrStartResult::Shown;
    }
    std::wstring path = panelFolder + tool->path;
    if (!FileExists(path)) return ShowOrStartResult::Missing;
    // The panel neither waits for the tool nor watches it.
    return StartToolWithToken(path, driverHandle, SW_SHOW) ? ShowOrStartResult::Started
                                                            : ShowOrStartResult::StartFailed;
}

void CloseToolWindows(int boardType, int maxRounds) {
    for (int slot = 0; slot < 6; ++slot) {
        const ToolSlot* tool = GetToolSlot(slot, boardType);
        if (!tool) continue;
        UINT message = RegisterWindowMessageW(tool->exitMessage);
        for (int round = 0; round < maxRounds; ++round) {
            HWND window = FindWindowW(HP_DIALOG_CLASS, tool->title);
            if (!window) break;
            PostMessageW(window, message, 0, 0);
            Sleep(500);
        }
    }
}
