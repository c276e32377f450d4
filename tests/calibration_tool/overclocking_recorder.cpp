// A recorder standing in for the overclocking tool at KCHOC\Overclocking.exe
// in a test-only copy of the layout (never part of the product). It notes its
// command line and whether the driver handle it was given is a live handle
// in "Overclocking.log" beside it, then keeps a hidden "Overclocking" dialog
// that answers the calibration request as the real tool does: it posts
// ExitVestrelMsg to the calibration window. It ends on its exit message.
#include <panel_shared.h>

#include <windows.h>

#include <string>
#include <vector>

#include "panel/launch_token.h"
#include "test_support/files.h"
#include "test_support/stub_window.h"

namespace {

std::wstring g_log;
UINT g_exitMessage = 0;
UINT g_volChangeMessage = 0;
UINT g_exitVestrelMessage = 0;

void Log(const std::wstring& line) { test_support::AppendText(g_log, test_support::Narrow(line, '?') + "\r\n"); }

INT_PTR CALLBACK RecorderProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    if (msg == g_volChangeMessage) {
        Log(L"vol-change");
        if (HWND calibration = FindWindowW(HP_DIALOG_CLASS, HP_TITLE_VESTREL))
            PostMessageW(calibration, g_exitVestrelMessage, 0, 0);
        return TRUE;
    }
    if (msg == g_exitMessage) {
        DestroyWindow(hwnd);
        return TRUE;
    }
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    g_log = path.substr(0, path.size() - 4) + L".log";

    HANDLE mutex = nullptr;
    LaunchToken token;
    const std::wstring cmd = GetCommandLineW();
    if (ParseLaunchToken(HP_MUTEX_OC, &mutex, &token) != LaunchCheck::Ok) {
        Log(L"refused cmd=" + cmd);
        return 0;
    }
    DWORD flags = 0;
    const bool live = token.driverHandle && GetHandleInformation(token.driverHandle, &flags);
    Log(L"start cmd=" + cmd + L" handle=" + std::to_wstring(reinterpret_cast<INT_PTR>(token.driverHandle)) +
        L" live=" + (live ? L"1" : L"0"));

    g_exitMessage = RegisterWindowMessageW(HP_MSG_EXIT_OC);
    g_volChangeMessage = RegisterWindowMessageW(HP_MSG_VOL_CHANGE_NOTIFY);
    g_exitVestrelMessage = RegisterWindowMessageW(HP_MSG_EXIT_VESTREL);

    // A hidden dialog titled as the overclocking tool's window.
    if (!test_support::CreateTitledDialog(HP_TITLE_OC, RecorderProc)) return 4;
    test_support::RunMessageLoop();
    if (mutex) CloseHandle(mutex);
    return 0;
}
