/*
 * Binds Win32 windows to CWnd objects and carries messages to their handlers. Creation or
 * subclassing enters the object in a process-wide handle map and installs AfxWndProc; from there a
 * message passes through WindowProc and OnWndMsg to a message map entry, and what nobody handles
 * goes to the window's previous procedure. Per-thread state holds the message in progress, the
 * object waiting for its window, temporary wrappers and the loop depth that the pump and modal
 * loop share. WM_NCDESTROY ends the binding, and after PostNcDestroy the object may no longer
 * exist.
 */
#include "fx/wnd.h"

// Handlers are stored in one member pointer type and cast back to their own
// signature (the one the entry was checked against) before each call.
#pragma GCC diagnostic ignored "-Wcast-function-type"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "fx/app.h"
#include "fx/controls.h"
#include "fx/ole.h"
#include "fx/thread.h"
#include "module.h"
#include "state.h"

using fx::detail::GetThreadState;
using fx::detail::ThreadState;

// ---- handle map and thread state ---------------------------------------------

namespace {

// Holds the permanent bindings only, shared by all threads, so lookups and changes take the lock.
// Temporary wrappers live in the thread state and need none.
struct HandleMap {
    std::mutex lock;
    std::unordered_map<HWND, CWnd*> map;
};

// Never destroyed: windows may outlive static destruction at process exit.
HandleMap& Handles() {
    static HandleMap* m = new HandleMap;
    return *m;
}

DWORD TlsIndex() {
    // A function-local static is initialised once even when several threads arrive together, so
    // they all use the same slot.
    static DWORD index = TlsAlloc();
    return index;
}

const wchar_t* DefaultClassName() {
    // The lambda registers the class on the first call only. Its procedure is plain
    // DefWindowProcW; routing is added per window by BindRouted, the same way as for any system
    // class.
    static const wchar_t* name = [] {
        WNDCLASSW wc = {};
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = fx::detail::ThisModule();
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = L"FxWnd";
        ::RegisterClassW(&wc);
        return L"FxWnd";
    }();
    return name;
}

// The system can create IME windows on a thread while its creation hook is armed. Without this
// test such a window could take the object meant for the caller's window.
bool IsImeClass(HWND hWnd) {
    wchar_t cls[32] = {};
    ::GetClassNameW(hWnd, cls, 32);
    return _wcsicmp(cls, L"IME") == 0 || _wcsicmp(cls, L"MSCTFIME UI") == 0;
}

void BindRouted(CWnd* wnd, HWND hWnd) {
    WNDPROC old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // The previous procedure becomes the fallback for unhandled messages. If it is AfxWndProc
    // already, keeping it would send those messages round in an endless circle, so the system
    // default takes its place.
    wnd->m_pfnSuper = (old == &AfxWndProc || old == nullptr) ? &::DefWindowProcW : old;
}

// Binds the waiting object when the system announces a new window. This notice comes before the
// window receives WM_NCCREATE, so the object's handlers see the creation messages too.
LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
    ThreadState* ts = GetThreadState();
    if (code == HCBT_CREATEWND && ts->wndInit) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        if (!IsImeClass(hWnd)) {
            CWnd* wnd = ts->wndInit;
            // Cleared before any user code runs, so that windows created from PreSubclassWindow or
            // from a creation handler are not bound to the same object.
            ts->wndInit = nullptr;
            if (wnd->Attach(hWnd)) {
                wnd->PreSubclassWindow();
                BindRouted(wnd, hWnd);
                // Remembered so that NotifyingChild can recognise a control that asks for its
                // measurements while still being created.
                ts->creating = hWnd;
            }
        }
    }
    return ::CallNextHookEx(ts->hook, code, wParam, lParam);
}

// Unbinds a routed window at WM_NCDESTROY and runs the object's last steps.
void FinalNcDestroy(CWnd* wnd, HWND hWnd) {
    // A handler may already have detached the object from this window; then there is nothing left
    // to unbind.
    if (wnd->m_hWnd != hWnd) return;
    if (wnd->m_pDropTarget) wnd->m_pDropTarget->Revoke();
    WNDPROC current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
    // The old procedure is restored only while AfxWndProc is still on top. If someone subclassed
    // the window later, writing here would cut that procedure out of the chain.
    if (current == &AfxWndProc && wnd->m_pfnSuper)
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(wnd->m_pfnSuper));
    wnd->Detach();
    wnd->m_pfnSuper = nullptr;

    // The main window of a thread ends that thread's message loop.
    ThreadState* ts = GetThreadState();
    CWinThread* thread = ts->thread;
    CWinApp* app = AfxGetApp();
    if (thread && thread->m_pMainWnd == wnd) {
        thread->m_pMainWnd = nullptr;
        if (!fx::detail::g_isDll) ::PostQuitMessage(0);
    } else if (app && app->m_pMainWnd == wnd) {
        app->m_pMainWnd = nullptr;
    }
    // Covers a modal window destroyed without an explicit end. Passing the stored result keeps a
    // value set earlier, and since m_hWnd is null by now the wake-up goes to the current thread.
    if (wnd->m_nFlags & CWnd::WF_MODALLOOP) wnd->EndModalLoop(wnd->m_nModalResult);
    // This must stay the last step, because an override may delete the object.
    wnd->PostNcDestroy();
}

// Finds the control that a message to its parent speaks for. Null means the message concerns the
// parent itself, as with a menu command, where lParam is 0.
HWND NotifyingChild(HWND self, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND child = nullptr;
    switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CHARTOITEM:
    case WM_VKEYTOITEM:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        child = reinterpret_cast<HWND>(lParam);
        break;
    case WM_NOTIFY:
        if (lParam) child = reinterpret_cast<NMHDR*>(lParam)->hwndFrom;
        break;
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // For owner-drawn menus hwndItem is a menu handle, not a window, so those items are left
        // to the parent.
        if (dis && dis->CtlType != ODT_MENU) child = dis->hwndItem;
        break;
    }
    case WM_COMPAREITEM: {
        auto* cis = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam);
        if (cis) child = cis->hwndItem;
        break;
    }
    case WM_DELETEITEM: {
        auto* dis = reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
        if (dis && dis->CtlType != ODT_MENU) child = dis->hwndItem;
        break;
    }
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (!mis || mis->CtlType == ODT_MENU) break;
        int id = static_cast<int>(wParam ? wParam : mis->CtlID);
        // A control that measures while it is being created by CreateEx.
        HWND creating = GetThreadState()->creating;
        if (creating && ::GetParent(creating) == self && ::GetDlgCtrlID(creating) == id) return creating;
        HWND first = nullptr;
        // WM_MEASUREITEM names the control by id only, and siblings can share an id. The first
        // match with a permanent object wins; failing that, the first match of any kind is used.
        for (HWND h = ::GetWindow(self, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
            if (::GetDlgCtrlID(h) != id) continue;
            if (CWnd::FromHandlePermanent(h)) return h;
            if (!first) first = h;
        }
        child = first;
        break;
    }
    default:
        break;
    }
    // A message a window sends about itself is not a child's notification and must not be
    // reflected.
    return child == self ? nullptr : child;
}

// Searches the class's own map first and then its bases, so a derived entry hides a base entry for
// the same message. Entries with a registered message are skipped, since their number is not in
// e->message.
const fx::MsgMapEntry* FindEntry(const fx::MsgMap* map, UINT message, UINT code, bool matchCode) {
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const fx::MsgMapEntry* e = map->entries; e->sig != fx::Sig::End; ++e)
            if (!e->registered && e->message == message && (!matchCode || e->code == code)) return e;
    return nullptr;
}

// Relies on the seven WM_CTLCOLOR messages having consecutive numbers. The same fact lets callers
// subtract WM_CTLCOLORMSGBOX to get the control type, for example 1 for an edit control and 6 for
// a static one.
bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

}  // namespace

namespace fx {
namespace detail {

// Creates the state on a thread's first call, so the result is not null. A call made after
// FreeThreadState starts a fresh state that needs freeing again.
ThreadState* GetThreadState() {
    auto* ts = static_cast<ThreadState*>(::TlsGetValue(TlsIndex()));
    if (!ts) {
        ts = new ThreadState;
        ::TlsSetValue(TlsIndex(), ts);
    }
    return ts;
}

// The slot is emptied before the deletes, so code that asks for the state meanwhile gets a new one
// and not the one being torn down. Pointers to the thread's temporary wrappers are invalid
// afterwards.
void FreeThreadState() {
    auto* ts = static_cast<ThreadState*>(::TlsGetValue(TlsIndex()));
    if (!ts) return;
    ::TlsSetValue(TlsIndex(), nullptr);
    for (auto& e : ts->tempWnds) delete e.second;
    for (auto& e : ts->tempDCs) delete e.second;
    for (auto& e : ts->tempGdi) delete e.second;
    if (ts->hook) ::UnhookWindowsHookEx(ts->hook);
    if (ts->exitHook) ::UnhookWindowsHookEx(ts->exitHook);
    delete ts;
}

void IdlePurge() {
    // Deeper loops must not purge: a handler further up the stack, waiting for a modal window to
    // close, may still hold a pointer to a temporary wrapper.
    if (GetThreadState()->loopDepth <= 1) PurgeTemporaries();
}

// Drops temporary DC and GDI wrappers wholesale, but window wrappers only when their window is
// gone. A temporary CDC pointer must therefore not be stored across idle time, while a CWnd
// pointer survives as long as its window does.
void PurgeTemporaries() {
    ThreadState* ts = GetThreadState();
    for (auto& e : ts->tempDCs) delete e.second;
    ts->tempDCs.clear();
    for (auto& e : ts->tempGdi) delete e.second;
    ts->tempGdi.clear();
    for (auto it = ts->tempWnds.begin(); it != ts->tempWnds.end();) {
        if (!::IsWindow(it->first)) {
            delete it->second;
            // The erased position is no longer valid, so the loop continues from the one erase
            // returns.
            it = ts->tempWnds.erase(it);
        } else {
            ++it;
        }
    }
}

// Arms the thread's creation hook for one object. Nested creations share a single hook and count
// themselves in hookDepth, so each call needs a matching UnhookWindowCreate.
void HookWindowCreate(CWnd* wnd) {
    ThreadState* ts = GetThreadState();
    if (!ts->hook) ts->hook = ::SetWindowsHookExW(WH_CBT, CbtHook, nullptr, ::GetCurrentThreadId());
    ++ts->hookDepth;
    ts->wndInit = wnd;
}

void UnhookWindowCreate() {
    ThreadState* ts = GetThreadState();
    // If creation failed before the hook fired, the object is still waiting here; without this
    // line the next window created on the thread could be bound to it.
    ts->wndInit = nullptr;
    if (--ts->hookDepth <= 0) {
        ts->hookDepth = 0;
        if (ts->hook) ::UnhookWindowsHookEx(ts->hook);
        ts->hook = nullptr;
    }
}

BOOL PreTranslate(MSG* msg) {
    ThreadState* ts = GetThreadState();
    if (ts->thread) return ts->thread->PreTranslateMessage(msg);
    // A thread without a CWinThread object still gives its windows a chance to translate messages.
    return CWinThread::WalkPreTranslateTree(msg);
}

// The quit that ended a message box for the exit message: the main window
// gets the message now, as the peer meant it. Without a main window the quit
// stands and the loop ends.
bool DeliverPendingExit() {
    ThreadState* ts = GetThreadState();
    if (!ts->exitPending) return false;
    // Cleared before posting, so one pending exit cancels at most one quit.
    ts->exitPending = false;
    CWnd* main = AfxGetMainWnd();
    HWND h = main ? main->m_hWnd : nullptr;
    return h && ::IsWindow(h) && ::PostMessageW(h, ts->exitMessage, 0, 0);
}

// Handles a single message and returns FALSE when the calling loop should end. A WM_QUIT that
// DeliverPendingExit turns into a posted exit message does not count, and the wait goes on.
BOOL PumpMessage() {
    MSG msg;
    BOOL r;
    do {
        r = ::GetMessageW(&msg, nullptr, 0, 0);
    } while (r == 0 && DeliverPendingExit());
    ThreadState* ts = GetThreadState();
    if (r == 0 || r == -1) {
        // GetMessageW gives 0 for WM_QUIT, with the exit code in wParam, and -1 for an error,
        // where msg holds nothing usable and the code becomes 0.
        ts->quitCode = r == 0 ? msg.wParam : 0;
        return FALSE;
    }
    // Translating a message can start a nested pump, for example through a dialog. Saving the
    // outer pointer keeps preTranslating from ending up on a finished inner call's msg.
    const MSG* outer = ts->preTranslating;
    ts->preTranslating = &msg;
    BOOL taken = PreTranslate(&msg);
    ts->preTranslating = outer;
    if (!taken) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return TRUE;
}

}  // namespace detail
}  // namespace fx

// ---- window procedure ----------------------------------------------------------

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
    if (!wnd) return ::DefWindowProcW(hWnd, message, wParam, lParam);
    ThreadState* ts = GetThreadState();
    MSG current = {};
    current.hwnd = hWnd;
    current.message = message;
    current.wParam = wParam;
    current.lParam = lParam;
    // Handlers often send further messages, which re-enter this procedure. Restoring the previous
    // pointer afterwards lets Default in the outer handler forward its own message again, and no
    // pointer to this stack frame is left behind.
    const MSG* previous = ts->current;
    ts->current = &current;
    // An exitMessage of 0 means none is set. The handling is counted, not flagged, because the
    // message can arrive again while its handler is still running.
    const bool exiting = ts->exitMessage && message == ts->exitMessage;
    if (exiting) ++ts->exitHandling;
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    if (exiting) --ts->exitHandling;
    // Runs after the object's own WM_NCDESTROY handling. The object may be deleted in here, so the
    // lines below use only the thread state and locals.
    if (message == WM_NCDESTROY) FinalNcDestroy(wnd, hWnd);
    ts->current = previous;
    return result;
}

// ---- CWnd ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWnd, CObject)

const CWnd CWnd::wndTop(HWND_TOP);
// These objects wrap special z-order values and not real windows. The constructor marks them
// temporary, which keeps the destructor from acting on the handle.
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

const fx::MsgMap* CWnd::GetThisMessageMap() {
    // The root of the map chains: it holds only the end marker and has no base, which is where the
    // searches stop.
    static const fx::MsgMapEntry entries[] = {{0, 0, 0, 0, nullptr, fx::Sig::End, nullptr}};
    static const fx::MsgMap map = {nullptr, entries};
    return &map;
}

const fx::MsgMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

// Wraps a handle without owning it. The object is not entered in the handle map, and WF_TEMPORARY
// keeps the destructor away from the window.
CWnd::CWnd(HWND hWnd) : m_hWnd(hWnd), m_nFlags(WF_TEMPORARY) {}

CWnd::~CWnd() {
    // Only the permanently bound object acts on its window. By now the derived parts are gone, so
    // messages sent during the destruction reach CWnd's own virtual functions; a class that needs
    // its handlers to run must destroy the window in its own destructor.
    if (m_hWnd && (m_nFlags & WF_TEMPORARY) == 0 && FromHandlePermanent(m_hWnd) == this) {
        HWND hWnd = m_hWnd;
        // Windows can only be destroyed by the thread that created them.
        if (m_pfnSuper && ::GetWindowThreadProcessId(hWnd, nullptr) == ::GetCurrentThreadId()) {
            ::DestroyWindow(hWnd);  // WM_NCDESTROY unbinds
        }
        if (m_hWnd == hWnd) {
            // Not routed, or owned by another thread: leave the window, unbind it.
            if (m_pfnSuper &&
                reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC)) == &AfxWndProc)
                ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
            Detach();
        }
    }
}

HWND CWnd::GetSafeHwnd() const { return this ? m_hWnd : nullptr; }

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    if (!hWnd) return nullptr;
    HandleMap& h = Handles();
    std::lock_guard<std::mutex> guard(h.lock);
    auto it = h.map.find(hWnd);
    return it == h.map.end() ? nullptr : it->second;
}

// Returns the permanent object if there is one, otherwise this thread's temporary wrapper, created
// on first use. The thread state owns the wrapper, so callers must neither delete it nor pass it
// to another thread.
CWnd* CWnd::FromHandle(HWND hWnd) {
    if (!hWnd) return nullptr;
    if (CWnd* wnd = FromHandlePermanent(hWnd)) return wnd;
    ThreadState* ts = GetThreadState();
    auto it = ts->tempWnds.find(hWnd);
    if (it != ts->tempWnds.end()) return it->second;
    CWnd* temp = new CWnd(hWnd);
    ts->tempWnds.emplace(hWnd, temp);
    return temp;
}

BOOL CWnd::Attach(HWND hWnd) {
    if (!hWnd) return FALSE;
    HandleMap& h = Handles();
    std::lock_guard<std::mutex> guard(h.lock);
    auto it = h.map.find(hWnd);
    // A window has at most one permanent object. Attaching the same object again succeeds, while
    // another object is refused and nothing changes.
    if (it != h.map.end() && it->second != this) return FALSE;
    h.map[hWnd] = this;
    m_hWnd = hWnd;
    // From here on the object counts as the window's owner, and its destructor will unbind or
    // destroy the window.
    m_nFlags &= ~WF_TEMPORARY;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    if (hWnd) {
        HandleMap& h = Handles();
        std::lock_guard<std::mutex> guard(h.lock);
        auto it = h.map.find(hWnd);
        // The entry is removed only if it is this object's, so detaching a temporary wrapper does
        // not unbind the permanent object of the same window.
        if (it != h.map.end() && it->second == this) h.map.erase(it);
    }
    m_hWnd = nullptr;
    return hWnd;
}

namespace {

// Runs the object's MeasureItem for an owner-drawn list or combo box that
// was created (and measured) before it was subclassed, and applies the answer.
void ReplayMeasureItem(CWnd* wnd) {
    wchar_t cls[32] = {};
    ::GetClassNameW(wnd->m_hWnd, cls, 32);
    DWORD style = wnd->GetStyle();
    MEASUREITEMSTRUCT mis = {};
    mis.CtlID = static_cast<UINT>(wnd->GetDlgCtrlID());
    CRect rc;
    wnd->GetClientRect(&rc);
    mis.itemWidth = static_cast<UINT>(rc.Width());
    LRESULT ignored = 0;
    // Asks the object about one item, starting from the control's current height, and sends a
    // height back only if the answer differs. The request goes straight to OnChildNotify, as
    // though the parent had reflected it.
    auto measure = [&](UINT item, UINT getHeight, UINT setHeight, UINT getData) {
        mis.itemID = item;
        mis.itemHeight = static_cast<UINT>(wnd->SendMessage(getHeight, item, 0));
        // Item -1 is the selection field of a combo box, which has no item data.
        mis.itemData = item == static_cast<UINT>(-1) ? 0 : static_cast<ULONG_PTR>(wnd->SendMessage(getData, item, 0));
        UINT before = mis.itemHeight;
        if (wnd->OnChildNotify(WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis), &ignored) &&
            mis.itemHeight != before)
            wnd->SendMessage(setHeight, item, MAKELPARAM(mis.itemHeight, 0));
    };
    if (_wcsicmp(cls, L"ListBox") == 0 && (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) {
        mis.CtlType = ODT_LISTBOX;
        // Variable-height lists are measured item by item. With a fixed height one answer serves
        // the whole list, so item 0 is enough.
        if (style & LBS_OWNERDRAWVARIABLE) {
            int count = static_cast<int>(wnd->SendMessage(LB_GETCOUNT));
            for (int i = 0; i < count; ++i) measure(static_cast<UINT>(i), LB_GETITEMHEIGHT, LB_SETITEMHEIGHT, LB_GETITEMDATA);
        } else {
            measure(0, LB_GETITEMHEIGHT, LB_SETITEMHEIGHT, LB_GETITEMDATA);
        }
    } else if (_wcsicmp(cls, L"ComboBox") == 0 && (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) {
        mis.CtlType = ODT_COMBOBOX;
        // The selection field has a height of its own and is measured separately from the list
        // items.
        measure(static_cast<UINT>(-1), CB_GETITEMHEIGHT, CB_SETITEMHEIGHT, CB_GETITEMDATA);
        if (style & CBS_OWNERDRAWVARIABLE) {
            int count = static_cast<int>(wnd->SendMessage(CB_GETCOUNT));
            for (int i = 0; i < count; ++i) measure(static_cast<UINT>(i), CB_GETITEMHEIGHT, CB_SETITEMHEIGHT, CB_GETITEMDATA);
        } else {
            measure(0, CB_GETITEMHEIGHT, CB_SETITEMHEIGHT, CB_GETITEMDATA);
        }
    }
}

}  // namespace

// Takes over an existing window. Attach comes first so that PreSubclassWindow can already use
// m_hWnd, and the measuring comes last because it needs the bound object. If Attach refuses, the
// window is left as it was.
BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!Attach(hWnd)) return FALSE;
    PreSubclassWindow();
    BindRouted(this, hWnd);
    ReplayMeasureItem(this);
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    HWND item = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
    return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd) return nullptr;
    // The procedure is put back only if no one has subclassed the window since. The window itself
    // lives on, and the caller gets its handle.
    if (m_pfnSuper && reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC)) == &AfxWndProc)
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// An override may change cs before the window is made, or return FALSE to cancel the creation.
BOOL CWnd::PreCreateWindow(CREATESTRUCTW& cs) {
    if (!cs.lpszClass) cs.lpszClass = DefaultClassName();
    return TRUE;
}

BOOL CWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  LPVOID param) {
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
    // CreateWindowExW wants a size where the caller gives edges: left 10 and right 110 become a
    // width of 100. For a child window the menu argument carries the control id.
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
    CREATESTRUCTW cs = {};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = style;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.hwndParent = parent;
    cs.hMenu = idOrMenu;
    cs.hInstance = fx::detail::ThisModule();
    cs.lpCreateParams = param;
    if (!PreCreateWindow(cs)) {
        // No window means no WM_NCDESTROY, so the final call is made by hand. An object that
        // deletes itself there is gone when FALSE is returned.
        PostNcDestroy();
        return FALSE;
    }
    ThreadState* ts = GetThreadState();
    // A control may be created while its parent's creation is still under way, so the outer value
    // is put back afterwards.
    HWND previousCreating = ts->creating;
    fx::detail::HookWindowCreate(this);
    HWND hWnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                  cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    fx::detail::UnhookWindowCreate();
    ts->creating = previousCreating;
    // If creation failed after the hook had bound the object, WM_NCDESTROY may already have run
    // PostNcDestroy, so no member is touched on this path.
    if (!hWnd) return FALSE;
    // The hook did not bind the object, so it is done now. The creation messages have already
    // passed it by.
    if (m_hWnd != hWnd) return SubclassWindow(hWnd);
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    HWND hWnd = m_hWnd;
    if (!hWnd) return FALSE;
    if (m_nFlags & WF_TEMPORARY) return ::DestroyWindow(hWnd);
    // Read in advance because a routed object may delete itself during the call. The test below
    // checks routed first and so avoids touching a member of a deleted object.
    bool routed = m_pfnSuper != nullptr;
    BOOL result = ::DestroyWindow(hWnd);
    // A routed window was unbound at WM_NCDESTROY (the object may be gone).
    if (!routed && result && m_hWnd == hWnd) Detach();
    return result;
}

void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}
BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
CScrollBar* CWnd::GetScrollBarCtrl(int) const { return nullptr; }
void CWnd::DoDataExchange(CDataExchange*) {}

// A message that OnWndMsg leaves unhandled goes on to the window's previous procedure.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // CallWindowProcW is needed because the stored value can be a special handle and not a
    // callable address, as happens between ANSI and Unicode windows.
    if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

const MSG* CWnd::GetCurrentMessage() { return GetThreadState()->current; }

LRESULT CWnd::Default() {
    // Forwards the message as it arrived, so changes a handler makes to its own arguments have no
    // effect here. Outside a message there is nothing to forward and the result is 0.
    const MSG* m = GetThreadState()->current;
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
}

// Lets a parent's handler pass the message it is working on to the child's object. FALSE means
// that the child has no permanent object, no message is in progress, or the child declined.
BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
    CWnd* wnd = FromHandlePermanent(child);
    const MSG* m = GetThreadState()->current;
    if (!wnd || !m) return FALSE;
    LRESULT ignored = 0;
    return wnd->OnChildNotify(m->message, m->wParam, m->lParam, result ? result : &ignored);
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT* result) { return ReflectLastMsg(m_hWnd, result); }

// Returns TRUE only when a handler took the message and its answer is in result. On FALSE the
// caller falls back to the default procedure.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // 1. Notifications of a child go to the child's own object first.
    if (HWND child = NotifyingChild(m_hWnd, message, wParam, lParam)) {
        if (CWnd* wnd = FromHandlePermanent(child)) {
            LRESULT r = 0;
            if (wnd->OnChildNotify(message, wParam, lParam, &r)) {
                *result = r;
                return TRUE;
            }
        }
    }
    // 2. Commands and notifications by id.
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *result = 0;
            return TRUE;
        }
        // The general map search is skipped here: a command entry also needs its id and code
        // compared, which OnCmdMsg does.
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        LRESULT r = 0;
        if (OnNotify(wParam, lParam, &r)) {
            *result = r;
            return TRUE;
        }
        return FALSE;
    }
    // 3. The message map chain.
    return DispatchMapMessage(message, wParam, lParam, result);
}

BOOL CWnd::DispatchMapMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // All the WM_CTLCOLOR variants share one map entry, so they are looked up under a single key.
    UINT key = IsCtlColor(message) ? static_cast<UINT>(WM_CTLCOLOR) : message;
    for (const fx::MsgMap* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const fx::MsgMapEntry* e = map->entries; e->sig != fx::Sig::End; ++e) {
            // For a registered entry the number is read through a pointer at dispatch time, since
            // it is known only at run time. While it is still 0 the entry matches nothing.
            bool hit = e->registered ? (*e->registered != 0 && *e->registered == message)
                                     : (e->message == key && key != WM_COMMAND && key != WM_NOTIFY);
            // The first match ends the search, even if CallHandler rejects the entry's signature.
            if (hit) return CallHandler(*e, message, wParam, lParam, result);
        }
    }
    return FALSE;
}

// The low word is the id and the high word the notification code, which is 0 for a menu item.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam)); }

BOOL CWnd::OnCmdMsg(UINT id, UINT code) {
    for (const fx::MsgMap* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const fx::MsgMapEntry* e = map->entries; e->sig != fx::Sig::End; ++e) {
            // One entry can cover a range of ids: with id 100 and lastId 109 it takes command 105.
            // The code must match exactly.
            if (e->registered || e->message != WM_COMMAND || e->code != code || id < e->id || id > e->lastId)
                continue;
            // This signature receives the id, so that one handler can tell the commands of a range
            // apart.
            if (e->sig == fx::Sig::v_u)
                (this->*reinterpret_cast<void (CWnd::*)(UINT)>(e->pfn))(id);
            else
                (this->*reinterpret_cast<void (CWnd::*)()>(e->pfn))();
            return TRUE;
        }
    }
    return FALSE;
}

// Matches on the sender's id and code as OnCmdMsg does, but the handler also gets the header and a
// result that starts at 0. Once an entry is found the notification counts as handled, whatever the
// handler stores.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (!nm) return FALSE;
    UINT id = static_cast<UINT>(nm->idFrom);
    for (const fx::MsgMap* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const fx::MsgMapEntry* e = map->entries; e->sig != fx::Sig::End; ++e) {
            if (e->registered || e->message != WM_NOTIFY || e->code != nm->code || id < e->id || id > e->lastId)
                continue;
            *result = 0;
            if (e->sig == fx::Sig::v_u_nm_l)
                (this->*reinterpret_cast<void (CWnd::*)(UINT, NMHDR*, LRESULT*)>(e->pfn))(id, nm, result);
            else
                (this->*reinterpret_cast<void (CWnd::*)(NMHDR*, LRESULT*)>(e->pfn))(nm, result);
            return TRUE;
        }
    }
    return FALSE;
}

// Runs on the child's object for a message its parent received. Reflected entries are stored under
// WM_REFLECT_BASE plus the message, which keeps them apart from messages the control gets from
// children of its own. FALSE hands the message on to the parent's handlers.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const fx::MsgMap* map = GetMessageMap();
    const fx::MsgMapEntry* e = nullptr;
    switch (message) {
    case WM_COMMAND:
        e = FindEntry(map, WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), true);
        if (!e) return FALSE;
        // A handler that returns BOOL decides for itself: FALSE lets the parent see the command as
        // well. A void handler always keeps it.
        if (e->sig == fx::Sig::b_v) return (this->*reinterpret_cast<BOOL (CWnd::*)()>(e->pfn))();
        (this->*reinterpret_cast<void (CWnd::*)()>(e->pfn))();
        *result = 0;
        return TRUE;
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        e = FindEntry(map, WM_REFLECT_BASE + WM_NOTIFY, nm->code, true);
        if (!e) return FALSE;
        *result = 0;
        if (e->sig == fx::Sig::b_nm_l)
            return (this->*reinterpret_cast<BOOL (CWnd::*)(NMHDR*, LRESULT*)>(e->pfn))(nm, result);
        (this->*reinterpret_cast<void (CWnd::*)(NMHDR*, LRESULT*)>(e->pfn))(nm, result);
        return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        e = FindEntry(map, WM_REFLECT_BASE + message, 0, false);
        if (!e) return FALSE;
        (this->*reinterpret_cast<void (CWnd::*)(UINT, UINT)>(e->pfn))(LOWORD(wParam), HIWORD(wParam));
        *result = 0;
        return TRUE;
    default:
        if (IsCtlColor(message)) {
            e = FindEntry(map, WM_REFLECT_BASE + WM_CTLCOLOR, 0, false);
            if (!e) return FALSE;
            HBRUSH brush = (this->*reinterpret_cast<HBRUSH (CWnd::*)(CDC*, UINT)>(e->pfn))(
                CDC::FromHandle(reinterpret_cast<HDC>(wParam)), message - WM_CTLCOLORMSGBOX);
            // A null brush means that the control has no colour of its own, so the parent is asked
            // next.
            if (!brush) return FALSE;
            *result = reinterpret_cast<LRESULT>(brush);
            return TRUE;
        }
        // Drawing, measuring, comparing and deleting items have no map entry here; a control that
        // wants them overrides OnChildNotify.
        return FALSE;
    }
}

// Unpacks the message parameters to suit the handler's signature. e.sig must name the exact type
// the handler was declared with, since a call through any other member pointer type is undefined.
// A new signature therefore needs its own case here. Void handlers leave the result at 0 unless
// their case sets it.
BOOL CWnd::CallHandler(const fx::MsgMapEntry& e, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    using fx::Sig;
    LRESULT r = 0;
    // The halves are taken as signed because positions left of or above the primary monitor are
    // negative: 0xFFF6 must become -10 and not 65526. The -1, -1 of a context menu opened by
    // keyboard also survives this way.
    CPoint pt(static_cast<int>(static_cast<short>(LOWORD(lParam))), static_cast<int>(static_cast<short>(HIWORD(lParam))));
#define FX_CALL(type) (this->*reinterpret_cast<type>(e.pfn))
    switch (e.sig) {
    case Sig::v_v: FX_CALL(void (CWnd::*)())(); break;
    case Sig::b_v: r = FX_CALL(BOOL (CWnd::*)())(); break;
    case Sig::v_u: FX_CALL(void (CWnd::*)(UINT))(LOWORD(wParam)); break;
    case Sig::l_w_l: r = FX_CALL(LRESULT (CWnd::*)(WPARAM, LPARAM))(wParam, lParam); break;
    case Sig::v_timer: FX_CALL(void (CWnd::*)(UINT_PTR))(static_cast<UINT_PTR>(wParam)); break;
    case Sig::v_u_pt: FX_CALL(void (CWnd::*)(UINT, CPoint))(static_cast<UINT>(wParam), pt); break;
    case Sig::b_u_s_pt:
        // The wheel delta is signed too: a high word of 0xFF88 is -120, a turn towards the user.
        r = FX_CALL(BOOL (CWnd::*)(UINT, short, CPoint))(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), pt);
        break;
    case Sig::b_dc: r = FX_CALL(BOOL (CWnd::*)(CDC*))(CDC::FromHandle(reinterpret_cast<HDC>(wParam))); break;
    case Sig::l_pt: r = FX_CALL(LRESULT (CWnd::*)(CPoint))(pt); break;
    case Sig::hbr_dc_w_u:
        // The control type comes from the message number for the separate colour messages, and
        // from the high word of lParam for a plain WM_CTLCOLOR.
        r = reinterpret_cast<LRESULT>(FX_CALL(HBRUSH (CWnd::*)(CDC*, CWnd*, UINT))(
            CDC::FromHandle(reinterpret_cast<HDC>(wParam)), FromHandle(reinterpret_cast<HWND>(lParam)),
            IsCtlColor(message) ? message - WM_CTLCOLORMSGBOX : static_cast<UINT>(HIWORD(lParam))));
        break;
    case Sig::hbr_dc_u:
        r = reinterpret_cast<LRESULT>(FX_CALL(HBRUSH (CWnd::*)(CDC*, UINT))(
            CDC::FromHandle(reinterpret_cast<HDC>(wParam)), message - WM_CTLCOLORMSGBOX));
        break;
    case Sig::u_u_l: r = FX_CALL(UINT (CWnd::*)(UINT, LPARAM))(static_cast<UINT>(wParam), lParam); break;
    case Sig::hcur_v: r = reinterpret_cast<LRESULT>(FX_CALL(HCURSOR (CWnd::*)())()); break;
    case Sig::i_cs: r = FX_CALL(int (CWnd::*)(LPCREATESTRUCT))(reinterpret_cast<LPCREATESTRUCT>(lParam)); break;
    case Sig::b_cs: r = FX_CALL(BOOL (CWnd::*)(LPCREATESTRUCT))(reinterpret_cast<LPCREATESTRUCT>(lParam)); break;
    case Sig::v_u_i_i:
        // These are sizes, so the words stay unsigned, whereas the next case reads positions and
        // needs the sign.
        FX_CALL(void (CWnd::*)(UINT, int, int))(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case Sig::v_i_i:
        FX_CALL(void (CWnd::*)(int, int))(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        break;
    case Sig::v_u_u_sb:
        // lParam is 0 for the window's own scroll bars, which FromHandle turns into a null
        // pointer. Only a scroll bar control yields an object.
        FX_CALL(void (CWnd::*)(UINT, UINT, CScrollBar*))(
            LOWORD(wParam), HIWORD(wParam), static_cast<CScrollBar*>(FromHandle(reinterpret_cast<HWND>(lParam))));
        break;
    case Sig::v_u_u: FX_CALL(void (CWnd::*)(UINT, UINT))(LOWORD(wParam), HIWORD(wParam)); break;
    case Sig::v_u_u_u:
        FX_CALL(void (CWnd::*)(UINT, UINT, UINT))(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case Sig::v_b_u: FX_CALL(void (CWnd::*)(BOOL, UINT))(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); break;
    case Sig::b_w_u_u:
        r = FX_CALL(BOOL (CWnd::*)(CWnd*, UINT, UINT))(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam),
                                                        HIWORD(lParam));
        break;
    case Sig::i_w_u_u:
        r = FX_CALL(int (CWnd::*)(CWnd*, UINT, UINT))(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam),
                                                       HIWORD(lParam));
        break;
    case Sig::v_u_l: FX_CALL(void (CWnd::*)(UINT, LPARAM))(static_cast<UINT>(wParam), lParam); break;
    case Sig::v_u_w_b:
        FX_CALL(void (CWnd::*)(UINT, CWnd*, BOOL))(LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)),
                                                   HIWORD(wParam));
        break;
    // WM_CAPTURECHANGED names the other window in lParam; the remaining messages with this
    // signature are read from wParam.
    case Sig::v_w: FX_CALL(void (CWnd::*)(CWnd*))(FromHandle(reinterpret_cast<HWND>(message == WM_CAPTURECHANGED ? lParam : wParam))); break;
    case Sig::v_i_dis:
        FX_CALL(void (CWnd::*)(int, LPDRAWITEMSTRUCT))(static_cast<int>(wParam),
                                                       reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        // The handler returns nothing, but the sender expects TRUE for a processed item.
        r = TRUE;
        break;
    case Sig::v_i_mis:
        FX_CALL(void (CWnd::*)(int, LPMEASUREITEMSTRUCT))(static_cast<int>(wParam),
                                                          reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        r = TRUE;
        break;
    case Sig::b_w_cds:
        r = FX_CALL(BOOL (CWnd::*)(CWnd*, COPYDATASTRUCT*))(FromHandle(reinterpret_cast<HWND>(wParam)),
                                                             reinterpret_cast<COPYDATASTRUCT*>(lParam));
        break;
    case Sig::v_wp: FX_CALL(void (CWnd::*)(WINDOWPOS*))(reinterpret_cast<WINDOWPOS*>(lParam)); break;
    case Sig::v_mmi: FX_CALL(void (CWnd::*)(MINMAXINFO*))(reinterpret_cast<MINMAXINFO*>(lParam)); break;
    case Sig::v_b: FX_CALL(void (CWnd::*)(BOOL))(static_cast<BOOL>(wParam)); break;
    case Sig::b_b: r = FX_CALL(BOOL (CWnd::*)(BOOL))(static_cast<BOOL>(wParam)); break;
    case Sig::v_b_dw: FX_CALL(void (CWnd::*)(BOOL, DWORD))(static_cast<BOOL>(wParam), static_cast<DWORD>(lParam)); break;
    case Sig::v_hdrop: FX_CALL(void (CWnd::*)(HDROP))(reinterpret_cast<HDROP>(wParam)); break;
    case Sig::u_v: r = FX_CALL(UINT (CWnd::*)())(); break;
    case Sig::v_w_pt: FX_CALL(void (CWnd::*)(CWnd*, CPoint))(FromHandle(reinterpret_cast<HWND>(wParam)), pt); break;
    case Sig::v_nm_l:
    case Sig::b_nm_l:
    case Sig::v_u_nm_l:
        return FALSE;  // only through OnNotify / OnChildNotify
    case Sig::v_u_sz:
        FX_CALL(void (CWnd::*)(UINT, LPCWSTR))(static_cast<UINT>(wParam), reinterpret_cast<LPCWSTR>(lParam));
        break;
    case Sig::b_u_dwp:
        r = FX_CALL(BOOL (CWnd::*)(UINT, DWORD_PTR))(static_cast<UINT>(wParam), static_cast<DWORD_PTR>(lParam));
        break;
    case Sig::End:
        return FALSE;
    }
#undef FX_CALL
    *result = r;
    return TRUE;
}

// ---- modal loop --------------------------------------------------------------------

int CWnd::RunModalLoop(DWORD flags) {
    // DoModal arms the loop before creating the dialog (EndDialog may come
    // from OnInitDialog); a direct call starts it here.
    if (!(m_nFlags & WF_MODALLOOP)) {
        m_nModalResult = -1;
        m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
    }
    if (!m_hWnd || !::IsWindow(m_hWnd)) {
        // The window is already gone, so the flags are reset to leave the object ready for another
        // modal run.
        m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
        return -1;
    }
    BOOL showOnIdle = (flags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
    int result;
    ThreadState* ts = GetThreadState();
    // The raised depth keeps IdlePurge from freeing wrappers still used by the handler that opened
    // this loop.
    ++ts->loopDepth;
    for (;;) {
        // Tested before each message, so an end requested before the loop began is noticed without
        // waiting for input.
        if (!ContinueModal()) {
            result = m_nModalResult;
            break;
        }
        MSG peek;
        if (!::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            // Showing waits until the queue is first empty, so the messages from setting up the
            // window are processed before it appears. It happens once at most.
            if (showOnIdle && m_hWnd) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                showOnIdle = FALSE;
            }
            fx::detail::IdlePurge();
        }
        // The quit was meant for the whole thread but has been consumed here. It is posted again
        // so that the outer loop ends as well.
        if (!fx::detail::PumpMessage()) {
            ::PostQuitMessage(static_cast<int>(GetThreadState()->quitCode));
            result = -1;
            break;
        }
    }
    --ts->loopDepth;
    // Members are used after the window is gone, so the object must outlive this call and must not
    // delete itself in PostNcDestroy.
    m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
    return result;
}

// A lost window ends the loop even if nobody called EndModalLoop.
BOOL CWnd::ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) && m_hWnd; }

void CWnd::EndModalLoop(int result) {
    m_nModalResult = result;
    // Clearing the flag is not enough while the loop sleeps in GetMessageW, so an empty message
    // wakes it. A second call only replaces the result.
    if (m_nFlags & WF_CONTINUEMODAL) {
        m_nFlags &= ~WF_CONTINUEMODAL;
        DWORD thread = m_hWnd ? ::GetWindowThreadProcessId(m_hWnd, nullptr) : ::GetCurrentThreadId();
        ::PostThreadMessageW(thread, WM_NULL, 0, 0);
    }
}

// ---- everyday members ------------------------------------------------------------

BOOL CWnd::ModifyStyle(HWND hWnd, DWORD remove, DWORD add, UINT flags) {
    DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(hWnd, GWL_STYLE));
    // Removal comes before adding, so a bit named in both ends up set. FALSE means that the style
    // was already as wanted, not that something failed.
    DWORD changed = (style & ~remove) | add;
    if (style == changed) return FALSE;
    ::SetWindowLongPtrW(hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
    // Windows caches some frame data, so a style change may show only after SetWindowPos with
    // flags such as SWP_FRAMECHANGED. Position, size and order stay as they are.
    if (flags)
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(HWND hWnd, DWORD remove, DWORD add, UINT flags) {
    DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(hWnd, GWL_EXSTYLE));
    DWORD changed = (style & ~remove) | add;
    if (style == changed) return FALSE;
    ::SetWindowLongPtrW(hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(changed));
    if (flags)
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) { return ModifyStyle(m_hWnd, remove, add, flags); }
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) { return ModifyStyleEx(m_hWnd, remove, add, flags); }

void CWnd::GetWindowText(CString& text) const {
    int n = ::GetWindowTextLengthW(m_hWnd);
    // One extra character makes room for the terminator. GetWindowTextLengthW may report more than
    // the real length, so ReleaseBuffer then trims to the text actually copied.
    LPWSTR buffer = text.GetBufferSetLength(n + 1);
    ::GetWindowTextW(m_hWnd, buffer, n + 1);
    text.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int id, CString& text) const {
    HWND item = ::GetDlgItem(m_hWnd, id);
    if (!item) {
        text.Empty();
        return 0;
    }
    FromHandle(item)->GetWindowText(text);
    return text.GetLength();
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
    return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
}

HICON CWnd::SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(
        ::SendMessageW(m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL big) const {
    return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0));
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }

// Searches depth first: a child and everything below it come before its next sibling. If only
// permanent objects are wanted, a matching id without one does not stop the search.
CWnd* CWnd::GetDescendantWindow(int id, BOOL onlyPermanent) const {
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(h) == id) {
            if (!onlyPermanent) return FromHandle(h);
            if (CWnd* wnd = FromHandlePermanent(h)) return wnd;
        }
        // A borrowed wrapper on the stack is enough for the recursion, and its destructor leaves
        // the window alone. The pointer returned comes from a handle lookup and never refers to
        // this local.
        CWnd child(h);
        if (CWnd* found = child.GetDescendantWindow(id, onlyPermanent)) return found;
    }
    return nullptr;
}

CWnd* CWnd::GetNextDlgTabItem(CWnd* control, BOOL previous) const {
    return FromHandle(::GetNextDlgTabItem(m_hWnd, control->GetSafeHwnd(), previous));
}

CWnd* CWnd::GetNextDlgGroupItem(CWnd* control, BOOL previous) const {
    return FromHandle(::GetNextDlgGroupItem(m_hWnd, control->GetSafeHwnd(), previous));
}

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::SetParent(CWnd* newParent) { return FromHandle(::SetParent(m_hWnd, newParent->GetSafeHwnd())); }

CWnd* CWnd::GetOwner() const {
    // GetParent alone is not enough, because it returns an owner only for popup windows.
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    return FromHandle(owner ? owner : ::GetParent(m_hWnd));
}

void CWnd::SetOwner(CWnd* owner) {
    // On a child window this slot holds the parent, so writing an owner there would interfere with
    // the window tree.
    if (!(GetStyle() & WS_CHILD))
        ::SetWindowLongPtrW(m_hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner->GetSafeHwnd()));
}

CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOTOWNER)); }
CWnd* CWnd::GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
CWnd* CWnd::GetLastActivePopup() const { return FromHandle(::GetLastActivePopup(m_hWnd)); }
CWnd* CWnd::ChildWindowFromPoint(POINT pt) const { return FromHandle(::ChildWindowFromPoint(m_hWnd, pt)); }
CWnd* CWnd::FindWindow(LPCWSTR className, LPCWSTR windowName) {
    return FromHandle(::FindWindowW(className, windowName));
}
CWnd* CWnd::FindWindowEx(HWND parent, HWND after, LPCWSTR className, LPCWSTR windowName) {
    return FromHandle(::FindWindowExW(parent, after, className, windowName));
}
CWnd* CWnd::WindowFromPoint(POINT pt) { return FromHandle(::WindowFromPoint(pt)); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep) {
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        ::SendMessageW(h, message, wParam, lParam);
        if (deep) {
            // Another borrowed wrapper that leaves the window untouched. Each child gets the
            // message before its own descendants do.
            CWnd child(h);
            child.SendMessageToDescendants(message, wParam, lParam, deep);
        }
    }
}

// The rectangle is passed as two points. With a count of exactly 2 MapWindowPoints treats them as
// a rectangle and keeps left and right in order for mirrored windows.
void CWnd::ClientToScreen(LPRECT rect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(rect), 2); }
void CWnd::ScreenToClient(LPRECT rect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2); }

void CWnd::CenterWindow(CWnd* alternateOwner) {
    CRect area;
    // A given window takes precedence; otherwise a child is centred on its parent and a top-level
    // window on its owner.
    HWND center = alternateOwner ? alternateOwner->m_hWnd
                                 : ((GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER));
    // SetWindowPos expects parent client coordinates for a child and screen coordinates otherwise,
    // so the area is prepared in the matching system. A top-level window whose owner is missing,
    // hidden or minimised is centred in the work area.
    if (GetStyle() & WS_CHILD) {
        ::GetClientRect(::GetParent(m_hWnd), &area);
        if (center && center != ::GetParent(m_hWnd)) {
            ::GetWindowRect(center, &area);
            ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&area), 2);
        }
    } else if (center && ::IsWindowVisible(center) && !::IsIconic(center)) {
        ::GetWindowRect(center, &area);
    } else {
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    CRect rc;
    GetWindowRect(&rc);
    // The window's own rectangle comes in screen coordinates and must be converted to the same
    // system as the area.
    if (GetStyle() & WS_CHILD) ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&rc), 2);
    // Half of the free space goes in front: an area from 100 with width 800 and a window 300 wide
    // give 100 + 250 = 350.
    int x = area.left + (area.Width() - rc.Width()) / 2;
    int y = area.top + (area.Height() - rc.Height()) / 2;
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The DC must be given back through ReleaseDC on the same window. The wrapper may be purged at
// idle time, so use it within one handler.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }
CDC* CWnd::BeginPaint(LPPAINTSTRUCT ps) { return CDC::FromHandle(::BeginPaint(m_hWnd, ps)); }

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) {
    // Declared outside the if because caption points into its text until the message box closes.
    CString name;
    if (!caption) {
        name = AfxGetAppName();
        caption = name;
    }
    return ::MessageBoxW(m_hWnd, text, caption, type);
}

BOOL CWnd::GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask) const {
    // Size and mask are filled in here, so the caller only supplies the structure, which must not
    // be null.
    info->cbSize = sizeof(SCROLLINFO);
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, bar, info);
}

int CWnd::GetScrollLimit(int bar) const {
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    if (!::GetScrollInfo(m_hWnd, bar, &si)) return 0;
    // The thumb covers a page, so the last reachable position lies page - 1 before the maximum:
    // with a maximum of 99 and a page of 10 it is 90. A page of 0 takes nothing off.
    int page = si.nPage > 0 ? static_cast<int>(si.nPage) - 1 : 0;
    return si.nMax - page;
}

// ---- default handlers --------------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// The handlers in this group ignore their arguments and let Default forward the message in
// progress. An override that calls its base version therefore passes on the original parameters,
// even if it supplies different ones.
BOOL CWnd::OnNcCreate(LPCREATESTRUCT) { return static_cast<BOOL>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDblClk(UINT, CPoint) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
UINT CWnd::OnPowerBroadcast(UINT, LPARAM) { return static_cast<UINT>(Default()); }
BOOL CWnd::OnQueryEndSession() { return static_cast<BOOL>(Default()); }
void CWnd::OnEndSession(BOOL) { Default(); }
void CWnd::OnDropFiles(HDROP) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnCancelMode() { Default(); }
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnSettingChange(UINT, LPCWSTR) { Default(); }
BOOL CWnd::OnDeviceChange(UINT, DWORD_PTR) { return static_cast<BOOL>(Default()); }
// Used as a reflected handler, the null result makes OnChildNotify decline, so the parent chooses
// the colours.
HBRUSH CWnd::CtlColor(CDC*, UINT) { return nullptr; }
// Used as a reflected handler, even this empty body counts as handling the scroll, and the
// parent's own handler is not asked.
void CWnd::HScroll(UINT, UINT) {}
void CWnd::VScroll(UINT, UINT) {}
