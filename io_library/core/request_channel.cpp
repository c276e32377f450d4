/*
 * Hands one request to the driver, or to the hook when one is set, and reports a failed call or
 * short reply as FALSE.
 */
#include "request_channel.h"

namespace kvio {

DeviceControlFn g_deviceControlHook = nullptr;

BOOL SendRequest(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize) {
    DWORD returned = 0;
    BOOL ok = g_deviceControlHook
                  ? g_deviceControlHook(device, code, in, inSize, out, outSize, &returned)
                  : DeviceIoControl(device, code, in, inSize, out, outSize, &returned, nullptr);
    if (!ok) return FALSE;
    if (outSize > 0 && returned < outSize) return FALSE;
    return ok;
}

}  // namespace kvio
