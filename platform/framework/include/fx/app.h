// CWinApp: the application object, one global object per module.
//
// Program (EXE): the library's wWinMain runs InitInstance; when it returns
// TRUE and m_pMainWnd is a window, the message loop runs until WM_QUIT
// (destroying the main window posts it); then ExitInstance, whose result is
// the exit code. When InitInstance returns FALSE, ExitInstance follows at
// once. Dialog programs commonly do all their work in InitInstance (DoModal,
// or Create + RunModalLoop) and return FALSE.
//
// DLL: the library's DllMain calls InitInstance on DLL_PROCESS_ATTACH (FALSE
// fails the load; ExitInstance is then called at once) and ExitInstance on
// DLL_PROCESS_DETACH. Both run under the loader lock: nothing in them may wait
// for another thread (no thread joins, no SendMessage to other threads), and
// no thread started there runs before they return.
//
// AfxGetApp, AfxGetInstanceHandle and the resource functions answer for the
// module they are called from (a DLL sees its own application object).
#pragma once
#include <windows.h>

#include "fx/string.h"
#include "fx/thread.h"

class CWnd;

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCWSTR appName = nullptr);
    ~CWinApp() override;

    LPCWSTR m_pszAppName = nullptr;  // the program's file name without extension
    LPCWSTR m_pszExeName = nullptr;
    HINSTANCE m_hInstance = nullptr;  // this module
    LPWSTR m_lpCmdLine = nullptr;     // command line after the program name (EXE)
    int m_nCmdShow = SW_SHOWNORMAL;

    BOOL InitInstance() override;
    int ExitInstance() override;  // answers the wParam of the last WM_QUIT (0 when none)
    int Run() override;

    HICON LoadIcon(UINT id) const;
    HICON LoadIcon(LPCWSTR name) const;
    HICON LoadStandardIcon(LPCWSTR name) const { return ::LoadIconW(nullptr, name); }
    HCURSOR LoadCursor(UINT id) const;
    HCURSOR LoadStandardCursor(LPCWSTR name) const { return ::LoadCursorW(nullptr, name); }
    virtual int DoMessageBox(LPCWSTR prompt, UINT type, UINT helpId);

private:
    CString m_appName;
    CString m_exeName;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// The program's (process's) file name without extension, also inside a DLL.
LPCWSTR AfxGetAppName();

// A message box captioned with the program's name, owned by the active window
// of this thread or the main window; without an icon in type, MB_OK and
// MB_OKCANCEL get the exclamation icon, MB_YESNO(CANCEL) the question icon.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));

void AfxPostQuitMessage(int exitCode);

// Registers the program's exit message (the one a peer posts to end it) for
// the calling thread and answers its number. The main window's handler of it
// runs as for any message. When it comes while a message box or another
// modal loop of the system runs on this thread, to the box or to any window
// (a report at start-up, perhaps before the main window exists), that loop
// ends as if the program were quitting, and once the library's own loop runs
// again the main window gets the exit message. A second one that comes while
// a handler of the first asks a question is dropped, and the question stays.
UINT AfxRegisterExitMessage(LPCWSTR name);

// Registers (once) a window class of this module with AfxWndProc and gives
// its name; the same arguments give the same name.
LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);

// Kept for the Parts' start-up sequences; nothing to do here.
inline void AfxEnableControlContainer() {}
inline BOOL AfxWinInit(HINSTANCE, HINSTANCE, LPWSTR, int) { return TRUE; }
