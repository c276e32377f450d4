// A stand-in for a tool at a slot path of a test-only copy of the installed
// layout. Its file name says which tool it stands for. It checks its launch
// token the way the tools do, proves the inherited driver handle works by
// copying the BIOS area through the panel's KvIoDll, creates its hidden main
// dialog, and ends on its exit message. Everything it sees goes to
// "<name>.log" beside it, one line per event.
#include "panel/launch_token.h"
#include "test_support/stub_window.h"

#include <kvio_exports.h>
#include <panel_shared.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One row for each tool the stub can stand for. wWinMain picks the row by file name and takes the
// window title, the exit message and the mutex name from it; takesToken chooses between the launch
// token check and a plain mutex check.
struct Identity {
    const wchar_t* file;
    const wchar_t* title;
    const wchar_t* exitMessage;
    const wchar_t* mutex;
    bool takesToken;
};

const Identity kTools[] = {
    {L"kchhwm.exe", HP_TITLE_HWM, HP_MSG_EXIT_HWM, HP_MUTEX_HWM, true},
    {L"Overclocking.exe", HP_TITLE_OC, HP_MSG_EXIT_OC, HP_MUTEX_OC, true},
    {L"CorvexLight.exe", HP_TITLE_LIGHT, HP_MSG_EXIT_LIGHT, HP_MUTEX_KORLIGHT, true},
    {L"CxOcPanel.exe", HP_TITLE_CXOCPANEL, HP_MSG_EXIT_CXOCPANEL, HP_MUTEX_CXOCPANEL, true},
    {L"Vestrel.exe", HP_TITLE_VESTREL, HP_MSG_EXIT_VESTREL, HP_MUTEX_VESTREL, true},
    {L"KvOcDeck.exe", HP_TITLE_OCDECK, HP_MSG_EXIT_OCDECK, HP_MUTEX_OCDECK_UTIL, true},
    {L"Kvcxhncfg.exe", HP_TITLE_CONFIG, HP_MSG_EXIT_CONFIG, HP_MUTEX_CONFIG, false},
};

std::wstring g_log;
// Zero until wWinMain registers the message. StubDlgProc compares each message with it, so it has
// to be set before the dialog is created.
UINT g_exitMessage = 0;

// Opens and closes the file for each line, so every line is handed to the system before the next
// step runs. If the file can't be opened the line is dropped and the stub carries on.
void Log(const std::wstring& line) {
    // Append access puts each write at the current end of the file, and the sharing flags let a
    // second copy log while this one has the file open.
    HANDLE f = CreateFileW(g_log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    std::string utf8;
    int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    utf8.resize(n);
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &utf8[0], n, nullptr, nullptr);
    utf8 += "\r\n";
    DWORD written;
    WriteFile(f, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(f);
}

// The identification string read through the inherited handle, or why not.
std::wstring BiosThroughHandle(const std::wstring& toolFolder, HANDLE device) {
    // The tool folder ends in a backslash. "C:\P\OCDeck\" loses it here, and the next line cuts
    // after the last one left, giving "C:\P\", where the DLL is looked for.
    std::wstring panel = toolFolder.substr(0, toolFolder.size() - 1);
    panel = panel.substr(0, panel.find_last_of(L'\\') + 1);
    HMODULE lib = LoadLibraryW((panel + KVIO_DLL_NAME).c_str());
    if (!lib) return L"no-library";
    auto copy = reinterpret_cast<PFN_CopyBiosIdSection>(
        reinterpret_cast<void*>(GetProcAddress(lib, "CopyBiosIdSection")));
    // "no-copy" stays if the export is missing or the call fails; "no-marker" means the copy
    // worked but the marker wasn't found.
    std::wstring id = L"no-copy";
    std::vector<BYTE> area(0x20000, 0);
    if (copy && copy(device, 0xE0000, 1, 0x20000, area.data())) {
        id = L"no-marker";
        // The bound keeps the four marker bytes and the one after them inside the buffer.
        for (size_t i = 0; i + 4 < area.size(); ++i) {
            if (area[i] == '$' && area[i + 1] == 'K' && area[i + 2] == 'B' && area[i + 3] == '$') {
                id.clear();
                for (size_t j = i + 4; j < area.size() && area[j]; ++j) id += static_cast<wchar_t>(area[j]);
                break;
            }
        }
    }
    FreeLibrary(lib);
    return id;
}

INT_PTR CALLBACK StubDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
    // A registered message gets its number at run time, so it can't be a case label in the switch
    // below.
    if (msg == g_exitMessage) {
        Log(L"exit-message");
        DestroyWindow(hwnd);
        return TRUE;
    }
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_SHOWWINDOW:
        if (wParam) Log(L"shown");
        return FALSE;
    case WM_CLOSE:  // the test's clean-up
        DestroyWindow(hwnd);
        return TRUE;
    case WM_DESTROY:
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
    std::wstring file = path.substr(path.find_last_of(L'\\') + 1);
    // Swaps the four characters of ".exe" for ".log": "KvOcDeck.exe" logs to "KvOcDeck.log".
    g_log = path.substr(0, path.size() - 4) + L".log";
    const Identity* me = nullptr;
    for (const Identity& t : kTools)
        if (_wcsicmp(t.file, file.c_str()) == 0) me = &t;
    if (!me) return 3;

    std::wstring startLine = L"start cmd=" + std::wstring(GetCommandLineW());
    if (me->takesToken) {
        HANDLE mutex = nullptr;
        LaunchToken token;
        LaunchCheck check = ParseLaunchToken(me->mutex, &mutex, &token);
        if (check == LaunchCheck::AlreadyRunning) {
            Log(L"second-copy");
            return 0;
        }
        if (check == LaunchCheck::NoToken) {
            Log(L"no-token " + startLine);
            return 0;
        }
        DWORD flags = 0;
        // A handle value can arrive without the handle being open in this process; this call
        // succeeds only for an open one. Only then is the BIOS copy tried.
        bool valid = token.driverHandle && GetHandleInformation(token.driverHandle, &flags);
        wchar_t handle[32];
        swprintf(handle, 32, L"%lld", static_cast<long long>(reinterpret_cast<INT_PTR>(token.driverHandle)));
        Log(startLine + L" handle=" + handle + L" valid=" + (valid ? L"1" : L"0") +
            L" bios=" + (valid ? BiosThroughHandle(token.toolFolder, token.driverHandle) : L"-"));
    } else {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, me->mutex);
        // GetLastError has to be read straight after CreateMutexW, which also returns a handle
        // when the mutex already exists.
        if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
            Log(L"second-copy");
            return 0;
        }
        Log(startLine);
    }

    g_exitMessage = RegisterWindowMessageW(me->exitMessage);
    // The style has no WS_VISIBLE, so "shown" is logged only once something shows the window. The
    // start line is already in the log by now.
    if (!test_support::CreateTitledDialog(me->title, StubDlgProc, 0, WS_POPUP | WS_CAPTION | WS_SYSMENU, 160, 60)) {
        Log(L"no-window");
        return 4;
    }
    test_support::RunMessageLoop();
    Log(L"ended");
    return 0;
}
