// Process-wide state of the voltage calibration tool.
#pragma once

#include <windows.h>

#include <string>

namespace vestrel {

struct ToolState {
    HANDLE instanceMutex = nullptr;  // KVCXHNVESTREL, kept until the end
    HANDLE driver = nullptr;         // third field of the launch token, only passed on
    std::wstring toolFolder;         // ends in a backslash
    DWORD osType = 0;                // GetOSType, chooses how the progress bar paints
    UINT exitMessage = 0;            // "ExitVestrelMsg"
    UINT volChangeMessage = 0;       // "VolChangeNotifyMsg"
    HBITMAP frameHead = nullptr;     // 129
    HBITMAP frameBody = nullptr;     // 130
    HBITMAP frameTail = nullptr;     // 131
};

ToolState& Tool();

}  // namespace vestrel
