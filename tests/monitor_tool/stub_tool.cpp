// A stand-in for the tools beside the hardware monitor in a test-only copy
// of the installed layout (never part of the product). Its file name says
// which tool it stands for. It checks its launch token, notes its command
// line and whether the inherited driver handle is a live handle in
// "<name>.log" beside it, and keeps a hidden dialog of the tool's title until
// its exit message arrives. As "Overclocking" it also records the front
// panel tool's requests (WM_USER+7 and +8) and answers them as a rail model
// would: 1000 + 10 x code mV, -1 for an item without a rail.
#include "panel/launch_token.h"

#include <panel_shared.h>

#include <windows.h>

#include <string>
#include <vector>

#include "test_support/files.h"
#include "test_support/stub_window.h"

namespace {

struct Identity {
    const wchar_t* file;
    const wchar_t* title;
    const wchar_t* exitMessage;
    const wchar_t* mutex;
};

const Identity kTools[] = {
    {L"Overclocking.exe", HP_TITLE_OC, HP_MSG_EXIT_OC, HP_MUTEX_OC},
    {L"CorvexLight.exe", HP_TITLE_LIGHT, HP_MSG_EXIT_LIGHT, HP_MUTEX_KORLIGHT},
    {L"CxOcPanel.exe", HP_TITLE_CXOCPANEL, HP_MSG_EXIT_CXOCPANEL, HP_MUTEX_CXOCPANEL},
    {L"Vestrel.exe", HP_TITLE_VESTREL, HP_MSG_EXIT_VESTREL, HP_MUTEX_VESTREL},
    {L"KvOcDeck.exe", HP_TITLE_OCDECK, HP_MSG_EXIT_OCDECK, HP_MUTEX_OCDECK_UTIL},
    {L"Kvcxhncfg.exe", HP_TITLE_CONFIG, HP_MSG_EXIT_CONFIG, HP_MUTEX_CONFIG},
};

std::wstring g_log;
UINT g_exitMessage = 0;
bool g_railRequests = false;

void Log(const std::wstring& line) { test_support::AppendText(g_log, test_support::Narrow(line, '?') + "\r\n"); }

// The front panel tool's query (WM_USER+7) and remote setting (WM_USER+8).
INT_PTR AnswerRailRequest(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LONG_PTR answer;
    DWORD l = static_cast<DWORD>(lParam);
    if (msg == WM_USER + 8 && wParam == 1) {
        Log(L"clock " + std::to_wstring(l));
        answer = -1;
    } else {
        unsigned item = l & 0xFF, code = (l >> 16) & 0xFFFF;
        bool rail = item <= 3 || item == 7;
        answer = rail ? 1000 + 10 * static_cast<LONG_PTR>(code) : -1;
        Log(std::wstring(msg == WM_USER + 7 ? L"query" : L"apply") + L" item=" + std::to_wstring(item) +
            L" code=" + std::to_wstring(code) + L" answer=" + std::to_wstring(answer));
    }
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, answer);
    return TRUE;
}

INT_PTR CALLBACK StubDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (g_railRequests && (msg == WM_USER + 7 || msg == WM_USER + 8)) return AnswerRailRequest(hwnd, msg, wParam, lParam);
    if (msg == g_exitMessage) {
        Log(L"exit-message");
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
    std::wstring file = path.substr(path.find_last_of(L'\\') + 1);
    g_log = path.substr(0, path.size() - 4) + L".log";
    const Identity* me = nullptr;
    for (const Identity& t : kTools)
        if (_wcsicmp(t.file, file.c_str()) == 0) me = &t;
    if (!me) return 3;

    HANDLE mutex = nullptr;
    LaunchToken token;
    std::wstring cmd = GetCommandLineW();
    LaunchCheck check = ParseLaunchToken(me->mutex, &mutex, &token);
    if (check != LaunchCheck::Ok) {
        Log(check == LaunchCheck::AlreadyRunning ? L"second-copy" : L"no-token cmd=" + cmd);
        return 0;
    }
    DWORD flags = 0;
    bool live = token.driverHandle && GetHandleInformation(token.driverHandle, &flags);
    Log(L"start cmd=" + cmd + L" handle=" + std::to_wstring(reinterpret_cast<INT_PTR>(token.driverHandle)) +
        L" live=" + (live ? L"1" : L"0"));

    g_exitMessage = RegisterWindowMessageW(me->exitMessage);
    g_railRequests = me == &kTools[0];
    if (!test_support::CreateTitledDialog(me->title, StubDlgProc)) return 4;
    test_support::RunMessageLoop();
    if (mutex) CloseHandle(mutex);
    return 0;
}
