// The program entry point (EXE). Linked only into modules that construct a
// CWinApp (its constructor calls LinkWinMain); a program with its own wWinMain
// and no application object never pulls this file.
#include <windows.h>

#include "fx/app.h"
#include "fx/wnd.h"
#include "state.h"

namespace fx {
namespace detail {
void LinkWinMain() {}
}  // namespace detail
}  // namespace fx

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR cmdLine, int cmdShow) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    fx::detail::GetThreadState()->thread = app;
    app->m_nThreadID = ::GetCurrentThreadId();
    app->m_lpCmdLine = cmdLine;
    app->m_nCmdShow = cmdShow;
    if (!app->InitInstance()) return app->ExitInstance();
    if (!app->m_pMainWnd || !::IsWindow(app->m_pMainWnd->m_hWnd)) return app->ExitInstance();
    return app->Run();
}
