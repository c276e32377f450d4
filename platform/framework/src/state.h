// Internal: per-thread state of the library and the temporary object maps.
#pragma once
#include <windows.h>

#include <unordered_map>

class CWnd;
class CDC;
class CGdiObject;
class CWinThread;
class CWinApp;
class CString;

namespace fx {
namespace detail {

struct ThreadState {
    const MSG* current = nullptr;  // the message being handled (for Default)
    CWnd* wndInit = nullptr;       // object to bind at the next window creation
    HWND creating = nullptr;       // window being created by CreateEx, already bound
    HHOOK hook = nullptr;
    int hookDepth = 0;
    CWinThread* thread = nullptr;  // the CWinThread of this thread, if any
    WPARAM quitCode = 0;           // wParam of the last WM_QUIT taken by a loop
    int loopDepth = 0;             // message loops of the library running on this thread
    // The program's exit message (AfxRegisterExitMessage) and what the
    // system's modal loops of this thread do with it.
    UINT exitMessage = 0;
    HHOOK exitHook = nullptr;           // WH_MSGFILTER
    bool exitPending = false;           // a modal loop ended for it; the main window is still to get it
    int exitHandling = 0;               // a window's handler of it runs
    const MSG* preTranslating = nullptr;  // the library's own loop offers this one to IsDialogMessage
    std::unordered_map<HWND, CWnd*> tempWnds;
    std::unordered_map<HDC, CDC*> tempDCs;
    std::unordered_map<HGDIOBJ, CGdiObject*> tempGdi;
};

ThreadState* GetThreadState();
// Frees this thread's state (at the end of a thread).
void FreeThreadState();
// Frees temporary objects: GDI and DC wrappers always, window wrappers of
// windows that no longer exist. Called when the thread's outermost message
// loop runs idle (no handler of an outer loop can hold one then).
void PurgeTemporaries();
void IdlePurge();

// Message loop helpers shared by CWinThread::Run, RunModalLoop and DoModal.
BOOL PreTranslate(MSG* msg);
// GetMessage + PreTranslate + dispatch; FALSE on WM_QUIT (code kept). The
// quit that ended a modal loop for the exit message does not end the loop:
// the main window gets the exit message instead.
BOOL PumpMessage();

// Binding at creation (CWnd::CreateEx, CDialog): the next window created on
// this thread is bound to wnd before its first message.
void HookWindowCreate(CWnd* wnd);
void UnhookWindowCreate();

// Application state of this module (app.cpp).
extern CWinApp* g_app;
const CString& ProcessName();
int ShowAppMessageBox(LPCWSTR prompt, UINT type);

}  // namespace detail
}  // namespace fx
