// fpanel_bench: what the front panel link costs.
//   1. Key-to-echo round trip: key 1 written to COM1 until its echo has been
//      read after the listener's notice, as the tool does it (median and
//      95th percentile over many keys).
//   2. The listener's CPU time per idle minute: the port open and listening,
//      nothing on the line for a while, this process's CPU time over an idle
//      period (20 s unless a number of seconds is given), scaled to a minute.
//   3. The same while a byte waits that the receiver never reads (a board
//      type without a board object reads nothing): it should cost no more.
// Needs the simulated front panel behind COM1 (tools/fpanel.sh BUILD start).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "serial/serial.h"
#include "test_support/bench.h"
#include "test_support/fpanel.h"

namespace {

UINT g_notices = 0;

LRESULT CALLBACK NoticeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CSerialWnd::DefaultComMsg()) {
        ++g_notices;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

double CpuSeconds() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto seconds = [](const FILETIME& f) {
        return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Hands this thread's messages (the notices) over.
void Dispatch() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Until a notice comes (or waitMs has passed), the messages handed over.
bool WaitForNotice(DWORD waitMs) {
    double start = test_support::Now();
    for (;;) {
        Dispatch();
        if (g_notices) return true;
        if (test_support::Now() - start > waitMs / 1000.0) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

// Waits for a notice, then reads until `want` bytes came; false after 5 s.
bool ReadEcho(CSerialWnd& port, BYTE want) {
    double start = test_support::Now();
    for (;;) {
        double left = 5.0 - (test_support::Now() - start);
        if (left <= 0 || !WaitForNotice(static_cast<DWORD>(left * 1000))) return false;
        g_notices = 0;
        BYTE buffer[100];
        DWORD read = 0;
        port.Read(buffer, sizeof(buffer), &read);
        for (DWORD i = 0; i < read; ++i)
            if (buffer[i] == want) return true;
    }
}

// This process's CPU time over `seconds` of a line on which nothing new
// comes (the listener's busy span after the last activity left out first),
// printed per minute.
void MeasureQuietLine(const char* what, int seconds) {
    Sleep(CSerialEx::kBusySpanMs + 500);
    double wallStart = test_support::Now();
    double cpuStart = CpuSeconds();
    while (test_support::Now() - wallStart < seconds) {
        Dispatch();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    }
    double cpu = CpuSeconds() - cpuStart;
    double wall = test_support::Now() - wallStart;
    printf("listener CPU time %s: %.1f ms over %.1f s, %.1f ms per minute (%.3f %% of one core;"
           " Wine's server work for the polls is not counted)\n",
           what, cpu * 1000.0, wall, cpu * 1000.0 * 60.0 / wall, cpu * 100.0 / wall);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int idleSeconds = argc > 1 ? _wtoi(argv[1]) : 20;
    if (idleSeconds <= 0) idleSeconds = 20;

    test_support::FpanelClient panel;
    if (!panel.Reset()) {
        printf("the simulated front panel is not running (tools/fpanel.sh BUILD start)\n");
        return 1;
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = NoticeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FpanelBench";
    RegisterClassW(&wc);
    HWND window = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);

    CSerialWnd port;
    if (port.Open(L"COM1", window) != ERROR_SUCCESS || port.Setup() != ERROR_SUCCESS ||
        port.SetupHandshaking(CSerial::EHandshakeOff) != ERROR_SUCCESS) {
        printf("COM1 cannot be opened and set up (error %ld)\n", port.GetLastError());
        return 1;
    }

    const int kKeys = 300;
    std::vector<double> trips;
    for (int i = 0; i < kKeys; ++i) {
        BYTE key = 1;  // home: the panel always answers it with its echo alone
        double start = test_support::Now();
        if (port.Write(&key, 1, nullptr) != ERROR_SUCCESS || !ReadEcho(port, key)) {
            printf("key %d: no echo\n", i);
            return 1;
        }
        trips.push_back((test_support::Now() - start) * 1000.0);
    }
    std::sort(trips.begin(), trips.end());
    printf("key-to-echo round trip over %d keys: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms\n", kKeys,
           trips[trips.size() / 2], trips[trips.size() * 95 / 100], trips.back());

    // The listener looks more often for a while after the last key; the idle
    // line starts after that.
    MeasureQuietLine("while idle", idleSeconds);
    // A stray byte that nobody reads.
    g_notices = 0;
    if (!panel.Raw({0x05})) {
        printf("the simulated front panel does not answer\n");
        return 1;
    }
    if (!WaitForNotice(5000)) {
        printf("the stray byte was not reported\n");
        return 1;
    }
    MeasureQuietLine("while a byte waits unread", idleSeconds);
    port.Close();
    DestroyWindow(window);
    return 0;
}
