// The one place where a hardware access leaves the library for the driver.
#pragma once

#include <windows.h>

namespace kvio {

// Signature of DeviceIoControl without the overlapped structure.
typedef BOOL (*DeviceControlFn)(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                                DWORD* returned);

// Null: requests go to DeviceIoControl. Only test programs that link the
// core set it, to capture or answer requests without a driver.
extern DeviceControlFn g_deviceControlHook;

// Sends one synchronous request. A read (outSize > 0) whose reply is shorter
// than outSize counts as failed: the caller's buffer would otherwise hold
// stale bytes behind a success.
BOOL SendRequest(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize);

}  // namespace kvio
