// Lets the windows of the calling thread work while a test waits.
#pragma once

#include <windows.h>

inline void Pump(DWORD ms) {
    DWORD end = GetTickCount() + ms;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
}

// Pumps until done() or about ms have passed; false then.
template <typename Pred>
bool PumpUntil(Pred done, DWORD ms = 3000) {
    DWORD end = GetTickCount() + ms;
    while (!done()) {
        if (static_cast<LONG>(end - GetTickCount()) <= 0) return false;
        Pump(10);
    }
    return true;
}
