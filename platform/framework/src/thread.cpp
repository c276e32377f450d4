/*
 * Runs threads through CWinThread objects. ThreadEntry binds the object to the new thread's state,
 * calls either the plain procedure or InitInstance and Run, then frees the state and lets the
 * object delete itself. Run alternates idle work with PumpMessage until the pump reports a quit,
 * and ExitInstance reads the quit code back from the thread state.
 */
#include "fx/thread.h"

#include <process.h>

#include "fx/wnd.h"
#include "state.h"

using fx::detail::GetThreadState;

IMPLEMENT_DYNAMIC(CWinThread, CObject)

namespace {

unsigned __stdcall ThreadEntry(void* param) {
    auto* thread = static_cast<CWinThread*>(param);
    GetThreadState()->thread = thread;
    UINT code;
    if (thread->m_pfnThreadProc) {
        code = thread->m_pfnThreadProc(thread->m_pThreadParams);
    } else if (!thread->InitInstance()) {
        code = static_cast<UINT>(thread->ExitInstance());
    } else {
        code = static_cast<UINT>(thread->Run());
    }
    fx::detail::FreeThreadState();
    // Delete may free the object, so the exit code is already in a local and thread is not used
    // afterwards.
    thread->Delete();
    return code;
}

}  // namespace

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}

CWinThread::~CWinThread() {
    if (m_hThread) ::CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD createFlags, UINT stackSize, LPSECURITY_ATTRIBUTES security) {
    unsigned id = 0;
    // The thread starts suspended so that the handle and id are stored before ThreadEntry can run
    // and perhaps delete this object.
    uintptr_t h = _beginthreadex(security, stackSize, &ThreadEntry, this, createFlags | CREATE_SUSPENDED, &id);
    if (!h) return FALSE;
    m_hThread = reinterpret_cast<HANDLE>(h);
    m_nThreadID = id;
    if (!(createFlags & CREATE_SUSPENDED)) ::ResumeThread(m_hThread);
    return TRUE;
}

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance() { return static_cast<int>(GetThreadState()->quitCode); }

BOOL CWinThread::OnIdle(LONG) {
    fx::detail::IdlePurge();
    return FALSE;
}

BOOL CWinThread::PumpMessage() { return fx::detail::PumpMessage(); }

int CWinThread::Run() {
    LONG idle = 0;
    auto* ts = GetThreadState();
    ++ts->loopDepth;
    for (;;) {
        MSG peek;
        // The peek leaves the message queued for PumpMessage. Idle work thus runs just before the
        // pump would block.
        if (!::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) OnIdle(idle++);
        else idle = 0;
        if (!PumpMessage()) break;
    }
    --ts->loopDepth;
    return ExitInstance();
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) { return WalkPreTranslateTree(msg); }

BOOL CWinThread::WalkPreTranslateTree(MSG* msg) {
    for (HWND h = msg->hwnd; h;) {
        if (CWnd* wnd = CWnd::FromHandlePermanent(h))
            if (wnd->PreTranslateMessage(msg)) return TRUE;
        // The walk ends at the first window that is not a child, because GetParent would return
        // the owner of a popup.
        if (!(::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;
        h = ::GetParent(h);
    }
    return FALSE;
}

void CWinThread::Delete() {
    if (m_bAutoDelete) delete this;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize, DWORD createFlags,
                           LPSECURITY_ATTRIBUTES security) {
    auto* thread = new CWinThread(proc, param);
    // Kept suspended until the priority is set; a running thread could already have deleted the
    // object. On failure ThreadEntry never ran, so the object is deleted here.
    if (!thread->CreateThread(createFlags | CREATE_SUSPENDED, stackSize, security)) {
        delete thread;
        return nullptr;
    }
    thread->SetThreadPriority(priority);
    if (!(createFlags & CREATE_SUSPENDED)) thread->ResumeThread();
    return thread;
}

CWinThread* AfxBeginThread(const CRuntimeClass* threadClass, int priority, UINT stackSize, DWORD createFlags,
                           LPSECURITY_ATTRIBUTES security) {
    CObject* object = threadClass ? threadClass->CreateObject() : nullptr;
    if (!object) return nullptr;
    if (!object->IsKindOf(RUNTIME_CLASS(CWinThread))) {
        delete object;
        return nullptr;
    }
    auto* thread = static_cast<CWinThread*>(object);
    if (!thread->CreateThread(createFlags | CREATE_SUSPENDED, stackSize, security)) {
        delete thread;
        return nullptr;
    }
    thread->SetThreadPriority(priority);
    // After this resume an auto-deleting object can vanish at any moment. Callers that need the
    // pointer should pass CREATE_SUSPENDED.
    if (!(createFlags & CREATE_SUSPENDED)) thread->ResumeThread();
    return thread;
}

void AfxEndThread(UINT exitCode, BOOL deleteObject) {
    // _endthreadex does not return to ThreadEntry, so its cleanup is repeated here. The object
    // pointer has to be read before the state is freed.
    CWinThread* thread = GetThreadState()->thread;
    fx::detail::FreeThreadState();
    if (thread && deleteObject) thread->Delete();
    _endthreadex(exitCode);
}

CWinThread* AfxGetThread() { return GetThreadState()->thread; }

void AfxTermThread() { fx::detail::FreeThreadState(); }
