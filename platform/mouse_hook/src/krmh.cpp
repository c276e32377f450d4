// The hook runs on a thread of its own with its own message loop: a
// low-level mouse hook is called in the thread that installed it, and the
// panel's thread is sometimes busy for seconds (start-up, closing tools), so
// the hook must not depend on it. The hook procedure only posts the point to
// that thread; the thread sends WM_COPYDATA, outside the hook, with a timeout.
#include "krmh.h"

#include <atomic>

namespace {

constexpr UINT kReportMessage = WM_APP + 1;
// Only this thread waits on the send, never the input system, so the wait
// may cover a receiver that is busy for a while (moving a window can keep it
// a second or so).
constexpr UINT kSendTimeoutMs = 5000;
constexpr DWORD kStopTimeoutMs = 5000;

HINSTANCE g_instance = nullptr;
CRITICAL_SECTION g_lock;  // guards the fields below against concurrent SetHook / RemoveHook
HANDLE g_thread = nullptr;
std::atomic<DWORD> g_threadId{0};
std::atomic<HWND> g_target{nullptr};
std::atomic<bool> g_pending{false};
HHOOK g_hook = nullptr;  // touched only by the hook thread
bool g_pinned = false;

struct StartInfo {
    HANDLE ready;
    BOOL installed;
};

LRESULT CALLBACK LowLevelMouseProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == WM_MOUSEMOVE) {
        const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        if (info->pt.x >= GetSystemMetrics(SM_CXSCREEN) - 1 && !g_pending.exchange(true)) {
            // One report in flight at a time; later moves at the edge follow it.
            if (!PostThreadMessageW(g_threadId, kReportMessage, static_cast<WPARAM>(info->pt.x),
                                    static_cast<LPARAM>(info->pt.y)))
                g_pending = false;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

DWORD WINAPI HookThread(void* param) {
    auto* start = static_cast<StartInfo*>(param);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before anyone posts
    g_hook = SetWindowsHookExW(WH_MOUSE_LL, LowLevelMouseProc, g_instance, 0);
    start->installed = g_hook != nullptr;
    SetEvent(start->ready);  // start is gone after this
    if (g_hook) {
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message != kReportMessage) continue;
            g_pending = false;
            POINT pt = {static_cast<LONG>(msg.wParam), static_cast<LONG>(msg.lParam)};
            COPYDATASTRUCT cds = {KRMH_COPYDATA_CURSOR, sizeof(pt), &pt};
            HWND target = g_target;
            DWORD_PTR result = 0;
            if (target && IsWindow(target))
                SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                                    SMTO_ABORTIFHUNG | SMTO_NORMAL, kSendTimeoutMs, &result);
        }
        UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
    }
    return 0;
}

// Waits for the thread while answering messages sent to the caller's windows:
// the hook thread may be sending the caller WM_COPYDATA at this moment.
bool WaitForThread(HANDLE thread) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= kStopTimeoutMs) return false;
        DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, kStopTimeoutMs - elapsed, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0) return true;
        if (r != WAIT_OBJECT_0 + 1) return false;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

BOOL StopLocked() {
    if (!g_thread) return FALSE;
    PostThreadMessageW(g_threadId, WM_QUIT, 0, 0);
    WaitForThread(g_thread);
    CloseHandle(g_thread);
    g_thread = nullptr;
    g_threadId = 0;
    g_target = nullptr;
    return TRUE;
}

}  // namespace

extern "C" BOOL __cdecl SetHook(HWND window) {
    if (!window || !IsWindow(window)) return FALSE;
    EnterCriticalSection(&g_lock);
    g_target = window;
    if (g_thread) {
        LeaveCriticalSection(&g_lock);
        return TRUE;
    }
    // Once a hook thread has run, the library stays loaded until the process
    // ends: a caller that frees it while the thread runs, or while RemoveHook
    // is still returning, must not pull the code away under them.
    if (!g_pinned) {
        wchar_t path[MAX_PATH] = {};
        DWORD n = GetModuleFileNameW(g_instance, path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH || !LoadLibraryW(path)) {
            g_target = nullptr;
            LeaveCriticalSection(&g_lock);
            return FALSE;
        }
        g_pinned = true;
    }
    StartInfo start = {CreateEventW(nullptr, TRUE, FALSE, nullptr), FALSE};
    DWORD id = 0;
    HANDLE thread = start.ready ? CreateThread(nullptr, 0, HookThread, &start, CREATE_SUSPENDED, &id) : nullptr;
    if (!thread) {
        if (start.ready) CloseHandle(start.ready);
        g_target = nullptr;
        LeaveCriticalSection(&g_lock);
        return FALSE;
    }
    g_threadId = id;
    ResumeThread(thread);
    WaitForSingleObject(start.ready, INFINITE);
    CloseHandle(start.ready);
    if (!start.installed) {
        WaitForSingleObject(thread, kStopTimeoutMs);
        CloseHandle(thread);
        g_threadId = 0;
        g_target = nullptr;
        LeaveCriticalSection(&g_lock);
        return FALSE;
    }
    g_thread = thread;
    LeaveCriticalSection(&g_lock);
    return TRUE;
}

extern "C" BOOL __cdecl RemoveHook(void) {
    EnterCriticalSection(&g_lock);
    BOOL removed = StopLocked();
    LeaveCriticalSection(&g_lock);
    return removed;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        InitializeCriticalSection(&g_lock);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        // Pinned while a hook thread may run (see SetHook), so no thread is
        // left here to wait for under the loader lock.
        DeleteCriticalSection(&g_lock);
    }
    return TRUE;
}
