// CSerialMFC: CSerialWnd for a window of the class library.
#pragma once

#include "fx/wnd.h"
#include "serial/serial.h"

class CSerialMFC : public CSerialWnd {
public:
    LONG Open(LPCWSTR device, CWnd* destination, UINT nComMsg = WM_NULL, LPARAM lParam = 0, DWORD inQueue = 0,
              DWORD outQueue = 0) {
        return CSerialWnd::Open(device, destination ? destination->GetSafeHwnd() : nullptr, nComMsg, lParam, inQueue,
                                outQueue);
    }
};
