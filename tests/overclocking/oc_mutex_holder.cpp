// Holds the port lock's two mutexes for a test: creates (or opens) and takes
// KR_OCDECK and KR_OVERCLOCKING, signals the event named by its first
// argument and releases both when the event named by its second is set.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    // An existing mutex is opened, not taken, by CreateMutex: wait for both.
    HANDLE ocdeck = CreateMutexW(nullptr, FALSE, L"KR_OCDECK");
    HANDLE overclocking = CreateMutexW(nullptr, FALSE, L"KR_OVERCLOCKING");
    if (!ocdeck || !overclocking) return 3;
    WaitForSingleObject(ocdeck, INFINITE);
    WaitForSingleObject(overclocking, INFINITE);
    HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1]);
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, argv[2]);
    if (!held || !release) return 4;
    SetEvent(held);
    WaitForSingleObject(release, 60000);
    ReleaseMutex(overclocking);
    ReleaseMutex(ocdeck);
    // Stay a moment so the waiter takes the mutexes while they still exist.
    Sleep(500);
    CloseHandle(overclocking);
    CloseHandle(ocdeck);
    return 0;
}
