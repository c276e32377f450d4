// The DLL entry point: runs the module's application object. Linked into a
// DLL through the C runtime's reference to DllMain.
//
// InitInstance and ExitInstance run under the loader lock: they must not wait
// for other threads.
#include <windows.h>

#include "fx/app.h"
#include "module.h"
#include "state.h"

namespace {
bool g_started = false;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH: {
        fx::detail::g_isDll = true;
        CWinApp* app = AfxGetApp();
        if (app) {
            g_started = true;
            if (!app->InitInstance()) {
                g_started = false;
                app->ExitInstance();
                fx::detail::FreeThreadState();
                return FALSE;
            }
        }
        return TRUE;
    }
    case DLL_THREAD_DETACH:
        fx::detail::FreeThreadState();
        return TRUE;
    case DLL_PROCESS_DETACH:
        if (g_started && AfxGetApp()) {
            g_started = false;
            AfxGetApp()->ExitInstance();
        }
        // The thread-state slot is kept: the C runtime destroys this module's
        // global objects after this call, and a window object among them may
        // still route its last messages.
        fx::detail::FreeThreadState();
        return TRUE;
    default:
        return TRUE;
    }
}
