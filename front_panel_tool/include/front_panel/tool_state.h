// Program-wide state of CxOcPanel: what start-up fills and the window uses.
#pragma once

#include <windows.h>

#include <string>

#include "common_ui/png_image.h"
#include "front_panel/menu.h"
#include "hwm_records.h"
#include "panel_shared.h"

namespace fpanel {

struct ToolState {
    HANDLE instanceMutex = nullptr;
    std::wstring toolFolder;  // with a trailing backslash
    UINT exitMessage = 0;
    // KVCXHNCTRLPND, opened read-only (never created here).
    HANDLE boardMapping = nullptr;
    const BoardTypeBlock* BoardTypeView = nullptr;
    // KVCXHNHWMINFO.
    HANDLE sensorMapping = nullptr;
    const HwmShareBlock* SensorBlockView = nullptr;
    PngImage* skin = nullptr;
    HBITMAP frameHead = nullptr;
    HBITMAP frameBody = nullptr;
    HBITMAP frameTail = nullptr;
    MenuFlags flags;
    PanelMenuState menu = {};
};

ToolState& Tool();

// The published board type, read at each use; 0 without the mapping.
uint32_t BoardType();

}  // namespace fpanel
