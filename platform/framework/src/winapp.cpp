// CWinApp's own members, in a file of their own: only a module that has an
// application object pulls it, and with it the entry point (winmain.cpp).
#include "fx/app.h"

#include "module.h"
#include "state.h"

namespace fx {
namespace detail {
void LinkWinMain();  // winmain.cpp
}  // namespace detail
}  // namespace fx

using fx::detail::g_app;
using fx::detail::ProcessName;

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinApp::CWinApp(LPCWSTR appName) {
    fx::detail::LinkWinMain();
    g_app = this;
    m_bAutoDelete = FALSE;
    m_hInstance = fx::detail::ThisModule();
    m_appName = appName ? CString(appName) : ProcessName();
    m_exeName = ProcessName();
    m_pszAppName = m_appName;
    m_pszExeName = m_exeName;
}

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return static_cast<int>(fx::detail::GetThreadState()->quitCode); }

int CWinApp::Run() { return CWinThread::Run(); }

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id)); }
HICON CWinApp::LoadIcon(LPCWSTR name) const { return ::LoadIconW(AfxGetResourceHandle(), name); }
HCURSOR CWinApp::LoadCursor(UINT id) const { return ::LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id)); }

int CWinApp::DoMessageBox(LPCWSTR prompt, UINT type, UINT) { return fx::detail::ShowAppMessageBox(prompt, type); }
