// Process-wide state of the hardware monitor tool: what start-up takes from
// the launch token and the system, and what the window classes share.
#pragma once

#include <windows.h>

#include <string>

#include "hwm_records.h"

namespace hwmtool {

// Per page: how far the detail columns have slid in, and whether they are
// open. Written on the window thread, read while rows are drawn.
struct PageDetail {
    volatile LONG offset;  // 0 .. kDetailOffsetMax
    volatile LONG shown;   // 1 once the detail view is open
};

struct ToolState {
    HANDLE instanceMutex = nullptr;
    HANDLE driver = nullptr;   // third field of the launch token
    std::wstring toolFolder;   // ends in a backslash
    HMODULE library = nullptr;  // kchhmw
    UINT exitMessage = 0;       // "ExitKVCXHNHWMMsg"
    HANDLE mapping = nullptr;   // KVCXHNHWMINFO
    HwmShareBlock* block = nullptr;
    // Frame bitmaps 129 (head), 130 (body strip), 131 (tail), kept until the end.
    HBITMAP frameHead = nullptr;
    HBITMAP frameBody = nullptr;
    HBITMAP frameTail = nullptr;
    PageDetail pages[3] = {};
    // Set when the polling thread did not end in time: its records, the
    // library's model and the library itself are then left alone.
    volatile LONG pollerStuck = 0;
};

ToolState& Tool();

// Page index (0 voltages, 1 fans, 2 temperatures) of a page panel id, -1 for others.
int PageOfPanelId(int panelId);

}  // namespace hwmtool
