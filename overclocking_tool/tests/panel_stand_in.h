// The control panel's side for tests that start Overclocking.exe: the
// stand-in driver installed and its device opened (also as an inheritable
// handle, as the panel hands it on), the board type and the SMBus data
// published, and the tool started with the launch token.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "board_control.h"
#include "panel_shared.h"
#include "smbus_types.h"
#include "test_support/driver.h"
#include "test_support/process.h"

namespace octest {

struct PanelStandIn {
    HANDLE device = INVALID_HANDLE_VALUE;
    HANDLE inherited = nullptr;
    HANDLE boardMapping = nullptr;
    volatile uint32_t* boardType = nullptr;
    HANDLE smbusMapping = nullptr;

    // Fatal failures inside: call through ASSERT_NO_FATAL_FAILURE.
    void Open() {
        drvtest::RemoveService();
        ASSERT_EQ(0u, drvtest::InstallAndStart(drvtest::DriverPath()));
        device = drvtest::OpenDevice();
        ASSERT_NE(INVALID_HANDLE_VALUE, device);
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), device, GetCurrentProcess(), &inherited, 0, TRUE,
                                    DUPLICATE_SAME_ACCESS));
        boardMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, HP_MAP_BOARD_TYPE);
        ASSERT_NE(nullptr, boardMapping);
        boardType = static_cast<volatile uint32_t*>(MapViewOfFile(boardMapping, FILE_MAP_ALL_ACCESS, 0, 0, 4));
        ASSERT_NE(nullptr, boardType);
        smbusMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, HP_MAP_SMBUS_INFO);
        ASSERT_NE(nullptr, smbusMapping);
        if (auto* info = static_cast<SmbusInfo*>(MapViewOfFile(smbusMapping, FILE_MAP_ALL_ACCESS, 0, 0, 8))) {
            *info = {BOARD_SMBUS0_BASE, BOARD_SMBUS1_BASE, SMBUS_TYPE_INTEL};
            UnmapViewOfFile(info);
        }
    }
    void Close() {
        if (smbusMapping) CloseHandle(smbusMapping);
        if (boardType) UnmapViewOfFile(const_cast<uint32_t*>(boardType));
        if (boardMapping) CloseHandle(boardMapping);
        if (inherited) CloseHandle(inherited);
        if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
        drvtest::RemoveService();
    }
};

// The launch token after the program's path, with a driver handle.
inline std::wstring LaunchToken(HANDLE handle) {
    return std::wstring(L" -") + HP_TOKEN_WORD + L"," + HP_TOKEN_NUMBER + L"," +
           std::to_wstring(reinterpret_cast<INT_PTR>(handle)) + L",";
}

// "exe" with the token, inheriting handles; null, with *error, when it did
// not start.
inline HANDLE StartWithToken(const std::wstring& exe, const std::wstring& token, DWORD* pid,
                             DWORD* error = nullptr) {
    std::wstring cmd = L"\"" + exe + L"\"" + token;
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    BOOL created = test_support::CreateProcessRetried(exe.c_str(), &cmd[0], TRUE, 0, nullptr, &si, &pi);
    if (!created) {
        if (error) *error = GetLastError();
        return nullptr;
    }
    CloseHandle(pi.hThread);
    if (pid) *pid = pi.dwProcessId;
    return pi.hProcess;
}

// The overclocking tool's window of a process.
inline HWND ToolWindowOf(DWORD pid) {
    HWND w = nullptr;
    while ((w = FindWindowExW(nullptr, w, HP_DIALOG_CLASS, HP_TITLE_OC)) != nullptr) {
        DWORD p = 0;
        GetWindowThreadProcessId(w, &p);
        if (p == pid) return w;
    }
    return nullptr;
}

}  // namespace octest
