/*
 * Holds the application-wide services: finding the app object and main window, naming the program,
 * showing message boxes, registering window classes and ending modal loops on an exit message.
 * Message box calls go through the app object when there is one and otherwise straight to
 * ShowAppMessageBox, which picks an owner, an icon and a caption. The exit message and its hook
 * live in the thread state, so AfxRegisterExitMessage arms the calling thread.
 */
#include "fx/app.h"

#include <mutex>
#include <set>
#include <string>

#include "fx/wnd.h"
#include "module.h"
#include "state.h"

namespace fx {
namespace detail {
bool g_isDll = false;
// May be null, so the functions here test it and fall back to something that needs no app object.
CWinApp* g_app = nullptr;

// Worked out on the first call and then kept, so the reference, and the text pointer AfxGetAppName
// takes from it, stay valid.
const CString& ProcessName() {
    static const CString name = [] {
        wchar_t path[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, path, MAX_PATH);
        CString file(path);
        int slash = file.ReverseFind(L'\\');
        if (slash >= 0) file = file.Mid(slash + 1);
        // "C:\Tools\Edit.exe" has been cut to "Edit.exe" here; the dot at 4 leaves "Edit". A dot
        // at 0 is kept, as cutting there would leave an empty name.
        int dot = file.ReverseFind(L'.');
        if (dot > 0) file = file.Left(dot);
        return file;
    }();
    return name;
}

}  // namespace detail
}  // namespace fx

using fx::detail::g_app;
using fx::detail::ProcessName;

int fx::detail::ShowAppMessageBox(LPCWSTR prompt, UINT type) {
    HWND owner = ::GetActiveWindow();
    // GetActiveWindow sees just the calling thread's windows, so null is common here; the main
    // window's handle may be stale and is tested before use.
    if (!owner) {
        CWnd* main = AfxGetMainWnd();
        owner = main ? main->m_hWnd : nullptr;
        if (owner && !::IsWindow(owner)) owner = nullptr;
    }
    if (owner) {
        // A box owned by a child window or by a window beneath an open popup would stack wrongly,
        // so go up to the top-level window, then to its latest popup.
        owner = ::GetAncestor(owner, GA_ROOT);
        owner = ::GetLastActivePopup(owner);
    }
    // An icon the caller chose is kept. Plain MB_YESNO gains the question mark, while types such
    // as MB_RETRYCANCEL stay without an icon.
    if ((type & MB_ICONMASK) == 0) {
        switch (type & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL: type |= MB_ICONEXCLAMATION; break;
        case MB_YESNO:
        case MB_YESNOCANCEL: type |= MB_ICONQUESTION; break;
        default: break;
        }
    }
    return ::MessageBoxW(owner, prompt, AfxGetAppName(), type);
}

CWinApp* AfxGetApp() { return g_app; }

// The current thread's own main window wins over the app's; the result is null if neither is set.
CWnd* AfxGetMainWnd() {
    CWinThread* thread = fx::detail::GetThreadState()->thread;
    if (thread && thread->m_pMainWnd) return thread->m_pMainWnd;
    return g_app ? g_app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() { return fx::detail::ThisModule(); }
HINSTANCE AfxGetResourceHandle() { return fx::detail::ThisModule(); }

LPCWSTR AfxGetAppName() {
    // In a DLL the app object's name is passed over in favour of the host process's name.
    if (g_app && !fx::detail::g_isDll && g_app->m_pszAppName) return g_app->m_pszAppName;
    return ProcessName();
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT helpId) {
    if (g_app) return g_app->DoMessageBox(text, type, helpId);
    return fx::detail::ShowAppMessageBox(text, type);
}

// A helpId of -1 means none was given, so the string's own id doubles as the help id.
int AfxMessageBox(UINT textId, UINT type, UINT helpId) {
    CString text;
    text.LoadString(textId);
    return AfxMessageBox(text, type, helpId == static_cast<UINT>(-1) ? textId : helpId);
}

void AfxPostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

namespace {

// Sees every message that a modal loop of the system (a message box, a file
// dialog) takes on this thread. The exit message ends such a loop the way
// every modal loop ends, by the quit message, which it passes on outwards;
// the library's own loop then hands the exit message to the main window.
// One that comes while a handler of it runs (a question that handler asks)
// is dropped: the program is ending already.
LRESULT CALLBACK ExitMessageFilter(int code, WPARAM wParam, LPARAM lParam) {
    auto* ts = fx::detail::GetThreadState();
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    // A negative code must go on to the next hook untouched. The preTranslating test compares
    // addresses, not contents, so just that one MSG object is let through.
    if (code < 0 || !msg || !ts->exitMessage || msg->message != ts->exitMessage || msg == ts->preTranslating)
        return ::CallNextHookEx(ts->exitHook, code, wParam, lParam);
    if (ts->exitHandling == 0) {
        ts->exitPending = true;
        ::PostQuitMessage(0);
    }
    // TRUE tells the system's loop that the message is dealt with, so it isn't dispatched as well.
    return TRUE;
}

}  // namespace

UINT AfxRegisterExitMessage(LPCWSTR name) {
    UINT message = ::RegisterWindowMessageW(name);
    auto* ts = fx::detail::GetThreadState();
    ts->exitMessage = message;
    // One hook serves the thread: a later call changes the message but installs no second hook. If
    // registration fails the message is 0, which the filter ignores.
    if (message && !ts->exitHook)
        ts->exitHook = ::SetWindowsHookExW(WH_MSGFILTER, ExitMessageFilter, nullptr, ::GetCurrentThreadId());
    return message;
}

// The class name is built from the arguments, so equal arguments share one class; styles 1 and 2
// combined appear as "3" in it. The set is never freed and its nodes don't move, so returned names
// stay valid.
LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    static std::mutex lock;
    static std::set<std::wstring>* names = new std::set<std::wstring>;
    wchar_t name[96];
    HINSTANCE module = fx::detail::ThisModule();
    _snwprintf(name, 96, L"Fx:%p:%x:%p:%p:%p", static_cast<void*>(module), classStyle, static_cast<void*>(cursor),
               static_cast<void*>(background), static_cast<void*>(icon));
    // _snwprintf leaves no terminator when the text fills the buffer.
    name[95] = 0;
    // Held across lookup and registration, so two threads can't both try to register the same
    // class.
    std::lock_guard<std::mutex> guard(lock);
    auto it = names->find(name);
    if (it != names->end()) return it->c_str();
    WNDCLASSW wc = {};
    if (!::GetClassInfoW(module, name, &wc)) {
        wc.style = classStyle;
        wc.lpfnWndProc = &AfxWndProc;
        wc.hInstance = module;
        wc.hCursor = cursor;
        wc.hbrBackground = background;
        wc.hIcon = icon;
        wc.lpszClassName = name;
        // A failed name isn't stored, so a later call tries again.
        if (!::RegisterClassW(&wc)) return nullptr;
    }
    return names->insert(name).first->c_str();
}
