// Installing, starting, stopping and removing the stand-in driver's service
// for the end-to-end tests, and talking to its device (board.exe's private
// control code). The namespace predates the shared library.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "board_control.h"

namespace drvtest {

// The driver file of this build's architecture in the build folder.
std::wstring DriverPath();

// Stops and deletes a service of the driver's name when there is one.
void RemoveService();
// Creates the demand-start kernel service for `path` and starts it.
// Returns 0 or the Win32 error of the step that failed.
DWORD InstallAndStart(const std::wstring& path);
// Sends the stop control. Returns 0 or the Win32 error.
DWORD StopService();
// Deletes the service. Returns 0 or the Win32 error.
DWORD DeleteService();

// The device, or INVALID_HANDLE_VALUE (GetLastError tells why).
HANDLE OpenDevice();

// One DeviceIoControl: the result and GetLastError when it failed.
struct Reply {
    BOOL ok = FALSE;
    DWORD error = 0;
    DWORD returned = 0;
    std::vector<BYTE> out;
};
Reply Control(HANDLE device, DWORD code, const void* in, DWORD inLength, DWORD outLength);

// Private control code helpers.
Reply BoardOp(HANDLE device, uint32_t op, uint32_t kind = 0, uint32_t address = 0, uint32_t reg = 0,
              uint32_t value = 0, uint32_t value2 = 0, DWORD outLength = 0);
BoardStatus Ping(HANDLE device);
// A simulated chip register; 0 when the request fails.
uint32_t RegGet(HANDLE device, uint32_t kind, uint32_t address, uint32_t reg);
bool RegSet(HANDLE device, uint32_t kind, uint32_t address, uint32_t reg, uint32_t value);
std::vector<BoardLogEntry> ReadLog(HANDLE device, bool clear);

// KvIoDll from this program's folder with the driver installed and started
// through it, as the panel does: empty when that worked, else what failed.
std::string LoadKvIo(HMODULE* library, HANDLE* device);
// The driver uninstalled through the library, which is then freed.
void UnloadKvIo(HMODULE library);

// HKLM\Software\Korvane\BoardSimulator\BoardType: set (a REG_DWORD), set to
// text, or removed.
bool SetBoardTypeValue(DWORD type);
bool SetBoardTypeText(const wchar_t* text);
void RemoveBoardTypeValue();

}  // namespace drvtest
