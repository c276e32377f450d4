// CWinThread and AfxBeginThread.
//
// Worker thread:
//   CWinThread* t = AfxBeginThread(Proc, param, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
//   t->m_bAutoDelete = FALSE;   // keep the object (and m_hThread) after the thread ends
//   t->ResumeThread();
//   ... WaitForSingleObject(t->m_hThread, 5000); GetExitCodeThread(t->m_hThread, &code); delete t;
// With m_bAutoDelete TRUE (the default) the object deletes itself, and closes
// m_hThread, when the thread ends.
//
// User-interface thread: derive from CWinThread with DECLARE_DYNCREATE,
// override InitInstance (create windows, set m_pMainWnd), start it with
// AfxBeginThread(RUNTIME_CLASS(CMyThread)); Run() pumps messages until
// WM_QUIT (destroying m_pMainWnd posts it), then ExitInstance.
#pragma once
#include <windows.h>

#include "fx/object.h"

class CWnd;

typedef UINT(__cdecl* AFX_THREADPROC)(LPVOID);

class CWinThread : public CObject {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    CWinThread(AFX_THREADPROC proc, LPVOID param);
    ~CWinThread() override;

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;
    CWnd* m_pMainWnd = nullptr;
    CWnd* m_pActiveWnd = nullptr;

    operator HANDLE() const { return m_hThread; }

    BOOL CreateThread(DWORD createFlags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES security = nullptr);
    DWORD ResumeThread() { return ::ResumeThread(m_hThread); }
    DWORD SuspendThread() { return ::SuspendThread(m_hThread); }
    int GetThreadPriority() const { return ::GetThreadPriority(m_hThread); }
    BOOL SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        return ::PostThreadMessageW(m_nThreadID, message, wParam, lParam);
    }
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }

    // User-interface threads.
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnIdle(LONG count);
    virtual BOOL PumpMessage();
    virtual void Delete();

    // Offers msg to PreTranslateMessage of its window and each parent up to
    // the top-level window; TRUE when one of them took it.
    static BOOL WalkPreTranslateTree(MSG* msg);

    // Internal.
    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;
};

// Starts a worker thread running proc(param).
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
// Starts a user-interface thread of a class declared with DECLARE_DYNCREATE.
CWinThread* AfxBeginThread(const CRuntimeClass* threadClass, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
// Ends the calling thread (started by AfxBeginThread) with the exit code.
void AfxEndThread(UINT exitCode, BOOL deleteObject = TRUE);
// The CWinThread of the calling thread (the application object on the main thread).
CWinThread* AfxGetThread();
// Frees the library's state of the calling thread (temporary objects and the
// like). Threads started by AfxBeginThread do it themselves; other threads
// that used windows or GDI wrappers call it before they end.
void AfxTermThread();
