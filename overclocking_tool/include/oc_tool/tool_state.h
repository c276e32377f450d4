// Process-wide state of the overclocking tool: what start-up takes from the
// launch token, the libraries and the shared blocks, and what the window
// classes share. Set on the window thread during start-up; the clock thread
// only reads it.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>

#include "hwm_records.h"
#include "kvcpuid.h"

namespace octool {

struct ToolState {
    HANDLE instanceMutex = nullptr;  // KVCXHNOVCLK
    HANDLE driver = nullptr;         // third field of the launch token
    std::wstring toolFolder;         // the program's folder, ending in a backslash
    HMODULE IoLibrary = nullptr;     // KvIoDll
    KvCpuInfo* cpuInfo = nullptr;    // kvcpuid's object
    WORD SmbusBase0 = 0;
    WORD SmbusBase1 = 0;
    DWORD SmbusType = 0;
    HANDLE sensorMapping = nullptr;  // KVCXHNHWMINFO
    HwmShareBlock* SensorBlockView = nullptr;
    HANDLE boardMapping = nullptr;   // KVCXHNCTRLPND
    volatile uint32_t* BoardTypeView = nullptr;
    UINT exitMessage = 0;            // ExitKVCXHNOCMsg
    UINT volChangeMessage = 0;       // VolChangeNotifyMsg
    UINT vestrelExitMessage = 0;     // ExitVestrelMsg
    // Frame bitmaps 129 (head), 130 (body row), 131 (foot), kept until the end.
    HBITMAP frameHead = nullptr;
    HBITMAP frameBody = nullptr;
    HBITMAP frameFoot = nullptr;
    // The clock viewer's row labels, set by the rail model.
    std::wstring memoryLabel;
    std::wstring pcieLabels[2];
    // The clock thread did not end when the dialog stopped it: KvIoDll,
    // kvcpuid and its object must not be released.
    bool clockThreadLeftRunning = false;

    // What the panel published now (0 without the block).
    uint32_t BoardType() const { return BoardTypeView ? *BoardTypeView : 0; }
};

ToolState& Tool();

}  // namespace octool
