#include "sequence_lock.h"

#include "panel_shared.h"

namespace portlock {

HANDLE AcquireSequenceLock(DWORD waitMs) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, HP_MUTEX_SIO_CONFIG);
    // Created by another account with less access for us: waiting needs no more.
    if (!mutex && GetLastError() == ERROR_ACCESS_DENIED) mutex = OpenMutexW(SYNCHRONIZE, FALSE, HP_MUTEX_SIO_CONFIG);
    if (!mutex) return nullptr;
    DWORD waited = WaitForSingleObject(mutex, waitMs);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return mutex;
    CloseHandle(mutex);
    return nullptr;
}

void ReleaseSequenceLock(HANDLE held) {
    if (!held) return;
    ReleaseMutex(held);
    CloseHandle(held);
}

}  // namespace portlock
