/*
 * Runs a callback under two named mutexes that other programs may have created, or without them
 * when either cannot be opened.
 */
#include "port_lock.h"

#include "panel_shared.h"

namespace portlock {

BOOL PortLockCall(DWORD pauseMs, BOOL (*access)(void* context), void* context) {
    HANDLE ocdeck = OpenMutexW(SYNCHRONIZE, FALSE, HP_MUTEX_OCDECK);
    HANDLE overclocking = OpenMutexW(SYNCHRONIZE, FALSE, HP_MUTEX_OVERCLOCKING);
    BOOL result;
    if (ocdeck && overclocking) {
        WaitForSingleObject(ocdeck, INFINITE);
        WaitForSingleObject(overclocking, INFINITE);
        result = access(context);
        ReleaseMutex(overclocking);
        ReleaseMutex(ocdeck);
        // Both mutexes are free again here, so other programs can use the ports while this thread
        // sleeps.
        if (pauseMs) Sleep(pauseMs);
    } else {
        result = access(context);
    }
    if (overclocking) CloseHandle(overclocking);
    if (ocdeck) CloseHandle(ocdeck);
    return result;
}

}  // namespace portlock
