// The slot table: which tool each row stands for on each board type.
#include "panel/tool_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

struct SlotCase {
    int slot;
    int boardType;
    const wchar_t* title;
    const wchar_t* path;
    const wchar_t* exitMessage;
    const wchar_t* missing;
    const wchar_t* failed;
};

const SlotCase kSlots[] = {
    {0, 1, L"Hardware Monitors", L"KCHHWM\\kchhwm.exe", L"ExitKVCXHNHWMMsg", L"Cannot find kchhwm.exe",
     L"kchhwm.exe cannot be executed due to \nintialization fail."},
    {1, 2, L"Overclocking", L"KCHOC\\Overclocking.exe", L"ExitKVCXHNOCMsg", L"Cannot find Overclocking.exe",
     L"Overclocking.exe cannot be executed due to \nintialization fail."},
    {2, 4, L"Corvex Light", L"Corvex Light\\CorvexLight.exe", L"ExitKorLightMsg", L"Cannot find CorvexLight.exe",
     L"CorvexLight.exe cannot be executed due to \nintialization fail."},
    {3, 1, L"CXOCPanel", L"CxOcPanel\\CxOcPanel.exe", L"ExitKVCXHOOCPMsg", L"Cannot find CxOcPanel.exe",
     L"CxOcPanel.exe cannot be executed due to \nintialization fail."},
    {4, 1, L"VoltageCalibration", L"Vestrel\\Vestrel.exe", L"ExitVestrelMsg", L"Cannot find Vestrel.exe",
     L"Vestrel.exe cannot be executed due to \nintialization fail."},
    {4, 2, L"OC  Deck Utility", L"OCDeck\\KvOcDeck.exe", L"Ondrell Exit_CXHCONFIG_MSG", L"Cannot find OCDeck.exe",
     L"OCDeck.exe cannot be executed due to \nintialization fail."},
    {4, 3, L"OC  Deck Utility", L"OCDeck\\KvOcDeck.exe", L"Ondrell Exit_CXHCONFIG_MSG", L"Cannot find OCDeck.exe",
     L"OCDeck.exe cannot be executed due to \nintialization fail."},
    {4, 4, L"OC  Deck Utility", L"OCDeck\\KvOcDeck.exe", L"Ondrell Exit_CXHCONFIG_MSG", L"Cannot find OCDeck.exe",
     L"OCDeck.exe cannot be executed due to \nintialization fail."},
    {5, 4, L"Configuration", L"Kvcxhncfg\\Kvcxhncfg.exe", L"ExitKVCXHNConfigMsg", L"Cannot find Kvcxhncfg.exe",
     L"Kvcxhncfg.exe cannot be executed due to \nintialization fail."},
};

TEST(ToolSlots, Table) {
    for (const SlotCase& c : kSlots) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " board " << c.boardType);
        const ToolSlot* t = GetToolSlot(c.slot, c.boardType);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->title, c.title);
        EXPECT_STREQ(t->path, c.path);
        EXPECT_STREQ(t->exitMessage, c.exitMessage);
        EXPECT_STREQ(t->missingText, c.missing);
        EXPECT_STREQ(t->failedText, c.failed);
    }
    // No fifth tool on a board type outside 1 to 4; no slot outside 0 to 5.
    EXPECT_EQ(GetToolSlot(4, 0), nullptr);
    EXPECT_EQ(GetToolSlot(4, 5), nullptr);
    EXPECT_EQ(GetToolSlot(-1, 1), nullptr);
    EXPECT_EQ(GetToolSlot(6, 1), nullptr);
    EXPECT_NE(GetToolSlot(0, 7), nullptr);
}

TEST(ToolSlots, MissingProgramAndNoTool) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"hp_no_tools\\";
    EXPECT_EQ(ShowOrStartTool(1, 1, folder, nullptr), ShowOrStartResult::Missing);
    EXPECT_EQ(ShowOrStartTool(4, 9, folder, nullptr), ShowOrStartResult::NoTool);
}

// Which windows the close loop asks to end a tool: by the program its process
// runs, or by title where no other tool of the bar shows that title.
TEST(ToolSlots, WindowsOfARunningTool) {
    struct Window {
        const wchar_t* cls;
        const wchar_t* title;
        const wchar_t* program;  // of its process; "" unknown (a peer standing in)
        int slot;                // whose window the close loop takes it for; -1 none
    };
    const Window cases[] = {
        {L"#32770", L"Overclocking", L"", 1},                       // found by title
        {L"#32770", L"OVERCLOCKING", L"", 1},                       // as FindWindowW compares
        {L"#32770", L"Overclocking", L"Overclocking.exe", 1},       // its box or its window
        {L"#32770", L"Overclocking", L"CorvexLight.exe", 2},        // the light editor's box
        {L"#32770", L"Vestrel", L"Vestrel.exe", 4},                 // a box before the window
        {L"#32770", L"", L"kchhwm.exe", 0},
        {L"#32770", L"Cannot find", L"Notepad.exe", -1},
        {L"Static", L"Overclocking", L"", -1},                      // not a dialog
        {L"#32770", L"Hardware Monitors", L"Overclocking.exe", 1},  // the program counts
    };
    std::map<HWND, std::wstring> programs;
    std::vector<HWND> made;
    for (const Window& c : cases) {
        HWND w = CreateWindowExW(0, c.cls, c.title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        made.push_back(w);
        programs[w] = c.program;
    }
    auto programOf = [&](HWND w) {
        auto it = programs.find(w);
        return it == programs.end() ? std::wstring(L"?") : it->second;
    };
    for (int slot = 0; slot < 6; ++slot) {
        std::vector<HWND> found = FindToolWindows(*GetToolSlot(slot, 1), programOf);
        for (size_t i = 0; i < made.size(); ++i) {
            bool listed = std::find(found.begin(), found.end(), made[i]) != found.end();
            EXPECT_EQ(listed, cases[i].slot == slot) << "slot " << slot << ", window " << i;
        }
    }
    for (HWND w : made) DestroyWindow(w);
}

}  // namespace
