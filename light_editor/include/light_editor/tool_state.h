// Process-wide state of the light pattern editor: what start-up takes from
// the launch token and the system, and what "Program" needs of it.
#pragma once

#include <windows.h>

#include <string>

namespace light {

struct ToolState {
    HANDLE instanceMutex = nullptr;
    UINT exitMessage = 0;       // "ExitKorLightMsg"
    HANDLE driver = nullptr;    // third field of the launch token
    std::wstring toolFolder;    // ends in a backslash
    HMODULE IoLibrary = nullptr;  // KvIoDll, or none
    WORD SmbusBase0 = 0;
    WORD SmbusBase1 = 0;          // not used
    DWORD SmbusType = 0;
    HANDLE boardTypeMapping = nullptr;
    volatile DWORD* BoardTypeView = nullptr;  // KVCXHNCTRLPND; reads as 0 when absent
};

ToolState& Tool();

// Loads KvIoDll by its full path in the panel's folder (the tool folder's
// parent) and, when it loaded, copies the SMBus data the panel published.
// FALSE when the SMBus data could not be read (the caller reports it).
BOOL LoadIoLibrary(ToolState& tool);
// Creates or opens KVCXHNCTRLPND and keeps it mapped.
void MapBoardType(ToolState& tool);
// Releases what the two above took.
void ReleaseTool(ToolState& tool);

DWORD BoardType(const ToolState& tool);

}  // namespace light
