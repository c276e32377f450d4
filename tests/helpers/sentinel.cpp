// A program with a window that logs the end-of-session messages it gets,
// for the power event tool's tests in a throwaway prefix. Never part of the
// product.
//   helpers_sentinel.exe LOG             one hidden top-level window; "up",
//                                        "query", "end <wParam>" to LOG
//   helpers_sentinel.exe --mark FILE     writes "marked" to FILE and ends
#include <windows.h>

#include <string>

#include "test_support/files.h"

namespace {

std::wstring g_log;

LRESULT CALLBACK SentinelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_QUERYENDSESSION:
        test_support::AppendText(g_log, "query\n");
        return TRUE;
    case WM_ENDSESSION:
        test_support::AppendText(g_log, "end " + std::to_string(wParam) + "\n");
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc == 3 && lstrcmpW(argv[1], L"--mark") == 0) {
        test_support::AppendText(argv[2], "marked\n");
        return 0;
    }
    if (argc != 2) return 2;
    g_log = argv[1];
    WNDCLASSW wc = {};
    wc.lpfnWndProc = SentinelProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"HelpersSentinel";
    RegisterClassW(&wc);
    if (!CreateWindowExW(0, wc.lpszClassName, L"Sentinel", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                         instance, nullptr))
        return 3;
    test_support::AppendText(g_log, "up\n");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
